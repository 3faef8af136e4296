#pragma once

#include "core/navigation/website_download_deep_link.h"
#include "core/platform/platform_channels.h"

#include <QCoroTask>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace tarvo {

using DeepLinkCallback = std::function<QCoro::Task<>(QUrl uri)>;

// Routes a "download" link: a hand-off of the companion browser (query key "id") to the legacy
// handler, a website request through the duplicate guard to the website handler.
class DownloadDeepLinkDispatcher {
public:
    using WebsiteHandler = std::function<QCoro::Task<>(WebsiteDownloadDeepLinkRequest request)>;

    DownloadDeepLinkDispatcher(DeepLinkCallback legacyHandler, WebsiteHandler websiteHandler,
                               TimeSource clock = systemTimeSource());

    QCoro::Task<> dispatch(QUrl uri);

private:
    DeepLinkCallback m_legacyHandler;
    WebsiteHandler m_websiteHandler;
    RecentWebsiteDownloadDeepLinkGuard m_guard;
};

// Receives links of the brand's scheme, from the launch arguments and from the runner's channel
// (links that a second start handed over), and routes them by host.
class UriSchemeHandler {
public:
    UriSchemeHandler(QString channelName, QString scheme, DeepLinkCallback downloadCallback,
                     DeepLinkCallback browserUpdateCallback = {});
    ~UriSchemeHandler();

    QCoro::Task<> initialize();
    bool isInitialized() const { return m_initialized; }

    QCoro::Task<bool> handleUri(std::optional<QUrl> uri);
    QCoro::Task<bool> handleLaunchArguments(QStringList arguments);

    const MethodChannel& channel() const { return m_channel; }

private:
    QString m_scheme;
    DeepLinkCallback m_downloadCallback;
    DeepLinkCallback m_browserUpdateCallback;
    MethodChannel m_channel;
    bool m_initialized = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// A link text parsed as leniently as a browser would; nothing when it does not parse.
std::optional<QUrl> parseLenientUri(const QString& text);

} // namespace tarvo
