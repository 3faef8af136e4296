// The real program under its own display and session bus: a page on 127.0.0.1 with three videos
// (two trickled clips and an HLS stream, listed by Debian's yt-dlp), pasted on home, opens the
// source dialog; all three picked and submitted become one source execution whose three files
// land in the save folder, announced by one desktop notice. Each brand does so in light, then
// shows the dialog dark in Arabic after both were switched from the rail. A page that publishes
// three clips of one quality, typed on home, downloads all three as one execution; killed during
// its slow second clip, the program picks the execution up again after its restart and fetches
// nothing it already had.
#include "source_program_fixture.h"

#include "core/l10n/localization.h"
#include "shell/left_nav_rail.h"
#include "support/mock_notification_daemon.h"
#include "support/pelkin_library_root.h"
#include "support/test_http_server.h"
#include "support/test_media.h"
#include "support/throttled_range_server.h"

#include <QDBusConnection>

#include <csignal>
#include <sys/types.h>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

class SourceExecutionProgram : public SourceProgram {
protected:
    // Serves the page of three videos; the second clip comes slowly enough to be cut.
    void servePage(std::chrono::milliseconds secondInterval)
    {
        ASSERT_TRUE(media.start());
        BytesRouteOptions trickled;
        trickled.trickleBytes = 64 * 1024;
        trickled.trickleInterval = 20ms;
        media.routeFile(QStringLiteral("/media/one.mp4"), TestMedia::mp4(3), "video/mp4", trickled);
        BytesRouteOptions slow;
        slow.trickleBytes = 16 * 1024;
        slow.trickleInterval = secondInterval;
        media.routeFile(QStringLiteral("/media/two.mp4"), TestMedia::mp4(8, QSize(640, 480)), "video/mp4", slow);
        const QString playlist = TestMedia::hlsPlaylist();
        for (const QFileInfo& f : QDir(QFileInfo(playlist).absolutePath()).entryInfoList(QDir::Files))
            media.routeFile(QStringLiteral("/live/") + f.fileName(), f.absoluteFilePath(),
                            f.suffix() == QStringLiteral("m3u8") ? "application/vnd.apple.mpegurl" : "video/mp2t");
        const QByteArray page = "<html><head><title>Three clips</title></head><body>"
                                "<video src=\"/media/one.mp4\"></video><video src=\"/media/two.mp4\"></video>"
                                "<video src=\"/live/" + QFileInfo(playlist).fileName().toUtf8() + "\"></video></body></html>";
        media.routeBytes(QStringLiteral("/three"), page, "text/html");
    }
    // A page that publishes three clips of one quality in its structured data, as an article
    // does, and shows them; the second comes from a host of its own, slowly enough to be cut.
    void servePublishedPage()
    {
        ASSERT_TRUE(media.start());
        BytesRouteOptions trickled;
        trickled.trickleBytes = 64 * 1024;
        trickled.trickleInterval = 20ms;
        media.routeFile(QStringLiteral("/media/e1.mp4"), TestMedia::mp4(3), "video/mp4", trickled);
        media.routeFile(QStringLiteral("/media/e3.mp4"), TestMedia::mp4(4), "video/mp4", trickled);
        QFile second(TestMedia::mp4(8));
        ASSERT_TRUE(second.open(QIODevice::ReadOnly));
        secondClip = second.readAll();
        slowHost = std::make_unique<ThrottledRangeServer>(secondClip, 64 * 1024);
        ASSERT_TRUE(slowHost->listen());
        const QByteArray e1 = media.url(QStringLiteral("/media/e1.mp4")).toString().toUtf8();
        const QByteArray e2 = slowHost->url().replace(QStringLiteral("clip.mp4"), QStringLiteral("e2.mp4")).toUtf8();
        const QByteArray e3 = media.url(QStringLiteral("/media/e3.mp4")).toString().toUtf8();
        QByteArray published;
        QByteArray shown;
        int n = 0;
        for (const QByteArray& clip : {e1, e2, e3}) {
            ++n;
            published += QByteArray(n > 1 ? "," : "") + "{\"@type\":\"VideoObject\",\"name\":\"Clip " +
                         QByteArray::number(n) + "\",\"contentUrl\":\"" + clip + "\"}";
            shown += "<video src=\"" + clip + "\"></video>";
        }
        media.routeBytes(QStringLiteral("/published"),
                         "<html><head><title>Three published clips</title><script type=\"application/ld+json\">[" +
                             published + "]</script></head><body>" + shown + "</body></html>",
                         "text/html");
    }
    // Pastes the page's link on home, picks the whole page in the source dialog and submits it;
    // look: the brand's name before each screenshot's.
    void submitThePage(QProcess& tarvo, const QString& look = {})
    {
        ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Address"), QStringLiteral("60")}), 0)
            << tarvo.readAll().toStdString();
        clipboard.setProcessEnvironment(environment());
        clipboard.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        ASSERT_TRUE(clipboard.waitForStarted());
        clipboard.write(media.url(QStringLiteral("/three")).toString().toUtf8());
        clipboard.closeWriteChannel();
        drive({QStringLiteral("hover"), QStringLiteral("Open browser")});
        ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Paste and download"), QStringLiteral("30")}), 0);
        ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("Paste and download")}), 0);
        pickTheWholePage(tarvo, look);
    }
    // In the source dialog the page opened: picks the whole page and submits it.
    void pickTheWholePage(QProcess& tarvo, const QString& look = {})
    {
        const int dialog = drive({QStringLiteral("wait"), QStringLiteral("Download search results"), QStringLiteral("90")});
        screenshot(look + QStringLiteral("source-dialog"));
        ASSERT_EQ(dialog, 0) << tarvo.readAll().toStdString();
        ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("Select this page")}), 0);
        // Only Pelkin keeps a library: elsewhere the dialog offers no library folder, and the
        // files go straight into the save folder.
        const bool library = look.startsWith(QLatin1String("pelkin"));
        EXPECT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Create Library folder"), library ? QStringLiteral("20") : QStringLiteral("1")}) == 0,
                  library);
        ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Download selected (3)"), QStringLiteral("20")}), 0);
        screenshot(look + QStringLiteral("source-dialog-picked"));
        ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("Download selected (3)")}), 0);
        // Nothing else takes the keyboard here: without that the window stays the active one and
        // its notices go to the notification centre only.
        leaveTheWindow();
    }
    // Serves the page, starts the program and submits the page; false (with the failure) when
    // that did not get through.
    // look: the brand's name before each screenshot's, none for the default brand's own road.
    bool startAndSubmit(QProcess& tarvo, std::chrono::milliseconds secondInterval, const QString& brand = {},
                        const QString& look = {})
    {
        servePage(secondInterval);
        if (HasFatalFailure())
            return false;
        prepareHome({}, {}, appNameOf(brand));
        // Pelkin files into its library, whose root its user confirmed at the first start.
        if (brand == QLatin1String("pelkin"))
            confirmPelkinLibraryRoot(home(), program(brand), saveFolder());
        if (HasFatalFailure())
            return false;
        start(tarvo, brand);
        if (!tarvo.waitForStarted(30000)) {
            ADD_FAILURE() << "the program did not start";
            return false;
        }
        submitThePage(tarvo, look);
        if (HasFatalFailure()) {
            stop(tarvo);
            return false;
        }
        return true;
    }
    // The desktop notices of the execution: (replaces id, body) of each Notify the daemon got.
    static QList<QPair<uint, QString>> executionNotices()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QList<QPair<uint, QString>> out;
        for (const notification_daemon::Call& call : notification_daemon::callsNamed(bus, QStringLiteral("Notify")))
            if (call.args.size() > 4 && call.args.at(4).toString().contains(QStringLiteral("items downloaded")))
                out.append({call.args.at(1).toUInt(), call.args.at(4).toString()});
        return out;
    }
    void expectThreeProbedFiles()
    {
        const QStringList files = landed();
        EXPECT_EQ(files.size(), 3) << files.join(QLatin1Char(',')).toStdString();
        for (const QString& file : files) {
            EXPECT_TRUE(ffprobeReads(file)) << file.toStdString();
            // A resumed file is the same file, not a second copy beside it.
            EXPECT_FALSE(QFileInfo(file).completeBaseName().endsWith(QStringLiteral("(1)"))) << file.toStdString();
        }
    }
    void TearDown() override
    {
        if (clipboard.state() != QProcess::NotRunning) {
            clipboard.kill();
            clipboard.waitForFinished();
        }
        SourceProgram::TearDown();
    }

    TestHttpServer media;
    std::unique_ptr<ThrottledRangeServer> slowHost;
    QByteArray secondClip;
    QProcess clipboard;
};

// The page of each brand: submitted in light English, then (with its files and notice checked)
// typed on home again dark in Arabic after both were switched from the rail, where the dialog
// asks before its picks are thrown away.
class SourceExecutionLookProgram : public SourceExecutionProgram, public ::testing::WithParamInterface<const char*> {};

TEST_P(SourceExecutionLookProgram, APageOfThreeVideosPastedOnHomeBecomesOneExecutionOfThreeFilesAndOneNotice)
{
    if (runCurrentTestInside(session()))
        return;
    const QString brand = QString::fromLatin1(GetParam());
    if (!QFileInfo::exists(program(brand)))
        GTEST_SKIP() << "this build has no " << program(brand).toStdString();
    const QString look = (brand.isEmpty() ? QStringLiteral("tarvo") : brand) + QLatin1Char('-');
    Localization& l10n = Localization::instance();
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const QString dark = l10n.tr(QStringLiteral("settings.themeDark"));
    const QString light = l10n.tr(QStringLiteral("settings.themeLight"));
    ASSERT_TRUE(l10n.load(QStringLiteral("ar")));
    const QString arabicField = l10n.tr(QStringLiteral("home.urlLabel"));
    const QString arabicDialog = l10n.tr(QStringLiteral("source_analysis.downloadSearchResults"));
    const QString arabicSelectPage = l10n.tr(QStringLiteral("source_analysis.selectPage"));
    const QString arabicPicked = l10n.tr(QStringLiteral("source_analysis.downloadSelected"), {}, {{QStringLiteral("count"), QStringLiteral("3")}});
    const QString arabicClose = l10n.tr(QStringLiteral("source_analysis.close"));
    const QString arabicDiscard = l10n.tr(QStringLiteral("source_analysis.discard"));
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const qsizetype arabic = railLanguageCodes().indexOf(QStringLiteral("ar"));
    ASSERT_GE(arabic, 0);

    SessionNotificationDaemon notices;
    ASSERT_TRUE(notices.isUp());
    QProcess tarvo;
    if (!startAndSubmit(tarvo, 20ms, brand, look))
        return;

    const bool completed = QTest::qWaitFor([&] { return completedCount() == QStringLiteral("3"); }, 150000);
    const bool announced = QTest::qWaitFor([&] { return !executionNotices().isEmpty(); }, 60000);
    screenshot(look + QStringLiteral("source-completed-light"));
    const QString executions = value(QStringLiteral("SELECT COUNT(*) FROM playlist_execution_sessions"));
    const QString executionState = value(QStringLiteral(
        "SELECT group_concat(state || '/' || organization_state || '/' || ifnull(error_summary, '-') || '/' || "
        "ifnull(runtime_owner_id, '-'), ' | ') FROM playlist_execution_sessions"));
    const QString delivered = value(QStringLiteral("SELECT notification_state_json FROM playlist_execution_sessions"));
    if (!completed || !announced)
        stop(tarvo);
    ASSERT_TRUE(completed) << executions.toStdString() << " executions: " << executionState.toStdString() << "\n"
                           << downloadStates().toStdString() << tarvo.readAll().right(6000).toStdString();
    EXPECT_EQ(executions, QStringLiteral("1"));
    expectThreeProbedFiles();
    ASSERT_TRUE(announced) << delivered.toStdString() << "\n" << notices.summaries().join(',').toStdString();
    const auto shown = executionNotices();
    ASSERT_EQ(shown.size(), 1) << notices.summaries().join(',').toStdString();
    EXPECT_EQ(shown.first().second, QStringLiteral("3 of 3 items downloaded"));

    // Dark in Arabic: the same page typed into home's address field opens the dialog again.
    ASSERT_EQ(drive({QStringLiteral("click"), dark}), 0);
    ASSERT_EQ(drive({QStringLiteral("wait"), light, QStringLiteral("30")}), 0) << shownTexts().toStdString();
    ASSERT_TRUE(chooseRailLanguage(environment(), tarvo.processId(), QStringLiteral("English"), arabic));
    typeOnHome(media.url(QStringLiteral("/three")).toString(), arabicField);
    if (HasFatalFailure())
        return stop(tarvo);
    const int reopened = drive({QStringLiteral("wait"), arabicDialog, QStringLiteral("90")});
    screenshot(look + QStringLiteral("source-dialog-dark-arabic"));
    if (reopened != 0)
        stop(tarvo);
    ASSERT_EQ(reopened, 0) << shownTexts().toStdString() << programLog().toStdString();
    ASSERT_EQ(drive({QStringLiteral("click"), arabicSelectPage}), 0);
    ASSERT_EQ(drive({QStringLiteral("wait"), arabicPicked, QStringLiteral("20")}), 0) << shownTexts().toStdString();
    screenshot(look + QStringLiteral("source-dialog-picked-dark-arabic"));
    ASSERT_EQ(drive({QStringLiteral("click"), arabicClose}), 0);
    ASSERT_EQ(drive({QStringLiteral("wait"), arabicDiscard, QStringLiteral("20")}), 0) << shownTexts().toStdString();
    screenshot(look + QStringLiteral("source-discard-dark-arabic"));
    ASSERT_EQ(drive({QStringLiteral("click"), arabicDiscard}), 0);
    ASSERT_EQ(drive({QStringLiteral("wait"), arabicField, QStringLiteral("20")}), 0);
    // Nothing thrown away was submitted.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM playlist_execution_sessions")), QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM downloads")), QStringLiteral("3"));
    stop(tarvo);
}

INSTANTIATE_TEST_SUITE_P(Brands, SourceExecutionLookProgram, sourceProgramBrands(), sourceProgramBrandName);

// Every clip the page published is a download of its own, though all three share the page as
// their link and one quality: the second is neither refused as a copy of the others nor taken for
// one after the restart.
TEST_F(SourceExecutionProgram, KilledDuringTheSecondFileTheExecutionResumesAfterTheRestart)
{
    if (runCurrentTestInside(session()))
        return;
    SessionNotificationDaemon notices;
    ASSERT_TRUE(notices.isUp());
    servePublishedPage();
    if (HasFatalFailure())
        return;
    prepareHome();
    QProcess tarvo;
    start(tarvo);
    ASSERT_TRUE(tarvo.waitForStarted(30000));
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Address"), QStringLiteral("60")}), 0)
        << tarvo.readAll().toStdString();
    typeOnHome(media.url(QStringLiteral("/published")).toString());
    if (HasFatalFailure())
        return stop(tarvo);
    pickTheWholePage(tarvo);
    if (HasFatalFailure())
        return stop(tarvo);

    // The page's execution: the first one made.
    const QString ofThePage = QStringLiteral(
        " FROM playlist_execution_items WHERE execution_id = "
        "(SELECT id FROM playlist_execution_sessions ORDER BY created_at, rowid LIMIT 1)");
    const auto cancelledItems = [&] {
        return value(QStringLiteral("SELECT COUNT(*)") + ofThePage + QStringLiteral(" AND state = 'cancelled'"));
    };
    const auto items = [&] {
        return value(QStringLiteral("SELECT group_concat(position || ':' || state || ':' || ifnull(error_message, ''), ' | ')")
                     + ofThePage);
    };
    // Cut once the other two are in and part of the second is on its way.
    const auto cutting = [&] {
        return (completedCount() == QStringLiteral("2") && slowHost->reached() > 128 * 1024)
               || cancelledItems() != QStringLiteral("0") || tarvo.state() != QProcess::Running;
    };
    const bool cut = QTest::qWaitFor(cutting, 120000);
    // The second clip asked for at its own address from outside the execution is a copy of it:
    // refused with its notice, it adds no download.
    bool copyRefused = false;
    if (cut && cancelledItems() == QStringLiteral("0")) {
        typeOnHome(slowHost->url().replace(QStringLiteral("clip.mp4"), QStringLiteral("e2.mp4")));
        copyRefused = drive({QStringLiteral("wait"), QStringLiteral("This file is already being downloaded"), QStringLiteral("60")}) == 0;
        screenshot(QStringLiteral("source-copy-refused"));
    }
    const QString before = items() + QStringLiteral("\n") + downloadStates();
    const QString downloadsBefore = value(QStringLiteral("SELECT COUNT(*) FROM downloads"));
    const bool secondUnderWay = slowHost->reached() < secondClip.size();
    const qsizetype servedBefore = slowHost->served().size();
    ::kill(pid_t(tarvo.processId()), SIGKILL);
    tarvo.waitForFinished(30000);
    ASSERT_TRUE(cut) << before.toStdString() << "\n" << slowHost->describe().toStdString();
    ASSERT_EQ(cancelledItems(), QStringLiteral("0")) << "a clip was cancelled that nobody cancelled\n" << before.toStdString();
    EXPECT_TRUE(copyRefused) << shownTexts().toStdString();
    EXPECT_EQ(downloadsBefore, QStringLiteral("3")) << before.toStdString();
    ASSERT_TRUE(secondUnderWay) << slowHost->describe().toStdString();
    EXPECT_EQ(completedCount(), QStringLiteral("2")) << before.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slowHost->open() == 0; }, 30000)) << slowHost->describe().toStdString();

    media.clearRequests();
    QProcess again;
    start(again);
    ASSERT_TRUE(again.waitForStarted(30000));
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Address"), QStringLiteral("60")}), 0);
    leaveTheWindow();
    const bool completed = QTest::qWaitFor([&] { return completedCount() == QStringLiteral("3"); }, 150000);
    const bool announced = QTest::qWaitFor([&] { return !executionNotices().isEmpty(); }, 60000);
    // The execution's row in the download list, as it reads once all three are in.
    const auto row = [&] {
        return runAtspiDriver({QStringLiteral("rows"), QStringLiteral("Downloads")}, environment()).output;
    };
    const auto pageRow = [&] {
        for (const QString& line : row().split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("Three published clips")))
                return line;
        return QString();
    };
    const bool rowReadsWhole = QTest::qWaitFor([&] { return pageRow().contains(QLatin1String("Completed 3 videos")); }, 30000);
    const QString allRows = row();
    const QString rows = pageRow();
    screenshot(QStringLiteral("source-resumed"));
    const QString executions = value(QStringLiteral("SELECT COUNT(*) FROM playlist_execution_sessions"));
    const QString downloads = value(QStringLiteral("SELECT COUNT(*) FROM downloads"));
    stop(again);
    ASSERT_TRUE(completed) << items().toStdString() << "\n" << downloadStates().toStdString()
                           << again.readAll().right(6000).toStdString();
    // The page's, and the refused copy's that never downloaded.
    EXPECT_EQ(executions, QStringLiteral("2"));
    EXPECT_EQ(downloads, QStringLiteral("3"));
    EXPECT_EQ(cancelledItems(), QStringLiteral("0")) << items().toStdString();
    EXPECT_TRUE(rowReadsWhole) << allRows.toStdString();
    EXPECT_FALSE(rows.contains(QStringLiteral("Cancelled"))) << rows.toStdString();

    // Nothing that had landed was fetched again; the second clip went on from where it stopped.
    EXPECT_EQ(media.requestCount(QStringLiteral("/media/e1.mp4")), 0);
    EXPECT_EQ(media.requestCount(QStringLiteral("/media/e3.mp4")), 0);
    const QList<ThrottledRangeServer::Served> served = slowHost->served();
    qint64 resumedFrom = -1;
    for (qsizetype i = servedBefore; i < served.size(); ++i) {
        if (served.at(i).sent > 0) {
            EXPECT_GT(served.at(i).rangeFirst.value_or(0), 0) << slowHost->describe().toStdString();
        }
        resumedFrom = std::max(resumedFrom, served.at(i).rangeFirst.value_or(0));
    }
    EXPECT_GT(resumedFrom, 0) << slowHost->describe().toStdString();
    expectThreeProbedFiles();
    ASSERT_TRUE(announced) << notices.summaries().join(',').toStdString();
    ASSERT_EQ(executionNotices().size(), 1);
    EXPECT_EQ(executionNotices().first().second, QStringLiteral("3 of 3 items downloaded"));
}

} // namespace
