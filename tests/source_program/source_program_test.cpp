// The real program under its own display and session bus: a page on 127.0.0.1 with three videos
// (two trickled clips and an HLS stream, listed by Debian's yt-dlp), pasted on home, opens the
// source dialog; all three picked and submitted become one source execution whose three files
// land in the save folder, announced by one desktop notice. Each brand does so in light, then
// shows the dialog dark in Arabic after both were switched from the rail. Killed during the second
// file, the program picks the execution up again after its restart.
#include "source_program_fixture.h"

#include "core/l10n/localization.h"
#include "shell/left_nav_rail.h"
#include "support/mock_notification_daemon.h"
#include "support/pelkin_library_root.h"
#include "support/test_http_server.h"
#include "support/test_media.h"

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

TEST_F(SourceExecutionProgram, KilledDuringTheSecondFileTheExecutionResumesAfterTheRestart)
{
    if (runCurrentTestInside(session()))
        return;
    SessionNotificationDaemon notices;
    ASSERT_TRUE(notices.isUp());
    QProcess tarvo;
    if (!startAndSubmit(tarvo, 150ms))
        return;
    // Cut while the second clip is on its way and part of it is on the disk.
    const auto partOfTheSecond = [&] {
        if (media.requestCount(QStringLiteral("/media/two.mp4")) == 0)
            return false;
        for (const QString& file : landed())
            if (QFileInfo(file).size() > 64 * 1024 && !QFileInfo(file).fileName().contains(QStringLiteral("one")))
                return true;
        return false;
    };
    const bool cutting = QTest::qWaitFor(partOfTheSecond, 120000);
    const QString before = downloadStates();
    ::kill(pid_t(tarvo.processId()), SIGKILL);
    tarvo.waitForFinished(30000);
    ASSERT_TRUE(cutting) << before.toStdString() << "\n" << landed().join(',').toStdString();
    EXPECT_NE(completedCount(), QStringLiteral("3"));

    media.clearRequests();
    QProcess again;
    start(again);
    ASSERT_TRUE(again.waitForStarted(30000));
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Address"), QStringLiteral("60")}), 0);
    leaveTheWindow();
    const bool completed = QTest::qWaitFor([&] { return completedCount() == QStringLiteral("3"); }, 150000);
    const bool announced = QTest::qWaitFor([&] { return !executionNotices().isEmpty(); }, 60000);
    screenshot(QStringLiteral("source-resumed"));
    const QString executions = value(QStringLiteral("SELECT COUNT(*) FROM playlist_execution_sessions"));
    const QString downloads = value(QStringLiteral("SELECT COUNT(*) FROM downloads"));
    stop(again);
    ASSERT_TRUE(completed) << downloadStates().toStdString() << again.readAll().right(6000).toStdString();
    EXPECT_EQ(executions, QStringLiteral("1"));
    EXPECT_EQ(downloads, QStringLiteral("3"));
    // The second clip went on from where it stopped.
    qint64 resumedFrom = -1;
    for (const HttpRequest& request : media.requests())
        if (request.path == QStringLiteral("/media/two.mp4")) {
            const QByteArray range = request.header("Range");
            if (range.startsWith("bytes="))
                resumedFrom = std::max(resumedFrom, range.mid(6).split('-').first().toLongLong());
        }
    EXPECT_GT(resumedFrom, 0);
    expectThreeProbedFiles();
    ASSERT_TRUE(announced) << notices.summaries().join(',').toStdString();
    EXPECT_EQ(executionNotices().size(), 1);
}

} // namespace
