// The shared web-view profile on the real web engine, opened from its own library as the program
// opens it: sign-ins made in the profile of an older build are still there after the move.
#include "core/services/web_view_environment_service.h"
#include "support/await.h"
#include "support/test_http_server.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <gtest/gtest.h>
#include "support/test_paths.h"

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The engine will not start its sandbox as root, which is how CI runs; ctest's per-test
// environment cannot carry this beside the platform (its discovery splits the list).
[[maybe_unused]] const bool kSandboxOff = [] {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}();

const QString kEngine = (tarvo::test::buildDir() + QStringLiteral("/bin/libtarvo_webengine.so"));

QWebEngineProfile* profileOf(const std::shared_ptr<WebViewEnvironment>& environment)
{
    return environment ? qobject_cast<QWebEngineProfile*>(environment->profile()) : nullptr;
}

// Shows a page of the test's server in the profile, as a web view would.
bool show(QWebEngineProfile* profile, const QUrl& url)
{
    QWebEnginePage page(profile);
    bool loaded = false;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&loaded](bool ok) { loaded = ok; });
    page.load(url);
    return QTest::qWaitFor([&] { return loaded; }, 30000);
}

class WebEngineProfile : public TempEnvTest {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(kEngine))
            GTEST_SKIP() << "the web engine's library was not built";
    }
    // A start of the program whose folders lie under base. The engine may still write into a
    // profile for a moment after it closed, so no two starts of one test share a base.
    std::unique_ptr<WebViewEnvironmentService> start(const QString& engine = kEngine, const QString& base = QStringLiteral("user"))
    {
        env.keepUntilProgramEnd();
        return std::make_unique<WebViewEnvironmentService>(
            [this, base] {
                return WebViewEnvironmentService::Folders{env.path(base + QStringLiteral("/support")),
                                                          env.path(base + QStringLiteral("/local")), QStringLiteral("tarvo")};
            },
            WebViewEnvironmentService::engineFactory(engine));
    }
    QString legacy(const QString& base = QStringLiteral("user")) const
    {
        return env.path(base + QStringLiteral("/support/webview_data/tarvo"));
    }
    QString target(const QString& base = QStringLiteral("user")) const
    {
        return env.path(base + QStringLiteral("/local/Pelkin/WebEngine/tarvo"));
    }
};

} // namespace

TEST_F(WebEngineProfile, ASignInOfAnOlderBuildSurvivesTheMove)
{
    // A site that signs the user in with a lasting session cookie, and a page that needs it.
    TestHttpServer site;
    ASSERT_TRUE(site.start());
    site.route("GET", QStringLiteral("/sign-in"), [](const HttpRequest&) {
        return HttpResponse::text(200, "<p>signed in</p>", "text/html")
            .withHeader("Set-Cookie", "SID=signed-in; Max-Age=31536000; Path=/; HttpOnly");
    });
    site.route("GET", QStringLiteral("/account"), [](const HttpRequest&) { return HttpResponse::text(200, "<p>account</p>", "text/html"); });

    // An older build signed in through its profile.
    {
        std::shared_ptr<WebViewEnvironment> old = WebViewEnvironmentService::engineFactory(kEngine)(legacy());
        QWebEngineProfile* profile = profileOf(old);
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(profile->persistentStoragePath(), legacy());
        ASSERT_TRUE(show(profile, site.url(QStringLiteral("/sign-in"))));
    }
    // The engine keeps its cookies in a file of the profile.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            QFile cookies(legacy() + QStringLiteral("/Cookies"));
            return cookies.open(QIODevice::ReadOnly) && cookies.readAll().contains("SID");
        },
        30000));

    // The next start moves the profile and opens the engine on the new folder.
    auto service = start();
    awaitTask(service->init());
    QWebEngineProfile* profile = profileOf(service->environment());
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(service->environment()->userDataFolder(), target());
    EXPECT_EQ(profile->persistentStoragePath(), target());
    EXPECT_TRUE(profile->cachePath().startsWith(target() + QLatin1Char('/'))) << profile->cachePath().toStdString();
    EXPECT_FALSE(profile->isOffTheRecord());
    EXPECT_EQ(profile->persistentCookiesPolicy(), QWebEngineProfile::AllowPersistentCookies);
    EXPECT_FALSE(profile->settings()->testAttribute(QWebEngineSettings::PluginsEnabled));
    EXPECT_TRUE(QFileInfo::exists(target() + QStringLiteral("/.migration_verified_v1")));
    EXPECT_TRUE(QFileInfo::exists(legacy())); // until a later start finds the marker

    // The user is still signed in.
    site.clearRequests();
    ASSERT_TRUE(show(profile, site.url(QStringLiteral("/account"))));
    QByteArray cookie;
    for (const HttpRequest& request : site.requests())
        if (request.path == QLatin1String("/account"))
            cookie = request.header("Cookie");
    EXPECT_EQ(cookie, QByteArray("SID=signed-in"));
}

TEST_F(WebEngineProfile, AFolderTheEngineCannotHoldIsRefusedAndTheLibraryMustBeThere)
{
    struct Case {
        const char* name;
        bool legacyProfile;
        QString engine;
        bool opensOldProfile;  // else init fails
        QString causeContains; // of the failure
    };
    const Case cases[] = {
        // A file stands where the new folder's parent goes: the engine refuses it, the old profile opens.
        {"blocked, with an old profile", true, kEngine, true, {}},
        {"blocked, without an old profile", false, kEngine, false, QStringLiteral("Cannot create the web-view profile folder")},
        {"no engine library", false, env.path(QStringLiteral("absent/libtarvo_webengine.so")), false,
         QStringLiteral("The web engine could not be loaded")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString base = QString::fromLatin1(c.name);
        if (c.legacyProfile)
            env.writeFile(base + QStringLiteral("/support/webview_data/tarvo/Preferences"), "{}");
        if (c.engine == kEngine)
            env.writeFile(base + QStringLiteral("/local/Pelkin"), "not a folder");
        auto service = start(c.engine, base);
        if (c.opensOldProfile) {
            awaitTask(service->init());
            EXPECT_EQ(profileOf(service->environment())->persistentStoragePath(), legacy(base));
            continue;
        }
        try {
            awaitTask(service->init());
            ADD_FAILURE() << "init succeeded on " << service->environment()->userDataFolder().toStdString();
        } catch (const WebViewEnvironmentInitializationException& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Persistent WebView2 environment initialization failed"));
            EXPECT_TRUE(e.cause().value_or(QString()).contains(c.causeContains)) << e.cause().value_or(QString()).toStdString();
        }
        EXPECT_EQ(service->environment(), nullptr);
    }
}
