// One 20-second 1080p clip converted by the engine (ConversionDatasource::convert: the hardware
// probe's cached answer, the progress parser, the job log) beside the plain ffmpeg command line
// the builder made for it, run directly. Same input, alternating order, medians of each side.
#include "features/converter/data/datasources/conversion_datasource.h"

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

QTemporaryDir* workDir = nullptr;
QString clip;

QString ffmpegPath() { return QStandardPaths::findExecutable(QStringLiteral("ffmpeg")); }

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

double runEngine(tarvo::ConversionDatasource& ds, const QString& output)
{
    QElapsedTimer timer;
    timer.start();
    auto run = ds.convert(settings(), std::chrono::milliseconds(20000), clip, QStringLiteral("bench-job"), output);
    QEventLoop loop;
    QObject::connect(run.get(), &tarvo::ConversionRun::ended, &loop, &QEventLoop::quit);
    run->start();
    if (!run->hasEnded())
        loop.exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return run->terminal() && run->terminal()->isCompleted ? seconds : -1;
}

double runPlain(const QString& output)
{
    const QStringList args = tarvo::FFmpegCommandBuilder().buildArgs(settings(), std::chrono::milliseconds(20000), clip, output);
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.start(ffmpegPath(), args);
    const bool ok = p.waitForFinished(600000) && p.exitCode() == 0;
    return ok ? double(timer.nsecsElapsed()) / 1e9 : -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_EngineBesidePlainFfmpeg(benchmark::State& state)
{
    tarvo::ConversionDatasource::Options options;
    options.tempDir = workDir->path();
    options.hwResults = std::make_shared<tarvo::HwEncoderResults>();
    tarvo::ConversionDatasource ds(
        [](tarvo::BinaryType) -> QCoro::Task<std::optional<QString>> { co_return ffmpegPath(); },
        std::make_shared<tarvo::FFmpegCommandBuilder>(), options);
    const QString output = workDir->filePath(QStringLiteral("out.mp4"));
    // Warm-up: the hardware probe's one test per candidate and the file cache.
    runEngine(ds, output);
    runPlain(output);
    std::vector<double> engine;
    std::vector<double> plain;
    int round = 0;
    for (auto _ : state) {
        const bool engineFirst = round++ % 2 == 0;
        const double a = engineFirst ? runEngine(ds, output) : runPlain(output);
        const double b = engineFirst ? runPlain(output) : runEngine(ds, output);
        const double e = engineFirst ? a : b;
        const double p = engineFirst ? b : a;
        if (e < 0 || p < 0) {
            state.SkipWithError("a conversion failed");
            return;
        }
        engine.push_back(e);
        plain.push_back(p);
    }
    state.counters["engine_median_s"] = median(engine);
    state.counters["plain_median_s"] = median(plain);
    state.counters["ratio"] = median(engine) / median(plain);
}

} // namespace

BENCHMARK(BM_EngineBesidePlainFfmpeg)->Iterations(7)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tarvo-bench-convert-XXXXXX"));
    workDir = &dir;
    if (!makeClip())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
