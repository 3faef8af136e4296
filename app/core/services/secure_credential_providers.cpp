#include "core/services/secure_credential_providers.h"

#include "core/config/brand_config.h"
#include "core/services/error_reporter_service.h"
#include "core/storage/preferences_providers.h"
#include "core/storage/secure_credential_store_impl.h"

namespace tarvo {

std::shared_ptr<SecureCredentialStore> makePlatformSecureCredentialStore(ProviderRef& ref)
{
    auto preferences = ref.readShared(sharedPreferencesProvider);
    auto reporter = ref.readShared(errorReporterServiceProvider);
    // Test runs never touch the desktop's keyring.
    std::shared_ptr<SecretBackend> secure;
    if (!isTestRuntime())
        secure = std::make_shared<KeychainSecretBackend>(BrandConfig::current().applicationId());
    return std::make_shared<PlatformSecureCredentialStore>(
        preferences, secure, std::make_shared<PrivateFileSecretBackend>(PrivateFileSecretBackend::defaultFilePath()), reporter);
}

} // namespace tarvo
