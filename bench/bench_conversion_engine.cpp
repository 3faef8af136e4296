// One 20-second 1080p clip converted by the engine (ConversionDatasource::convert: the hardware
// probe's cached answer, the progress parser, the job log) beside the plain ffmpeg command line
// the builder made for it, run directly; and the same job through the conversion queue, from
// addToQueue (input check, target naming, the row) to completed (ffprobe's check, the row). Same
// input, rotating order, medians of each side.
#include "core/database/app_database.h"
#include "core/services/process_work_admission_gate.h"
#include "features/converter/data/datasources/conversion_datasource.h"
#include "features/converter/data/repositories/conversion_repository_impl.h"
#include "features/converter/presentation/providers/conversion_queue_notifier.h"

#include <QCoroTask>
#include <QFile>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// Points at a local of main, which sets it before making the clip and keeps the folder alive until
// the benchmarks are over.
QTemporaryDir* workDir = nullptr;
QString clip;

QString ffmpegPath() { return QStandardPaths::findExecutable(QStringLiteral("ffmpeg")); }

// Generates the input with ffmpeg's own test sources, a moving pattern and a 440 Hz tone, so no
// media file has to be supplied. The 20 seconds here must agree with the 20,000 ms that the runs
// pass as the duration.
bool makeClip()
{
    clip = workDir->filePath(QStringLiteral("clip.mp4"));
    QProcess p;
    p.start(ffmpegPath(), {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                           QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=20"), QStringLiteral("-f"),
                           QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=20"),
                           QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                           QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest"), clip});
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

// All three roads take their settings from here, so they ask for the same encoding work; a change
// applies to each side alike.
tarvo::ConversionConfig settings()
{
    tarvo::ConversionConfig c;
    c.videoCodec = tarvo::VideoCodecOption::h264;
    c.crf = 28;
    c.encoderPreset = QStringLiteral("ultrafast");
    c.resolution = tarvo::ResolutionOption::p720;
    c.audioCodec = tarvo::AudioCodecOption::aac;
    c.audioBitrate = 128;
    return c;
}

// Returns the seconds from building the run to its end, or -1 if it did not complete.
double runEngine(tarvo::ConversionDatasource& ds, const QString& output)
{
    QElapsedTimer timer;
    timer.start();
    auto run = ds.convert(settings(), std::chrono::milliseconds(20000), clip, QStringLiteral("bench-job"), output);
    QEventLoop loop;
    // Connected before start(), and hasEnded() is asked before the loop is entered: a run that
    // ends inside start() would call quit on a loop not yet running, which has no effect, and
    // exec() would then wait forever.
    QObject::connect(run.get(), &tarvo::ConversionRun::ended, &loop, &QEventLoop::quit);
    run->start();
    if (!run->hasEnded())
        loop.exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return run->terminal() && run->terminal()->isCompleted ? seconds : -1;
}

double runPlain(const QString& output)
{
    // The arguments are built before the clock starts, so the plain figure holds only the process:
    // its start, the encoding and its exit.
    const QStringList args = tarvo::FFmpegCommandBuilder().buildArgs(settings(), std::chrono::milliseconds(20000), clip, output);
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.start(ffmpegPath(), args);
    const bool ok = p.waitForFinished(600000) && p.exitCode() == 0;
    return ok ? double(timer.nsecsElapsed()) / 1e9 : -1;
}

// addToQueue to completed, with the output written where the plain run writes its own.
double runQueue(tarvo::ConversionQueueNotifier& queue, const QString& output)
{
    // Clears the file left by the run before, so the queue finds its target name free.
    QFile::remove(output);
    QElapsedTimer timer;
    timer.start();
    bool failed = false;
    QString id;
    QEventLoop loop;
    // The id is empty until addToQueue has answered, so earlier changes match no job. That is why
    // the check runs once more when the id arrives: a job that ended in between would otherwise go
    // unnoticed.
    const auto check = [&] {
        for (const tarvo::ConversionJob& job : queue.jobs())
            if (job.id == id && (job.status == tarvo::ConversionStatus::completed ||
                                 job.status == tarvo::ConversionStatus::failed)) {
                failed = job.status == tarvo::ConversionStatus::failed;
                loop.quit();
            }
    };
    // The loop is the context object, so the connection ends with this call although the queue
    // lives on for later rounds.
    QObject::connect(&queue, &tarvo::ConversionQueueNotifier::changed, &loop, check);
    tarvo::ConversionQueueNotifier::AddOptions options;
    options.customName = QFileInfo(output).completeBaseName();
    options.outputDir = QFileInfo(output).path();
    QCoro::Task<tarvo::ConversionJob> adding = queue.addToQueue(settings(), clip, std::nullopt, options);
    QCoro::connect(std::move(adding), &loop, [&](const tarvo::ConversionJob& job) {
        id = job.id;
        check();
    });
    loop.exec();
    // The time is taken before the job is removed. Removal is still awaited, so the finished row
    // does not carry over into the next round.
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    QCoro::Task<> removing = queue.removeJob(id);
    QEventLoop settle;
    QCoro::connect(std::move(removing), &settle, [&] { settle.quit(); });
    settle.exec();
    return failed ? -1 : seconds;
}

// Takes a copy because sorting reorders it. Seven values give index 3, the fourth smallest; an
// even count gives the upper of the two middle values. The list must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_EngineBesidePlainFfmpeg(benchmark::State& state)
{
    tarvo::ConversionDatasource::Options options;
    options.tempDir = workDir->path();
    // Both datasources get copies of these options and so share this one result holder.
    options.hwResults = std::make_shared<tarvo::HwEncoderResults>();
    tarvo::ConversionDatasource ds(
        [](tarvo::BinaryType) -> QCoro::Task<std::optional<QString>> { co_return ffmpegPath(); },
        std::make_shared<tarvo::FFmpegCommandBuilder>(), options);
    const QString output = workDir->filePath(QStringLiteral("out.mp4"));
    tarvo::ConversionQueueNotifier::Dependencies deps;
    auto queueDatasource = std::make_shared<tarvo::ConversionDatasource>(
        [](tarvo::BinaryType) -> QCoro::Task<std::optional<QString>> { co_return ffmpegPath(); },
        std::make_shared<tarvo::FFmpegCommandBuilder>(), options);
    deps.repository = std::make_shared<tarvo::ConversionRepositoryImpl>(queueDatasource);
    tarvo::db::AppDatabaseOptions databaseOptions;
    databaseOptions.path = workDir->filePath(QStringLiteral("bench.db"));
    deps.database = std::make_shared<tarvo::db::AppDatabase>(databaseOptions);
    deps.gate = std::make_shared<tarvo::ProcessWorkAdmissionGate>();
    deps.toolPath = [](tarvo::BinaryType) -> QCoro::Task<std::optional<QString>> { co_return ffmpegPath(); };
    deps.repairTool = [](tarvo::BinaryType) -> QCoro::Task<bool> { co_return false; };
    deps.notificationsEnabled = [] { return false; };
    deps.limit = 1;
    tarvo::ConversionQueueNotifier queue(std::move(deps));
    // Warm-up: the hardware probe's one test per candidate and the file cache.
    runEngine(ds, output);
    runPlain(output);
    runQueue(queue, output);
    std::vector<double> engine;
    std::vector<double> plain;
    std::vector<double> queued;
    int round = 0;
    for (auto _ : state) {
        double e = 0, p = 0, q = 0;
        for (int i = 0; i < 3; ++i) {
            // The starting side moves on by one each round: round 0 runs engine, plain, queue;
            // round 1 plain, queue, engine; round 2 queue, engine, plain. No side always meets the
            // machine in the same state.
            switch ((round + i) % 3) {
            case 0: e = runEngine(ds, output); break;
            case 1: p = runPlain(output); break;
            default: q = runQueue(queue, output); break;
            }
        }
        ++round;
        if (e < 0 || p < 0 || q < 0) {
            state.SkipWithError("a conversion failed");
            // SkipWithError only marks the benchmark as failed; the return is what leaves the
            // function before the medians are taken.
            return;
        }
        engine.push_back(e);
        plain.push_back(p);
        queued.push_back(q);
    }
    // One iteration holds all three conversions, so the library's own time is their sum and these
    // counters are the figures to compare. A ratio of 1.05 means 5% longer than plain ffmpeg.
    state.counters["engine_median_s"] = median(engine);
    state.counters["plain_median_s"] = median(plain);
    state.counters["ratio"] = median(engine) / median(plain);
    state.counters["queue_median_s"] = median(queued);
    state.counters["queue_ratio"] = median(queued) / median(plain);
}

} // namespace

BENCHMARK(BM_EngineBesidePlainFfmpeg)->Iterations(7)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tarvo-bench-convert-XXXXXX"));
    workDir = &dir;
    // Without the clip there is nothing to measure, so the program ends with 1 before the
    // benchmarks are set up.
    if (!makeClip())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
