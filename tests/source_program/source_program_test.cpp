// The real program under its own display and session bus: a page on 127.0.0.1 with three videos
// (two trickled clips and an HLS stream, listed by Debian's yt-dlp), pasted on home, opens the
// source dialog; all three picked and submitted become one source execution whose three files
// land in the save folder.
#include "core/database/sqlite_connection.h"
#include "core/storage/preferences_store.h"
#include "support/inner_session.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

class SourceProgram : public TempEnvTest {
protected:
    static InnerSession session()
    {
        InnerSession s;
        s.tools = {QStringLiteral("xdotool"), QStringLiteral("xclip"), QStringLiteral("ffmpeg"), QStringLiteral("yt-dlp")};
        return s;
    }
    void SetUp() override
    {
        TempEnvTest::SetUp();
        if (!QFileInfo::exists(program()))
            GTEST_SKIP() << "this build has no tarvo program";
        if (insideInnerSession())
            return;
        const QString unavailable = innerSessionUnavailable(session());
        if (!unavailable.isEmpty())
            GTEST_SKIP() << unavailable.toStdString();
    }
    static QString program() { return buildDir() + QStringLiteral("/bin/tarvo"); }
    QString home() const { return env.path(QStringLiteral("home")); }
    QString saveFolder() const { return home() + QStringLiteral("/Saved"); }
    QProcessEnvironment environment() const { return programEnvironmentInside(home()); }
    int drive(const QStringList& arguments) { return runAtspiDriver(arguments, environment()).exitCode; }
    QString value(const QString& sql)
    {
        const QString file = home() + QStringLiteral("/Documents/tarvo.db");
        if (!QFileInfo::exists(file))
            return {};
        db::SqliteConnection c;
        c.open(file);
        return db::sqlValueDebugText(c.selectValue(sql));
    }
    void screenshot(const QString& step)
    {
        const QString folder = buildDir() + QStringLiteral("/screenshots/source_program");
        QDir().mkpath(folder);
        QProcess grab;
        grab.setProcessEnvironment(environment());
        grab.start(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                              QStringLiteral("-f"), QStringLiteral("x11grab"), QStringLiteral("-i"),
                                              qEnvironmentVariable("DISPLAY"), QStringLiteral("-frames:v"),
                                              QStringLiteral("1"), folder + QLatin1Char('/') + step + QStringLiteral(".png")});
        grab.waitForFinished(30000);
    }
};

TEST_F(SourceProgram, APageOfThreeVideosPastedOnHomeBecomesOneExecutionOfThreeFiles)
{
    if (runCurrentTestInside(session()))
        return;

    TestHttpServer media;
    ASSERT_TRUE(media.start());
    BytesRouteOptions trickled;
    trickled.trickleBytes = 64 * 1024;
    trickled.trickleInterval = 20ms;
    media.routeFile(QStringLiteral("/media/one.mp4"), TestMedia::mp4(3), "video/mp4", trickled);
    media.routeFile(QStringLiteral("/media/two.mp4"), TestMedia::mp4(4), "video/mp4", trickled);
    const QString playlist = TestMedia::hlsPlaylist();
    for (const QFileInfo& f : QDir(QFileInfo(playlist).absolutePath()).entryInfoList(QDir::Files))
        media.routeFile(QStringLiteral("/live/") + f.fileName(), f.absoluteFilePath(),
                        f.suffix() == QStringLiteral("m3u8") ? "application/vnd.apple.mpegurl" : "video/mp2t");
    const QByteArray page = "<html><head><title>Three clips</title></head><body>"
                            "<video src=\"/media/one.mp4\"></video><video src=\"/media/two.mp4\"></video>"
                            "<video src=\"/live/" + QFileInfo(playlist).fileName().toUtf8() + "\"></video></body></html>";
    media.routeBytes(QStringLiteral("/three"), page, "text/html");

    QDir().mkpath(saveFolder());
    QDir().mkpath(home() + QStringLiteral("/Documents"));
    {
        PreferencesStore preferences(home() + QStringLiteral("/.local/share/Tarvo/preferences.json"));
        preferences.setString(QStringLiteral("settings_download_path"), saveFolder());
    }

    QProcess tarvo;
    tarvo.setProcessEnvironment(environment());
    tarvo.setProcessChannelMode(QProcess::MergedChannels);
    tarvo.start(program(), {});
    ASSERT_TRUE(tarvo.waitForStarted(30000));
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Address"), QStringLiteral("60")}), 0)
        << tarvo.readAll().toStdString();

    QProcess clipboard;
    clipboard.setProcessEnvironment(environment());
    clipboard.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    ASSERT_TRUE(clipboard.waitForStarted());
    clipboard.write(media.url(QStringLiteral("/three")).toString().toUtf8());
    clipboard.closeWriteChannel();
    QTest::qWait(500);
    drive({QStringLiteral("hover"), QStringLiteral("Open browser")});
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Paste and download"), QStringLiteral("20")}), 0);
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

    const bool completed = QTest::qWaitFor(
        [&] { return value(QStringLiteral("SELECT COUNT(*) FROM downloads WHERE status = 'completed'")) == QStringLiteral("3"); },
        150000);
    screenshot(QStringLiteral("source-completed"));
    const QString executions = value(QStringLiteral("SELECT COUNT(*) FROM playlist_execution_sessions"));
    const QString executionState = value(QStringLiteral(
        "SELECT group_concat(state || '/' || organization_state || '/' || ifnull(error_summary, '-') || '/' || "
        "ifnull(runtime_owner_id, '-'), ' | ') FROM playlist_execution_sessions"));
    clipboard.kill();
    clipboard.waitForFinished();
    tarvo.kill();
    tarvo.waitForFinished();
    ASSERT_TRUE(completed) << executions.toStdString() << " executions: " << executionState.toStdString() << "\n"
                           << value(QStringLiteral("SELECT group_concat(status || ':' || ifnull(error_message, ''), ' | ') FROM downloads")).toStdString()
                           << tarvo.readAll().right(6000).toStdString();
    EXPECT_EQ(executions, QStringLiteral("1"));
    int media_files = 0;
    // The files may sit in the execution's own folder below the save folder.
    QDirIterator files(saveFolder(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        ++media_files;
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), file.absoluteFilePath()});
        ASSERT_TRUE(probe.waitForFinished(30000));
        EXPECT_EQ(probe.exitCode(), 0) << file.fileName().toStdString();
    }
    EXPECT_EQ(media_files, 3);
}

} // namespace
