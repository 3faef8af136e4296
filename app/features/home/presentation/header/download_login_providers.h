#pragma once

#include "core/providers/provider_container.h"
#include "features/home/presentation/header/download_login_retry.h"

#include <QDesktopServices>
#include <QUrl>

namespace tarvo {

// The sign-in flows running in this process; lives as long as the root container.
inline const Provider<ActiveLoginRetries> activeLoginRetriesProvider{
    [](ProviderRef&) { return std::make_shared<ActiveLoginRetries>(); }, "activeLoginRetriesProvider"};

// The login dialog a sign-in opens. This build has no in-app browser to capture a session in: the
// login page opens in the desktop's browser and no sign-in is reported, so nothing is retried on
// a guess. A build with an in-app login dialog overrides this provider.
inline const Provider<DownloadLoginDialog> downloadLoginDialogProvider{
    [](ProviderRef&) {
        return std::make_shared<DownloadLoginDialog>([](QWidget*, QString loginUrl, VideoPlatform) -> QCoro::Task<bool> {
            QDesktopServices::openUrl(QUrl(loginUrl));
            co_return false;
        });
    },
    "downloadLoginDialogProvider"};

// The flow's services as the providers give them; the composition adds the cookie file to drop.
inline LoginRetryServices loginRetryServicesOf(ProviderContainer& container)
{
    LoginRetryServices services;
    services.running = container.readShared(activeLoginRetriesProvider);
    services.loginDialog = *container.readShared(downloadLoginDialogProvider);
    return services;
}

} // namespace tarvo
