/*
 * Turns what page scripts post into browser state. Each standard-mode tab gets two channels, one
 * for media batches and one for page changes, and both end in handlers that write to providers in
 * the shared container or call back into the screen through its function table. The page address
 * provider ties these paths together: a page start empties it, a route change fills it, and title
 * updates and scroll rescans are judged against it. Rescans after a route change run later through
 * a timer and an asynchronous script answer, so those steps check again that their objects still
 * exist.
 */
#include "features/browser/presentation/screens/browser_media_controller.h"

#include "core/logging/app_logger.h"
#include "core/services/app_web_view_controller.h"
#include "core/services/browser_preferences.h"
#include "core/utils/clock_provider.h"
#include "core/utils/platform_detector.h"
#include "features/browser/domain/browser_page_work_policy.h"
#include "features/browser/presentation/providers/browser_media_providers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace tarvo {

namespace {

// A map, or JSON text of one; none otherwise.
std::optional<QJsonObject> browserMessageObject(const QJsonValue& value)
{
    if (value.isObject())
        return value.toObject();
    if (!value.isString())
        return std::nullopt;
    // Text must parse and hold an object at its top level: the string {"type":"drm"} gives an
    // object, while [1] parses but still gives none.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

// The last rescan time starts at a valid date far in the past, so the first scroll passes the 3 s
// test. A null QDateTime would not do: secsTo() gives 0 for an invalid date, and 0 < 3 would block
// each rescan.
BrowserMediaController::BrowserMediaController(ProviderContainer& container, QString brandWord, Screen screen, QObject* parent)
    : QObject(parent), m_container(container), m_interceptor(std::move(brandWord)), m_screen(std::move(screen)),
      m_lastScrollRescanAt(QDate(2000, 1, 1), QTime(0, 0))
{
}

void BrowserMediaController::registerChannels(AppWebViewController* controller, const QString& tabId)
{
    if (controller->mode() != AppWebViewMode::standard)
        return;
    // The web view controller holds these callbacks, and this object does not control how long
    // they are kept. The weak pointers turn a message that comes after either object is gone into
    // a no-op.
    QPointer<BrowserMediaController> self(this);
    QPointer<AppWebViewController> sender(controller);
    controller->addJavaScriptChannel(QStringLiteral("mediaInterceptor"), [self](std::optional<QString> message) {
        if (self)
            self->handleMediaBatch(message);
    });
    controller->addJavaScriptChannel(QStringLiteral("spaUrlChange"), [self, tabId, sender](std::optional<QString> message) {
        if (self && sender)
            self->handleSpaMessage(tabId, sender.data(), message);
    });
}

void BrowserMediaController::pageStarted()
{
    // With the address emptied, the next route message with a non-empty url counts as new, and
    // scroll rescans do nothing until an address is set.
    m_container.read(browserPageUrlProvider).set(std::nullopt);
    m_container.read(browserDetectedVideosProvider).set({});
    m_container.read(interceptedMediaProvider).clear();
    m_container.read(browserDrmDetectedProvider).set(false);
}

QStringList BrowserMediaController::scriptsForFinishedPage(AppWebViewController* controller, const BrowserPageWorkPolicy& policy) const
{
    QStringList scripts;
    if (!m_container.read(mediaSniffingEnabledProvider).state())
        return scripts;
    // An unset mediaScriptsInstalled() counts as not installed, so the interceptor script is then
    // added here. The activation script follows it, and just when the controller has a bridge
    // token. The route monitor is added in either case, even where the policy turns interception
    // off.
    const bool agentActive = policy.interceptMedia && controller->mediaScriptsInstalled().value_or(false);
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
    // One message becomes a list of items: an array gives one item per element, a single object
    // gives one item, and text that is not JSON is passed on whole as one item.
    QJsonArray items;
    if (error.error != QJsonParseError::NoError)
        items.append(*message);
    else if (document.isArray())
        items = document.array();
    else
        items.append(document.object());
    // The count is sent before the items are handled and includes DRM notices: an array of two
    // media entries and one DRM entry reports 3.
    Q_EMIT mediaBatchReceived(int(items.size()));
    InterceptedMediaNotifier& intercepted = m_container.read(interceptedMediaProvider);
    for (const QJsonValue& item : items) {
        // An item may be an object or JSON text of one. A DRM notice sets the flag and stays out
        // of the intercepted list; an item that yields no object still goes to processMessage() as
        // it came.
        const std::optional<QJsonObject> object = browserMessageObject(item);
        if (object && object->value(QStringLiteral("type")) == QJsonValue(QStringLiteral("drm")))
            m_container.read(browserDrmDetectedProvider).set(true);
        else
            intercepted.processMessage(item);
    }
}

void BrowserMediaController::handleSpaMessage(const QString& tabId, AppWebViewController* controller, const std::optional<QString>& message)
{
    if (!message || !m_screen.isActiveTabController(tabId, controller))
        return;
    const std::optional<QJsonObject> object = browserMessageObject(QJsonValue(*message));
    if (!object)
        return;
    // A missing or null field is accepted, but a field of another type, such as a number for url,
    // drops the whole message before any state changes.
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
        if (title.isEmpty())
            return;
        // A title that names another address than the current page is late news from a route
        // already left. A title without a url, or one that comes while no address is known, is
        // taken.
        if (object->contains(QStringLiteral("url")) && pageUrl.value() && object->value(QStringLiteral("url")).toString() != *pageUrl.value())
            return;
        m_screen.retitleActiveTab(title);
        return;
    }
    // Any type other than the two above is treated as a route change. Repeating the current
    // address does nothing, so the find bar and the tab record are not reset again.
    const QString url = object->value(QStringLiteral("url")).toString();
    if (url.isEmpty() || pageUrl.value() == url)
        return;
    appLogger().debug(QStringLiteral("[SPA] route changed"));
    m_screen.resetFind();
    // Set before routeChanged(), so code that reads the provider during that callback already sees
    // the new address.
    pageUrl.set(url);
    const QJsonValue title = object->value(QStringLiteral("title"));
    m_screen.routeChanged(url, title.isString() ? std::optional<QString>(title.toString()) : std::nullopt);
    if (!BrowserPageWorkPolicy::forUrl(url).scanPage || !m_screen.activeController())
        return;
    QPointer<BrowserMediaController> self(this);
    QPointer<AppWebViewController> scanned(m_screen.activeController());
    // The title is asked for 800 ms after the change, and the answer comes later still, so the
    // pointers are tested at both stages. The title is applied just when the tab is still active
    // with the same controller, since the user may have switched tabs meanwhile.
    QTimer::singleShot(800, this, [self, scanned, tabId, url] {
        if (!self || !scanned)
            return;
        scanned->runJavaScriptReturningResult(QStringLiteral("document.title"), [self, scanned, tabId, url](QVariant answer) {
            if (!self || !scanned)
                return;
            const QString title = answer.toString();
            if (!title.isEmpty() && self->m_screen.isActiveTabController(tabId, scanned.data()))
                self->m_screen.retitleActiveTab(title);
            self->m_screen.scan(scanned.data());
        });
    });
}

void BrowserMediaController::handleScrollRescan()
{
    const QDateTime now = m_container.read(clockProvider).now();
    if (m_lastScrollRescanAt.secsTo(now) < 3)
        return;
    // Stamped before the page is checked, so a scroll on a page that is not scanned uses up the 3
    // s window too.
    m_lastScrollRescanAt = now;
    const std::optional<QString> page = m_container.read(browserPageUrlProvider).value();
    if (!page || !BrowserPageWorkPolicy::forUrl(*page).scanPage || PlatformDetector::detectPlatform(*page) == VideoPlatform::unknown)
        return;
    if (AppWebViewController* controller = m_screen.activeController())
        m_screen.scan(controller);
}

} // namespace tarvo
