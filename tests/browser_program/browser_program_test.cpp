// The in-app browser as a user meets it in the real `tarvo`, in a display and session bus of its
// own: the rail's browser item opens it, an address typed into its field shows the 127.0.0.1 page
// in the tab, Ctrl+T opens a tab and Ctrl+W closes it again without minimizing the window, and the
// page's visit is in the stored history after the quit. Screenshots per brand, light and dark,
// and the browser in Arabic.
#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/storage/preferences_store.h"
#include "support/program_brands.h"
#include "support/inner_session.h"
#include "support/program_session_steps.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>

namespace {

using namespace tarvo;
using namespace tarvo::test;

// Runs every test body inside a private display session, where xdotool sends keys and clicks, the
// accessibility driver finds widgets by their label, and a TestHttpServer in the test plays the
// web site. A test first calls runInside() and returns when that is true, then loads the language
// whose labels it looks for, starts the program on a home directory of its own and alternates
// between input and waiting for the text that input should bring up. Each step relies on the wait
// before it. quit() ends the program, and only then is its stored state read.
class BrowserProgram : public TempEnvTest {
protected:
    // One description serves both the check in SetUp() and the launch in runInside(), so the two
    // can't disagree on what a session needs. The tests call both tools by name: xdotool for keys
    // and clicks, ffmpeg for the screenshots. A further external tool used by a test belongs in
    // this list too.
    static InnerSession session()
    {
        InnerSession s;
        s.tools = {QStringLiteral("xdotool"), QStringLiteral("ffmpeg")};
        s.environment = {{QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1")}};
        return s;
    }
    // The base class sets up first in either process, since env must be ready before anything
    // else. Inside the inner session the check is left out, because the outer process has already
    // made it. A skip raised here keeps the test body from running, so a machine without the tools
    // reports a skip, not a failure.
    void SetUp() override
    {
        TempEnvTest::SetUp();
        if (insideInnerSession())
            return;
        const QString unavailable = innerSessionUnavailable(session());
        if (!unavailable.isEmpty())
            GTEST_SKIP() << unavailable.toStdString();
    }
    // True means there is nothing left to do in this process, and the caller must return at once.
    // The tests call it before they make a clip, a server or a program, so those exist only in the
    // process that goes on to use them.
    bool runInside() { return runCurrentTestInside(session()); }
    // Gives each home name its own directory below the test's temporary one. Tests that pass
    // different names therefore share no theme, history or tabs, even when one test starts several
    // programs in turn. The Qt WebEngine switch is put in explicitly because start() replaces the
    // program's whole environment with this one.
    QProcessEnvironment environmentFor(const QString& home) const
    {
        QProcessEnvironment environment = programEnvironmentInside(env.path(home));
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        return environment;
    }
    // Blocks until the command ends, for at most 60 seconds; a command still running then is
    // killed when the QProcess goes out of scope. Success isn't reported: a caller learns whether
    // a key or click arrived from what the program shows afterwards, so follow each call with a
    // wait.
    QString tool(const QProcessEnvironment& environment, const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    // Returns the driver's exit code, with 0 for found or done. The tests use that in two ways:
    // inside ASSERT_EQ as a step that must succeed, and compared with == 0 or != 0 as a plain
    // question, such as which theme is on.
    int drive(const QProcessEnvironment& environment, const QStringList& arguments)
    {
        return runAtspiDriver(arguments, environment).exitCode;
    }
    // Takes a fresh reading on each call. In a failure message it therefore shows the window as it
    // is just after the failed step, which is usually the quickest hint at where the program got
    // stuck.
    QString texts(const QProcessEnvironment& environment) { return runAtspiDriver({QStringLiteral("texts")}, environment).output; }
    // Grabs one frame of the whole display, not just the window. DISPLAY is read from the test's
    // own process, which is right only because test bodies run inside the inner session. An
    // existing picture of the same name is overwritten, so step has to differ between brands and
    // tests: "tarvo" with "-3-second-tab" gives tarvo-3-second-tab.png.
    void screenshot(const QProcessEnvironment& environment, const QString& step)
    {
        const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/browser_program");
        QDir().mkpath(folder);
        tool(environment, QStringLiteral("ffmpeg"),
             {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("x11grab"),
              QStringLiteral("-i"), qEnvironmentVariable("DISPLAY"), QStringLiteral("-frames:v"), QStringLiteral("1"),
              folder + QLatin1Char('/') + step + QStringLiteral(".png")});
    }
    // Environment and channel mode must be set before the start to have an effect. Merging the
    // channels puts stderr into readAll(), which the assertions print. True means only that the
    // process runs, not that its window is up, so callers go on to wait for the rail's browser
    // item.
    bool start(QProcess& program, const QString& executable, const QProcessEnvironment& environment)
    {
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(executable, {});
        return program.waitForStarted(30000);
    }
    // Tries the keyboard first, as a user would, and notes a failure without leaving the function,
    // so that the program is still ended by terminate() and doesn't linger into the next brand.
    // The exit status is read last because it means something only once the process has ended; a
    // death by signal counts as a crash there.
    void quit(QProcess& program, const QProcessEnvironment& environment)
    {
        const bool quitByKeyboard = quitFromTheKeyboard(environment, program);
        EXPECT_TRUE(quitByKeyboard) << "Ctrl+Q ends the program";
        if (!quitByKeyboard) {
            program.terminate();
            program.waitForFinished(10000);
        }
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAll().toStdString();
    }
    // From the rail's browser item to the page of url shown in the active tab's address field.
    void openBrowserAt(const QProcessEnvironment& environment, QProcess& program, const QString& url)
    {
        // The labels come from the language loaded in this process at the time of the call, so it
        // must be the one the program displays. The asserts below return from this helper only,
        // which is why callers wrap it in ASSERT_NO_FATAL_FAILURE. It returns once Return is
        // pressed; waiting for the page to load is left to the caller.
        const QString browser = Localization::instance().tr(QStringLiteral("navigation.browser"));
        const QString address = Localization::instance().tr(QStringLiteral("browser.urlPlaceholder"));
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), browser, QStringLiteral("60")}), 0) << program.readAll().toStdString();
        ASSERT_EQ(drive(environment, {QStringLiteral("click"), browser}), 0);
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), address, QStringLiteral("60")}), 0) << texts(environment).toStdString();
        ASSERT_TRUE(typeIntoField(environment, address, url)) << texts(environment).toStdString();
        tool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    }
    // The stored history of the program's preferences file, as addresses.
    QStringList storedHistory(const QString& home)
    {
        // The folder below .local/share is named by the program and differs between brands, so
        // each one is searched for a preferences file. The history is a JSON array kept as text
        // inside a string preference. If it is absent, the empty text parses to an empty array and
        // adds no address, so a missing history gives an empty list and no error.
        QStringList urls;
        QDir dir(env.path(home) + QStringLiteral("/.local/share"));
        for (const QFileInfo& app : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString path = app.filePath() + QStringLiteral("/preferences.json");
            if (!QFileInfo::exists(path))
                continue;
            PreferencesStore store(path);
            const std::optional<QString> text = store.getString(QStringLiteral("browser_history_data"));
            for (const QJsonValue& entry : QJsonDocument::fromJson(text.value_or(QString()).toUtf8()).array())
                urls << entry.toObject().value(QStringLiteral("url")).toString();
        }
        return urls;
    }
};

TEST_F(BrowserProgram, TheRailOpensTheBrowserATypedAddressShowsItsPageAndCtrlWClosesTheTab)
{
    // Only the process inside the session gets past this line.
    if (runInside())
        return;
    TestHttpServer site;
    ASSERT_TRUE(site.start());
    site.route("GET", QStringLiteral("/page"), [](const HttpRequest&) {
        return HttpResponse::text(200,
                                  "<html><head><title>Local page</title></head><body style=\"font-family:sans-serif\">"
                                  "<h1>A page on this machine</h1><p>Served from 127.0.0.1 for the browser.</p></body></html>",
                                  "text/html");
    });
    const QString pageUrl = site.url(QStringLiteral("/page")).toString();

    // Labels are looked up here in the test's own process, while the program loads its language
    // itself. The two match because a fresh home starts the program in English. The strings are
    // copies, so loading Arabic further down doesn't change them.
    Localization& l10n = Localization::instance();
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const QString browser = l10n.tr(QStringLiteral("navigation.browser"));
    const QString address = l10n.tr(QStringLiteral("browser.urlPlaceholder"));
    const QString darkTheme = l10n.tr(QStringLiteral("settings.themeDark"));
    const QString lightTheme = l10n.tr(QStringLiteral("settings.themeLight"));
    const QString newTab = l10n.tr(QStringLiteral("browser.newTabTitle"));
    const QString findField = l10n.tr(QStringLiteral("findInPage.placeholder"));
    // The page's body has the word "page" once, in its heading; the other one is in the title,
    // which find in page doesn't search. Typing "page" must therefore report match 1 of 1. Adding
    // the word to the body text would change the expected count.
    const QString oneOfOne = l10n.tr(QStringLiteral("findInPage.matchCount"), {QStringLiteral("1"), QStringLiteral("1")});

    const QString bin = tarvo::test::buildDir() + QStringLiteral("/bin/");
    for (const QString& brand : tarvo::test::programBrandsWithRoadsOfTheirOwnList()) {
        // A brand whose program wasn't built is passed over, so the loop tests whatever the build
        // directory holds.
        if (!QFileInfo::exists(bin + brand))
            continue;
        SCOPED_TRACE(brand.toStdString());
        // A home per brand means the history checked at the end can only come from this brand's
        // run.
        const QString home = QStringLiteral("home-") + brand;
        const QProcessEnvironment environment = environmentFor(home);
        QProcess program;
        ASSERT_TRUE(start(program, bin + brand, environment));
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), browser, QStringLiteral("60")}), 0) << program.readAll().toStdString();
        ASSERT_EQ(drive(environment, {QStringLiteral("click"), browser}), 0);
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), address, QStringLiteral("60")}), 0) << texts(environment).toStdString();
        ASSERT_TRUE(typeIntoField(environment, address, pageUrl)) << texts(environment).toStdString();
        // Lets the field finish painting before the picture is taken; no check depends on the
        // pause.
        QTest::qWait(300);
        screenshot(environment, brand + QStringLiteral("-1-address-typed"));
        tool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), QStringLiteral("Local page"), QStringLiteral("60")}), 0)
            << texts(environment).toStdString();
        QTest::qWait(800);
        screenshot(environment, brand + QStringLiteral("-2-page-light"));

        // Ctrl+T opens a second tab, Ctrl+W closes it: the window stays, with the page's tab.
        tool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+t")});
        // The tab, not the strip's new-tab button of the same name.
        ASSERT_EQ(drive(environment, {QStringLiteral("as"), QStringLiteral("page tab"), QStringLiteral("wait"), newTab, QStringLiteral("20")}), 0)
            << texts(environment).toStdString();
        screenshot(environment, brand + QStringLiteral("-3-second-tab"));
        tool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+w")});
        // Waits for something to disappear by asking for it: each round gives the driver one
        // second to find the tab, and a non-zero exit code means it is gone. Without the "page
        // tab" role the strip's button of the same name would be found every time and the loop
        // would run its full 20 seconds.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return drive(environment, {QStringLiteral("as"), QStringLiteral("page tab"), QStringLiteral("wait"), newTab, QStringLiteral("1")}) != 0;
            },
            20000));
        // The missing tab alone would also fit a window that went away. Finding the first page's
        // title shows that the window and its other tab are still there.
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), QStringLiteral("Local page"), QStringLiteral("10")}), 0)
            << "the window went away: " << texts(environment).toStdString();
        screenshot(environment, brand + QStringLiteral("-4-tab-closed"));
        // Ctrl+F opens the page's find bar, not home's search; typing finds the page's words.
        tool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+f")});
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), findField, QStringLiteral("20")}), 0) << texts(environment).toStdString();
        // The text goes to whatever has the keyboard focus, so the match count below also proves
        // that Ctrl+F put the focus into the find field.
        tool(environment, QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), QStringLiteral("page")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return texts(environment).contains(oneOfOne); }, 20000)) << texts(environment).toStdString();
        screenshot(environment, brand + QStringLiteral("-5-find"));
        tool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});

        // The other theme from the rail's switch; the browser keeps its tab.
        const bool startsDark = drive(environment, {QStringLiteral("wait"), lightTheme, QStringLiteral("2")}) == 0;
        // The switch is labelled with the theme it leads to. If the light label is found, the
        // program is dark now: the test clicks "light", then waits for the dark label, which
        // appears only once the switch has happened. The picture after it is named for the new
        // theme, hence the reversed choice there.
        ASSERT_EQ(drive(environment, {QStringLiteral("click"), startsDark ? lightTheme : darkTheme}), 0) << texts(environment).toStdString();
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), startsDark ? darkTheme : lightTheme, QStringLiteral("20")}), 0);
        // The answer is kept in a variable so that a screenshot can be taken before the assert
        // leaves the test.
        const bool keptPage = drive(environment, {QStringLiteral("wait"), QStringLiteral("Local page"), QStringLiteral("30")}) == 0;
        if (!keptPage)
            screenshot(environment, brand + QStringLiteral("-6-page-missing"));
        ASSERT_TRUE(keptPage) << texts(environment).toStdString();
        QTest::qWait(800);
        screenshot(environment, brand + QStringLiteral("-6-page-") + (startsDark ? QStringLiteral("light") : QStringLiteral("dark")));
        quit(program, environment);
        // Comes after quit() so that the file is read when no program is writing to it any more.
        EXPECT_TRUE(storedHistory(home).contains(pageUrl)) << storedHistory(home).join(u' ').toStdString();
    }

    // In Arabic, the browser lays out right to left.
    const QString home = QStringLiteral("home-arabic");
    // The Arabic run uses only the one program and a new home, since the language has to be in the
    // preferences before the first start.
    const QProcessEnvironment environment = environmentFor(home);
    {
        // The folder doesn't exist yet in a new home, so it is made before the store writes to it.
        // The braces end the store's life before the program opens the same file.
        QDir().mkpath(env.path(home) + QStringLiteral("/.local/share/") + BrandConfig::current().displayName());
        PreferencesStore store(env.path(home) + QStringLiteral("/.local/share/") + BrandConfig::current().displayName() +
                               QStringLiteral("/preferences.json"));
        ASSERT_TRUE(store.setString(QStringLiteral("locale"), QStringLiteral("ar")));
    }
    // From here on tr() gives Arabic labels, to match the locale just stored. "Local page" below
    // stays English because it comes from the site and not from the program.
    ASSERT_TRUE(l10n.load(QStringLiteral("ar")));
    const QString arabicBrowser = l10n.tr(QStringLiteral("navigation.browser"));
    const QString arabicAddress = l10n.tr(QStringLiteral("browser.urlPlaceholder"));
    QProcess program;
    ASSERT_TRUE(start(program, bin + QStringLiteral("tarvo"), environment));
    ASSERT_EQ(drive(environment, {QStringLiteral("wait"), arabicBrowser, QStringLiteral("60")}), 0) << texts(environment).toStdString();
    ASSERT_EQ(drive(environment, {QStringLiteral("click"), arabicBrowser}), 0);
    ASSERT_EQ(drive(environment, {QStringLiteral("wait"), arabicAddress, QStringLiteral("60")}), 0) << texts(environment).toStdString();
    ASSERT_TRUE(typeIntoField(environment, arabicAddress, pageUrl)) << texts(environment).toStdString();
    tool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_EQ(drive(environment, {QStringLiteral("wait"), QStringLiteral("Local page"), QStringLiteral("60")}), 0);
    QTest::qWait(800);
    screenshot(environment, QStringLiteral("tarvo-7-arabic"));
    quit(program, environment);
    // Localization is one shared instance that outlives this test, so English is put back for
    // whatever runs next in the process.
    l10n.load(QStringLiteral("en"));
}

// A page on this machine that plays a video: the toolbar's media button counts it, and opens the
// panel beside the page that lists it, in light and dark.
TEST_F(BrowserProgram, APagePlayingAVideoIsListedInTheMediaPanel)
{
    if (runInside())
        return;
    // Two seconds of random grey noise at 320x240. Noise hardly compresses, so the file comes out
    // far larger than a plain test picture of the same length.
    const QString clip = TestMedia::make(QStringLiteral("noise.mp4"), {"-f", "lavfi", "-i", "nullsrc=s=320x240:d=2,geq=random(1)*255:128:128",
                                                                        "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    ASSERT_FALSE(clip.isEmpty());
    TestHttpServer site;
    ASSERT_TRUE(site.start());
    site.routeFile(QStringLiteral("/media/clip.mp4"), clip, "video/mp4");
    // The video's address must stay the path routed above, which the HEAD check at the end also
    // looks for. The element is muted because Chromium lets muted video start without a user
    // gesture, and nothing in this test clicks the page.
    site.route("GET", QStringLiteral("/watch"), [](const HttpRequest&) {
        return HttpResponse::text(200,
                                  "<html><head><title>Video page</title></head><body style=\"font-family:sans-serif\">"
                                  "<h1>A video on this machine</h1><video src=\"/media/clip.mp4\" autoplay muted controls width=\"480\"></video>"
                                  "</body></html>",
                                  "text/html");
    });
    const QString pageUrl = site.url(QStringLiteral("/watch")).toString();

    Localization& l10n = Localization::instance();
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const QString browser = l10n.tr(QStringLiteral("navigation.browser"));
    const QString panelTitle = l10n.tr(QStringLiteral("browser.mediaSniffTitle"));
    // The button's label is the panel's title, a space and the number of media found, so one video
    // gives a label ending in " 1". Waiting for it waits for the detection as well. A second video
    // on the page would change the number and break the step.
    const QString pill = panelTitle + QStringLiteral(" 1");
    const QString darkTheme = l10n.tr(QStringLiteral("settings.themeDark"));
    const QString lightTheme = l10n.tr(QStringLiteral("settings.themeLight"));

    const QString bin = tarvo::test::buildDir() + QStringLiteral("/bin/");
    for (const QString& brand : tarvo::test::programBrandsWithRoadsOfTheirOwnList()) {
        if (!QFileInfo::exists(bin + brand))
            continue;
        SCOPED_TRACE(brand.toStdString());
        const QProcessEnvironment environment = environmentFor(QStringLiteral("media-") + brand);
        QProcess program;
        ASSERT_TRUE(start(program, bin + brand, environment));
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), browser, QStringLiteral("60")}), 0) << program.readAll().toStdString();
        screenshot(environment, brand + QStringLiteral("-media-1-rail"));
        // Without this wrapper a failed step inside the helper would end only the helper, and the
        // test would run on with no page open.
        ASSERT_NO_FATAL_FAILURE(openBrowserAt(environment, program, pageUrl));
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), pill, QStringLiteral("60")}), 0) << texts(environment).toStdString();
        screenshot(environment, brand + QStringLiteral("-media-2-page"));
        ASSERT_EQ(drive(environment, {QStringLiteral("click"), pill}), 0);
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), panelTitle, QStringLiteral("20")}), 0) << texts(environment).toStdString();
        EXPECT_TRUE(texts(environment).contains(l10n.tr(QStringLiteral("browser.mediaSniffDownload"))));
        QTest::qWait(500);
        // Finding the light label within two seconds means the program is dark at the moment; not
        // finding it is read as light. The first picture is named after this state and the second
        // after its opposite.
        const bool startsDark = drive(environment, {QStringLiteral("wait"), lightTheme, QStringLiteral("2")}) == 0;
        screenshot(environment, brand + QStringLiteral("-media-3-panel-") + (startsDark ? QStringLiteral("dark") : QStringLiteral("light")));
        ASSERT_EQ(drive(environment, {QStringLiteral("click"), startsDark ? lightTheme : darkTheme}), 0) << texts(environment).toStdString();
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), startsDark ? darkTheme : lightTheme, QStringLiteral("20")}), 0);
        // The panel has to survive the theme change, so it is looked for again without being
        // reopened.
        ASSERT_EQ(drive(environment, {QStringLiteral("wait"), panelTitle, QStringLiteral("30")}), 0) << texts(environment).toStdString();
        QTest::qWait(800);
        screenshot(environment, brand + QStringLiteral("-media-4-panel-") + (startsDark ? QStringLiteral("light") : QStringLiteral("dark")));
        quit(program, environment);
        // The page's video was probed with a HEAD request before it was listed.
        bool probed = false;
        // The player itself fetches the clip with GET, so the method must be compared too: only a
        // HEAD for this path shows that the program asked about the file on its own account.
        for (const HttpRequest& request : site.requests())
            probed = probed || (request.method == "HEAD" && request.path == u"/media/clip.mp4");
        EXPECT_TRUE(probed);
    }
}

} // namespace

namespace {

// A page whose whole surface is the agent's button: a click asks the program for the download
// options of its clip and shows the answer in the page's title.
const char* const kAgentButtonPage = R"(<html><head><title>Agent page</title></head><body style="margin:0;font-family:sans-serif">
<button id="pick" style="position:fixed;inset:0;width:100%;height:100%;font-size:28px">Download this clip</button>
<script>
document.addEventListener('__tarvo_inapp_download_result', function (e) {
  var reply = JSON.parse(e.detail);
  document.title = 'Picked ' + (reply.ok && reply.value && reply.value.accepted ? 'accepted' : 'refused');
});
document.getElementById('pick').addEventListener('click', function () {
  document.dispatchEvent(new CustomEvent('__tarvo_inapp_download_request', {detail: JSON.stringify({
    type: 'open-download-options', requestId: '01234567-89ab-cdef-0123-456789abcdef',
    payload: {pageUrl: location.href, sourceUrl: location.origin + '/files/clip.mp4', title: 'Agent clip'}})}));
});
</script></body></html>)";

} // namespace

// The page's own download button: a real click in the page reaches the browser's download flow,
// which takes the clip, answers the page and asks with the quick download sheet, whose download
// starts the clip.
TEST_F(BrowserProgram, APagesOwnDownloadButtonReachesTheDownloadFlow)
{
    if (runInside())
        return;
    // A real, playable clip is needed here because the download flow analyses the file before it
    // offers it, and then downloads it to the end.
    const QString clip = TestMedia::make(QStringLiteral("agent.mp4"), {"-f", "lavfi", "-i", "testsrc=s=320x240:d=2", "-c:v", "libx264",
                                                                        "-pix_fmt", "yuv420p"});
    ASSERT_FALSE(clip.isEmpty());
    TestHttpServer site;
    ASSERT_TRUE(site.start());
    site.routeFile(QStringLiteral("/files/clip.mp4"), clip, "video/mp4");
    site.route("GET", QStringLiteral("/agent"), [](const HttpRequest&) { return HttpResponse::text(200, kAgentButtonPage, "text/html"); });
    const QString pageUrl = site.url(QStringLiteral("/agent")).toString();

    Localization& l10n = Localization::instance();
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const QString address = l10n.tr(QStringLiteral("browser.urlPlaceholder"));
    const QString darkTheme = l10n.tr(QStringLiteral("settings.themeDark"));
    const QString lightTheme = l10n.tr(QStringLiteral("settings.themeLight"));
    const QProcessEnvironment environment = environmentFor(QStringLiteral("home-agent"));
    QProcess program;
    ASSERT_TRUE(start(program, tarvo::test::buildDir() + QStringLiteral("/bin/tarvo"), environment));
    ASSERT_NO_FATAL_FAILURE(openBrowserAt(environment, program, pageUrl));
    // Waiting for the title makes sure the page has arrived before it is clicked.
    ASSERT_EQ(drive(environment, {QStringLiteral("wait"), QStringLiteral("Agent page"), QStringLiteral("60")}), 0)
        << texts(environment).toStdString();
    const bool startsDark = drive(environment, {QStringLiteral("wait"), lightTheme, QStringLiteral("2")}) == 0;
    screenshot(environment, QStringLiteral("tarvo-agent-1-page-") + (startsDark ? QStringLiteral("dark") : QStringLiteral("light")));

    // A real click in the page, well below the address field; the host script relays requests
    // only after a user gesture, so a retry after the page settled is a new one.
    const QStringList extents = runAtspiDriver({QStringLiteral("extents"), address}, environment).output.split(u' ', Qt::SkipEmptyParts);
    // The list is indexed right below, so its size is checked first. The code takes the values as
    // left, top, width and height. A field at 200, 90 that is 600 wide gives x = 200 + 600 / 2 =
    // 500 and y = 90 + 250 = 340. The page's button fills the page, so the exact spot doesn't
    // matter as long as it lies inside it.
    ASSERT_EQ(extents.size(), 4) << texts(environment).toStdString();
    const QString x = QString::number(extents[0].toInt() + extents[2].toInt() / 2);
    const QString y = QString::number(extents[1].toInt() + 250);
    bool taken = false;
    // Ends at the first accepted answer, so a request that was taken isn't sent again by another
    // click. With three tries of 30 seconds each, a page that never answers fails after about a
    // minute and a half.
    for (int attempt = 0; attempt < 3 && !taken; ++attempt) {
        // --sync makes xdotool wait until the pointer has moved, so the click can't land at the
        // old position.
        tool(environment, QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"), x, y, QStringLiteral("click"), QStringLiteral("1")});
        taken = drive(environment, {QStringLiteral("wait"), QStringLiteral("Picked accepted"), QStringLiteral("30")}) == 0;
    }
    // The page heard that its request was taken; the flow analysed the page's clip, which offers
    // the file beside "best" and the audio extractions, and asks which to download.
    ASSERT_TRUE(taken) << texts(environment).toStdString();
    const QString sheet = l10n.tr(QStringLiteral("qualityDialog.title"));
    // The sheet comes only after the clip has been analysed, hence the much longer wait than for a
    // plain change of view.
    ASSERT_EQ(drive(environment, {QStringLiteral("wait"), sheet, QStringLiteral("150")}), 0) << texts(environment).toStdString();
    // The search for the button is limited to the sheet, so the same label elsewhere in the window
    // can't be clicked by mistake.
    ASSERT_EQ(drive(environment, {QStringLiteral("click-within"), sheet, l10n.tr(QStringLiteral("qualityDialog.download"))}), 0)
        << texts(environment).toStdString();
    // The rail's entry (a selectable button to a screen reader), not the browser's own Home button; the
    // home list, not a button of the same name.
    ASSERT_EQ(drive(environment, {QStringLiteral("as"), QStringLiteral("push button+selectable"), QStringLiteral("click"), l10n.tr(QStringLiteral("navigation.home"))}), 0);
    // A lambda, so that each round of the wait reads the list anew; a stored string would never
    // change. "Downloads" and "Completed" are written out in English and hold only while the
    // program runs in that language.
    const auto rows = [&] {
        return runAtspiDriver({QStringLiteral("as"), QStringLiteral("list"), QStringLiteral("rows"), QStringLiteral("Downloads")}, environment).output;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows().contains(QStringLiteral("Completed")); }, 90000)) << rows().toStdString();
    screenshot(environment, QStringLiteral("tarvo-agent-2-completed-") + (startsDark ? QStringLiteral("dark") : QStringLiteral("light")));
    // startsDark was found out on the browser page and is still valid here, since nothing in
    // between touches the theme.
    ASSERT_EQ(drive(environment, {QStringLiteral("click"), startsDark ? lightTheme : darkTheme}), 0) << texts(environment).toStdString();
    ASSERT_EQ(drive(environment, {QStringLiteral("wait"), startsDark ? darkTheme : lightTheme, QStringLiteral("20")}), 0);
    QTest::qWait(800);
    screenshot(environment, QStringLiteral("tarvo-agent-3-answered-") + (startsDark ? QStringLiteral("light") : QStringLiteral("dark")));
    quit(program, environment);
}
