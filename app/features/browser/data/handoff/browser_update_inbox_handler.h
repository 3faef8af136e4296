#pragma once

// Acts on one tarvo://browser-update?id=<id> from the companion browser: takes its request out of
// the inbox, shows the browser destination, lets the install controller look again and starts the
// update only when the release on offer is at least the one asked for. The companion browser
// learns the outcome from its own update; no answer file is written.

#include "features/browser/data/companion/tarvo_browser_install_controller.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>

#include <functional>

namespace tarvo {

struct BrowserUpdateInboxHandlerDependencies {
    QString applicationSupportDir;
    std::function<void()> navigateToBrowser;
    QPointer<TarvoBrowserInstallController> controller;
};

class BrowserUpdateInboxHandler {
public:
    explicit BrowserUpdateInboxHandler(BrowserUpdateInboxHandlerDependencies dependencies);

    QCoro::Task<> handle(QUrl uri);

    // The update request's release sequence; FormatException "browser_update_request_invalid".
    static qint64 validatedReleaseSequence(const QJsonObject& request, const QString& id);
    static void forgetRememberedIds();

private:
    BrowserUpdateInboxHandlerDependencies m_deps;
};

} // namespace tarvo
