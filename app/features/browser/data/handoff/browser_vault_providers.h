#pragma once

// The browser hand-off's two vaults of the root container, over its secure credential store: the
// repository and the inbox handler share one instance of each (the direct request vault's
// in-process fallback belongs to its instance).

#include "core/providers/provider_container.h"
#include "core/services/secure_credential_providers.h"
#include "features/browser/data/handoff/secure_browser_direct_request_vault.h"
#include "features/browser/data/handoff/secure_browser_session_cookie_vault.h"

namespace tarvo {

inline const Provider<BrowserDirectRequestVault> browserDirectRequestVaultProvider{
    [](ProviderRef& ref) -> std::shared_ptr<BrowserDirectRequestVault> {
        return std::make_shared<SecureBrowserDirectRequestVault>(ref.readShared(secureCredentialStoreProvider));
    },
    "browserDirectRequestVaultProvider"};

inline const Provider<BrowserSessionCookieVault> browserSessionCookieVaultProvider{
    [](ProviderRef& ref) -> std::shared_ptr<BrowserSessionCookieVault> {
        return std::make_shared<SecureBrowserSessionCookieVault>(ref.readShared(secureCredentialStoreProvider));
    },
    "browserSessionCookieVaultProvider"};

} // namespace tarvo
