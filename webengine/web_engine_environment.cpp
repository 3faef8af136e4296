// The shared web-view environment on the web engine: one disk profile whose cookies, storage and
// cache all live in the folder it is given.
#include "core/services/web_view_environment.h"
#include "core/services/web_view_factory.h"
#include "engine_cookie_store.h"
#include "engine_web_view_controller.h"

#include <QCoreApplication>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

// The engine's page behind the features' page interface.
class EnginePage : public tarvo::WebPage {
public:
    EnginePage(QWebEngineProfile* profile, QObject* parent) : EnginePage(new QWebEnginePage(profile), parent) {}
    // Takes over a page that a view shows (the view keeps owning it).
    EnginePage(QWebEnginePage* page, QObject* parent) : tarvo::WebPage(parent), m_page(page)
    {
        if (!m_page->parent())
            m_page->setParent(this);
        connect(m_page, &QWebEnginePage::loadFinished, this, &tarvo::WebPage::loadFinished);
        connect(m_page, &QWebEnginePage::urlChanged, this, &tarvo::WebPage::urlChanged);
        connect(m_page, &QWebEnginePage::titleChanged, this, &tarvo::WebPage::titleChanged);
    }

    void load(const QUrl& url) override { m_page->load(url); }
    QUrl url() const override { return m_page->url(); }
    QString title() const override { return m_page->title(); }
    void runJavaScript(const QString& script, std::function<void(const QVariant&)> done) override
    {
        m_page->runJavaScript(script, [done = std::move(done)](const QVariant& result) {
            if (done)
                done(result);
        });
    }

private:
    QWebEnginePage* m_page;
};

// The profile's user agent is every view's; one view's own goes into its page's requests.
class UserAgentInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    UserAgentInterceptor(QByteArray userAgent, QObject* parent) : QWebEngineUrlRequestInterceptor(parent), m_userAgent(std::move(userAgent)) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override { info.setHttpHeader("User-Agent", m_userAgent); }

private:
    QByteArray m_userAgent;
};

// The engine's view, filling the widget the features place.
class EngineView : public tarvo::WebView {
public:
    EngineView(QWebEngineProfile* profile, const tarvo::WebViewOptions& options, QWidget* parent) : tarvo::WebView(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new QWebEngineView(this);
        auto* page = new QWebEnginePage(profile, m_view);
        if (options.userAgent)
            page->setUrlRequestInterceptor(new UserAgentInterceptor(options.userAgent->toUtf8(), page));
        page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, !options.mediaAutoplay);
        page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, options.scriptsOpenWindows);
        if (options.fullScreenFromFrames) {
            page->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
            connect(page, &QWebEnginePage::fullScreenRequested, this, [this](QWebEngineFullScreenRequest request) {
                request.accept();
                showViewFullScreen(request.toggleOn());
            });
        }
        m_view->setPage(page);
        layout->addWidget(m_view);
        m_page = new EnginePage(m_view->page(), this);
    }
    ~EngineView() override
    {
        // The view goes back home first: the page wrapper it owns must outlive the full-screen window.
        if (m_fullScreen)
            showViewFullScreen(false);
    }

    tarvo::WebPage* page() const override { return m_page; }

private:
    // A page's player asks for the whole screen: the view moves into a window of its own that fills
    // it, and back when the page (or Escape) ends the mode.
    void showViewFullScreen(bool on)
    {
        if (on == bool(m_fullScreen))
            return;
        if (on) {
            m_fullScreen = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
            m_fullScreen->setObjectName(QStringLiteral("web-view-full-screen"));
            auto* layout = new QVBoxLayout(m_fullScreen);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(m_view);
            auto* leave = new QShortcut(QKeySequence(Qt::Key_Escape), m_fullScreen);
            leave->setContext(Qt::WindowShortcut);
            connect(leave, &QShortcut::activated, m_view, [view = m_view] { view->page()->triggerAction(QWebEnginePage::ExitFullScreen); });
            m_fullScreen->showFullScreen();
            m_view->setFocus();
            return;
        }
        QWidget* window = m_fullScreen;
        m_fullScreen = nullptr;
        this->layout()->addWidget(m_view);
        m_view->show();
        window->deleteLater();
    }

    QWebEngineView* m_view;
    EnginePage* m_page;
    QPointer<QWidget> m_fullScreen;
};

class EngineEnvironment : public tarvo::WebViewEnvironment, public tarvo::WebViewFactory {
public:
    explicit EngineEnvironment(QWebEngineProfile* profile)
        : m_profile(profile), m_cookies(new tarvo::engine::EngineCookieStore(profile->cookieStore(), profile))
    {
    }
    ~EngineEnvironment() override { delete m_profile; }
    QString userDataFolder() const override { return m_profile->persistentStoragePath(); }
    QObject* profile() const override { return m_profile; }
    tarvo::WebViewFactory* viewFactory() override { return this; }
    tarvo::WebViewCookieStore* cookieStore() override { return m_cookies; }

    tarvo::WebPage* createPage(QObject* parent) override { return new EnginePage(m_profile, parent); }
    tarvo::WebView* createView(QWidget* parent, const tarvo::WebViewOptions& options) override
    {
        return new EngineView(m_profile, options, parent);
    }
    tarvo::AppWebViewController* createController(tarvo::AppWebViewOptions options, tarvo::WebViewNavigationCallbacks callbacks,
                                                  QObject* parent) override
    {
        // The media agent's page scripts ship beside the program when they ship at all.
        const QString assets = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets"));
        return new tarvo::engine::EngineWebViewController(m_profile, std::move(options), std::move(callbacks), assets, parent);
    }

private:
    QWebEngineProfile* m_profile;
    tarvo::engine::EngineCookieStore* m_cookies;
};

// The engine makes its profile whatever the folder and says nothing when it cannot use it, so the
// user's sign-ins could be lost without a word; a folder that cannot hold the profile is refused
// here, and the caller falls back to the previous one.
bool writableFolder(const QString& folder, QString* error)
{
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("Cannot create the web-view profile folder %1").arg(folder);
        return false;
    }
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".write-check-XXXXXX")));
    if (!probe.open()) {
        *error = QStringLiteral("Cannot write to the web-view profile folder %1: %2").arg(folder, probe.errorString());
        return false;
    }
    return true;
}

} // namespace

extern "C" __attribute__((visibility("default"))) tarvo::WebViewEnvironment* tarvoOpenWebViewEnvironment(const QString& userDataFolder,
                                                                                                       QString* error)
{
    const QString folder = QDir::cleanPath(QFileInfo(userDataFolder).absoluteFilePath());
    if (!writableFolder(folder, error))
        return nullptr;
    // Named after its folder, so that two folders are never one profile.
    auto* profile = new QWebEngineProfile(QFileInfo(folder).fileName());
    profile->setPersistentStoragePath(folder);
    profile->setCachePath(QDir(folder).filePath(QStringLiteral("Cache")));
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    // Plug-ins are the engine's only add-ons; the shared profile runs none.
    profile->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    return new EngineEnvironment(profile);
}
