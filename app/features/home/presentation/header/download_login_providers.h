#pragma once

#include "core/providers/provider_container.h"
#include "features/home/presentation/header/download_login_retry.h"
#include "features/home/presentation/providers/download_login_dialog.h"

namespace tarvo {

// The sign-in flows running in this process; lives as long as the root container.
inline const Provider<ActiveLoginRetries> activeLoginRetriesProvider{
    [](ProviderRef&) { return std::make_shared<ActiveLoginRetries>(); }, "activeLoginRetriesProvider"};

// The flow's services as the providers give them; the composition adds the cookie file to drop.
inline LoginRetryServices loginRetryServicesOf(ProviderContainer& container)
{
    LoginRetryServices services;
    services.running = container.readShared(activeLoginRetriesProvider);
    services.loginDialog = *container.readShared(downloadLoginDialogProvider);
    return services;
}

} // namespace tarvo
