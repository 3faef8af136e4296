// The real program under its own display and session bus: a page on 127.0.0.1 with three videos
// (two trickled clips and an HLS stream, listed by Debian's yt-dlp), pasted on home, opens the
// source dialog; all three picked and submitted become one source execution whose three files
// land in the save folder, announced by one desktop notice. Killed during the second file, the
// program picks the execution up again after its restart.
#include "source_program_fixture.h"

#include "support/mock_notification_daemon.h"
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
    // Pastes the page's link on home, picks the whole page in the source dialog and submits it.
    void submitThePage(QProcess& tarvo)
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
        screenshot(QStringLiteral("source-dialog"));
        ASSERT_EQ(dialog, 0) << tarvo.readAll().toStdString();
        ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("Select this page")}), 0);
        // This program keeps no library: the dialog offers no library folder, and the files go
        // straight into the save folder.
        EXPECT_NE(drive({QStringLiteral("wait"), QStringLiteral("Create Library folder"), QStringLiteral("1")}), 0);
        ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Download selected (3)"), QStringLiteral("20")}), 0);
        screenshot(QStringLiteral("source-dialog-picked"));
        ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("Download selected (3)")}), 0);
        // Nothing else takes the keyboard here: without that the window stays the active one and
        // its notices go to the notification centre only.
        leaveTheWindow();
    }
    // Serves the page, starts the program and submits the page; false (with the failure) when
    // that did not get through.
    bool startAndSubmit(QProcess& tarvo, std::chrono::milliseconds secondInterval)
    {
        servePage(secondInterval);
        if (HasFatalFailure())
            return false;
        prepareHome();
        start(tarvo);
        if (!tarvo.waitForStarted(30000)) {
            ADD_FAILURE() << "the program did not start";
            return false;
        }
        submitThePage(tarvo);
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

TEST_F(SourceExecutionProgram, APageOfThreeVideosPastedOnHomeBecomesOneExecutionOfThreeFilesAndOneNotice)
{
    if (runCurrentTestInside(session()))
        return;
    SessionNotificationDaemon notices;
    ASSERT_TRUE(notices.isUp());
    QProcess tarvo;
    if (!startAndSubmit(tarvo, 20ms))
        return;

    const bool completed = QTest::qWaitFor([&] { return completedCount() == QStringLiteral("3"); }, 150000);
    screenshot(QStringLiteral("source-completed"));
    const bool announced = QTest::qWaitFor([&] { return !executionNotices().isEmpty(); }, 60000);
    const QString executions = value(QStringLiteral("SELECT COUNT(*) FROM playlist_execution_sessions"));
    const QString executionState = value(QStringLiteral(
        "SELECT group_concat(state || '/' || organization_state || '/' || ifnull(error_summary, '-') || '/' || "
        "ifnull(runtime_owner_id, '-'), ' | ') FROM playlist_execution_sessions"));
    const QString delivered = value(QStringLiteral("SELECT notification_state_json FROM playlist_execution_sessions"));
    stop(tarvo);
    ASSERT_TRUE(completed) << executions.toStdString() << " executions: " << executionState.toStdString() << "\n"
                           << downloadStates().toStdString() << tarvo.readAll().right(6000).toStdString();
    EXPECT_EQ(executions, QStringLiteral("1"));
    expectThreeProbedFiles();
    ASSERT_TRUE(announced) << delivered.toStdString() << "\n" << notices.summaries().join(',').toStdString();
    const auto shown = executionNotices();
    ASSERT_EQ(shown.size(), 1) << notices.summaries().join(',').toStdString();
    EXPECT_EQ(shown.first().second, QStringLiteral("3 of 3 items downloaded"));
}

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
