/*
 * Links the YouTube page in the browser to the stream list and the download recovery held in the
 * provider container. Media responses of the active tab go into both, and a page change resets
 * them. The page's own button reports through a JavaScript channel, and its message is acted on
 * only while a recovery is ready for the page on show. The result returns to the page as a script
 * that sets the button's state.
 */
#include "features/browser/presentation/browser_screen/browser_youtube_capture.h"

#include "core/utils/url_normalizer.h"
#include "features/browser/presentation/providers/youtube_stream_capture.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tarvo {

BrowserYouTubeCapture::BrowserYouTubeCapture(ProviderContainer& container, Screen screen, QObject* parent)
    : QObject(parent), m_container(container), m_screen(std::move(screen))
{
}

void BrowserYouTubeCapture::registerChannel(AppWebViewController* controller)
{
    if (controller->mode() != AppWebViewMode::standard)
        return;
    // The channel callback can outlive both objects, so it holds weak pointers and drops a message
    // once either is gone.
    QPointer<BrowserYouTubeCapture> self(this);
    QPointer<AppWebViewController> sender(controller);
    controller->addJavaScriptChannel(QStringLiteral("TarvoYouTubeDownload"), [self, sender](std::optional<QString> message) {
        if (self && sender)
            QCoro::connect(self->handleButton(sender, std::move(message)), self.data(),
                           [](const std::optional<YouTubeBrowserRecoveryStatus>&) {});
    });
}

void BrowserYouTubeCapture::handleResponse(const QString& tabId, const WebViewMediaResponse& response)
{
    // Responses of background tabs are dropped: they would otherwise be matched with the address
    // of the page on show, which belongs to another tab.
    if (!m_screen.isActiveTab || !m_screen.isActiveTab(tabId))
        return;
    const std::optional<QString> page = m_screen.pageUrl ? m_screen.pageUrl() : std::nullopt;
    m_container.read(youtubeWebViewStreamsProvider).process(response, page);
    m_container.read(youtubeBrowserRecoveryProvider).process(response, page);
    // Both notifiers see every status, but only a full (200) or partial (206) body is worth
    // reading the page again for.
    if ((response.status == 200 || response.status == 206) && m_screen.refreshSnapshot)
        m_screen.refreshSnapshot(tabId);
}

void BrowserYouTubeCapture::pageChanged(const std::optional<QString>& url)
{
    m_container.read(youtubeWebViewStreamsProvider).clear();
    m_container.read(youtubeBrowserRecoveryProvider).onPageChanged(url);
}

QCoro::Task<std::optional<YouTubeBrowserRecoveryStatus>> BrowserYouTubeCapture::handleButton(QPointer<AppWebViewController> controller,
                                                                                            std::optional<QString> message)
{
    if (!message)
        co_return std::nullopt;
    // Text that is not JSON parses to a null document and ends here too; {"type":"download"} is
    // the form that passes.
    const QJsonDocument document = QJsonDocument::fromJson(message->toUtf8());
    if (!document.isObject() || document.object().value(QStringLiteral("type")) != QJsonValue(QStringLiteral("download")))
        co_return std::nullopt;
    // Shared ownership keeps the notifier alive while the coroutine is suspended below.
    std::shared_ptr<YouTubeBrowserRecoveryNotifier> recovery = m_container.readShared(youtubeBrowserRecoveryProvider);
    const std::optional<QString> page = m_screen.pageUrl ? m_screen.pageUrl() : std::nullopt;
    // A click counts only for the page the recovery was prepared for; one left from an earlier
    // page ends without a status.
    if (recovery->state().status != YouTubeBrowserRecoveryStatus::ready || !page ||
        !UrlNormalizer::same(page, recovery->state().pageUrl.value_or(QString())))
        co_return std::nullopt;
    if (controller)
        controller->runJavaScript(YouTubeDownloadButtonService::stateScript(QStringLiteral("submitting")));
    // Taken before the wait: this object or the view may be destroyed during the download call, so
    // both are checked again after it.
    QPointer<BrowserYouTubeCapture> self(this);
    QCoro::Task<YouTubeBrowserRecoveryStatus> submitting = recovery->download();
    const YouTubeBrowserRecoveryStatus status = co_await submitting;
    if (self && controller) {
        // Any status other than these two puts the button back to "ready", so that it can be
        // pressed again.
        const QString state = status == YouTubeBrowserRecoveryStatus::started              ? QStringLiteral("started")
                              : status == YouTubeBrowserRecoveryStatus::waitingForPlayback ? QStringLiteral("expired")
                                                                                           : QStringLiteral("ready");
        controller->runJavaScript(YouTubeDownloadButtonService::stateScript(state));
    }
    co_return status;
}

} // namespace tarvo
