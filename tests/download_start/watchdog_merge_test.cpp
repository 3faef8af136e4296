// A merge that hangs: a fake yt-dlp keeps both streams in its workspace and stalls in its merge
// step; the watchdog stops it and the monitor merges the streams itself with the real ffmpeg.
#include "download_start/start_fixture.h"

#include "core/logging/app_logger.h"
#include "core/utils/file_system_exception.h"

#include <QFile>
#include <QDir>
#include <QJsonArray>
#include <QProcess>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

using namespace tarvo;

namespace {

// Drives the merge fallback of a start, first through whole downloads and then by calling its
// static helpers directly. In the whole downloads a script plays yt-dlp: its merge line moves the
// record to merging, a budget of two seconds runs out, and the use case turns to the two streams
// left behind. The tests read the outcome from the record, the save folder and the log. The later
// tests make the file system refuse a removal or a listing; each gives back what it changed, so
// that the temporary folder can be cleared.
class WatchdogMergeTest : public test::StartTest {
protected:
    // Writes a script that reads only -P, the workspace, and -o, the name template, and skips
    // other arguments. It copies the two streams under the names yt-dlp gives to separate formats,
    // stem.f137.mp4 and stem.f140.m4a, because the fallback finds them by that pattern. It then
    // prints a finished download and a merge line and loops for good, so it ends only when it is
    // stopped.
    QString writeFakeYtDlp(const QString& video, const QString& audio)
    {
        // The %1 and %2 in the script are filled with the two stream paths. The shell's own
        // percent signs survive, since none of them is followed by a digit.
        const QString path = env.writeFile(QStringLiteral("bin/stalling-yt-dlp"), QStringLiteral(
            "#!/bin/bash\n"
            "while [ $# -gt 0 ]; do\n"
            "  case \"$1\" in\n"
            "    -P) ws=\"$2\"; shift ;;\n"
            "    -o) template=\"$2\"; shift ;;\n"
            "  esac\n"
            "  shift\n"
            "done\n"
            "stem=\"${template%%.%(ext)s}\"\n"
            "cp '%1' \"$ws/$stem.f137.mp4\"\n"
            "cp '%2' \"$ws/$stem.f140.m4a\"\n"
            "echo '[download] 100.0% of 1.00MiB at 1.00MiB/s ETA 00:00'\n"
            "echo \"[Merger] Merging formats into \\\"$ws/$stem.mp4\\\"\"\n"
            "while true; do sleep 0.1; done\n").arg(video, audio).toUtf8());
        // The script is started as a program, so it needs the execute bit.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
};

// The call returns once the download has started, not when it has ended, so the test follows the
// record through its states and looks at the files only after the last one.
TEST_F(WatchdogMergeTest, AHangingMergeTripsTheWatchdogAndTheStreamsAreMergedFromTheWorkspace)
{
    // The video is made without sound (-an), so an audio stream in the output can only have come
    // from the second file.
    const QString video = test::TestMedia::make(
        QStringLiteral("video_only.mp4"), {"-f", "lavfi", "-i", "testsrc=duration=2:size=320x240:rate=25", "-c:v", "libx264",
                                           "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-an", "{dir}/video_only.mp4"});
    const QString audio = test::TestMedia::m4a(2);
    ASSERT_FALSE(video.isEmpty());
    ASSERT_FALSE(audio.isEmpty());

    YtDlpDataSourceDependencies deps;
    // Only yt-dlp is replaced. The FFmpeg path is the real one, so the fallback does a real merge.
    deps.tools = YtDlpTools::fixed(writeFakeYtDlp(video, audio), ffmpegPath, QStringLiteral("2023.03.04"));
    deps.processGateway = gateway;
    deps.circuitBreaker = breaker;
    deps.authTempDir = env.path(QStringLiteral("tmp"));
    auto fake = std::make_shared<YtDlpDataSourceImpl>(std::move(deps));
    StartDownloadDependencies start;
    start.repository = repository;
    start.ytDlp = fake;
    start.fileIntegrity = integrity;
    // Replaces the computed budget, which runs to many minutes, with two seconds whatever the
    // inputs are. Without it the waits below would run out long before the watchdog acted.
    start.postProcessingTimeout = [](bool, std::optional<qint64>, std::optional<QString>, std::optional<int>,
                                     std::optional<qint64>) { return std::chrono::seconds(2); };
    StartDownloadUseCase stalling(std::move(start));

    StartDownloadRequest r;
    r.videoInfo.url = server.url(QStringLiteral("/media/merge.mp4")).toString();
    r.videoInfo.title = QStringLiteral("Merged");
    r.quality = Quality{.qualityText = QStringLiteral("Best"), .encryptedUrl = QStringLiteral("ytdlp:best:mp4")};
    r.savePath = save;
    const Result<DownloadEntity> started = test::awaitTask(stalling.call(r));
    ASSERT_TRUE(started.isSuccess()) << started.toString().toStdString();
    const qint64 id = started.dataOrNull()->id;
    // Seeing the merging state first shows that the script's merge line was understood and that
    // the download did not end by some shorter way.
    ASSERT_TRUE(waitForRecord(id, [](const DownloadEntity& d) { return d.status == DownloadStatus::merging; }, 30000));
    // Waits for either end, so a failure stops the wait at once and is then reported with the
    // record's own error message instead of as a timeout.
    ASSERT_TRUE(waitForRecord(id, [](const DownloadEntity& d) {
        return d.status == DownloadStatus::completed || d.status == DownloadStatus::failed;
    }, 60000));
    const DownloadEntity done = read(id);
    ASSERT_EQ(done.status, DownloadStatus::completed) << done.errorMessage.value_or("").toStdString();
    const QString output = QDir(save).filePath(done.filename);
    EXPECT_EQ(done.filename, QStringLiteral("Merged [Best].mp4"));
    QStringList kinds;
    for (const QJsonValue& s : test::TestMedia::probe(output)[QStringLiteral("streams")].toArray())
        kinds << s.toObject()[QStringLiteral("codec_type")].toString();
    // Sorted because the order of the streams in the file is not part of what is tested.
    kinds.sort();
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("audio"), QStringLiteral("video")}));
    // The record must hold the size of the merged file, not the progress that the script printed.
    EXPECT_EQ(done.downloadedBytes, QFileInfo(output).size());
    EXPECT_EQ(saveFolderEntries(), QStringList{done.filename}) << "the streams are gone";
    for (const qint64 pid : gateway->pids)
        EXPECT_TRUE(test::processGone(pid)) << "the stalled merge was stopped";
}

// An FFmpeg removed after the download started is no FFmpeg for the merge: the retry says so and
// runs nothing, and the record fails.
TEST_F(WatchdogMergeTest, AnFfmpegRemovedSinceTheStartIsNotAvailableToTheMerge)
{
    const QString video = test::TestMedia::make(
        QStringLiteral("video_only.mp4"), {"-f", "lavfi", "-i", "testsrc=duration=1:size=160x120:rate=25", "-c:v", "libx264",
                                           "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-an", "{dir}/video_only.mp4"});
    const QString audio = test::TestMedia::m4a(1);
    ASSERT_FALSE(video.isEmpty());
    ASSERT_FALSE(audio.isEmpty());
    // A wrapper that hands its arguments to the real FFmpeg. The test can delete it without
    // touching the installed program.
    const QString leaving = env.writeFile(QStringLiteral("bin/ffmpeg"),
                                          QStringLiteral("#!/bin/sh\nexec '%1' \"$@\"\n").arg(ffmpegPath).toUtf8());
    QFile::setPermissions(leaving, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    YtDlpDataSourceDependencies deps;
    // The engine gets the wrapper's path, so it has an FFmpeg at the start and loses it later.
    deps.tools = YtDlpTools::fixed(writeFakeYtDlp(video, audio), leaving, QStringLiteral("2023.03.04"));
    deps.processGateway = gateway;
    deps.circuitBreaker = breaker;
    deps.authTempDir = env.path(QStringLiteral("tmp"));
    auto fake = std::make_shared<YtDlpDataSourceImpl>(std::move(deps));
    StartDownloadDependencies start;
    start.repository = repository;
    start.ytDlp = fake;
    start.fileIntegrity = integrity;
    start.postProcessingTimeout = [](bool, std::optional<qint64>, std::optional<QString>, std::optional<int>,
                                     std::optional<qint64>) { return std::chrono::seconds(2); };
    StartDownloadUseCase stalling(std::move(start));

    StartDownloadRequest r;
    r.videoInfo.url = server.url(QStringLiteral("/media/merge.mp4")).toString();
    r.videoInfo.title = QStringLiteral("Merged");
    r.quality = Quality{.qualityText = QStringLiteral("Best"), .encryptedUrl = QStringLiteral("ytdlp:best:mp4")};
    r.savePath = save;
    const Result<DownloadEntity> started = test::awaitTask(stalling.call(r));
    ASSERT_TRUE(started.isSuccess()) << started.toString().toStdString();
    const qint64 id = started.dataOrNull()->id;
    ASSERT_TRUE(waitForRecord(id, [](const DownloadEntity& d) { return d.status == DownloadStatus::merging; }, 30000));
    // The removal has to fall between the merging state and the end of the two-second budget:
    // earlier, the start itself would lack FFmpeg; later, the merge could already be running.
    ASSERT_TRUE(QFile::remove(leaving));
    ASSERT_TRUE(waitForRecord(id, [](const DownloadEntity& d) {
        return d.status == DownloadStatus::completed || d.status == DownloadStatus::failed;
    }, 60000));
    EXPECT_EQ(read(id).status, DownloadStatus::failed);
    const QString log = appLogger().getRecentLogs();
    // The two log checks together show that the missing program was noticed before it was run.
    // Trying to run it and failing would have been logged as an exception.
    EXPECT_TRUE(log.contains(QStringLiteral("Cannot retry merge — FFmpeg not available"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Retry merge exception"))) << log.toStdString();
}

} // namespace

namespace {

// A file even root cannot remove while it carries the immutable attribute; taken off at the end.
class ImmutableFile {
public:
    explicit ImmutableFile(QString path) : m_path(std::move(path))
    {
        // The attribute needs privilege and a file system that supports it. QProcess::execute
        // gives a negative number when the command cannot be started or crashes, so a missing
        // chattr also counts as not held.
        m_held = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path}) == 0;
    }
    ~ImmutableFile()
    {
        // Taken off only if it was set here. Left on, it would keep the temporary folder from
        // being removed.
        if (m_held)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
    }
    // To be checked before relying on the file: when false, the file can be removed like any
    // other.
    bool held() const { return m_held; }

private:
    QString m_path;
    bool m_held = false;
};

} // namespace

TEST_F(WatchdogMergeTest, AMergeOutputThatCannotBeRemovedIsLoggedWithTheSystemsReasonOrTheVaultsCode)
{
    // One row for each way of logging. The absent text must not appear in the log; when it is
    // empty, nothing is checked.
    struct Case {
        bool contentBlind;
        QString expected;
        QString absent;
    };
    // Both rows expect the same refusal, EPERM, which is error 1 on Linux. The ordinary line gives
    // the system's words for it; the vault line gives only the number, and the title of the file
    // must not show.
    const QList<Case> cases{
        {false, QStringLiteral("Could not delete incomplete merge output: Operation not permitted"), QString()},
        {true, QStringLiteral("[FFmpeg] Vault incomplete merge cleanup failed: io_error_1"),
         QStringLiteral("Secret holiday")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentBlind ? "vault" : "ordinary");
        const QString output = env.writeFile(QStringLiteral("out/Secret holiday.mp4"), "partial");
        // Lives for one pass of the loop, so the attribute is off again before the next pass
        // writes the same path.
        const ImmutableFile stuck(output);
        if (!stuck.held()) {
            GTEST_SKIP() << "this file system cannot hold a file against removal";
        }
        // The logger names its file after the day its clock gives, so a fixed day makes the name
        // known: tarvo_2026-03-09.log.
        const QDateTime day(QDate(2026, 3, 9), QTime(14, 30, 5));
        AppLogger::reset([day] { return day; });
        StartDownloadUseCase::deleteIncompleteMergeOutput(output, c.contentBlind);
        QFile log(QDir(env.path(QStringLiteral("support/logs"))).filePath(QStringLiteral("tarvo_2026-03-09.log")));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(log.readAll());
        EXPECT_TRUE(written.contains(c.expected)) << written.toStdString();
        // A string always contains the empty string, so without this guard the ordinary row would
        // fail.
        if (!c.absent.isEmpty()) {
            EXPECT_FALSE(written.contains(c.absent)) << written.toStdString();
        }
        log.close();
        // Both passes log on the same day, to the same file. Removing it keeps the first pass's
        // lines out of the second pass's checks.
        QFile::remove(log.fileName());
    }
}

namespace {

// The calling thread without root's way past file permissions (capabilities belong to a thread):
// a folder of mode 000 then refuses to be listed, as it does for any other user. Given back at the end.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride()
    {
        // A process id of 0 means the calling thread. Version 3 of the interface describes 64
        // capabilities in two blocks of 32, which is why the arrays here hold two elements.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (::syscall(SYS_capget, &header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2];
        std::memcpy(reduced, m_saved, sizeof reduced);
        // The block is the number divided by 32 and the bit is the remainder: CAP_DAC_OVERRIDE is
        // 1, so bit 1 of block 0 is cleared. Only the effective set changes. The permitted set
        // keeps both capabilities, and that is what lets the destructor take them back.
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            reduced[capability / 32].effective &= ~(1u << (capability % 32));
        // This also succeeds for a thread that never had these capabilities, so an ordinary user
        // counts as dropped and the test runs for them too.
        m_dropped = ::syscall(SYS_capset, &header, reduced) == 0;
    }
    ~WithoutPermissionOverride()
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        // Runs only after a successful drop; otherwise the saved sets may never have been filled.
        if (m_dropped)
            ::syscall(SYS_capset, &header, m_saved);
    }
    bool dropped() const { return m_dropped; }

private:
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

} // namespace

// A save folder whose listing the system refuses is a failure, not an empty folder: the merge retry
// ends with the system's reason (or the vault's code) and the clean-up leaves the streams alone.
TEST_F(WatchdogMergeTest, AFolderThatCannotBeListedEndsTheMergeRetryWithTheSystemsReason)
{
    const QString folder = env.path(QStringLiteral("locked"));
    const QString video = env.writeFile(QStringLiteral("locked/Secret holiday.f137.mp4"), "video");
    const QString audio = env.writeFile(QStringLiteral("locked/Secret holiday.f140.m4a"), "audio");
    auto deps = std::make_shared<StartDownloadDependencies>();
    deps->repository = repository;
    deps->ytDlp = engine;
    deps->fileIntegrity = integrity;
    struct Case {
        bool contentBlind;
        // Each row logs on a day of its own, so the two logs go to separate files and can be read
        // after the folder is open again.
        QDate day;
        QString expected;
        QString absent;
    };
    // The refusal here is EACCES, whose number ends the vault's code. The vault log must not name
    // the folder either, so "locked" is the text that has to be absent.
    const QList<Case> cases{
        {false, QDate(2026, 3, 10),
         QStringLiteral("❌ [FFmpeg] Retry merge exception: Cannot list the save folder (Permission denied)"), QString()},
        {true, QDate(2026, 3, 11), QStringLiteral("[FFmpeg] Vault merge retry failed: io_error_%1").arg(EACCES),
         QStringLiteral("locked")},
    };
    // On a folder the execute bit is the right to enter it, so reading alone would not be enough
    // to reach the files again.
    const auto readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // An empty set of permissions is mode 000. The two files were written first, as nothing could
    // be added afterwards.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::Permissions()));
    {
        // Holds until the end of this block, which covers the calls under test and nothing after
        // them.
        const WithoutPermissionOverride asAnyUser;
        if (!asAnyUser.dropped()) {
            // Skipping leaves the test at once, so the folder has to be opened again before that
            // or it would stay locked.
            QFile::setPermissions(folder, readable);
            GTEST_SKIP() << "this thread cannot give up its permission override";
        }
        // The search itself must throw. An empty list would read as "no streams here" and hide the
        // refusal from its callers.
        EXPECT_THROW(StartDownloadUseCase::findDashOriginals(folder, QStringLiteral("Secret holiday")), FileSystemException);
        for (const Case& c : cases) {
            const QDateTime now(c.day, QTime(9, 0));
            AppLogger::reset([now] { return now; });
            const std::optional<Result<DownloadEntity>> merged = test::awaitTask(StartDownloadUseCase::retryMergeWithFFmpeg(
                deps, c.contentBlind, 1, QStringLiteral("Secret holiday"), folder, QStringLiteral("mp4"), std::nullopt));
            // The retry turns the exception into a log line and gives no result, so its caller
            // sees neither a merged download nor a thrown error.
            EXPECT_FALSE(merged.has_value());
            // The clean-up looks for streams in the same locked folder. It must neither throw nor
            // delete, which the checks on the two files confirm below.
            StartDownloadUseCase::cleanupDashOriginals(QDir(folder).filePath(QStringLiteral("Secret holiday.mp4")),
                                                       c.contentBlind);
        }
    }
    // Opened before the files are looked up, because a user without the override cannot see into a
    // locked folder and both would seem to be gone.
    ASSERT_TRUE(QFile::setPermissions(folder, readable));
    EXPECT_TRUE(QFileInfo::exists(video));
    EXPECT_TRUE(QFileInfo::exists(audio));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentBlind ? "vault" : "ordinary");
        QFile log(QDir(env.path(QStringLiteral("support/logs"))).filePath(AppLogger::fileNameFor(c.day)));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(log.readAll());
        EXPECT_TRUE(written.contains(c.expected)) << written.toStdString();
        if (!c.absent.isEmpty()) {
            EXPECT_FALSE(written.contains(c.absent)) << written.toStdString();
        }
    }
}
