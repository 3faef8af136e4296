// The outside engines: noise removal through "deep-filter" and speech recognition through
// "whisper-cli", both played by small scripts, with real ffmpeg around them.

#include "conversion_test_support.h"

#include "core/database/app_database.h"
#include "core/services/process_work_admission_gate.h"
#include "core/storage/app_paths.h"
#include "features/converter/data/repositories/conversion_repository_impl.h"
#include "features/converter/data/services/deep_filter_service.h"
#include "features/converter/data/services/whisper_service.h"
#include "features/converter/domain/services/subtitle_utils.h"
#include "features/converter/presentation/providers/conversion_queue_notifier.h"
#include "support/conversion_queue_fakes.h"
#include "support/test_certificate.h"
#include "support/test_http_server.h"
#include "support/test_media.h"
#include "support/stand_in_engines.h"
#include "support/test_scripts.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// A failed write is reported with the path but does not stop the test, so the caller goes on with
// an empty string.
QString writeScript(const QString& path, const QByteArray& body)
{
    const QString written = writeTestScript(path, body);
    EXPECT_FALSE(written.isEmpty()) << path.toStdString();
    return written;
}

// Gives one "type:codec" entry per stream in the order the container lists them. The order counts
// in the comparisons below. A probe result without "streams" gives an empty list.
QStringList streamTypes(const QString& path)
{
    QStringList types;
    for (const QJsonValue& s : TestMedia::probe(path).value(QLatin1String("streams")).toArray())
        types << s.toObject().value(QLatin1String("codec_type")).toString() + QLatin1Char(':') +
                s.toObject().value(QLatin1String("codec_name")).toString();
    return types;
}

// Sets PATH for one test.
class PathOverride {
public:
    // The old value is read in the initializer, before the body replaces it. PATH belongs to the
    // whole process, so lookups and child processes started while this object lives see the new
    // value.
    explicit PathOverride(const QString& path) : m_old(qgetenv("PATH")) { qputenv("PATH", path.toLocal8Bit()); }
    ~PathOverride() { qputenv("PATH", m_old); }

private:
    QByteArray m_old;
};

using AiEngines = TempEnvTest;

TEST_F(AiEngines, MixBackArguments)
{
    // The expected text holds only the arguments between the two inputs and the output name; the
    // loop adds the parts common to all cases.
    struct Case {
        std::optional<double> mix;
        bool keepVideo;
        OutputFormat format;
        QString expected;
    };
    // Input 1 is the enhanced sound and input 0 the original. Both are brought to 48 kHz stereo
    // before they are mixed. The two volumes add up to 1, and normalize=0 keeps amix from scaling
    // the sum again.
    const QString graph = QStringLiteral(
        "-filter_complex [1:a]aformat=sample_rates=48000:channel_layouts=stereo[e];[0:a]aformat=sample_rates=48000:"
        "channel_layouts=stereo[o];[e]volume=%1[ew];[o]volume=%2[ow];[ew][ow]amix=inputs=2:normalize=0[a] -map [a]");
    // No mix, 0.99 and 1.7 all expect the enhanced track alone, without a filter graph. 0.5 gives
    // equal weights, and -0.3 is clamped to 0, hence 0.000 enhanced and 1.000 original. The mp4,
    // m4a and mov cases expect +faststart, the mkv ones do not.
    const QList<Case> cases{
        {std::nullopt, true, OutputFormat::mp4,
         QStringLiteral("-map 1:a -map 0:v -c:v copy -c:a aac -b:a 192k -movflags +faststart")},
        {0.99, false, OutputFormat::mkv, QStringLiteral("-map 1:a -c:a aac -b:a 192k")},
        {1.7, false, OutputFormat::m4a, QStringLiteral("-map 1:a -c:a aac -b:a 192k -movflags +faststart")},
        {0.5, false, OutputFormat::mkv, graph.arg(QStringLiteral("0.500"), QStringLiteral("0.500")) +
                                            QStringLiteral(" -c:a aac -b:a 192k")},
        {-0.3, true, OutputFormat::mov, graph.arg(QStringLiteral("0.000"), QStringLiteral("1.000")) +
                                            QStringLiteral(" -map 0:v -c:v copy -c:a aac -b:a 192k -movflags +faststart")},
    };
    for (const Case& c : cases) {
        ConversionConfig config;
        config.outputFormat = c.format;
        config.deepFilterMix = c.mix;
        const QStringList args = ConversionDatasource::deepFilterMixArgs(config, QStringLiteral("in"),
                                                                         QStringLiteral("enh"), c.keepVideo,
                                                                         QStringLiteral("out"));
        // In a failure message -9 marks the case without a mix, as no case uses that number.
        EXPECT_EQ(args.join(QLatin1Char(' ')), QStringLiteral("-y -i in -i enh ") + c.expected + QStringLiteral(" out"))
            << c.mix.value_or(-9);
    }
}

TEST_F(AiEngines, DenoiseKeepsThePictureAndEndsOnTheEnginesFailures)
{
    auto ds = realDatasource(env, systemFfmpeg(), false);
    const QString engine = writeScript(env.path(QStringLiteral("engine/deep-filter")), kCopyingDeepFilter);
    ConversionConfig config;
    config.deepFilterPath = engine;

    const QString video = env.path(QStringLiteral("video.mp4"));
    RunOutcome run = runToEnd(ds->denoiseWithDeepFilter(config, std::nullopt, TestMedia::mp4(2), newJobId(), video));
    ASSERT_TRUE(run.completed()) << run.error().toStdString();
    // Audio comes first because its -map stands before the one for the video. The picture is
    // copied, so it keeps its h264 codec.
    EXPECT_EQ(streamTypes(video), (QStringList{QStringLiteral("audio:aac"), QStringLiteral("video:h264")}));
    QList<double> fractions;
    for (const ConversionProgress& e : run.events)
        fractions << e.progress;
    // The comparison is exact, so these two steps must be reported as precisely 0.32 and 0.65, not
    // as values close to them.
    EXPECT_TRUE(fractions.contains(0.32));
    EXPECT_TRUE(fractions.contains(0.65));
    // Equal neighbours pass; only a step backwards fails.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));

    config.outputFormat = OutputFormat::m4a;
    config.deepFilterMix = 0.6;
    const QString sound = env.path(QStringLiteral("sound.m4a"));
    run = runToEnd(ds->denoiseWithDeepFilter(config, std::nullopt, TestMedia::m4a(2), newJobId(), sound));
    ASSERT_TRUE(run.completed()) << run.error().toStdString();
    EXPECT_EQ(streamTypes(sound), QStringList{QStringLiteral("audio:aac")});

    // The script is replaced at the same path, so the config still points at it.
    writeScript(engine, "echo broken >&2\nexit 3\n");
    // The id is kept in a variable here because the log is looked up by it after the run.
    const QString jobId = newJobId();
    run = runToEnd(ds->denoiseWithDeepFilter(config, std::nullopt, TestMedia::m4a(2), jobId,
                                             env.path(QStringLiteral("failed.m4a"))));
    // The user-facing error carries just the exit code. What the engine wrote to stderr is
    // expected in the job log.
    EXPECT_EQ(run.error(), QStringLiteral("AI denoise failed (engine exit 3)"));
    EXPECT_TRUE(ds->getJobLog(jobId).value_or(QString()).contains(QStringLiteral("broken")));

    // A path with no file behind it must give its own message, not the one for an engine that ran
    // and failed.
    config.deepFilterPath = env.path(QStringLiteral("nowhere/deep-filter"));
    run = runToEnd(ds->denoiseWithDeepFilter(config, std::nullopt, TestMedia::m4a(2), newJobId(),
                                             env.path(QStringLiteral("none.m4a"))));
    EXPECT_EQ(run.error(), QStringLiteral("AI engine is not installed"));
    // Every run removed its work folder.
    for (const QString& name : filesIn(env.path(QStringLiteral("work"))))
        EXPECT_FALSE(name.startsWith(QLatin1String("drux_df_"))) << name.toStdString();
}

TEST_F(AiEngines, TheServiceFindsTheEngineOnPathAndDownloadsNothing)
{
    DeepFilterService service;
    {
        // The inner scope puts the old PATH back before the next part sets its own.
        PathOverride path(env.path(QStringLiteral("empty-bin")));
        // With no engine to be found, ensure() ends with an empty result, and a single progress
        // call would fail the test.
        EXPECT_EQ(awaitTask(service.ensure([](double) { ADD_FAILURE() << "no download runs"; })), std::nullopt);
    }
    const QString engine = writeScript(env.path(QStringLiteral("bin-on-path/deep-filter")), kCopyingDeepFilter);
    // The engine's folder comes first so that it wins over an installed engine. The system folders
    // stay so that scripts can still find ordinary commands. This override lasts to the end of the
    // test and so covers the queue run too.
    PathOverride path(QFileInfo(engine).absolutePath() + QStringLiteral(":/usr/bin:/bin"));
    EXPECT_EQ(awaitTask(service.existingPath()), engine);

    // A Max job of the queue runs through that engine and completes.
    auto database = std::make_shared<db::AppDatabase>();
    auto repository = std::make_shared<ConversionRepositoryImpl>(realDatasource(env, systemFfmpeg(), false));
    ConversionQueueNotifier queue(
        conversionQueueDependencies(repository, database, std::make_shared<ProcessWorkAdmissionGate>(), 1));
    // The queue finishes loading its stored jobs before a new one is added.
    awaitTask(queue.loaded());
    ConversionConfig max;
    max.outputFormat = OutputFormat::mp4;
    max.deepFilterPath = awaitTask(service.ensure());
    max.deepFilterMix = 0.85;
    const QString input = env.path(QStringLiteral("voice.mp4"));
    QFile::copy(TestMedia::mp4(2), input);
    // No output path is given to the queue, so the returned job is the source of the path probed
    // at the end.
    const ConversionJob job = awaitTask(queue.addToQueue(max, input));
    // qWaitFor keeps the event loop running while it polls, which the queue needs to make
    // progress. A job still active after two minutes ends the test here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !isActiveConversionStatus(queue.jobs().first().status); }, 120000));
    // Leaving the active states can also mean failure, so completion is checked separately and the
    // job's own error is printed.
    EXPECT_EQ(queue.jobs().first().status, ConversionStatus::completed) << queue.jobs().first().errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(streamTypes(job.outputPath), (QStringList{QStringLiteral("audio:aac"), QStringLiteral("video:h264")}));
}

TEST_F(AiEngines, WhisperArgumentsThreadsAndProgressLines)
{
    // Half the cores, held between 2 and 8: 1 core gives 2 threads, 6 give 3, and 32 would give 16
    // but are cut to 8.
    for (const auto& [cores, threads] : QList<std::pair<int, int>>{{1, 2}, {2, 2}, {4, 2}, {6, 3}, {16, 8}, {32, 8}})
        EXPECT_EQ(WhisperService::threadsFor(cores), threads) << cores;
    EXPECT_EQ(WhisperService::engineArguments(QStringLiteral("m.bin"), QStringLiteral("a.wav"), QStringLiteral("o"),
                                              QStringLiteral("auto"), true, 4)
                  .join(QLatin1Char(' ')),
              QStringLiteral("-m m.bin -f a.wav -osrt -of o -l auto -tr -t 4 -ml 42 -sow -pp"));
    // With translation off, -tr is missing and the other arguments keep their order.
    EXPECT_EQ(WhisperService::engineArguments(QStringLiteral("m"), QStringLiteral("a"), QStringLiteral("o"),
                                              QStringLiteral("en"), false, 2)
                  .join(QLatin1Char(' ')),
              QStringLiteral("-m m -f a -osrt -of o -l en -t 2 -ml 42 -sow -pp"));
    // The engine's percentage fills the range from 0.05 to 1.0, so 50% becomes 0.05 + 0.95 * 0.5 =
    // 0.525. Spaces around "=" are optional, but a colon, or an "=" without "progress", gives no
    // value.
    const QList<std::pair<QString, std::optional<double>>> lines{
        {QStringLiteral("whisper_print_progress_callback: progress = 50%"), 0.525},
        {QStringLiteral("progress=100%"), 1.0},
        {QStringLiteral("progress  =   0%"), 0.05},
        {QStringLiteral("progress: 50%"), std::nullopt},
        {QStringLiteral("load time = 12 ms"), std::nullopt},
    };
    for (const auto& [line, fraction] : lines) {
        const std::optional<double> got = WhisperService::fractionOfLine(line);
        // This must stop the test on a mismatch, since the expected value is dereferenced below
        // whenever a result was found.
        ASSERT_EQ(got.has_value(), fraction.has_value()) << line.toStdString();
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *fraction) << line.toStdString();
        }
    }
    // These names also form the model file names, as in "ggml-base-q5_1.bin".
    EXPECT_EQ(whisperModelName(WhisperQuality::fast), QStringLiteral("base-q5_1"));
    EXPECT_EQ(whisperModelName(WhisperQuality::best), QStringLiteral("medium-q5_0"));
}

// Runs the whole transcription with real ffmpeg, a scripted engine in the service's own folder and
// a dummy model. Each test writes the engine script it needs before calling run().
class WhisperRuns : public TempEnvTest {
protected:
    // Work folders go into a temporary folder of this test's own: the system one is shared with
    // every other test running at the same time.
    QByteArray m_savedTmp = qgetenv("TMPDIR");
    void SetUp() override
    {
        QDir().mkpath(env.path(QStringLiteral("tmp")));
        // Set before any run, so that work folders land here and workFolders() looks in the same
        // place.
        qputenv("TMPDIR", QFile::encodeName(env.path(QStringLiteral("tmp"))));
        // QFile does not create missing folders, so the model's parent must exist before the open.
        QDir().mkpath(QFileInfo(service.modelPath(WhisperQuality::fast)).absolutePath());
        QFile model(service.modelPath(WhisperQuality::fast));
        ASSERT_TRUE(model.open(QIODevice::WriteOnly));
        // Five bytes are enough: the scripted engines never read the model, and the runs are
        // expected to accept it although it is far below the download floor.
        model.write("model");
    }
    QString engineAt() const { return QDir(service.root()).filePath(QStringLiteral("bin/whisper-cli")); }
    // Empty arguments choose the two-second sample and the system ffmpeg. The callback fills a
    // local list by reference, so the list is complete only once the awaited task has ended.
    QList<WhisperProgress> run(QString input = QString(), QString ffmpeg = QString())
    {
        QList<WhisperProgress> events;
        awaitTask(service.transcribe(ffmpeg.isEmpty() ? systemFfmpeg() : ffmpeg, QStringLiteral("en"), input.isEmpty() ? TestMedia::mp4(2) : input,
                                     WhisperQuality::fast, false,
                                     [&](const WhisperProgress& e) {
                                         events << e;
                                         // The event is stored first, then the cancel is sent from
                                         // inside the callback, while the engine is still running.
                                         if (e.stage == QLatin1String("Listening") && cancelOnListening)
                                             service.cancel();
                                     }),
                  std::chrono::seconds(120));
        return events;
    }
    void TearDown() override
    {
        // qgetenv gives the same empty value for an unset variable, so an empty saved value is
        // restored by removing TMPDIR.
        if (m_savedTmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_savedTmp);
    }
    // Tests compare this list before and after their runs to show that no work folder is left
    // behind.
    static QStringList workFolders()
    {
        return QDir(QDir::tempPath()).entryList({QStringLiteral("drux_stt_*")}, QDir::Dirs);
    }

    WhisperService service;
    // Read at every event and never reset by run(), so a test must clear it before its next
    // ordinary run.
    bool cancelOnListening = false;
};

// The engine reports half way, then writes "<-of>.srt".
const QByteArray kWritingWhisper = R"(while [ $# -gt 0 ]; do
  case "$1" in -of) out="$2"; shift;; esac; shift
done
echo "whisper_print_progress_callback: progress = 50%" >&2
printf '1\n00:00:00,500 --> 00:00:01,500\nHello there\n\n2\n00:00:01,500 --> 00:00:02,000\nagain\n' > "$out.srt"
)";

TEST_F(WhisperRuns, RecognitionWritesTheLastSrtAndReportsItsSteps)
{
    const QStringList before = workFolders();
    writeScript(engineAt(), kWritingWhisper);
    const QList<WhisperProgress> events = run();
    // One event for the preparation, one for the single progress line and one for the end. The
    // indexing below relies on this count.
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0], (WhisperProgress{0.02, QStringLiteral("Preparing audio"), std::nullopt, std::nullopt}));
    EXPECT_DOUBLE_EQ(events[1].fraction, 0.525);
    EXPECT_EQ(events[1].stage, QStringLiteral("Listening"));
    EXPECT_EQ(events[2].stage, QStringLiteral("Done"));
    ASSERT_TRUE(events[2].srtPath);
    // The result lies directly under the service root, outside the work folder, and so survives
    // the clean-up.
    EXPECT_EQ(*events[2].srtPath, QDir(service.root()).filePath(QStringLiteral("last.srt")));
    QFile srt(*events[2].srtPath);
    ASSERT_TRUE(srt.open(QIODevice::ReadOnly));
    // Times are in milliseconds, so 00:00:00,500 becomes 500. The cue numbers are dropped.
    EXPECT_EQ(parseSubtitles(QString::fromUtf8(srt.readAll())),
              (QList<SubtitleLine>{{500, 1500, QStringLiteral("Hello there")}, {1500, 2000, QStringLiteral("again")}}));
    EXPECT_EQ(workFolders(), before);
}

TEST_F(WhisperRuns, FailuresEndWithOneFinalEvent)
{
    const QStringList before = workFolders();
    // Killed while it listens: one "Cancelled".
    writeScript(engineAt(), "echo 'progress = 10%' >&2\nexec sleep 60\n");
    // The 10% line brings the "Listening" event that triggers the cancel. Because of exec, sleep
    // replaces the shell and no child outlives the kill. Without a working cancel the run would
    // last a minute and end with another error.
    cancelOnListening = true;
    QList<WhisperProgress> events = run();
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last().error, QStringLiteral("Cancelled"));
    // The killed engine also exits, and that exit must not add a second final event.
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const WhisperProgress& e) { return e.isFinal(); }), 1);
    cancelOnListening = false;

    writeScript(engineAt(), "exit 0\n");
    // A clean exit is not enough: without an .srt file the run counts as failed, even with code 0.
    EXPECT_EQ(run().last().error, QStringLiteral("Speech recognition failed (code 0)"));
    writeScript(engineAt(), "exit 7\n");
    EXPECT_EQ(run().last().error, QStringLiteral("Speech recognition failed (code 7)"));
    // A file without sound gives no WAV.
    const QString silent = TestMedia::make(QStringLiteral("picture-only.mp4"),
                                           {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("testsrc=size=64x48:duration=1"), QStringLiteral("-an"),
                                            QStringLiteral("{dir}/picture-only.mp4")});
    // The engine script still exits with 7 here, so this message also shows that the run ended
    // before the engine's answer counted.
    EXPECT_EQ(run(silent).last().error, QStringLiteral("Could not read the audio track"));
    // A program that cannot start is named as such, not blamed on the file or on the engine's answer.
    const QString missingFfmpeg = env.path(QStringLiteral("nowhere/ffmpeg"));
    const QString noFfmpeg = *run(QString(), missingFfmpeg).last().error;
    // Only the start is compared; the rest of the message is left open.
    EXPECT_TRUE(noFfmpeg.startsWith(QStringLiteral("Transcription error: ") + missingFfmpeg + QStringLiteral(" could not start")))
        << noFfmpeg.toStdString();
    QFile::remove(engineAt());
    // Written by hand rather than through writeScript, because the interpreter line itself has to
    // be the broken part.
    QFile noInterpreter(engineAt());
    ASSERT_TRUE(noInterpreter.open(QIODevice::WriteOnly));
    noInterpreter.write("#!/nonexistent/interpreter\nexit 0\n");
    // The file must be closed before it is run: this flushes the text, and Linux refuses to
    // execute a file that is open for writing.
    noInterpreter.close();
    // A new file is not executable. Without this bit the start would fail over permissions instead
    // of the missing interpreter.
    noInterpreter.setPermissions(noInterpreter.permissions() | QFileDevice::ExeOwner);
    const QString noEngine = *run().last().error;
    EXPECT_TRUE(noEngine.startsWith(QStringLiteral("Transcription error: ") + engineAt() + QStringLiteral(" could not start")))
        << noEngine.toStdString();
    EXPECT_EQ(workFolders(), before);

    QFile::remove(engineAt());
    // The engine is gone from the service's folder, and this PATH keeps an installed one from
    // being found instead.
    PathOverride path(env.path(QStringLiteral("empty-bin")));
    EXPECT_FALSE(service.hasEngine());
    EXPECT_FALSE(awaitTask(service.ensureEngine([](double) { ADD_FAILURE() << "no download runs"; })));
    events = run();
    // A single event means the engine is checked before any audio is prepared.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].error, QStringLiteral("The speech engine is not installed yet"));
}

TEST_F(AiEngines, ModelsBelowTwentyMebibytesAreRejected)
{
    // Must come before the first download, as the server below speaks https with the test
    // certificate.
    trustTestCertificateInProcess();
    TestHttpServer hub(TestHttpServer::Scheme::https);
    ASSERT_TRUE(hub.start());
    // The two sizes sit on either side of the limit: one byte less is refused, exactly the floor
    // is accepted.
    hub.routeBytes(QStringLiteral("/models/ggml-base-q5_1.bin"), QByteArray(WhisperService::kModelFloorBytes - 1, 'a'));
    hub.routeBytes(QStringLiteral("/models/ggml-small-q5_1.bin"), QByteArray(WhisperService::kModelFloorBytes, 'b'));
    WhisperService service(hub.url(QStringLiteral("/models")).toString());

    QList<double> fractions;
    EXPECT_FALSE(awaitTask(service.ensureModel(WhisperQuality::fast, [&](double f) { fractions << f; })));
    EXPECT_FALSE(service.hasModel(WhisperQuality::fast));
    EXPECT_FALSE(QFile::exists(service.modelPath(WhisperQuality::fast)));
    // A refused download must leave neither the final file nor its partial one, so a later
    // hasModel() cannot mistake it for a usable model.
    EXPECT_FALSE(QFile::exists(service.modelPath(WhisperQuality::fast) + QStringLiteral(".part")));

    EXPECT_TRUE(awaitTask(service.ensureModel(WhisperQuality::balanced, [&](double f) { fractions << f; })));
    EXPECT_TRUE(service.hasModel(WhisperQuality::balanced));
    EXPECT_EQ(QFileInfo(service.modelPath(WhisperQuality::balanced)).size(), WhisperService::kModelFloorBytes);
    EXPECT_FALSE(QFile::exists(service.modelPath(WhisperQuality::balanced) + QStringLiteral(".part")));
    ASSERT_FALSE(fractions.isEmpty());
    // The list is shared by both downloads, so its last entry comes from the accepted one, which
    // must finish at 1.0.
    EXPECT_DOUBLE_EQ(fractions.last(), 1.0);
    // Present now: nothing is fetched again.
    const int requests = hub.requests().size();
    EXPECT_TRUE(awaitTask(service.ensureModel(WhisperQuality::balanced)));
    // An unchanged count rules out every kind of request, not just a second full download.
    EXPECT_EQ(hub.requests().size(), requests);
    EXPECT_TRUE(hub.requests().first().path.startsWith(QLatin1String("/models/ggml-")));
}

} // namespace
} // namespace tarvo::test
