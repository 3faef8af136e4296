/*
 * Builds the platform credential store from dependencies read through the provider container: the
 * preferences, the desktop keyring's backend and the error reporter. The private file backend is
 * created here, at its default path, for this store alone.
 */
#include "core/services/secure_credential_providers.h"

#include "core/services/error_reporter_service.h"
#include "core/storage/preferences_providers.h"
#include "core/storage/secure_credential_store_impl.h"

namespace tarvo {

std::shared_ptr<SecureCredentialStore> makePlatformSecureCredentialStore(ProviderRef& ref)
{
    auto preferences = ref.readShared(sharedPreferencesProvider);
    auto reporter = ref.readShared(errorReporterServiceProvider);
    std::shared_ptr<SecretBackend> secure = ref.read(desktopKeyringProvider).backend;
    return std::make_shared<PlatformSecureCredentialStore>(
        preferences, std::move(secure), std::make_shared<PrivateFileSecretBackend>(PrivateFileSecretBackend::defaultFilePath()), reporter);
}

} // namespace tarvo
