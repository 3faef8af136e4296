// YouTube search as a user meets it in the real Norpeqx program, in a display, session bus and
// network of its own: the rail's YouTube entry opens the explore screen, words typed into its
// field and Enter list the results a yt-dlp on the program's PATH answers (its search answers come
// from this test; every other run is Debian's yt-dlp), and a result's Download lands the video,
// served from 127.0.0.1, in the download folder. Light, dark, and Arabic after a live switch.
#include "core/l10n/localization.h"
#include "shell/left_nav_rail.h"
#include "support/program_session_test.h"
#include "support/inner_session.h"
#include "support/program_session_steps.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using namespace tarvo;
using namespace tarvo::test;

const QString kNorpeqx = tarvo::test::buildDir() + QStringLiteral("/bin/tarvo-norpeqx");
const QString kTarvo = tarvo::test::buildDir() + QStringLiteral("/bin/tarvo");

class SearchProgram : public ProgramSessionTest {
protected:
    InnerSession programSession() const override
    {
        return sessionWithTools({QStringLiteral("xdotool"), QStringLiteral("ffmpeg"), QStringLiteral("ffprobe"), QStringLiteral("yt-dlp")});
    }
    void SetUp() override
    {
        ProgramSessionTest::SetUp();
        if (!IsSkipped() && !QFileInfo::exists(kNorpeqx))
            GTEST_SKIP() << "this build has no Norpeqx program";
    }
    QString home() const { return env.path(QStringLiteral("home")); }
    QProcessEnvironment programEnvironment() const
    {
        QProcessEnvironment e = programEnvironmentInside(home());
        e.insert(QStringLiteral("PATH"), env.path(QStringLiteral("tools")) + QLatin1Char(':') + e.value(QStringLiteral("PATH")));
        return e;
    }
    QString tool(const QString& program, const QStringList& arguments)
    {
        return runSessionTool(programEnvironment(), program, arguments);
    }
    int drive(const QStringList& arguments) { return runAtspiDriver(arguments, programEnvironment()).exitCode; }
    QString shownTexts() { return runAtspiDriver({QStringLiteral("texts")}, programEnvironment()).output; }
    void screenshot(const QString& step) { grabSessionScreen(programEnvironment(), QStringLiteral("search_program"), step); }
    // Six videos served from 127.0.0.1 as a search answers them, through the yt-dlp on PATH.
    void serveSearch(TestHttpServer& media)
    {
        const QString clip = TestMedia::mp4(2);
        ASSERT_FALSE(clip.isEmpty());
        QJsonArray entries;
        for (int n = 1; n <= 6; ++n) {
            const QString path = QStringLiteral("/media/r%1.mp4").arg(n);
            media.routeFile(path, clip, "video/mp4");
            entries << QJsonObject{{"_type", "url"},
                                   {"id", QStringLiteral("r%1").arg(n)},
                                   {"title", QStringLiteral("Harbour walk %1").arg(n)},
                                   {"url", media.url(path).toString()},
                                   {"duration", 60 * n},
                                   {"view_count", 1200 * n},
                                   {"channel", "Harbour Radio"},
                                   {"channel_id", "UCharbour"}};
        }
        const QString answer =
            env.writeFile(QStringLiteral("search.json"),
                          QJsonDocument(QJsonObject{{"_type", "playlist"}, {"id", "search"}, {"entries", entries}})
                              .toJson(QJsonDocument::Compact));
        installSearchYtDlp(answer);
        QDir().mkpath(home() + QStringLiteral("/Downloads"));
    }
    // Wherever the brand's download folder is under the home: the finished videos.
    QStringList landed() const
    {
        QStringList found;
        QDirIterator it(home(), {QStringLiteral("*.mp4")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }
    bool waitForAPlayableVideo() { return waitForPlayableVideos(1); }
    // Until that many videos have landed, each one whole.
    bool waitForPlayableVideos(qsizetype count)
    {
        if (!QTest::qWaitFor([&] { return landed().size() >= count; }, 120000))
            return false;
        return QTest::qWaitFor(
            [&] {
                for (const QString& video : landed())
                    if (TestMedia::probe(video).value(QStringLiteral("streams")).toArray().isEmpty())
                        return false;
                return true;
            },
            60000);
    }
    // How many push buttons of that name show.
    qsizetype shownButtons(const QString& name)
    {
        return runAtspiDriver({QStringLiteral("dump")}, programEnvironment())
            .output.split(QLatin1Char('\n'))
            .count(QStringLiteral("push button|") + name + QStringLiteral("|True"));
    }
    // The Norpeqx program started, its rail's YouTube entry opened (grabbed at that step when one is
    // named) and "harbour walk" searched until its results show.
    void searchFromTheRail(QProcess& program, const QString& openedStep = {})
    {
        Localization& l10n = Localization::instance();
        ASSERT_TRUE(l10n.load(QStringLiteral("en")));
        const QString youtube = l10n.tr(QStringLiteral("youtube.tabTitle"));
        const QString field = l10n.tr(QStringLiteral("youtubeSearch.searchPlaceholder"));
        program.setProcessEnvironment(programEnvironment());
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(kNorpeqx, {});
        ASSERT_TRUE(program.waitForStarted(30000));
        ASSERT_EQ(drive({QStringLiteral("wait"), youtube, QStringLiteral("60")}), 0) << program.readAll().toStdString();
        ASSERT_EQ(drive({QStringLiteral("click"), youtube}), 0);
        ASSERT_EQ(drive({QStringLiteral("wait"), field, QStringLiteral("30")}), 0) << shownTexts().toStdString();
        if (!openedStep.isEmpty())
            screenshot(openedStep);
        ASSERT_TRUE(typeIntoField(programEnvironment(), field, QStringLiteral("harbour walk"), 20)) << shownTexts().toStdString();
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Harbour walk 1"), QStringLiteral("60")}), 0)
            << shownTexts().toStdString();
    }
    // A yt-dlp whose searches answer the given JSON and whose other runs are Debian's.
    void installSearchYtDlp(const QString& answerFile)
    {
        ASSERT_TRUE(writeYtDlpStandIn(env.path(QStringLiteral("tools")),
                                      QStringLiteral("any(a.startswith('ytsearch') for a in sys.argv[1:])"),
                                      QStringLiteral("open('%1').read()").arg(answerFile)));
    }
};

// The rail opens explore, where typed words list results. A result served at once lands whole
// and its row shows play; another, whose server answers the video's first request (the analysis)
// only after a while and sends the rest slowly, shows its row preparing, then its percentage, in
// light, dark and Arabic, before play takes its place.
TEST_F(SearchProgram, TheRailOpensExploreWhereTypedWordsListResultsWhoseDownloadsShowTheirRowsUntilPlay)
{
    if (runInside())
        return;
    TestHttpServer media;
    ASSERT_TRUE(media.start());
    serveSearch(media);
    if (HasFatalFailure())
        return;
    QFile clip(TestMedia::mp4(30));
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    const QByteArray body = clip.readAll();
    auto served = std::make_shared<std::atomic<int>>(0);
    media.route("GET", QStringLiteral("/media/r2.mp4"), [body, served](const HttpRequest&) {
        HttpResponse response;
        response.headers = {{"Content-Type", "video/mp4"}};
        response.body = body;
        if (served->fetch_add(1) == 0)
            response.headerDelay = std::chrono::seconds(10);
        // About forty seconds from the first byte to the last.
        response.trickleBytes = std::max<qint64>(1, body.size() / 80);
        response.trickleInterval = std::chrono::milliseconds(500);
        return response;
    });

    Localization& l10n = Localization::instance();
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const QString download = l10n.tr(QStringLiteral("youtubeSearch.download"));
    const QString play = l10n.tr(QStringLiteral("youtubeSearch.play"));
    const QString preparing = l10n.tr(QStringLiteral("youtubeSearch.preparing"));
    const QString dark = l10n.tr(QStringLiteral("settings.themeDark"));
    const QString light = l10n.tr(QStringLiteral("settings.themeLight"));
    ASSERT_TRUE(l10n.load(QStringLiteral("ar")));
    const QString arabicDownload = l10n.tr(QStringLiteral("youtubeSearch.download"));
    const QString arabicPlay = l10n.tr(QStringLiteral("youtubeSearch.play"));
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const qsizetype arabic = tarvo::railLanguageCodes().indexOf(QStringLiteral("ar"));
    ASSERT_GE(arabic, 0);

    QProcess program;
    ASSERT_NO_FATAL_FAILURE(searchFromTheRail(program, QStringLiteral("norpeqx-1-discovery-light")));
    const QString texts = shownTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Harbour walk 6"))) << texts.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("6 results"))) << texts.toStdString();
    screenshot(QStringLiteral("norpeqx-2-results-light"));

    ASSERT_EQ(drive({QStringLiteral("click"), download + QStringLiteral(" Harbour walk 3")}), 0) << shownTexts().toStdString();
    const bool arrived = waitForAPlayableVideo();
    if (!arrived)
        screenshot(QStringLiteral("norpeqx-download-not-landed"));
    ASSERT_TRUE(arrived) << shownTexts().toStdString() << program.readAll().toStdString();
    // The row follows its download to the end: play and its menu in place of Download, and the
    // file's type under the facts.
    EXPECT_EQ(drive({QStringLiteral("wait"), play, QStringLiteral("60")}), 0) << shownTexts().toStdString();
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("MP4"))) << shownTexts().toStdString();
    screenshot(QStringLiteral("norpeqx-2b-downloaded-row-light"));

    ASSERT_EQ(drive({QStringLiteral("click"), download + QStringLiteral(" Harbour walk 2")}), 0) << shownTexts().toStdString();
    ASSERT_EQ(drive({QStringLiteral("wait"), preparing, QStringLiteral("30")}), 0) << shownTexts().toStdString();
    screenshot(QStringLiteral("norpeqx-5-row-preparing-light"));

    // A percentage between the first and the last byte.
    static const QRegularExpression percentage(QStringLiteral("^([1-9][0-9]?)%$"), QRegularExpression::MultilineOption);
    const auto inProgress = [&] { return percentage.match(shownTexts()).hasMatch(); };
    ASSERT_TRUE(QTest::qWaitFor(inProgress, 60000)) << shownTexts().toStdString() << program.readAll().toStdString();
    screenshot(QStringLiteral("norpeqx-6-row-progress-light"));
    ASSERT_EQ(drive({QStringLiteral("click"), dark}), 0);
    EXPECT_EQ(drive({QStringLiteral("wait"), light, QStringLiteral("30")}), 0) << shownTexts().toStdString();
    EXPECT_TRUE(inProgress()) << shownTexts().toStdString();
    screenshot(QStringLiteral("norpeqx-3-results-dark"));
    ASSERT_TRUE(chooseRailLanguage(programEnvironment(), program.processId(), QStringLiteral("English"), arabic));
    EXPECT_EQ(drive({QStringLiteral("wait"), arabicDownload + QStringLiteral(" Harbour walk 1"), QStringLiteral("30")}), 0)
        << shownTexts().toStdString();
    EXPECT_TRUE(inProgress()) << "still on its way after the switches: " << shownTexts().toStdString();
    screenshot(QStringLiteral("norpeqx-4-results-arabic-dark"));

    ASSERT_TRUE(waitForPlayableVideos(2)) << shownTexts().toStdString() << program.readAll().toStdString();
    // Play in both finished rows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownButtons(arabicPlay) == 2; }, 60000)) << shownTexts().toStdString();
    screenshot(QStringLiteral("norpeqx-9-row-played-arabic-dark"));

    EXPECT_TRUE(quitFromTheKeyboard(programEnvironment(), program)) << "Ctrl+Q ends the program";
    if (program.state() != QProcess::NotRunning) {
        program.terminate();
        program.waitForFinished(10000);
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
}

TEST_F(SearchProgram, WordsTypedIntoHomesLinkFieldOpenTheSearchSheetWhoseChoiceDownloads)
{
    if (runInside())
        return;
    TestHttpServer media;
    ASSERT_TRUE(media.start());
    serveSearch(media);
    if (HasFatalFailure())
        return;
    Localization& l10n = Localization::instance();
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const QString download = l10n.tr(QStringLiteral("youtubeSearch.download"));
    const QString sheetField = l10n.tr(QStringLiteral("youtubeSearch.searchPlaceholder"));
    // A row of the sheet is one button that picks its video, read with its title.
    const QString sheetRow = download + QStringLiteral(": Harbour walk 3");
    const QString dark = l10n.tr(QStringLiteral("settings.themeDark"));
    const QString light = l10n.tr(QStringLiteral("settings.themeLight"));

    QProcess program;
    program.setProcessEnvironment(programEnvironment());
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(kTarvo, {});
    ASSERT_TRUE(program.waitForStarted(30000));
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Address"), QStringLiteral("60")}), 0)
        << program.readAll().toStdString();
    ASSERT_TRUE(typeIntoField(programEnvironment(), QStringLiteral("Address"), QStringLiteral("harbour walk"), 20))
        << shownTexts().toStdString();
    tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_EQ(drive({QStringLiteral("wait"), sheetField, QStringLiteral("30")}), 0) << shownTexts().toStdString();
    ASSERT_EQ(drive({QStringLiteral("wait"), sheetRow, QStringLiteral("60")}), 0)
        << shownTexts().toStdString();
    screenshot(QStringLiteral("tarvo-1-sheet-light"));
    // Closed, the theme switched to dark, and the words searched again.
    tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return drive({QStringLiteral("wait"), sheetField, QStringLiteral("0.5")}) != 0; }, 30000))
        << shownTexts().toStdString();
    ASSERT_EQ(drive({QStringLiteral("click"), dark}), 0) << shownTexts().toStdString();
    ASSERT_EQ(drive({QStringLiteral("wait"), light, QStringLiteral("30")}), 0) << shownTexts().toStdString();
    ASSERT_TRUE(typeIntoField(programEnvironment(), QStringLiteral("Address"), QStringLiteral("harbour walk"), 20))
        << shownTexts().toStdString();
    tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_EQ(drive({QStringLiteral("wait"), sheetRow, QStringLiteral("60")}), 0)
        << shownTexts().toStdString();
    screenshot(QStringLiteral("tarvo-1b-sheet-dark"));
    ASSERT_EQ(drive({QStringLiteral("click"), sheetRow}), 0) << shownTexts().toStdString();
    const bool arrived = waitForAPlayableVideo();
    if (!arrived)
        screenshot(QStringLiteral("tarvo-download-not-landed"));
    ASSERT_TRUE(arrived) << shownTexts().toStdString() << program.readAll().toStdString();
    EXPECT_TRUE(landed().first().contains(QStringLiteral("Harbour walk 3")) || landed().first().contains(QStringLiteral("r3")))
        << landed().join(',').toStdString();
    screenshot(QStringLiteral("tarvo-2-home-after-choice-light"));

    if (!quitFromTheKeyboard(programEnvironment(), program)) {
        program.terminate();
        program.waitForFinished(10000);
    }
}

} // namespace
