#pragma once

#include "core/providers/provider_container.h"
#include "core/storage/secure_credential_store.h"

namespace tarvo {

// The platform store over the preferences store of the root container: the Secret Service when
// one answers, otherwise a file that only the user can read (never the plain preferences file).
// Its fallback breadcrumb goes to the process's error reporter.
std::shared_ptr<SecureCredentialStore> makePlatformSecureCredentialStore(ProviderRef& ref);

// The store of the root container.
inline const Provider<SecureCredentialStore> secureCredentialStoreProvider{
    [](ProviderRef& ref) -> std::shared_ptr<SecureCredentialStore> { return makePlatformSecureCredentialStore(ref); },
    "secureCredentialStoreProvider"};

} // namespace tarvo
