/*
 * Receives what page scripts post through a tab's channels and turns it into provider state, page
 * scans, downloads and answers to the page. Route, status and download messages are matched
 * against the tab and controller they came from before they take effect. The page address in the
 * providers is the shared reference: pageStarted empties it, route messages move it, and title
 * messages and scroll rescans are judged by it. The download handler waits in the middle of its
 * work, so it holds guarded pointers and tests them before using the screen or the controller
 * again.
 */
#include "features/browser/presentation/browser_screen/browser_media_controller.h"

#include "core/logging/app_logger.h"
#include "core/network/network_target_policy.h"
#include "core/services/app_web_view_controller.h"
#include "core/services/browser_preferences.h"
#include "core/utils/clock_provider.h"
#include "core/utils/platform_detector.h"
#include "core/utils/url_normalizer.h"
#include "core/services/youtube_web_view_snapshot_service.h"
#include "features/browser/data/services/web_view_extension_providers.h"
#include "features/browser/domain/browser_page_work_policy.h"
#include "features/browser/presentation/providers/browser_media_providers.h"
#include "features/browser/presentation/providers/youtube_stream_capture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoroCore>
#include <QTimer>
#include <QUrl>

namespace tarvo {

namespace {

// A map, or JSON text of one; none otherwise.
std::optional<QJsonObject> browserMessageObject(const QJsonValue& value)
{
    if (value.isObject())
        return value.toObject();
    if (!value.isString())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8(), &error);
    // Text that parses to an array, such as [1, 2], is turned away just like malformed text.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

// The last rescan starts in the year 2000, so the first scroll passes the 3 s limit in
// handleScrollRescan.
BrowserMediaController::BrowserMediaController(ProviderContainer& container, QString brandWord, Screen screen, QObject* parent)
    : QObject(parent), m_container(container), m_interceptor(std::move(brandWord)), m_screen(std::move(screen)),
      m_lastScrollRescanAt(QDate(2000, 1, 1), QTime(0, 0))
{
}

void BrowserMediaController::registerChannels(AppWebViewController* controller, const QString& tabId)
{
    // Controllers in another mode get no channels, so their pages report nothing here.
    if (controller->mode() != AppWebViewMode::standard)
        return;
    // A page can post after this object or its own controller is gone, so the callbacks hold
    // guarded pointers instead of owning either.
    QPointer<BrowserMediaController> self(this);
    QPointer<AppWebViewController> sender(controller);
    controller->addJavaScriptChannel(QStringLiteral("mediaInterceptor"), [self](std::optional<QString> message) {
        if (self)
            self->handleMediaBatch(message);
    });
    // The returned object is ignored here: when there is an answer, the handler has already run it
    // as a script in the page.
    controller->addJavaScriptChannel(QStringLiteral("TarvoExtensionDownload"), [self, tabId, sender](std::optional<QString> message) {
        if (self && sender)
            QCoro::connect(self->handleExtensionDownload(tabId, sender, std::move(message)), self.data(), [](const QJsonObject&) {});
    });
    controller->addJavaScriptChannel(QStringLiteral("spaUrlChange"), [self, tabId, sender](std::optional<QString> message) {
        if (self && sender)
            self->handleSpaMessage(tabId, sender.data(), message);
    });
    controller->addJavaScriptChannel(QStringLiteral("TarvoMediaAgentStatus"), [self, tabId, sender](std::optional<QString> message) {
        if (self && sender)
            QCoro::connect(self->handleMediaAgentStatus(tabId, sender, std::move(message)), self.data(), [] {});
    });
}

void BrowserMediaController::clearMediaAgentCatalog(const QString& tabId)
{
    BrowserMediaAgentCatalogByTabHolder& catalog = m_container.read(browserMediaAgentCatalogByTabProvider);
    // The set is copied, changed and put back whole through set(); a tab that is not listed causes
    // no set() at all.
    if (!catalog.value().contains(tabId))
        return;
    QSet<QString> without = catalog.value();
    without.remove(tabId);
    catalog.set(std::move(without));
}

QCoro::Task<> BrowserMediaController::handleMediaAgentStatus(QString tabId, QPointer<AppWebViewController> controller,
                                                             std::optional<QString> message)
{
    if (!controller || !message)
        co_return;
    // The controller's bridge token goes into the parsing, and a message that yields no status is
    // dropped without a log entry.
    const std::optional<WebViewMediaAgentCatalogStatus> status =
        WebViewMediaExtensionService::parseCatalogStatus(QVariant(*message), controller->mediaBridgeToken());
    if (!status)
        co_return;
    // The status must name the page the controller shows now, so one posted just before a
    // navigation is dropped. The tab need not be the active one: a background tab may report too.
    const std::optional<QString> current = controller->currentUrl();
    if (!m_screen.isTabController || !m_screen.isTabController(tabId, controller.data()) || !current ||
        !UrlNormalizer::same(*current, status->pageUrl))
        co_return;
    // The agent offers its own download on the page: the program's button would be a second one.
    controller->runJavaScript(QStringLiteral(
        "(function () { var b = document.getElementById('__tarvo-youtube-download'); if (b) b.remove(); })();"));
    BrowserMediaAgentCatalogByTabHolder& catalog = m_container.read(browserMediaAgentCatalogByTabProvider);
    if (!catalog.value().contains(tabId)) {
        QSet<QString> with = catalog.value();
        with.insert(tabId);
        catalog.set(std::move(with));
    }
    // Only a YouTube address with a video id and a catalog of at least one entry is worth a new
    // capture. It runs on its own; nothing here waits for it.
    if (status->count > 0 && YouTubeWebViewSnapshotService::videoIdOf(*current) && m_screen.refreshYouTubeSnapshot)
        QCoro::connect(m_screen.refreshYouTubeSnapshot(tabId), this, [] {});
}

void BrowserMediaController::pageStarted()
{
    m_noticesThisPage.clear();
    // While the address is empty, title messages are taken whatever url they name, and any route
    // message with a url counts as a change.
    m_container.read(browserPageUrlProvider).set(std::nullopt);
    m_container.read(browserDetectedVideosProvider).set({});
    m_container.read(interceptedMediaProvider).clear();
    m_container.read(browserDrmDetectedProvider).set(false);
}

QStringList BrowserMediaController::scriptsForFinishedPage(const QString& tabId, AppWebViewController* controller,
                                                           const BrowserPageWorkPolicy& policy)
{
    QStringList scripts;
    // With sniffing off the list is empty, so the page does not get the route monitor either.
    if (!m_container.read(mediaSniffingEnabledProvider).state())
        return scripts;
    // The agent counts as active only when the policy allows interception and the controller
    // reports its media scripts as installed; no report counts as not installed.
    const bool agentActive = policy.interceptMedia && controller->mediaScriptsInstalled().value_or(false);
    if (agentActive) {
        BrowserMediaAgentCatalogByTabHolder& catalog = m_container.read(browserMediaAgentCatalogByTabProvider);
        const QUrl current(controller->currentUrl().value_or(QString()));
        const QString scheme = current.scheme().toLower();
        // Only a web page with a host is listed as served; about:blank, for example, is not added.
        if (!catalog.value().contains(tabId) && (scheme == u"http" || scheme == u"https") && !current.host().isEmpty()) {
            QSet<QString> with = catalog.value();
            with.insert(tabId);
            catalog.set(std::move(with));
        }
    } else {
        clearMediaAgentCatalog(tabId);
    }
    // The interceptor stands in where the agent is not active, and its activation script follows
    // it only when there is a token. Such a page gets three scripts with a token and two without;
    // a page with an active agent gets just the route monitor.
    if (policy.interceptMedia && !agentActive) {
        scripts << m_interceptor.generateScript();
        if (const std::optional<QString> token = controller->mediaBridgeToken())
            scripts << WebViewMediaExtensionService::hostActivationScript(*token);
    }
    scripts << m_interceptor.generateSpaMonitorScript();
    return scripts;
}

void BrowserMediaController::handleMediaBatch(const std::optional<QString>& message)
{
    if (!message)
        return;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(message->toUtf8(), &error);
    QJsonArray items;
    // Text that is not JSON is kept as one raw item, an array is spread into its items, and a
    // single object becomes a batch of one.
    if (error.error != QJsonParseError::NoError)
        items.append(*message);
    else if (document.isArray())
        items = document.array();
    else
        items.append(document.object());
    Q_EMIT mediaBatchReceived(int(items.size()));
    InterceptedMediaNotifier& intercepted = m_container.read(interceptedMediaProvider);
    for (const QJsonValue& item : items) {
        // An item may be an object or JSON text of one, and both forms can raise the DRM flag. For
        // [{"type":"drm"}, {"url":"a"}] the signal reports 2, the first item sets the flag and
        // only the second reaches the intercepted list, in the form it was sent.
        const std::optional<QJsonObject> object = browserMessageObject(item);
        if (object && object->value(QStringLiteral("type")) == QJsonValue(QStringLiteral("drm")))
            m_container.read(browserDrmDetectedProvider).set(true);
        else
            intercepted.processMessage(item);
    }
}

void BrowserMediaController::handleSpaMessage(const QString& tabId, AppWebViewController* controller, const std::optional<QString>& message)
{
    // Background tabs are ignored, because the address, title and find state changed below belong
    // to the active tab.
    if (!message || !m_screen.isActiveTabController(tabId, controller))
        return;
    const std::optional<QJsonObject> object = browserMessageObject(QJsonValue(*message));
    if (!object)
        return;
    // Each of the three fields may be missing or null, but a number or an object in one of them
    // drops the whole message before anything changes.
    for (const char* key : {"type", "url", "title"}) {
        const QJsonValue value = object->value(QLatin1String(key));
        if (!value.isUndefined() && !value.isNull() && !value.isString())
            return;
    }
    const QString type = object->value(QStringLiteral("type")).toString();
    BrowserPageUrlHolder& pageUrl = m_container.read(browserPageUrlProvider);
    if (type == u"scroll_update") {
        handleScrollRescan();
        return;
    }
    if (type == u"title_update") {
        const QString title = object->value(QStringLiteral("title")).toString();
        const QJsonValue url = object->value(QStringLiteral("url"));
        // A late rename from the page the tab has already left is not this page's title.
        if (title.isEmpty() || (url.isString() && pageUrl.value() && *pageUrl.value() != url.toString()))
            return;
        if (m_screen.titleChanged)
            m_screen.titleChanged(title);
        return;
    }
    // Any type other than the two above is treated as a route change, and an address equal to the
    // current one is ignored, so repeated reports do not reset the find or scan again.
    const QString url = object->value(QStringLiteral("url")).toString();
    if (url.isEmpty() || pageUrl.value() == url)
        return;
    appLogger().debug(QStringLiteral("[SPA] route changed"));
    // The find state belongs to the old route's content, so it goes before the new address is set
    // and announced.
    m_screen.resetFind();
    pageUrl.set(url);
    const QJsonValue title = object->value(QStringLiteral("title"));
    m_screen.routeChanged(url, title.isString() ? std::optional<QString>(title.toString()) : std::nullopt);
    if (!BrowserPageWorkPolicy::forUrl(url).scanPage || !m_screen.activeController())
        return;
    QPointer<BrowserMediaController> self(this);
    // The scan is for the controller that was active at the change, not for whichever is active
    // 800 ms later, and is dropped if that controller has been deleted.
    QPointer<AppWebViewController> scanned(m_screen.activeController());
    // The new route's content comes in after its address; its title reaches the tab from the engine.
    QTimer::singleShot(800, this, [self, scanned] {
        if (self && scanned)
            self->m_screen.scan(scanned.data());
    });
}

// The arguments are taken by value because the coroutine goes on after its caller has returned.
// Malformed text gets no answer; a well-formed request of an unknown type gets an error carrying
// its own id. An empty object is returned where no answer was sent.
QCoro::Task<QJsonObject> BrowserMediaController::handleExtensionDownload(QString tabId, QPointer<AppWebViewController> controller,
                                                              std::optional<QString> message)
{
    if (!controller || !message)
        co_return QJsonObject();
    // Read before the first wait, so the request and its target are judged against the page that
    // was showing when it was posted.
    const QString pageUrl = controller->currentUrl().value_or(QString());
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(message->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        co_return QJsonObject();
    const QJsonObject request = document.object();
    const QJsonValue sentId = request.value(QStringLiteral("requestId"));
    QJsonObject answer;
    if (document.isObject() && request.value(QStringLiteral("type")) == QJsonValue(QStringLiteral("open-download-options"))) {
        QPointer<BrowserMediaController> self(this);
        std::optional<QString> code;
        std::optional<QString> sentIdOverride;
        bool untrustedSender = false;
        std::optional<std::pair<QString, BrowserDownloadTarget>> parsed;
        // A request from a tab that is not active is refused without being parsed; its token is
        // compared only to decide whether the user is told.
        if (!m_screen.isActiveTabController(tabId, controller.data())) {
            code = QStringLiteral("request_page_mismatch");
            const std::optional<QString> token = controller->mediaBridgeToken();
            untrustedSender = !token || request.value(QStringLiteral("bridgeToken")) != QJsonValue(*token);
        } else {
            try {
                parsed = BrowserDownloadTarget::fromMessage(request, controller->mediaBridgeToken(), pageUrl);
            } catch (const BrowserDownloadRequestError& refused) {
                code = refused.code();
                untrustedSender = refused.untrustedSender();
            }
        }
        // From here parsed holds the request id first and the target second. It stays set only
        // while the request may go on to the download flow.
        if (parsed) {
            // A page may ask for public addresses, and for its own network's only from a page on
            // it; never for link-local, unspecified or multicast ones (metadata services live there).
            const std::optional<QUrl> page = pageUrl.isEmpty() ? std::nullopt : std::optional<QUrl>(QUrl(pageUrl));
            QCoro::Task<NetworkTargetPolicy::Verdict> judging = NetworkTargetPolicy::judge(QUrl(parsed->second.url), page);
            const NetworkTargetPolicy::Verdict verdict = co_await judging;
            // The thumbnail is judged only when the media itself is allowed. A refused thumbnail
            // is just removed, and the download goes on without it.
            if (parsed->second.thumbnailUrl && verdict.allowed) {
                QCoro::Task<NetworkTargetPolicy::Verdict> judgingThumbnail =
                    NetworkTargetPolicy::judge(QUrl(*parsed->second.thumbnailUrl), page);
                const NetworkTargetPolicy::Verdict thumbnail = co_await judgingThumbnail;
                if (!thumbnail.allowed)
                    parsed->second.thumbnailUrl.reset();
            }
            if (!self || !controller)
                co_return QJsonObject();
            if (!verdict.allowed) {
                appLogger().warning(QStringLiteral("[Browser] Page download target refused: ") + verdict.reason);
                code = QStringLiteral("request_target_refused");
                // The id is kept aside because the reset below discards it, and the answer still
                // has to name the request.
                sentIdOverride = parsed->first;
                parsed.reset();
            }
        }
        // Stays false for a refused request or when the screen has no download flow, and otherwise
        // takes the flow's own answer.
        bool accepted = false;
        if (parsed && m_screen.downloadTarget) {
            auto started = m_screen.downloadTarget(parsed->second);
            accepted = co_await started;
        }
        // The page hears the answer only while the browser still shows it.
        if (!self || !controller || (m_screen.isShown && !m_screen.isShown()))
            co_return QJsonObject();
        if (code) {
            appLogger().warning(QStringLiteral("[Browser] App download request rejected: ") + *code +
                                (untrustedSender ? QStringLiteral(" (no page token)") : QString()));
            // A sender without the page's token is not the user's page: no notice. The page's own
            // failures are told once per page load and reason, so a page cannot fill the screen.
            if (m_screen.notify && !untrustedSender && !m_noticesThisPage.contains(*code)) {
                m_noticesThisPage.insert(*code);
                // Unavailable media is told as information with a hint to open the video; the
                // other reasons are shown as a failed download.
                const bool unavailable = *code == u"selected_media_unavailable";
                m_screen.notify(unavailable ? QStringLiteral("browser.mediaSniffOpenSpecificVideo") : QStringLiteral("notifications.downloadFailed"),
                                !unavailable);
            }
        }
        // The id comes from the parsed request, else from the one kept at refusal, else straight
        // from the message. The "ok" field says only that the request was dealt with: a refused
        // target is answered with ok true and accepted false.
        answer.insert(QStringLiteral("requestId"), parsed ? QJsonValue(parsed->first) : sentIdOverride ? QJsonValue(*sentIdOverride) : sentId);
        answer.insert(QStringLiteral("ok"), true);
        answer.insert(QStringLiteral("value"), QJsonObject{{QStringLiteral("accepted"), accepted}});
    } else if (document.isObject() && request.value(QStringLiteral("type")) == QJsonValue(QStringLiteral("resolve-platform-catalog"))) {
        QPointer<BrowserMediaController> self(this);
        // The catalog is read from the freshest page data: the submission waits for the capture.
        if (m_screen.refreshYouTubeSnapshot) {
            QCoro::Task<> capturing = m_screen.refreshYouTubeSnapshot(tabId);
            co_await capturing;
            if (!self || !controller)
                co_return QJsonObject();
        }
        // Read again after the capture, since the page may have moved on during the wait; the
        // token and the stream data below are taken at the same moment.
        const std::optional<QString> pageUrl = controller->currentUrl();
        QCoro::Task<QJsonObject> resolving =
            m_container.read(webViewExtensionDownloadServiceProvider)
                .handle(QJsonValue(*message), pageUrl, controller->mediaBridgeToken(),
                        m_container.read(youtubeWebViewStreamsProvider).newestGvsPoTokenForPage(pageUrl));
        answer = co_await resolving;
        // The page hears the answer only while the browser still shows it.
        if (!self || !controller || (m_screen.isShown && !m_screen.isShown()))
            co_return QJsonObject();
    } else {
        appLogger().warning(QStringLiteral("[Browser] Page download request refused: retired"));
        // The id as the page sent it, whatever its type.
        answer.insert(QStringLiteral("requestId"), document.isObject() && !sentId.isUndefined() ? sentId : QJsonValue());
        answer.insert(QStringLiteral("ok"), false);
        answer.insert(QStringLiteral("error"), QStringLiteral("request_type_invalid"));
    }
    controller->runJavaScript(WebViewExtensionDownloadService::resultScript(answer));
    co_return answer;
}

void BrowserMediaController::handleScrollRescan()
{
    const QDateTime now = m_container.read(clockProvider).now();
    // After a rescan at 10:00:00, a scroll at 10:00:02 is ignored and one at 10:00:03 passes.
    if (m_lastScrollRescanAt.secsTo(now) < 3)
        return;
    // The time is noted before the page is checked, so a scroll on a page that is not scanned uses
    // up the 3 s as well.
    m_lastScrollRescanAt = now;
    // A rescan needs a known address, a policy that allows scanning and a recognised platform; on
    // other sites scrolling scans nothing.
    const std::optional<QString> page = m_container.read(browserPageUrlProvider).value();
    if (!page || !BrowserPageWorkPolicy::forUrl(*page).scanPage || PlatformDetector::detectPlatform(*page) == VideoPlatform::unknown)
        return;
    if (AppWebViewController* controller = m_screen.activeController())
        m_screen.scan(controller);
}

} // namespace tarvo
