#pragma once

#include "core/providers/provider_container.h"
#include "core/utils/video_platform.h"

#include <QCoroTask>
#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

namespace tarvo {

// The platform's login dialog on its login page: true when the user signed in.
using DownloadLoginDialog = std::function<QCoro::Task<bool>(QWidget* context, QString loginUrl, VideoPlatform platform)>;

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

} // namespace tarvo
