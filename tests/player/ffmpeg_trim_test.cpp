// The player's own ffmpeg runs with the real ffmpeg: trims checked by ffprobe, cancel, naming,
// preview frames and the time limits, and the trim use case's checks.
#include "core/l10n/localization.h"
#include "features/player/data/ffmpeg_datasource.h"
#include "features/player/data/thumbnail_preview_service.h"
#include "features/player/data/trim_video_use_case.h"
#include "support/await.h"
#include "support/temp_environment.h"
#include "support/test_media.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

// Builds a locator whose task finishes at once with the given path, so a test decides which binary
// the data source runs: the system one, a script, or nullopt for a machine without the tool.
FFmpegDatasource::LocateFfmpeg locateAt(std::optional<QString> path)
{
    // The path is captured by value because the locator outlives this call. The coroutine reads it
    // from the lambda object, not from its own frame, and has no suspension point before it
    // returns.
    return [path]() -> QCoro::Task<std::optional<QString>> { co_return path; };
}

// Gives nullopt when ffmpeg is not on the PATH, since findExecutable reports that as an empty
// string. The trims below then end with the missing-tool error.
std::optional<QString> systemFfmpeg()
{
    const QString path = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

// Waits for the run's final value.
TrimProgress finish(const std::shared_ptr<TrimRun>& run)
{
    // qWaitFor keeps the event loop turning, so signals and timers are delivered while the test
    // waits. EXPECT is used because an ASSERT returns without a value and would not compile in
    // this function.
    EXPECT_TRUE(QTest::qWaitFor([&] { return run->isFinished(); }, 120000));
    // A run without a final value becomes an error with a telling text, so the caller's status
    // check fails readably instead of reading an empty optional.
    return run->finalValue().value_or(TrimProgress::error(QStringLiteral("<unfinished>")));
}

double probedSeconds(const QString& path)
{
    return TestMedia::probe(path).value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
}

// Gives each test its own folder with one source clip and a download record that points at it. The
// data source is shared with the use case, so a test can start a trim through one and watch it
// through the other.
class FFmpegTrimTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        // The tests compare literal English messages, and one of them switches the shared
        // Localization instance to Arabic, so the language is set anew before each test.
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
        const QString clip = TestMedia::mp4(10);
        // A fatal failure in SetUp keeps the test body from running, so no test works on a clip
        // that could not be made.
        ASSERT_FALSE(clip.isEmpty());
        folder = env.path(QStringLiteral("videos"));
        QDir().mkpath(folder);
        // Outputs land beside the source, so the tests work on a copy and can compare the folder's
        // whole content. QFile::copy fails if the target already exists.
        ASSERT_TRUE(QFile::copy(clip, folder + QStringLiteral("/Concert.mp4")));
        download.id = 5;
        download.filename = QStringLiteral("Concert.mp4");
        download.savePath = folder;
    }
    // Hidden files are listed because part files start with a dot. Without that flag a leftover
    // part file would go unseen and the checks for a tidy folder would pass wrongly. Sorting by
    // name makes the lists comparable.
    QStringList folderEntries() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name); }

    QString folder;
    DownloadEntity download;
    // Must stay declared before useCase: members are initialised in declaration order, and the use
    // case is built from this pointer.
    std::shared_ptr<FFmpegDatasource> datasource = std::make_shared<FFmpegDatasource>(locateAt(systemFfmpeg()));
    TrimVideoUseCase useCase{datasource};
};

// The trims run one after the other. The second starts when "Concert (trimmed).mp4" is already on
// disk, which is why it gets the name with "(1)".
TEST_F(FFmpegTrimTest, FastAndPreciseTrimsHaveTheAskedLengthAndTheSecondTakesTheNextName)
{
    const auto fast = useCase.call(2000ms, 6000ms, TrimMode::fast, download);
    const TrimProgress fastEnd = finish(fast);
    // Fatal on purpose: outputPath is dereferenced below, so the run must have completed.
    ASSERT_EQ(fastEnd.status, TrimStatus::completed) << fastEnd.errorMessage.value_or(QString()).toStdString();
    // The run keeps the values it has published, so the first one can still be read after the end.
    EXPECT_EQ(fast->values().first().status, TrimStatus::starting);
    EXPECT_EQ(*fastEnd.outputPath, folder + QStringLiteral("/Concert (trimmed).mp4"));
    // Stream copy cuts at key frames: the length is near the asked one.
    EXPECT_NEAR(probedSeconds(*fastEnd.outputPath), 4.0, 1.1);

    // From 1500 to 4500 ms is 3 seconds. Precise mode is held to 0.15 s, where the stream copy
    // above is allowed 1.1 s around its 4 seconds.
    const auto precise = useCase.call(1500ms, 4500ms, TrimMode::precise, download);
    const TrimProgress preciseEnd = finish(precise);
    ASSERT_EQ(preciseEnd.status, TrimStatus::completed) << preciseEnd.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(*preciseEnd.outputPath, folder + QStringLiteral("/Concert (trimmed) (1).mp4"));
    EXPECT_NEAR(probedSeconds(*preciseEnd.outputPath), 3.0, 0.15);
    // A right length does not show that both streams survived, so the codecs of picture and sound
    // are checked too.
    const QJsonArray streams = TestMedia::probe(*preciseEnd.outputPath).value(QStringLiteral("streams")).toArray();
    QStringList codecs;
    for (const QJsonValue& s : streams)
        codecs << s.toObject().value(QStringLiteral("codec_name")).toString();
    EXPECT_TRUE(codecs.contains(QStringLiteral("h264")) && codecs.contains(QStringLiteral("aac"))) << codecs.join(',').toStdString();
    // No part file stays behind.
    EXPECT_EQ(folderEntries(), (QStringList{QStringLiteral("Concert (trimmed) (1).mp4"), QStringLiteral("Concert (trimmed).mp4"),
                                            QStringLiteral("Concert.mp4")}));
}

// Calls the data source directly, because the use case picks the output name itself. The run was
// asked for "Cut.mp4" and must end as "Cut (1).mp4", so a name that was free at the start has to
// be checked again at the end.
TEST_F(FFmpegTrimTest, AFileThatAppearsUnderTheChosenNameIsNeverOverwritten)
{
    const auto run = datasource->trimVideo(folder + QStringLiteral("/Concert.mp4"), folder + QStringLiteral("/Cut.mp4"), 0ms, 2000ms,
                                           TrimMode::fast);
    // Another writer takes the name while ffmpeg works.
    QFile other(folder + QStringLiteral("/Cut.mp4"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("someone else's");
    other.close();
    const TrimProgress end = finish(run);
    ASSERT_EQ(end.status, TrimStatus::completed);
    EXPECT_EQ(*end.outputPath, folder + QStringLiteral("/Cut (1).mp4"));
    // Reads the content back, since a file of the right name could still have been replaced by the
    // trim's output.
    QFile kept(folder + QStringLiteral("/Cut.mp4"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("someone else's"));
}

// Covers a cancel in the middle of a trim and a second cancel when nothing is left to stop.
TEST_F(FFmpegTrimTest, ACancelledTrimEndsCancelledAndLeavesNoFile)
{
    const auto run = useCase.call(0ms, 9000ms, TrimMode::precise, download);
    // The cancel has to meet a trim that is under way. Cancelling right after the call could come
    // before there is anything to stop and would test another case.
    ASSERT_TRUE(QTest::qWaitFor([&] { return datasource->trimRunning(); }, 20000));
    useCase.cancel();
    const TrimProgress end = finish(run);
    EXPECT_EQ(end.status, TrimStatus::cancelled);
    // The listing includes hidden files, so this rules out a leftover part file as well as a
    // finished output.
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("Concert.mp4")});
    // A cancel with nothing running does nothing.
    useCase.cancel();
}

// A refused request publishes its error as the sole value, with no starting value before it. A
// listener must therefore not count on seeing "starting" first.
TEST_F(FFmpegTrimTest, TheUseCaseRefusesBadRequestsWithOneErrorAndNoStart)
{
    // Only the file name differs from the good record; the folder exists, so it is the missing
    // file that causes the refusal.
    DownloadEntity missing = download;
    missing.filename = QStringLiteral("Gone.mp4");
    struct Case {
        std::chrono::milliseconds start;
        std::chrono::milliseconds end;
        DownloadEntity target;
        QString error;
    };
    // The values sit on the limits: -1 ms is just below zero, and 1999 - 1000 = 999 ms is one
    // short of the minimum. Equal times are also shorter than a second, yet must give the
    // end-before-start message, so that check has to come first.
    const Case cases[] = {
        {0ms, 5000ms, missing, QStringLiteral("Source file not found: Gone.mp4")},
        {-1ms, 5000ms, download, QStringLiteral("Start time cannot be negative")},
        {3000ms, 3000ms, download, QStringLiteral("End time must be after start time")},
        {1000ms, 1999ms, download, QStringLiteral("Trim duration must be at least 1 second")},
    };
    for (const Case& c : cases) {
        const auto run = useCase.call(c.start, c.end, TrimMode::fast, c.target);
        const TrimProgress end = finish(run);
        EXPECT_EQ(run->values().size(), 1);
        EXPECT_EQ(end.status, TrimStatus::error);
        EXPECT_EQ(end.errorMessage, c.error);
    }
    // The request itself is valid here, so the missing tool is what ends the run.
    auto noTool = std::make_shared<FFmpegDatasource>(locateAt(std::nullopt));
    TrimVideoUseCase without(noTool);
    // The use case says where to get the tool; the data source alone has only the shorter text.
    EXPECT_EQ(finish(without.call(0ms, 5000ms, TrimMode::fast, download)).errorMessage,
              QStringLiteral("FFmpeg is not installed. Go to Settings → Binaries to download it."));
    // Unlike the use case's refusals, this run publishes "starting" before its error, because the
    // data source finds out about the tool after the run has begun.
    const auto direct = noTool->trimVideo(folder + QStringLiteral("/Concert.mp4"), folder + QStringLiteral("/x.mp4"), 0ms, 2000ms, TrimMode::fast);
    EXPECT_EQ(finish(direct).errorMessage, QStringLiteral("FFmpeg binary not found. Please install FFmpeg."));
    EXPECT_EQ(direct->values().first().status, TrimStatus::starting);
}

// The refusals reach the dialog as the user's language words them, the file's name kept whole.
TEST_F(FFmpegTrimTest, RefusalsAreToldInTheLanguageOfTheApplication)
{
    // Replaces the English that SetUp loaded; the texts expected below are the Arabic ones.
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("ar")));
    TrimVideoUseCase useCase{std::make_shared<FFmpegDatasource>(locateAt(systemFfmpeg()))};
    DownloadEntity missing = download;
    missing.filename = QStringLiteral("Gone.mp4");
    const QString gone = finish(useCase.call(0ms, 5000ms, TrimMode::fast, missing)).errorMessage.value_or(QString());
    // U+2066 and U+2069 are the Unicode left-to-right isolate and its end. They keep the Latin
    // file name and its dot from being reordered inside right-to-left text.
    EXPECT_EQ(gone, QStringLiteral("لم يُعثر على الملف المصدر: ") + QChar(0x2066) + QStringLiteral("Gone.mp4") + QChar(0x2069));
    TrimVideoUseCase without(std::make_shared<FFmpegDatasource>(locateAt(std::nullopt)));
    EXPECT_EQ(finish(without.call(0ms, 5000ms, TrimMode::fast, download)).errorMessage,
              QStringLiteral("برنامج FFmpeg غير مثبّت. انتقل إلى الإعدادات ← الأدوات الثنائية لتنزيله."));
    EXPECT_EQ(finish(useCase.call(3000ms, 3000ms, TrimMode::fast, download)).errorMessage,
              QStringLiteral("يجب أن يكون وقت النهاية بعد وقت البداية"));
    // The instance is shared by the whole process, so English is put back for tests that load no
    // language. A failed EXPECT above does not stop the body, so this line is still reached.
    Localization::instance().load(QStringLiteral("en"));
}

// Goes from single frames to the preview service that caches them. A picture that cannot be made
// is an empty result, not an exception.
TEST_F(FFmpegTrimTest, PreviewFramesDecodeAndNothingComesPastTheEnd)
{
    const QString clip = folder + QStringLiteral("/Concert.mp4");
    const auto frame = awaitTask(datasource->extractFrameAt(clip, 3000ms));
    ASSERT_TRUE(frame);
    // Data that does not decode as JPEG gives a null image of width 0, so the width check also
    // proves that the bytes are a picture.
    const QImage image = QImage::fromData(*frame, "JPG");
    EXPECT_EQ(image.width(), 160);
    EXPECT_FALSE(awaitTask(datasource->extractFrameAt(clip, 60000ms)));

    const QString still = folder + QStringLiteral("/still.jpg");
    EXPECT_EQ(awaitTask(datasource->captureScreenshot(clip, 2000ms, still)), still);
    EXPECT_EQ(QImage(still).width(), 320);
    // The target folder does not exist, so the file cannot be written, and the call must not
    // return a path to it.
    EXPECT_FALSE(awaitTask(datasource->captureScreenshot(clip, 2000ms, folder + QStringLiteral("/no/such/folder/still.jpg"))));

    ThumbnailPreviewService previews(datasource);
    const auto first = awaitTask(previews.getFrameAt(clip, 3000ms));
    // The cache key holds whole seconds: 3000 and 3900 ms both fall on second 3 and share one
    // entry. Two failures would also compare equal, but the count of one excludes that.
    const auto same = awaitTask(previews.getFrameAt(clip, 3900ms));
    EXPECT_EQ(first, same);
    EXPECT_EQ(previews.cachedFrames(), 1);
    EXPECT_FALSE(awaitTask(previews.getFrameAt(clip, 60000ms)));
    EXPECT_EQ(previews.cachedFrames(), 1); // failures are not kept
    previews.dispose();
    // This frame was cached before the dispose, so the empty answer shows that a disposed service
    // does not serve old entries.
    EXPECT_FALSE(awaitTask(previews.getFrameAt(clip, 3000ms)));
}

// Puts a script in place of ffmpeg that never ends by itself within the test, and checks both that
// the calls return and that the process is really gone.
TEST_F(FFmpegTrimTest, AHangingFfmpegDiesAtTheInjectedLimit)
{
    const QString fake = env.path(QStringLiteral("hanging-ffmpeg"));
    QFile script(fake);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The shell writes its own process id beside the script, then exec turns that same process
    // into sleep. Without exec, sleep would be a child, and killing the recorded process would
    // leave it running.
    script.write("#!/bin/sh\necho $$ > \"$(dirname \"$0\")/pid\"\nexec sleep 600\n");
    script.close();
    // A file made by QFile is not executable by default. It is also closed first, because Linux
    // refuses to run a file that is still open for writing.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Both limits are 300 ms against a sleep of 600 seconds, so a prompt return can only come from
    // a limit.
    FFmpegDatasource hanging(locateAt(fake), FFmpegRunLimits{300ms, 300ms});
    EXPECT_FALSE(awaitTask(hanging.extractFrameAt(folder + QStringLiteral("/Concert.mp4"), 1000ms)));
    EXPECT_FALSE(awaitTask(hanging.captureScreenshot(folder + QStringLiteral("/Concert.mp4"), 1000ms, folder + QStringLiteral("/s.jpg"))));
    // Each run overwrites this file, so it names the process of the last call, the screenshot.
    QFile pidFile(env.path(QStringLiteral("pid")));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const QString pid = QString::fromUtf8(pidFile.readAll()).trimmed();
    // The /proc entry goes away only after the process has ended and been reaped, hence the
    // polling. An empty id would leave "/proc/", which exists, so the check would fail rather than
    // pass.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(QStringLiteral("/proc/") + pid); }, 5000)) << pid.toStdString();
}

// Covers the static helpers, which need neither a fixture nor a process.
TEST(FFmpegRuns, ProgressLinesTimesAndNames)
{
    // 5.20 s is 5200 ms, and 5200 / 10000 gives 0.52.
    const auto half = FFmpegDatasource::parseProgress(QStringLiteral("frame=  10 fps=0.0 q=-1.0 size=  1kB time=00:00:05.20 bitrate="), 10000ms);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->currentTime, 5200ms);
    EXPECT_DOUBLE_EQ(half->progress, 0.52);
    EXPECT_EQ(half->status, TrimStatus::processing);
    // 12 s of 10 s would be 1.2 and is capped at 1.0. A total of zero gives 0.0 instead of a
    // division by zero, and a line without a time gives no value.
    EXPECT_DOUBLE_EQ(FFmpegDatasource::parseProgress(QStringLiteral("time=00:00:12.000"), 10000ms)->progress, 1.0);
    EXPECT_DOUBLE_EQ(FFmpegDatasource::parseProgress(QStringLiteral("time=00:00:01.000"), 0ms)->progress, 0.0);
    EXPECT_FALSE(FFmpegDatasource::parseProgress(QStringLiteral("Input #0, mov,mp4"), 10000ms));

    EXPECT_EQ(FFmpegDatasource::formatDuration(5400000ms), QStringLiteral("01:30:00.000"));
    // 3723456 ms is 1 h (3600000) + 2 min (120000) + 3 s (3000) + 456 ms.
    EXPECT_EQ(FFmpegDatasource::formatDuration(3723456ms), QStringLiteral("01:02:03.456"));
    EXPECT_EQ(FFmpegDatasource::formatDuration(75000ms), QStringLiteral("00:01:15.000"));
    // The short form shows hours only when there are some: 303 s is 5:03 with a padded minute,
    // while 3903 s is 3600 + 303 and becomes 1:05:03.
    EXPECT_EQ(TrimVideoUseCase::formatDur(303000ms), QStringLiteral("05:03"));
    EXPECT_EQ(TrimVideoUseCase::formatDur(3903000ms), QStringLiteral("1:05:03"));

    // The suffix goes before the extension, whose case is kept; a name without one gets it at the
    // end.
    EXPECT_EQ(TrimVideoUseCase::trimmedName(QStringLiteral("Concert.MP4")), QStringLiteral("Concert (trimmed).MP4"));
    EXPECT_EQ(TrimVideoUseCase::trimmedName(QStringLiteral("noext")), QStringLiteral("noext (trimmed)"));
    // The part file lies in the output's folder and keeps the extension, from which ffmpeg picks
    // the container format. The leading dot hides it while it grows.
    const QString part = FFmpegDatasource::partPathFor(QStringLiteral("/v/Concert (trimmed).mkv"));
    EXPECT_TRUE(part.startsWith(QStringLiteral("/v/.Concert (trimmed).part-"))) << part.toStdString();
    EXPECT_TRUE(part.endsWith(QStringLiteral(".mkv")));

    // The file: prefix makes ffmpeg take the argument as a local path, whatever characters the
    // name holds. The time at index 6 is the length, 3000 - 1000 = 2000 ms, not the end position.
    const QStringList fast = FFmpegDatasource::trimArguments(TrimMode::fast, QStringLiteral("/v/-odd.mp4"), QStringLiteral("/v/o.mp4"), 1000ms, 3000ms);
    EXPECT_EQ(fast.size(), 14);
    EXPECT_EQ(fast.at(4), QStringLiteral("file:/v/-odd.mp4"));
    EXPECT_EQ(fast.at(6), QStringLiteral("00:00:02.000"));
    EXPECT_EQ(FFmpegDatasource::trimArguments(TrimMode::precise, QStringLiteral("/v/a.mp4"), QStringLiteral("/v/o.mp4"), 1000ms, 3000ms).size(), 20);

    // The extension is compared without regard to case and taken from the last path part only, so
    // a folder called "folder.mp3" does not turn the clip inside it into audio.
    EXPECT_TRUE(ThumbnailPreviewService::isAudioOnlyByExtension(QStringLiteral("/m/Song.MP3")));
    EXPECT_FALSE(ThumbnailPreviewService::isAudioOnlyByExtension(QStringLiteral("/m/folder.mp3/clip")));
    EXPECT_FALSE(ThumbnailPreviewService::isAudioOnlyByExtension(QStringLiteral("/m/clip.mp4")));
    EXPECT_EQ(ThumbnailPreviewService::cacheKey(QStringLiteral("/m/a.mp4"), 83900ms), QStringLiteral("/m/a.mp4@83"));
}

} // namespace
