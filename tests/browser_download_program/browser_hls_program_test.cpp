// An HLS stream from the in-app browser as a user downloads it in the real `tarvo`, in a display
// and session bus of its own: a 127.0.0.1 page whose player fetches a master playlist of three
// heights, a pick in the media panel opens the quick download sheet with those three heights, two
// picks with a height each download those heights (ffprobe-valid files, completed in the home
// list), and once "Remember for ..." is ticked the next pick of the stream starts without the
// sheet. Screenshots of the sheet per brand, light and dark.
#include "core/l10n/localization.h"
#include "features/settings/domain/entities/platform_quality_preference.h"
#include "support/served_media.h"
#include "support/inner_session.h"
#include "support/pelkin_library_root.h"
#include "support/program_session_steps.h"
#include "support/program_session_test.h"
#include "support/test_http_server.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

const char* const kStreamPage = R"(<html><head><title>Stream page</title></head><body style="font-family:sans-serif">
<h1>A stream in three heights</h1><video poster="/hls/poster.jpg" controls muted width="480"></video>
<script>fetch('/hls/master.m3u8').then(function (r) { return r.text(); });</script></body></html>)";

// The height of a file's picture, 0 when it has none.
int hlsPictureHeight(const QString& path)
{
    for (const QJsonValue& stream : TestMedia::probe(path).value(QStringLiteral("streams")).toArray())
        if (stream.toObject().value(QStringLiteral("codec_type")).toString() == u"video")
            return stream.toObject().value(QStringLiteral("height")).toInt();
    return 0;
}

// One run of a brand's program in its own home, on the stream page's media panel.
class HlsPanelRun {
public:
    HlsPanelRun(const QString& home, const QString& brand) : m_home(home), m_brand(brand)
    {
        m_environment = programEnvironmentInside(home);
        m_environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    }
    ~HlsPanelRun()
    {
        if (m_program.state() == QProcess::NotRunning)
            return;
        if (!quitFromTheKeyboard(m_environment, m_program)) {
            m_program.terminate();
            m_program.waitForFinished(10000);
        }
    }

    int drive(const QStringList& arguments) const { return runAtspiDriver(arguments, m_environment).exitCode; }
    bool shows(const QString& name, int seconds) const
    {
        return drive({QStringLiteral("wait"), name, QString::number(seconds)}) == 0;
    }
    QString texts() const { return runAtspiDriver({QStringLiteral("texts")}, m_environment).output; }
    void shot(const QString& step) const
    {
        grabSessionScreen(m_environment, QStringLiteral("browser_hls_program"), m_brand + QLatin1Char('-') + step);
    }
    bool dark() const { return shows(l10n(QStringLiteral("settings.themeLight")), 2); }
    QString theme() const { return dark() ? QStringLiteral("dark") : QStringLiteral("light"); }

    // From the rail's browser item to the page, its stream listed and the panel open.
    void openPanel(const QString& pageUrl)
    {
        m_program.setProcessEnvironment(m_environment);
        m_program.setProcessChannelMode(QProcess::MergedChannels);
        m_program.start(tarvo::test::buildDir() + QStringLiteral("/bin/") + m_brand, {});
        ASSERT_TRUE(m_program.waitForStarted(30000));
        const QString browser = l10n(QStringLiteral("navigation.browser"));
        const QString address = l10n(QStringLiteral("browser.urlPlaceholder"));
        ASSERT_TRUE(shows(browser, 90)) << m_program.readAll().toStdString();
        ASSERT_EQ(drive({QStringLiteral("click"), browser}), 0);
        ASSERT_TRUE(shows(address, 60)) << texts().toStdString();
        ASSERT_TRUE(typeIntoField(m_environment, address, pageUrl)) << texts().toStdString();
        runSessionTool(m_environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        const QString pill = l10n(QStringLiteral("browser.mediaSniffTitle")) + QStringLiteral(" 1");
        ASSERT_TRUE(shows(pill, 60)) << texts().toStdString();
        ASSERT_EQ(drive({QStringLiteral("click"), pill}), 0);
        ASSERT_TRUE(shows(l10n(QStringLiteral("browser.mediaSniffDownload")), 30)) << texts().toStdString();
    }

    // The panel's download button of the stream, pressed once it is there again (a running
    // download of the stream shows its progress instead, an analysis its preparing state); true
    // when the pick was taken: the sheet opened, or without a sheet the button went.
    bool pick(bool sheetExpected)
    {
        const QString sheet = l10n(QStringLiteral("qualityDialog.title"));
        const QString download = l10n(QStringLiteral("browser.mediaSniffDownload"));
        for (int attempt = 0; attempt < 6; ++attempt) {
            const qsizetype landedBefore = landed().size();
            if (!shows(download, 60) || drive({QStringLiteral("click"), download}) != 0)
                continue;
            // The analysis runs yt-dlp over the master first. A start without the sheet hides the
            // card's button only while it runs, which a loaded machine may not let a look catch: its
            // file landing tells it too, where a second click would start the stream again.
            if (sheetExpected ? shows(sheet, 90)
                              : QTest::qWaitFor([&] { return landed().size() > landedBefore || !shows(download, 1); }, 60000))
                return true;
        }
        return false;
    }
    int clickInSheet(const QString& name) const
    {
        return drive({QStringLiteral("click-within"), l10n(QStringLiteral("qualityDialog.title")), name});
    }
    void switchTheme()
    {
        const bool wasDark = dark();
        const QString light = l10n(QStringLiteral("settings.themeLight"));
        const QString darkTheme = l10n(QStringLiteral("settings.themeDark"));
        ASSERT_EQ(drive({QStringLiteral("click"), wasDark ? light : darkTheme}), 0) << texts().toStdString();
        ASSERT_TRUE(shows(wasDark ? darkTheme : light, 20));
        ASSERT_TRUE(shows(l10n(QStringLiteral("browser.mediaSniffTitle")), 30)) << texts().toStdString();
        QTest::qWait(500);
    }
    QStringList landed() const { return landedMediaFiles(m_home); }
    bool waitForLanded(qsizetype count) const
    {
        return QTest::qWaitFor([&] { return landed().size() >= count; }, 120000);
    }
    void key(const QString& keys) const { runSessionTool(m_environment, QStringLiteral("xdotool"), {QStringLiteral("key"), keys}); }
    int completedRows() const
    {
        // The home list, not a button of the same name.
        return runAtspiDriver({QStringLiteral("as"), QStringLiteral("list"), QStringLiteral("rows"), QStringLiteral("Downloads")}, m_environment)
            .output.count(QStringLiteral("Completed"));
    }

private:
    QString m_home;
    QString m_brand;
    QProcessEnvironment m_environment;
    QProcess m_program;
};

class BrowserHlsProgram : public ProgramSessionTest {
protected:
    // The site of the page and its stream; false after recording a failure.
    bool serveStreamPage()
    {
        const QString master = hlsMasterPlaylist({240, 360, 480});
        if (master.isEmpty() || !site.start())
            return false;
        routeHlsFolder(site, master, QStringLiteral("/hls"));
        site.route("GET", QStringLiteral("/watch"), [](const HttpRequest&) { return HttpResponse::text(200, kStreamPage, "text/html"); });
        pageUrl = site.url(QStringLiteral("/watch")).toString();
        return Localization::instance().load(QStringLiteral("en"));
    }
    QString homeOf(const QString& brand)
    {
        const QString home = env.path(QStringLiteral("hls-") + brand);
        if (brand == QLatin1String("tarvo-pelkin"))
            confirmPelkinLibraryRoot(home, tarvo::test::buildDir() + QStringLiteral("/bin/") + brand, home + QStringLiteral("/Pelkin Library"));
        return home;
    }

    TestHttpServer site;
    QString pageUrl;
};

class BrowserHlsBrandProgram : public BrowserHlsProgram, public ::testing::WithParamInterface<QString> {};

TEST_F(BrowserHlsProgram, AStreamOfThreeHeightsAsksTwiceThenStartsTheRememberedHeight)
{
    if (runInside())
        return;
    ASSERT_TRUE(serveStreamPage());
    HlsPanelRun run(homeOf(QStringLiteral("tarvo")), QStringLiteral("tarvo"));
    ASSERT_NO_FATAL_FAILURE(run.openPanel(pageUrl));

    // The sheet offers the stream's three heights; the first pick takes 360p.
    ASSERT_TRUE(run.pick(true)) << run.texts().toStdString();
    const QString sheetTexts = run.texts();
    for (const char* height : {"480p", "360p", "240p"})
        EXPECT_TRUE(sheetTexts.contains(QLatin1String(height))) << height << "\n" << sheetTexts.toStdString();
    run.shot(QStringLiteral("sheet-") + run.theme());
    ASSERT_EQ(run.clickInSheet(QStringLiteral("360p")), 0) << run.texts().toStdString();
    ASSERT_EQ(run.clickInSheet(l10n(QStringLiteral("qualityDialog.download"))), 0);
    ASSERT_TRUE(run.waitForLanded(1)) << run.texts().toStdString();

    // In the other theme the second pick takes 240p and remembers it for the stream's platform.
    ASSERT_NO_FATAL_FAILURE(run.switchTheme());
    ASSERT_TRUE(run.pick(true)) << run.texts().toStdString();
    run.shot(QStringLiteral("sheet-") + run.theme());
    ASSERT_EQ(run.clickInSheet(QStringLiteral("240p")), 0);
    const QString remember = l10n(QStringLiteral("qualityDialog.rememberChoice"),
                                  {{QStringLiteral("platform"), platformDisplayName(VideoPlatform::unknown)}});
    ASSERT_EQ(run.clickInSheet(remember), 0) << run.texts().toStdString();
    QTest::qWait(300);
    run.shot(QStringLiteral("sheet-remembered"));
    ASSERT_EQ(run.clickInSheet(l10n(QStringLiteral("qualityDialog.download"))), 0);
    ASSERT_TRUE(run.waitForLanded(2)) << run.texts().toStdString();

    // The third pick starts the remembered height at once: a sheet would hold the download back.
    ASSERT_TRUE(run.pick(false)) << run.texts().toStdString();
    ASSERT_TRUE(run.waitForLanded(3)) << run.texts().toStdString();
    EXPECT_FALSE(run.shows(l10n(QStringLiteral("qualityDialog.title")), 1));

    const QStringList files = run.landed();
    ASSERT_EQ(files.size(), 3) << files.join(u' ').toStdString();
    QList<int> heights;
    for (const QString& file : files)
        heights << hlsPictureHeight(file);
    EXPECT_EQ(heights, (QList<int>{360, 240, 240})) << files.join(u' ').toStdString();

    // The rail's entry (a selectable button to a screen reader), not the browser's own Home button.
    ASSERT_EQ(run.drive({QStringLiteral("as"), QStringLiteral("push button+selectable"), QStringLiteral("click"), l10n(QStringLiteral("navigation.home"))}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return run.completedRows() >= 3; }, 60000)) << run.texts().toStdString();
    run.shot(QStringLiteral("home-completed"));
}

// The sheet over the stream in Pelkin's program, light and dark; closed, it starts nothing. Pelkin's
// browser opens without the hero and files into its library root; Corvanta's and Norpeqx's take
// Tarvo's road, and the sheet's controls are drawn for every brand and theme by the widget gallery.
TEST_P(BrowserHlsBrandProgram, ShowsTheStreamsSheetInBothThemes)
{
    if (runInside())
        return;
    const QString brand = GetParam();
    if (!QFileInfo::exists(tarvo::test::buildDir() + QStringLiteral("/bin/") + brand))
        GTEST_SKIP() << brand.toStdString() << " is not built";
    ASSERT_TRUE(serveStreamPage());
    HlsPanelRun run(homeOf(brand), brand);
    ASSERT_NO_FATAL_FAILURE(run.openPanel(pageUrl));
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(run.pick(true)) << run.texts().toStdString();
        EXPECT_TRUE(run.texts().contains(QStringLiteral("240p")));
        run.shot(QStringLiteral("sheet-") + run.theme());
        run.key(QStringLiteral("Escape"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !run.shows(l10n(QStringLiteral("qualityDialog.title")), 1); }, 20000));
        if (round == 0) {
            ASSERT_NO_FATAL_FAILURE(run.switchTheme());
        }
    }
    EXPECT_TRUE(run.landed().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(OtherBrand, BrowserHlsBrandProgram,
                         ::testing::Values(QStringLiteral("tarvo-pelkin")),
                         [](const ::testing::TestParamInfo<QString>& info) { return info.param.mid(6).toStdString(); });

} // namespace
