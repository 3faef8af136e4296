#pragma once

#include "core/providers/provider_container.h"
#include "core/services/app_web_view_controller.h"
#include "features/browser/domain/entities/youtube_web_view_stream.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tarvo {

// The browser screen's part for YouTube's own streams: the active tab's captured video-CDN
// requests feed the page's stream list and a running recovery, and the page's download button
// ("TarvoYouTubeDownload") submits a ready recovery and hears how it went.
class BrowserYouTubeCapture : public QObject {
    Q_OBJECT
public:
    struct Screen {
        std::function<bool(const QString& tabId)> isActiveTab;
        std::function<AppWebViewController*()> activeController;
        std::function<std::optional<QString>()> pageUrl;
        // Reads the tab's YouTube page into the snapshot store again.
        std::function<void(const QString& tabId)> refreshSnapshot;
    };

    BrowserYouTubeCapture(ProviderContainer& container, Screen screen, QObject* parent = nullptr);

    void registerChannel(AppWebViewController* controller);
    void handleResponse(const QString& tabId, const WebViewMediaResponse& response);
    // The active tab shows another page, or another tab became active.
    void pageChanged(const std::optional<QString>& url);
    // The button's message; the status the click left, none when it was not handled.
    QCoro::Task<std::optional<YouTubeBrowserRecoveryStatus>> handleButton(QPointer<AppWebViewController> controller,
                                                                          std::optional<QString> message);

private:
    ProviderContainer& m_container;
    Screen m_screen;
};

} // namespace tarvo
