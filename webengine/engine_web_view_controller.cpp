/*
 * Hosts one web engine view behind the application's web view interface. The constructor prepares
 * tokens and scripts, buildWidget creates the view and page and wires them, and the first sign of
 * a running renderer leads to handleCreated, which opens the way for commands. Until then loads
 * and visibility changes are only remembered, and are applied once the view is up. Page signals
 * pass through the load handlers, which keep the current address and the hang timer in step and
 * then call the owner's callbacks. Page scripts reach the owner through a web channel, by way of
 * named channels.
 */
#include "engine_web_view_controller.h"

#include "core/errors/general_errors.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/services/web_view_host.h"
#include "core/theme/app_colors.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/turning_ring.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QStackedLayout>
#include <QUuid>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <deque>

namespace tarvo::engine {

namespace {

constexpr int kHangSeconds = 30;
constexpr int kWatchdogSeconds = 10;
// The bootstrap script looks the bridge up under this name, so the registered object and the
// script both take it from here.
const QString kBridgeObject = QStringLiteral("tarvoBridge");

// Lets the JSON writer do the escaping: the text is wrapped in an array and the two brackets are
// cut off again. The text a"b becomes ["a\"b"] and then "a\"b", quotes included, ready to stand in
// a script as a literal.
QString jsString(const QString& text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// Covers a view that does not come up in time, on the surface colour with the unavailable-page
// mark and a turning ring while it waits; goes once the view is up.
class RecoveryNotice : public QWidget {
public:
    explicit RecoveryNotice(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("webview_recovery_notice"));
        // A plain QWidget subclass does not paint a style sheet background without this attribute.
        // The selector names this one widget, so the labels inside keep their own look.
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("QWidget#webview_recovery_notice { background: %1; }")
                          .arg(QColor::fromRgba(AppColors::roles().surface1).name()));
        auto* column = new QVBoxLayout(this);
        column->setAlignment(Qt::AlignCenter);
        column->setSpacing(12);
        auto* mark = new QLabel(this);
        mark->setObjectName(QStringLiteral("webview_recovery_icon"));
        mark->setPixmap(AppIcon::icon(QStringLiteral("web_asset_off"), QColor::fromRgba(AppColors::roles().danger), 40).pixmap(40, 40));
        auto* title = new QLabel(l10n(QStringLiteral("browser.engineNotStarted")), this);
        auto* text = new QLabel(l10n(QStringLiteral("browser.engineStillStarting")), this);
        text->setObjectName(QStringLiteral("webview_recovery_text"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        text->setMaximumWidth(360);
        title->setObjectName(QStringLiteral("webview_recovery_title"));
        title->setStyleSheet(QStringLiteral("font-weight: 600;"));
        auto* ring = new TurningRing(2, 2, this);
        ring->setObjectName(QStringLiteral("webview_recovery_progress"));
        ring->setFixedSize(20, 20);
        column->addWidget(mark, 0, Qt::AlignHCenter);
        column->addWidget(title, 0, Qt::AlignHCenter);
        column->addWidget(text, 0, Qt::AlignHCenter);
        column->addWidget(ring, 0, Qt::AlignHCenter);
    }
};

// The video CDN's stream requests of a page, told to its owner as captured responses. The
// engine shows neither responses nor the headers it sends, so the capture stands for a response
// of status 200 whose type is the request's "mime" parameter, with the headers a replay needs as
// the engine would send them: the profile's user agent and language, the initiator as origin and
// the first party's origin as referer. It runs inside every request of the page, so it only
// copies and queues; at most 64 wait, the oldest dropped.
class MediaCaptureInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    static constexpr std::size_t kMaxPending = 64;

    // userAgent: the view's own, sent in place of the profile's; none keeps the profile's. deliver:
    // unset when nobody listens for media responses.
    MediaCaptureInterceptor(QWebEngineProfile* profile, std::optional<QString> userAgent,
                            std::function<void(WebViewMediaResponse)> deliver, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), m_profile(profile), m_userAgent(std::move(userAgent)),
          m_deliver(std::move(deliver))
    {
    }

    // The leading dot in the suffix test matters: r1.googlevideo.com passes, while
    // notgooglevideo.com ends in the same letters and does not.
    static bool isVideoCdnUrl(const QUrl& url)
    {
        const QString host = url.host().toLower();
        return url.scheme() == u"https" && (host == u"googlevideo.com" || host.endsWith(u".googlevideo.com")) &&
               url.path().contains(u"/videoplayback");
    }

    // The user agent is set before the capture test, so it reaches every request of the page, also
    // when nobody listens for media or the address is of no interest.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        // The profile's user agent is every view's; a view's own goes into its page's requests.
        if (m_userAgent)
            info.setHttpHeader("User-Agent", m_userAgent->toUtf8());
        if (!m_deliver || !isVideoCdnUrl(info.requestUrl()))
            return;
        WebViewMediaResponse response;
        response.url = info.requestUrl().toString(QUrl::FullyEncoded);
        response.status = 200;
        // Mirrors what the request will carry: the view's own agent when there is one, otherwise
        // the profile's. Empty values are left out of the headers rather than sent blank.
        const QString userAgent = m_userAgent.value_or(m_profile->httpUserAgent());
        if (!userAgent.isEmpty())
            response.requestHeaders.insert(QStringLiteral("user-agent"), userAgent);
        const QString language = m_profile->httpAcceptLanguage();
        if (!language.isEmpty())
            response.requestHeaders.insert(QStringLiteral("accept-language"), language);
        const QString initiator = originOf(info.initiator());
        if (!initiator.isEmpty())
            response.requestHeaders.insert(QStringLiteral("origin"), initiator);
        const QString firstParty = originOf(info.firstPartyUrl());
        if (!firstParty.isEmpty())
            response.requestHeaders.insert(QStringLiteral("referer"), firstParty + u'/');
        // Room is made before the new entry goes in, so the queue does not grow past its limit:
        // with 64 waiting, the first one goes and the count is 64 again.
        if (m_pending.size() >= kMaxPending)
            m_pending.pop_front();
        m_pending.push_back(std::move(response));
        // One flush is queued for a whole burst of requests. The flag stays set until that flush
        // runs, and the queued call is dropped if the interceptor is destroyed first.
        if (!m_flushQueued) {
            m_flushQueued = true;
            QMetaObject::invokeMethod(this, [this] { flush(); }, Qt::QueuedConnection);
        }
    }

private:
    static QString originOf(const QUrl& url)
    {
        if (!url.isValid() || url.host().isEmpty())
            return QString();
        QString text = url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded);
        if (url.port() != -1)
            text += u':' + QString::number(url.port());
        return text;
    }

    void flush()
    {
        // The flag is cleared and the queue emptied before anything is delivered, so a request
        // that arrives while a receiver runs starts a new batch and does not touch the one being
        // walked.
        m_flushQueued = false;
        std::deque<WebViewMediaResponse> ready;
        ready.swap(m_pending);
        for (WebViewMediaResponse& response : ready)
            m_deliver(std::move(response));
    }

    QWebEngineProfile* m_profile;
    std::optional<QString> m_userAgent;
    std::function<void(WebViewMediaResponse)> m_deliver;
    std::deque<WebViewMediaResponse> m_pending;
    bool m_flushQueued = false;
};

} // namespace

// The engine's page, asking the owner about every navigation and refusing every permission.
class HostedPage : public QWebEnginePage {
public:
    // The page starts without a parent; buildWidget hands it to the view once the connections to
    // its first signals are made.
    HostedPage(QWebEngineProfile* profile, EngineWebViewController* owner, std::function<bool(QString, bool)> decide)
        : QWebEnginePage(profile, nullptr), m_decide(std::move(decide))
    {
        Q_UNUSED(owner);
        connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
            setFeaturePermission(origin, feature, PermissionDeniedByUser);
        });
    }

protected:
    // The owner's answer is needed on the spot, since returning false stops the navigation.
    // Without a callback every navigation goes ahead.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        if (!m_decide)
            return true;
        return m_decide(url.toString(QUrl::FullyEncoded), isMainFrame);
    }

private:
    std::function<bool(QString, bool)> m_decide;
};

// Called from page script over the web channel. The receiver is set when the widget is built, and
// a message without one is dropped.
void ScriptBridge::post(const QString& channel, const QString& arguments)
{
    if (onPost)
        onPost(channel, arguments);
}

EngineWebViewController::EngineWebViewController(QWebEngineProfile* profile, AppWebViewOptions options,
                                                 WebViewNavigationCallbacks callbacks, QString assetFolder, QObject* parent)
    : AppWebViewController(parent), m_profile(profile), m_options(std::move(options)), m_callbacks(std::move(callbacks)),
      m_currentUrl(m_options.initialUrl)
{
    // The token has to exist before prepareMediaScripts runs at the end of this constructor, as
    // that method reads it without a test. Both use the same condition on mode and media agent.
    if (m_options.mode == AppWebViewMode::standard && m_options.mediaAgentEnabled)
        m_bridgeToken = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_hangTimer.setSingleShot(true);
    // The timer only reports: the load is left running. The address is passed through the
    // sanitizer before it goes to the event or the log.
    connect(&m_hangTimer, &QTimer::timeout, this, [this] {
        if (!m_hangUrl)
            return;
        const QString shown = sanitizeWebViewNavigationUrl(*m_hangUrl);
        emitWebViewEvent(QStringLiteral("load_hang"), {{QStringLiteral("url"), shown}, {QStringLiteral("threshold_s"), kHangSeconds}});
        appLogger().warning(QStringLiteral("WebView hang detected on %1 (no load_stop after %2s)").arg(shown).arg(kHangSeconds));
    });
    prepareMediaScripts(assetFolder);
}

EngineWebViewController::~EngineWebViewController()
{
    // The host is normally owned by its parent widget. Deleting it here takes the view, the page
    // and the notice along, so none of them is left calling into a controller that is gone.
    if (m_host)
        delete m_host;
}

void EngineWebViewController::prepareMediaScripts(const QString& assetFolder)
{
    if (!m_options.mediaAgentEnabled || m_options.mode != AppWebViewMode::standard) {
        // The flag has three states: unset while the scripts are still to be settled, false when
        // there will be none, and true once a view with scripts is up. On success it stays unset
        // here and handleCreated settles it.
        m_scriptsInstalled = false;
        return;
    }
    try {
        // A loader that throws costs the page its media scripts and nothing more: the list stays
        // empty and the view is built as usual.
        m_userScripts = loadBrowserMediaAgentScripts(*m_bridgeToken, m_options.mediaAdapterFlags, m_options.mediaSelectionHint,
                                                     assetFolder);
    } catch (const std::exception&) {
        appLogger().warning(QStringLiteral("WebView shared media scripts unavailable"));
        m_scriptsInstalled = false;
    }
}

QWidget* EngineWebViewController::buildWidget(QWidget* parent)
{
    // A second call returns the same widget and ignores the new parent, so one controller has one
    // view.
    if (m_host)
        return m_host;
    // Remembers which address the first load uses. handleCreated compares it with the current one
    // to see whether another was asked for in the meantime.
    if (!m_mountedUrl)
        m_mountedUrl = m_currentUrl;
    auto* host = new QWidget(parent);
    m_host = host;
    auto* stack = new QStackedLayout(host);
    // Lets the notice lie over the view while the view stays shown beneath it; the default mode
    // would hide one to show the other.
    stack->setStackingMode(QStackedLayout::StackAll);
    m_view = new QWebEngineView(host);
    // The engine hands a page's right click to the view itself, not to its host: the host's owner
    // gets it when it asked for its own menu, everyone else the engine's standard one.
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, host, [this, host](const QPoint& at) {
        if (host->contextMenuPolicy() == Qt::CustomContextMenu) {
            // The point arrives in the view's coordinates and the host's listeners expect the
            // host's, so it is mapped first.
            Q_EMIT host->customContextMenuRequested(m_view->mapTo(host, at));
        } else if (QMenu* menu = m_view->createStandardContextMenu()) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(m_view->mapToGlobal(at));
        }
    });
    m_page = new HostedPage(m_profile, this, m_callbacks.onNavigationRequest);
    connect(m_page, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
        if (m_callbacks.onTitleChanged)
            m_callbacks.onTitleChanged(title);
    });
    // The view exists once its renderer runs; the engine may start it as soon as the page is shown.
    connect(m_page, &QWebEnginePage::renderProcessPidChanged, this, [this](qint64 pid) {
        // A process id of 0 means there is no renderer. The flag keeps a later renderer from
        // counting as a second creation.
        if (pid != 0 && !m_created)
            handleCreated();
    });
    // Parented to the view, so that deleting the host also deletes the page.
    m_page->setParent(m_view);
    m_view->setPage(m_page);
    // Windows opened by script have to be allowed for newWindowRequested to tell of them; the
    // handler then reports the address and opens nothing.
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    stack->addWidget(m_view);
    auto* notice = new RecoveryNotice(host);
    notice->hide();
    stack->addWidget(notice);

    const bool standard = m_options.mode == AppWebViewMode::standard;
    // An agent made only of blanks counts as none, so the profile's stays in use.
    const std::optional<QString> userAgent =
        m_options.userAgent && !m_options.userAgent->trimmed().isEmpty() ? m_options.userAgent : std::nullopt;
    std::function<void(WebViewMediaResponse)> deliver;
    if (standard && m_callbacks.onMediaResponse) {
        // Captures are delivered from a queued call, by which time the controller may be gone. The
        // guarded pointer then turns the delivery into nothing.
        QPointer<EngineWebViewController> self(this);
        deliver = [self](WebViewMediaResponse response) {
            if (self && self->m_callbacks.onMediaResponse)
                self->m_callbacks.onMediaResponse(std::move(response));
        };
    }
    // Either reason is enough for an interceptor, and with neither the requests run without one.
    // The page is its parent because setting an interceptor does not pass ownership.
    if (deliver || userAgent)
        m_page->setUrlRequestInterceptor(new MediaCaptureInterceptor(m_profile, userAgent, std::move(deliver), m_page));
    if (userAgent) {
        // The page's scripts read the same agent its requests carry.
        QWebEngineScript agent;
        agent.setName(QStringLiteral("tarvo-user-agent"));
        // Injected before the document's own scripts run, and in sub-frames too, so that no frame
        // reads the profile's agent first.
        agent.setInjectionPoint(QWebEngineScript::DocumentCreation);
        agent.setWorldId(QWebEngineScript::MainWorld);
        agent.setRunsOnSubFrames(true);
        const QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{*userAgent}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
        agent.setSourceCode(QStringLiteral("(function () { try { Object.defineProperty(Navigator.prototype, 'userAgent', "
                                           "{get: function () { return %1; }, configurable: true}); } catch (e) {} })();")
                                .arg(literal));
        m_page->scripts().insert(agent);
    }
    // Only standard mode gets the bridge, the named channels and the media scripts. In other modes
    // the page is given no object to call the application through.
    if (standard) {
        m_bridge = new ScriptBridge(this);
        m_bridge->onPost = [this](const QString& channel, const QString& arguments) { deliverBridgeMessage(channel, arguments); };
        m_channel = new QWebChannel(this);
        m_channel->registerObject(kBridgeObject, m_bridge);
        m_page->setWebChannel(m_channel, QWebEngineScript::MainWorld);
        // Qt's own client library for the web channel, read from its resources. If it cannot be
        // opened, no bootstrap is installed, and a channel's postMessage finds no bridge and does
        // nothing.
        QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        if (library.open(QIODevice::ReadOnly)) {
            QWebEngineScript bootstrap;
            bootstrap.setName(QStringLiteral("tarvo-bridge"));
            bootstrap.setInjectionPoint(QWebEngineScript::DocumentCreation);
            bootstrap.setWorldId(QWebEngineScript::MainWorld);
            bootstrap.setRunsOnSubFrames(false);
            // The library comes first because the bootstrap uses its QWebChannel class. The
            // connection is made asynchronously, so the page holds a promise and messages posted
            // early wait on it. The name is filled into the bootstrap text alone, before the two
            // are joined, so percent signs in the library stay as they are.
            bootstrap.setSourceCode(QString::fromUtf8(library.readAll()) +
                                    QStringLiteral("\n(function () { try { window.__tarvo_bridge_ready = new Promise(function (done) {"
                                                   " new QWebChannel(qt.webChannelTransport, function (c) { done(c.objects.%1); }); });"
                                                   " } catch (e) {} })();")
                                        .arg(kBridgeObject));
            m_page->scripts().insert(bootstrap);
        }
        // Channels added before the page existed were only stored; their scripts are installed
        // here.
        for (auto it = m_channels.constBegin(); it != m_channels.constEnd(); ++it)
            installChannelScript(it.key());
        for (qsizetype i = 0; i < m_userScripts.size(); ++i) {
            QWebEngineScript script;
            script.setName(QStringLiteral("tarvo-media-%1").arg(i));
            script.setInjectionPoint(QWebEngineScript::DocumentCreation);
            script.setWorldId(QWebEngineScript::MainWorld);
            // Media scripts also run in sub-frames, unlike the bridge bootstrap and the channel
            // scripts, which are for the main frame.
            script.setRunsOnSubFrames(true);
            script.setSourceCode(m_userScripts[i]);
            m_page->scripts().insert(script);
        }
    }

    connect(m_page, &QWebEnginePage::loadProgress, this, [this](int percent) {
        if (m_callbacks.onProgress)
            m_callbacks.onProgress(percent);
    });
    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        // The engine does not always tell of its renderer's start; a load under way means it runs.
        if (!m_created)
            handleCreated();
        const QString url = info.url().toString(QUrl::FullyEncoded);
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus: handleLoadStart(url); break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            // The order matters to the owner: the hang watch ends, the error is told, and the stop
            // handler then updates the address without announcing a finished page.
            handleLoadError(true);
            if (m_callbacks.onWebResourceError)
                m_callbacks.onWebResourceError(info.errorString(), false, true, url);
            // A failed page did not finish: its owner keeps the error it was just told.
            handleLoadStop(url, false);
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
        // A load that was stopped is treated like one that succeeded, so the owner hears that the
        // page finished in both cases.
        case QWebEngineLoadingInfo::LoadStoppedStatus: handleLoadStop(url); break;
        }
    });
    connect(m_page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        handleNewWindow(request.requestedUrl().toString(QUrl::FullyEncoded));
    });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                QVariantMap data{{QStringLiteral("kind"), int(status)}, {QStringLiteral("exit_code"), exitCode}};
                emitWebViewEvent(QStringLiteral("process_failed"), data);
                appLogger().error(QStringLiteral("WebView2 process failed"));
            });

    // The watchdog: a view that is not up within ten seconds gets the recovery notice.
    emitWebViewEvent(QStringLiteral("creation_attempt"), {{QStringLiteral("attempt"), 0}});
    QPointer<RecoveryNotice> shownNotice(notice);
    // The notice is the timer's context, so tearing the host down early cancels the watchdog. A
    // view that came up in time is recognised by the created flag and nothing is shown.
    QTimer::singleShot(kWatchdogSeconds * 1000, notice, [this, shownNotice] {
        if (m_created || !shownNotice)
            return;
        emitWebViewEvent(QStringLiteral("creation_watchdog_fired"),
                         {{QStringLiteral("attempt"), 0}, {QStringLiteral("timeout_seconds"), kWatchdogSeconds}});
        shownNotice->show();
        shownNotice->raise();
    });
    // Marks the notice so that handleCreated can find it among the host's children without a
    // member pointing to it.
    notice->setProperty("tarvoWatchdog", true);

    // Loading comes after the interceptor, the channel and the scripts are in place, because
    // scripts injected at document creation would miss a document that already exists.
    m_page->load(QUrl(*m_mountedUrl));
    // A renderer that already runs may not announce its process id again, so it is checked for
    // here. The zero timer lets the caller receive the widget before any creation callback fires,
    // and the flag is tested again as another signal may have come first.
    if (m_page->renderProcessPid() != 0 && !m_created)
        QTimer::singleShot(0, this, [this] {
            if (!m_created)
                handleCreated();
        });
    return host;
}

// Reached from the process id signal, the first load signal or the check after the first load.
// Each of them tests the created flag beforehand, so this runs once, and setting the flag first
// lets the callbacks below already use the page.
void EngineWebViewController::handleCreated()
{
    m_created = true;
    // Has to be worked out before the loop below hides the notice, since a visible notice is the
    // sign that the watchdog fired.
    const bool afterWatchdog = m_host && std::any_of(m_host->children().begin(), m_host->children().end(), [](QObject* child) {
                                   auto* widget = qobject_cast<QWidget*>(child);
                                   return widget && widget->property("tarvoWatchdog").toBool() && !widget->isHidden();
                               });
    for (QObject* child : m_host ? m_host->children() : QObjectList())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && widget->property("tarvoWatchdog").toBool())
            widget->hide();
    emitWebViewEvent(afterWatchdog ? QStringLiteral("creation_succeeded_after_watchdog") : QStringLiteral("creation_succeeded"),
                     {{QStringLiteral("attempt"), 0}});
    // While the view was starting, loadUrl only stored its address. If A was mounted and B asked
    // for since, the two differ and B is loaded below; if they are equal, the first load stands.
    const std::optional<QString> deferred = m_currentUrl != m_mountedUrl ? std::optional<QString>(m_currentUrl) : std::nullopt;
    // A new page starts out visible. Recording that lets syncVisibility see a pause asked for
    // before creation as a difference and apply it now.
    m_appliedVisible = true;
    if (!m_scriptsInstalled) {
        m_scriptsInstalled = !m_userScripts.isEmpty();
        Q_EMIT mediaScriptsSettled(*m_scriptsInstalled);
    }
    syncVisibility();
    if (m_callbacks.onNativeViewCreated)
        m_callbacks.onNativeViewCreated();
    if (deferred) {
        QPointer<QWebEnginePage> page(m_page);
        QTimer::singleShot(0, this, [this, page, deferred] {
            // Checked again when the timer fires: the creation callback may have asked for a third
            // address, and loading the deferred one would then replace the newer page.
            if (page && page == m_page && m_currentUrl == *deferred)
                m_page->load(QUrl(*deferred));
        });
    }
}

// Each start replaces the address being watched and restarts the full thirty seconds, so a chain
// of navigations is timed from its latest start.
void EngineWebViewController::handleLoadStart(const QString& url)
{
    m_hangTimer.stop();
    m_hangUrl = url;
    emitWebViewEvent(QStringLiteral("load_started"), {{QStringLiteral("url"), sanitizeWebViewNavigationUrl(url)}});
    m_hangTimer.start(kHangSeconds * 1000);
    if (m_callbacks.onPageStarted)
        m_callbacks.onPageStarted(url);
}

void EngineWebViewController::handleLoadStop(const QString& url, bool finished)
{
    // Empty and blank addresses are skipped, so the last real address stays remembered. The update
    // also happens after a failed load, where finished is false.
    if (!url.isEmpty() && url != u"about:blank")
        m_currentUrl = url;
    m_hangTimer.stop();
    m_hangUrl.reset();
    emitWebViewEvent(QStringLiteral("load_finished"), {{QStringLiteral("url"), sanitizeWebViewNavigationUrl(url)}});
    if (finished && m_callbacks.onPageFinished)
        m_callbacks.onPageFinished(url);
}

// Ends the hang watch, so a load that failed is not reported as hanging later.
void EngineWebViewController::handleLoadError(bool mainFrame)
{
    m_hangTimer.stop();
    m_hangUrl.reset();
    emitWebViewEvent(QStringLiteral("load_failed"), {{QStringLiteral("main_frame"), mainFrame}});
}

void EngineWebViewController::handleNewWindow(const QString& url)
{
    // The host opens no window of its own: the request is only reported.
    if (!url.isEmpty())
        emitWebViewEvent(QStringLiteral("window_open_redirect"), {{QStringLiteral("url"), sanitizeWebViewNavigationUrl(url)}});
}

void EngineWebViewController::loadUrl(const QString& url)
{
    // Stored even when there is no page yet: buildWidget uses it for the first load, or
    // handleCreated picks it up if the widget is already being built.
    m_currentUrl = url;
    if (m_created && m_page)
        m_page->load(QUrl(url));
}

// This and the other page commands below do nothing before the view is up, and unlike loadUrl they
// are not remembered for later.
void EngineWebViewController::reload()
{
    if (m_created && m_page)
        m_page->triggerAction(QWebEnginePage::Reload);
}

void EngineWebViewController::stopLoading()
{
    if (m_created && m_page)
        m_page->triggerAction(QWebEnginePage::Stop);
}

void EngineWebViewController::goBack()
{
    if (m_created && m_page)
        m_page->triggerAction(QWebEnginePage::Back);
}

void EngineWebViewController::goForward()
{
    if (m_created && m_page)
        m_page->triggerAction(QWebEnginePage::Forward);
}

// The engine enables the action only when the history has an entry to go back to, so its state
// serves as the answer.
bool EngineWebViewController::canGoBack() const { return m_created && m_page && m_page->action(QWebEnginePage::Back)->isEnabled(); }

bool EngineWebViewController::canGoForward() const
{
    return m_created && m_page && m_page->action(QWebEnginePage::Forward)->isEnabled();
}

// Reads the page's live address, which can differ from the remembered one while a load is under
// way. Before creation there is no answer rather than an empty one.
std::optional<QString> EngineWebViewController::currentUrl() const
{
    if (!m_created || !m_page)
        return std::nullopt;
    return m_page->url().toString(QUrl::FullyEncoded);
}

std::optional<QString> EngineWebViewController::title() const
{
    if (!m_created || !m_page)
        return std::nullopt;
    return m_page->title();
}

void EngineWebViewController::runJavaScript(const QString& source)
{
    if (m_created && m_page)
        m_page->runJavaScript(source, QWebEngineScript::MainWorld);
}

void EngineWebViewController::runJavaScriptReturningResult(const QString& source, std::function<void(QVariant)> done)
{
    runReturningResultIn(QWebEngineScript::MainWorld, source, std::move(done));
}

// The application world shares the document with the page but not its script variables, so the
// page's own globals can neither be read from here nor get in the way.
void EngineWebViewController::runIsolatedJavaScriptReturningResult(const QString& source, std::function<void(QVariant)> done)
{
    runReturningResultIn(QWebEngineScript::ApplicationWorld, source, std::move(done));
}

void EngineWebViewController::runReturningResultIn(quint32 world, const QString& source, std::function<void(QVariant)> done)
{
    if (!m_created || !m_page) {
        // The callback is still answered when there is no page, with an empty string and from the
        // event loop, so a caller is not called back inside its own call.
        QTimer::singleShot(0, this, [done = std::move(done)] { done(QString()); });
        return;
    }
    m_page->runJavaScript(source, world, [done = std::move(done)](const QVariant& value) {
        // A script that yields undefined comes back as an invalid value. It is turned into an
        // empty string, the same answer as for a missing page.
        done(value.isValid() ? value : QVariant(QString()));
    });
}

void EngineWebViewController::addJavaScriptChannel(const QString& name, std::function<void(std::optional<QString>)> handler)
{
    // Thrown before anything is stored, so a refused channel leaves no handler behind.
    if (m_options.mode == AppWebViewMode::authentication)
        throw StateError(QStringLiteral("JavaScript bridge is disabled in authentication mode"));
    // Registering a known name again only replaces the handler. The script in the page carries
    // nothing but the name, so it needs no second copy.
    const bool known = m_channels.contains(name);
    m_channels.insert(name, std::move(handler));
    if (m_page && !known)
        installChannelScript(name);
}

void EngineWebViewController::installChannelScript(const QString& name)
{
    // The mark on the object makes a repeated run harmless: a document that got the channel at its
    // creation returns early. Only the first argument is sent, so postMessage('a', 'b') posts
    // ["a"] and a call without arguments posts [].
    const QString source =
        QStringLiteral("(function () { try { var name = %1; if (window[name] && window[name].__tarvo) return;"
                       " window[name] = { __tarvo: true, postMessage: function () {"
                       " var args = JSON.stringify(Array.prototype.slice.call(arguments, 0, 1));"
                       " if (window.__tarvo_bridge_ready) window.__tarvo_bridge_ready.then(function (b) { b.post(name, args); }); } };"
                       " } catch (e) {} })();")
            .arg(jsString(name));
    QWebEngineScript script;
    script.setName(QStringLiteral("tarvo-channel-") + name);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(source);
    m_page->scripts().insert(script);
    // The document already shown gets the channel now.
    if (m_created)
        m_page->runJavaScript(source, QWebEngineScript::MainWorld);
}

void EngineWebViewController::deliverBridgeMessage(const QString& channel, const QString& arguments)
{
    // The first test is cheap and spares encoding a huge message: UTF-8 needs at least as many
    // bytes as the string has UTF-16 units. The second gives the real size, as in "é", which is
    // one unit but two bytes.
    if (arguments.size() > kMaxBridgeMessageBytes || arguments.toUtf8().size() > kMaxBridgeMessageBytes) {
        appLogger().warning(QStringLiteral("WebView bridge message dropped: over %1 bytes on %2").arg(kMaxBridgeMessageBytes).arg(channel));
        return;
    }
    // The channel name comes from the page and can be anything, so a name without a usable handler
    // is dropped quietly.
    const auto handler = m_channels.constFind(channel);
    if (handler == m_channels.constEnd() || !*handler)
        return;
    // Text that is not a JSON array parses to an empty one, and the handler is then called without
    // a value.
    const QJsonArray list = QJsonDocument::fromJson(arguments.toUtf8()).array();
    std::optional<QString> first;
    if (!list.isEmpty()) {
        const QJsonValue value = list.first();
        // A string is passed on bare, anything else as JSON text: ["hi"] gives hi, while [{"a":1}]
        // gives {"a":1}, again by cutting off the wrapping brackets.
        first = value.isString() ? value.toString()
                                 : QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    }
    (*handler)(first);
}

// Only the wish is stored here. Before the view is up that is all that happens, and handleCreated
// applies the last wish.
void EngineWebViewController::pause()
{
    m_desiredVisible = false;
    syncVisibility();
}

void EngineWebViewController::resume()
{
    m_desiredVisible = true;
    syncVisibility();
}

// Compares what is wanted with what was last applied, so repeated calls to pause or resume reach
// the engine once.
void EngineWebViewController::syncVisibility()
{
    if (!m_created || !m_page || m_desiredVisible == m_appliedVisible)
        return;
    if (m_desiredVisible) {
        // The two branches run in opposite order because the engine freezes only a page that is
        // not visible: it is woken before it is shown, and hidden before it is frozen.
        m_page->setLifecycleState(QWebEnginePage::LifecycleState::Active);
        m_page->setVisible(true);
    } else {
        m_page->setVisible(false);
        m_page->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
    }
    m_appliedVisible = m_desiredVisible;
}

} // namespace tarvo::engine
