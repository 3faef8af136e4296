// The sign-in dialog on a fake sign-in flow served from 127.0.0.1 under the platform's host name
// (the server stands as the engine's proxy): a flow that ends signed in with the platform's cookie
// closes with true once; one that leaves no cookie, stays on the sign-in page or stops at the
// platform's check page does not.
#include "core/auth/data/native_cookie_extractor.h"
#include "core/auth/presentation/platform_login_dialog.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/services/remote_config_service.h"
#include "core/services/web_view_environment_service.h"
#include "core/storage/preferences_store.h"
#include "core/services/web_view_factory.h"
#include "core/theme/app_theme.h"
#include "support/await.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The engine reads its flags when the application starts, before any test runs: the sign-in
// host goes to a port picked now, on which the test's server then listens.
quint16 pickFreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    quint16 port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

const quint16 kSignInPort = [] {
    const quint16 port = pickFreePort();
    // The engine splits its flags at spaces, so a resolver rule cannot be written here: the
    // sign-in hosts reach this server as a proxy instead (loopback addresses bypass it).
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArrayLiteral("--proxy-server=http://127.0.0.1:") + QByteArray::number(port));
    return port;
}();

const QString kLoginEngine = tarvo::test::buildDir() + QStringLiteral("/bin/libtarvo_webengine.so");

// The engine's factory, handing the test the dialog's callbacks so that it can tell the dialog of
// page events the way the engine does.
class CallbackKeepingFactory : public WebViewFactory {
public:
    explicit CallbackKeepingFactory(WebViewFactory& real) : m_real(real) {}
    WebPage* createPage(QObject* parent) override { return m_real.createPage(parent); }
    WebView* createView(QWidget* parent, const WebViewOptions& options) override { return m_real.createView(parent, options); }
    AppWebViewController* createController(AppWebViewOptions options, WebViewNavigationCallbacks callbacks, QObject* parent) override
    {
        kept = callbacks;
        return m_real.createController(std::move(options), std::move(callbacks), parent);
    }
    WebViewNavigationCallbacks kept;

private:
    WebViewFactory& m_real;
};

class PlatformLoginDialogTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(kLoginEngine))
            GTEST_SKIP() << "the web engine's library was not built";
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        Localization::instance().load(QStringLiteral("en"));
        ASSERT_NE(kSignInPort, 0);
        ASSERT_TRUE(site.start(kSignInPort));
        site.route("GET", QStringLiteral("/passport"), [](const HttpRequest&) {
            return HttpResponse::text(200, "<title>sign in</title><p>sign in here</p>", "text/html");
        });
        site.route("GET", QStringLiteral("/signed-in"), [](const HttpRequest&) {
            return HttpResponse::text(200, "<script>location.href = '/recommend';</script>", "text/html")
                .withHeader("Set-Cookie", "s_v_web_id=secret-session-value; Domain=.douyin.com; Path=/; Max-Age=3600; HttpOnly");
        });
        site.route("GET", QStringLiteral("/recommend"), [](const HttpRequest&) {
            return HttpResponse::text(200, "<title>feed</title>", "text/html");
        });
        // The platform stops the sign-in at a check page, its session cookies already set.
        site.route("GET", QStringLiteral("/checkpoint/828281"), [](const HttpRequest&) {
            return HttpResponse::text(200, "<title>security check</title><p>confirm it is you</p>", "text/html")
                .withHeader("Set-Cookie", "c_user=100042; Domain=.facebook.com; Path=/; Max-Age=3600")
                .withHeader("Set-Cookie", "xs=checkpoint-session-value; Domain=.facebook.com; Path=/; Max-Age=3600; HttpOnly");
        });
        env.keepUntilProgramEnd();
        service = std::make_unique<WebViewEnvironmentService>(
            [this] {
                return WebViewEnvironmentService::Folders{env.path(QStringLiteral("support")), env.path(QStringLiteral("data")),
                                                          QStringLiteral("tarvo")};
            },
            WebViewEnvironmentService::engineFactory(kLoginEngine));
        awaitTask(service->init());
        extractor = std::make_unique<NativeCookieExtractor>(*service);
    }

    PlatformLoginDialog* open(const QString& path, const QString& platform = QStringLiteral("douyin"))
    {
        auto* dialog = new PlatformLoginDialog(
            platform, QStringLiteral("http://www.") + platform + QStringLiteral(".com") + path, *service->environment()->viewFactory(),
            [this](QString domain) { return extractor->getCookiesForDomain(std::move(domain)); }, nullptr);
        QObject::connect(dialog, &QDialog::finished, dialog, [this](int result) { results << result; });
        dialog->open();
        return dialog;
    }

    TestHttpServer site;
    std::unique_ptr<WebViewEnvironmentService> service;
    std::unique_ptr<NativeCookieExtractor> extractor;
    QList<int> results;
};

} // namespace

TEST_F(PlatformLoginDialogTest, ASignedInFlowAnswersTrueOnceAndOthersStayOpen)
{
    // Stays on the sign-in page: Done only warns.
    QPointer<PlatformLoginDialog> waiting = open(QStringLiteral("/passport"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return site.requestCount(QStringLiteral("/passport")) == 1; }, 20000)) << waiting->webView()->currentUrl().value_or("none").toStdString() << " " << site.requests().size() << " " << waiting->findChild<QLabel*>(QStringLiteral("platform_login_error"))->text().toStdString();
    QTest::qWait(300);
    waiting->donePressed();
    EXPECT_NE(waiting->status(), LoginStatus::extractingCookies);
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(waiting->grab().save(folder + QStringLiteral("/platform_login_dialog.png")));
    EXPECT_TRUE(results.isEmpty());

    // Reaches the feed without any cookie: Done fails, the dialog stays.
    waiting->webView()->loadUrl(QStringLiteral("http://www.douyin.com/recommend"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting->status() == LoginStatus::failed; }, 60000));
    EXPECT_TRUE(results.isEmpty());
    delete waiting;

    // Signs in: detected from the feed page, validated from the cookie, closed with true; the
    // second Done press while validating starts nothing more.
    QPointer<PlatformLoginDialog> signing = open(QStringLiteral("/signed-in"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return signing->status() == LoginStatus::loginDetected ||
                                             signing->status() == LoginStatus::extractingCookies || !results.isEmpty(); },
                                60000));
    signing->donePressed();
    signing->donePressed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, 60000));
    EXPECT_EQ(results, QList<int>{QDialog::Accepted});
    QTest::qWait(1000);
    EXPECT_EQ(results.size(), 1);
    delete signing;
    // A sign-in stopped at the platform's check page never counts as signed in, though the page is
    // on the platform and its cookies are there: Done only warns.
    QPointer<PlatformLoginDialog> stopped = open(QStringLiteral("/checkpoint/828281"), QStringLiteral("facebook"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return site.requestCount(QStringLiteral("/checkpoint/828281")) == 1; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stopped->webView()->currentUrl().value_or(QString()).isEmpty(); }, 20000));
    QTest::qWait(1500);
    EXPECT_EQ(stopped->status(), LoginStatus::waitingForLogin);
    stopped->donePressed();
    EXPECT_EQ(stopped->status(), LoginStatus::waitingForLogin);
    QTest::qWait(1000);
    EXPECT_EQ(results.size(), 1);
    delete stopped;

    // The log tells of the sign-in by cookie names and counts, never by a value.
    const QString log = appLogger().getRecentLogs(5000);
    EXPECT_TRUE(log.contains(QStringLiteral("[Login] No auth cookies found!"))) << log.right(2000).toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("secret-session-value")));
    EXPECT_FALSE(log.contains(QStringLiteral("checkpoint-session-value")));
}

TEST_F(PlatformLoginDialogTest, TheHeaderChipLoadingBarAndNoticeFollowThePageAndTheStatus)
{
    CallbackKeepingFactory factory(*service->environment()->viewFactory());
    PlatformLoginDialog dialog(QStringLiteral("douyin"), QStringLiteral("http://www.douyin.com/passport"), factory,
                               [this](QString domain) { return extractor->getCookiesForDomain(std::move(domain)); }, nullptr);
    dialog.resize(900, 640);
    dialog.show();
    auto* status = dialog.findChild<QLabel*>(QStringLiteral("platform_login_status"));
    auto* chipText = dialog.findChild<QLabel*>(QStringLiteral("platform_login_chip_text"));
    auto* chipIcon = dialog.findChild<QLabel*>(QStringLiteral("platform_login_chip_icon"));
    auto* loading = dialog.findChild<QProgressBar*>(QStringLiteral("platform_login_loading"));
    auto* notice = dialog.findChild<QWidget*>(QStringLiteral("platform_login_notice"));
    auto* retry = dialog.findChild<QPushButton*>(QStringLiteral("platform_login_retry"));
    auto* done = dialog.findChild<QPushButton*>(QStringLiteral("platform_login_done"));
    ASSERT_TRUE(status && chipText && chipIcon && loading && notice && retry && done);
    EXPECT_NE(dialog.findChild<QWidget*>(QStringLiteral("platform_login_badge")), nullptr);
    const QString waiting = l10n(QStringLiteral("platformLogin.title"), {{QStringLiteral("platform"), QStringLiteral("Douyin")}});
    const QString loadingText = l10n(QStringLiteral("platformLogin.loading"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return site.requestCount(QStringLiteral("/passport")) == 1 && !loading->isVisible(); }, 20000));
    EXPECT_EQ(status->text(), waiting);
    EXPECT_EQ(chipText->text(), waiting);
    EXPECT_EQ(chipIcon->property("iconName").toString(), QStringLiteral("hourglass_empty"));
    EXPECT_EQ(done->property("iconName").toString(), QStringLiteral("check"));

    // Every later load says so again, in the line and in the bar, until its page has finished.
    factory.kept.onPageStarted(QStringLiteral("http://www.douyin.com/passport?step=2"));
    EXPECT_EQ(status->text(), loadingText);
    EXPECT_TRUE(loading->isVisible());
    factory.kept.onPageFinished(QStringLiteral("http://www.douyin.com/passport?step=2"));
    EXPECT_EQ(status->text(), waiting);
    EXPECT_FALSE(loading->isVisible());

    // A failed main-frame load is a notice with its own retry, which loads the page again.
    factory.kept.onWebResourceError(QStringLiteral("net::ERR_CONNECTION_RESET"), false, true, QString());
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("platform_login_error"))->text(),
              QStringLiteral("Load error: net::ERR_CONNECTION_RESET"));
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(dialog.status(), LoginStatus::waitingForLogin);
    ASSERT_TRUE(QTest::qWaitFor([&] { return site.requestCount(QStringLiteral("/passport")) == 2; }, 20000));

    // The signed-in page: the chip and Done turn to the success mark.
    factory.kept.onPageFinished(QStringLiteral("http://www.douyin.com/recommend"));
    ASSERT_EQ(dialog.status(), LoginStatus::loginDetected);
    EXPECT_EQ(chipIcon->property("iconName").toString(), QStringLiteral("check_circle"));
    EXPECT_EQ(done->property("iconName").toString(), QStringLiteral("check_circle"));
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_TRUE(dialog.grab().save(folder + QStringLiteral("/platform_login_detected.png")));
    // No cookie came with it: the check fails and says so in the notice, the chip in the error tone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.status() == LoginStatus::failed; }, 30000));
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(chipIcon->property("iconName").toString(), QStringLiteral("error"));
    EXPECT_TRUE(done->isEnabled());
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_TRUE(dialog.grab().save(folder + QStringLiteral("/platform_login_failed.png")));

    // The same dialog in the dark theme and in Arabic, for the eye.
    struct Look {
        const char* name;
        bool dark;
        const char* language;
    };
    for (const Look& look : {Look{"dark", true, "en"}, Look{"arabic", false, "ar"}}) {
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        Localization::instance().load(QLatin1String(look.language));
        QGuiApplication::setLayoutDirection(look.language == std::string("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        PlatformLoginDialog shown(QStringLiteral("douyin"), QStringLiteral("http://www.douyin.com/passport"), factory,
                                  [this](QString domain) { return extractor->getCookiesForDomain(std::move(domain)); }, nullptr);
        shown.resize(900, 640);
        shown.show();
        factory.kept.onPageFinished(QStringLiteral("http://www.douyin.com/recommend"));
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_TRUE(shown.grab().save(folder + QStringLiteral("/platform_login_detected_") + QLatin1String(look.name) + QStringLiteral(".png")));
    }
    AppTheme::install(*qApp, AppTheme::lightTheme());
    Localization::instance().load(QStringLiteral("en"));
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// Before the dialog shows, a stale remote configuration is loaded and published, so the browser's
// next pages take what it says now.
TEST_F(PlatformLoginDialogTest, TheRemoteConfigurationIsPublishedBeforeTheDialogShows)
{
    auto preferences = std::make_shared<PreferencesStore>(env.path(QStringLiteral("prefs.json")));
    int fetches = 0;
    auto cache = std::make_shared<RemoteConfigCacheService>(preferences, [&fetches]() -> QCoro::Task<Result<QList<RemoteConfigResponse>>> {
        ++fetches;
        co_return Result<QList<RemoteConfigResponse>>::success({RemoteConfigResponse{QStringLiteral("browser_media_agent_enabled"),
                                                                                     QStringLiteral("false")}});
    });
    auto published = std::make_shared<RemoteConfigHolder>();
    bool publishedWhenShown = false;
    QTimer::singleShot(0, [&] {
        // The dialog is looked for until it shows, then closed.
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<PlatformLoginDialog*>(top); dialog && dialog->isVisible()) {
                    publishedWhenShown = published->value().size() == 1;
                    dialog->reject();
                    poll->deleteLater();
                    return;
                }
        });
        poll->start(20);
    });
    const bool signedIn = awaitTask(showPlatformLoginDialog(*service, nullptr, QStringLiteral("douyin"),
                                                            QStringLiteral("http://www.douyin.com/passport"), false,
                                                            remoteConfigRefresh(cache, published)));
    EXPECT_FALSE(signedIn);
    EXPECT_EQ(fetches, 1);
    EXPECT_TRUE(publishedWhenShown);
    ASSERT_EQ(published->value().size(), 1);
    EXPECT_EQ(published->value().first().key, QStringLiteral("browser_media_agent_enabled"));
}
