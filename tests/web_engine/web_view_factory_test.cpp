// The pages and views that the web engine's library makes behind the features' interfaces: they
// load, answer scripts and share the one profile; and in one window beside an OpenGL surface, in a
// process prepared as the program prepares its own, the surface and the engine share a context.
#include "core/services/web_view_environment_service.h"
#include "core/services/web_view_factory.h"
#include "support/program_environment.h"
#include "support/test_http_server.h"
#include "support/temp_environment.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>
#include "support/test_paths.h"

using namespace tarvo;
using namespace tarvo::test;

namespace {

[[maybe_unused]] const bool kSandboxOff = [] {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}();

const QString kEngine = (tarvo::test::buildDir() + QStringLiteral("/bin/libtarvo_webengine.so"));

bool loadAndWait(WebPage* page, const QUrl& url)
{
    std::optional<bool> finished;
    QObject::connect(page, &WebPage::loadFinished, page, [&finished](bool ok) { finished = ok; });
    page->load(url);
    return QTest::qWaitFor([&] { return finished.has_value(); }, 60000) && *finished;
}

QVariant evaluate(WebPage* page, const QString& script)
{
    std::optional<QVariant> result;
    page->runJavaScript(script, [&result](const QVariant& value) { result = value; });
    static_cast<void>(QTest::qWaitFor([&] { return result.has_value(); }, 60000));
    return result.value_or(QVariant(QStringLiteral("(no answer)")));
}

class WebViewFactoryTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(kEngine))
            GTEST_SKIP() << "the web engine's library was not built";
    }
};

} // namespace

TEST_F(WebViewFactoryTest, PagesAndViewsLoadAnswerScriptsAndShareTheProfile)
{
    TestHttpServer site;
    ASSERT_TRUE(site.start());
    site.route("GET", QStringLiteral("/sign-in"), [](const HttpRequest&) {
        return HttpResponse::text(200, "<title>Signed in</title><p>welcome</p>", "text/html")
            .withHeader("Set-Cookie", "SID=from-the-page; Max-Age=3600; Path=/");
    });
    site.route("GET", QStringLiteral("/account"),
               [](const HttpRequest&) { return HttpResponse::text(200, "<title>Account</title><p>account</p>", "text/html"); });

    env.keepUntilProgramEnd();
    std::shared_ptr<WebViewEnvironment> environment = WebViewEnvironmentService::engineFactory(kEngine)(env.path(QStringLiteral("profile")));
    ASSERT_NE(environment, nullptr);
    WebViewFactory* factory = environment->viewFactory();
    ASSERT_NE(factory, nullptr);
    {
        // A page in the background signs in.
        QObject owner;
        WebPage* page = factory->createPage(&owner);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->parent(), &owner);
        ASSERT_TRUE(loadAndWait(page, site.url(QStringLiteral("/sign-in"))));
        EXPECT_EQ(page->url(), site.url(QStringLiteral("/sign-in")));
        EXPECT_EQ(page->title(), QStringLiteral("Signed in"));
        EXPECT_EQ(evaluate(page, QStringLiteral("document.querySelector('p').textContent")).toString(), QStringLiteral("welcome"));
    }
    {
        // A view made afterwards is on the same profile: the sign-in goes with its requests.
        QWidget window;
        WebView* view = factory->createView(&window);
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->page(), nullptr);
        EXPECT_EQ(view->parentWidget(), &window);
        QString title;
        QObject::connect(view->page(), &WebPage::titleChanged, view, [&title](const QString& t) { title = t; });
        site.clearRequests();
        ASSERT_TRUE(loadAndWait(view->page(), site.url(QStringLiteral("/account"))));
        EXPECT_TRUE(QTest::qWaitFor([&] { return title == QLatin1String("Account"); }, 60000)) << title.toStdString();
        QByteArray cookie;
        for (const HttpRequest& request : site.requests())
            if (request.path == QLatin1String("/account"))
                cookie = request.header("Cookie");
        EXPECT_EQ(cookie, QByteArray("SID=from-the-page"));
    }
}

TEST_F(WebViewFactoryTest, AnOpenGlSurfaceAndAWebViewShareOneWindowUnderADisplay)
{
    for (const char* tool : {"xvfb-run", "xauth"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    QProcess process;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    e.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    // A locale whose numeric part differs from C's name, so that the reset shows.
    e.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    e.remove(QStringLiteral("LC_ALL"));
    e.remove(QStringLiteral("LC_NUMERIC"));
    process.setProcessEnvironment(e);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("xvfb-run"), tarvo::test::xvfbAnyDisplay() + QStringList{QStringLiteral("-s"), QStringLiteral("-screen 0 1280x720x24"),
                                               tarvo::test::programsDir() + QStringLiteral("/gl_web_window"), kEngine,
                                               env.path(QStringLiteral("profile"))});
    ASSERT_TRUE(process.waitForFinished(180000));
    const QString output = QString::fromUtf8(process.readAll());
    ASSERT_EQ(process.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("sharing: yes"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("title: shared window"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("numeric locale: C\n"))) << output.toStdString();
    // The engine complains when it starts in a process that did not ask for shared contexts.
    EXPECT_FALSE(output.contains(QStringLiteral("AA_ShareOpenGLContexts"))) << output.toStdString();
}

TEST(WebEngineLibrary, NeitherTheProgramNorItsLibraryLinksTheEngine)
{
    // The engine is opened when a web view first asks for it; linked, it would load on the way to
    // the first window of every start.
    const QString build = tarvo::test::buildDir();
    for (const QString& binary : {build + QStringLiteral("/bin/tarvo"), build + QStringLiteral("/app/libapp.so")}) {
        SCOPED_TRACE(binary.toStdString());
        ASSERT_TRUE(QFileInfo::exists(binary));
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {binary});
        ASSERT_TRUE(ldd.waitForFinished(60000));
        const QString libraries = QString::fromUtf8(ldd.readAllStandardOutput());
        ASSERT_TRUE(libraries.contains(QStringLiteral("libQt6Core"))) << libraries.toStdString();
        EXPECT_FALSE(libraries.contains(QStringLiteral("WebEngine"), Qt::CaseInsensitive)) << libraries.toStdString();
    }
}
