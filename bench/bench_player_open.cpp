// Opening a 1080p file and seeking in it with MpvPlayer, beside a plain mpv process driven with the
// same loadfile and seeks over its JSON IPC socket. Both run headless (no picture, no sound device);
// a seek counts as done when the engine reports a position within 100 ms of the target.
#include "core/platform/mpv_player.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

using namespace tarvo;

// Created on first use and kept until the process exits, so the clip and the IPC sockets can share
// it across benchmarks.
QTemporaryDir& benchFolder()
{
    static QTemporaryDir dir;
    return dir;
}

// Encodes the clip on the first call and returns the same path afterwards. Callers fetch it before
// starting their clock, since the encoding can take far longer than what they measure.
QString fullHdClip()
{
    static const QString path = [] {
        const QString out = benchFolder().filePath(QStringLiteral("clip_1080p.mp4"));
        QProcess ffmpeg;
        // At 30 frames per second, -g 60 puts keyframes at most two seconds apart, which bounds
        // how much has to be decoded to reach a seek target.
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=30",
                                                "-f", "lavfi", "-i", "sine=frequency=440:duration=30", "-c:v", "libx264", "-preset", "veryfast",
                                                "-pix_fmt", "yuv420p", "-g", "60", "-c:a", "aac", out});
        ffmpeg.waitForFinished(600000);
        return out;
    }();
    return path;
}

// Runs the event loop until done() holds or 20 s pass.
bool spinUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 20000)
            return false;
        // Each pass runs a nested loop for about a millisecond, so sockets, timers and coroutines
        // advance and the condition is then checked again. Measured times are therefore only as
        // fine as that step.
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Milliseconds, all inside the 30-second clip, jumping both ways. Neighbours, including the wrap
// from 2000 back to 5000, are at least 3000 apart, so the position left by one seek cannot pass as
// the arrival of the next.
const qint64 kSeekTargets[] = {5000, 21000, 12000, 27000, 2000};

// Each iteration opens the clip in a new player. The clock starts after construction, so only the
// open is reported.
void BM_MpvPlayerOpen(benchmark::State& state)
{
    const QString clip = fullHdClip();
    for (auto _ : state) {
        MpvPlayer player(MpvPlayerOptions{QStringLiteral("null"), QStringLiteral("null")});
        QElapsedTimer clock;
        clock.start();
        bool opened = false;
        QCoro::Task<> opening = player.open(clip);
        QCoro::connect(std::move(opening), &player, [&opened] { opened = true; });
        if (!spinUntil([&] { return opened; }))
            state.SkipWithError("the file did not open");
        // The benchmark is registered with manual time, so this value in seconds is what gets
        // reported.
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}

// One player with the clip already open serves all iterations; opening it is not timed.
void BM_MpvPlayerSeek(benchmark::State& state)
{
    MpvPlayer player(MpvPlayerOptions{QStringLiteral("null"), QStringLiteral("null")});
    bool opened = false;
    QCoro::Task<> opening = player.open(fullHdClip());
    QCoro::connect(std::move(opening), &player, [&opened] { opened = true; });
    spinUntil([&] { return opened; });
    // Stays at -1 until the first position report, which is too far from any target to count as
    // arrival.
    qint64 reported = -1;
    QObject::connect(&player, &ShellMediaPlayer::positionChanged, [&reported](qint64 ms) { reported = ms; });
    int i = 0;
    for (auto _ : state) {
        const qint64 target = kSeekTargets[i++ % 5];
        QElapsedTimer clock;
        clock.start();
        QCoro::Task<> seeking = player.seek(target);
        // The task's completion is ignored on purpose: arrival is judged by the reported position,
        // the same test the plain mpv process gets.
        QCoro::connect(std::move(seeking), &player, [] {});
        if (!spinUntil([&] { return std::llabs(reported - target) < 100; }))
            state.SkipWithError("the seek did not land");
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}

// A plain mpv process and its JSON IPC socket.
class PlainMpv {
public:
    PlainMpv()
    {
        // The counter gives each process its own socket name, mpv-1.sock, then mpv-2.sock, so a
        // new instance cannot connect to the socket of an earlier one.
        m_socketPath = benchFolder().filePath(QStringLiteral("mpv-%1.sock").arg(++s_count));
        m_process.start(QStringLiteral("mpv"), {"--no-config", "--vo=null", "--ao=null", "--idle", "--pause", "--really-quiet",
                                                "--input-ipc-server=" + m_socketPath});
        // mpv creates its socket some time after the process starts, so connecting is retried on
        // each pass until it succeeds or the wait runs out.
        spinUntil([this] {
            if (m_socket.state() != QLocalSocket::ConnectedState)
                m_socket.connectToServer(m_socketPath);
            return m_socket.state() == QLocalSocket::ConnectedState;
        });
        QObject::connect(&m_socket, &QLocalSocket::readyRead, [this] {
            // mpv sends one JSON object per line and a read may end in the middle of one. An
            // incomplete line stays buffered until the rest arrives.
            while (m_socket.canReadLine()) {
                const QJsonObject message = QJsonDocument::fromJson(m_socket.readLine()).object();
                if (message.value(QStringLiteral("event")) == QStringLiteral("file-loaded"))
                    ++fileLoaded;
                // time-pos carries no number while nothing is loaded, hence the isDouble check.
                // mpv reports seconds, so 5.04 is stored as 5040 ms.
                if (message.value(QStringLiteral("event")) == QStringLiteral("property-change") &&
                    message.value(QStringLiteral("name")) == QStringLiteral("time-pos") && message.value(QStringLiteral("data")).isDouble())
                    positionMs = qint64(message.value(QStringLiteral("data")).toDouble() * 1000);
            }
        });
        // Asks mpv to send a property-change event whenever the position changes; without it
        // positionMs would stay at -1.
        send({"observe_property", 1, "time-pos"});
    }
    // Asks mpv to quit and gives it up to five seconds, so that it normally ends by itself before
    // the QProcess is destroyed.
    ~PlainMpv()
    {
        send({"quit"});
        m_process.waitForFinished(5000);
    }

    // The newline ends the command for mpv. The flush sends it now instead of at the next turn of
    // the event loop, which would add to the measured time.
    void send(const QJsonArray& command)
    {
        m_socket.write(QJsonDocument(QJsonObject{{QStringLiteral("command"), command}}).toJson(QJsonDocument::Compact) + "\n");
        m_socket.flush();
    }

    int fileLoaded = 0;
    qint64 positionMs = -1;

private:
    static inline int s_count = 0;
    QString m_socketPath;
    QProcess m_process;
    QLocalSocket m_socket;
};

// Starts a new mpv for each iteration and waits for its socket before the clock starts, to match
// the player benchmark, where construction is left out too.
void BM_PlainMpvOpen(benchmark::State& state)
{
    const QString clip = QFileInfo(fullHdClip()).absoluteFilePath();
    for (auto _ : state) {
        state.PauseTiming();
        auto mpv = std::make_unique<PlainMpv>();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        mpv->send({"loadfile", clip, "replace"});
        if (!spinUntil([&] { return mpv->fileLoaded > 0; }))
            state.SkipWithError("the file did not open");
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        state.PauseTiming();
        mpv.reset();
        state.ResumeTiming();
    }
}

void BM_PlainMpvSeek(benchmark::State& state)
{
    PlainMpv mpv;
    mpv.send({"loadfile", QFileInfo(fullHdClip()).absoluteFilePath(), "replace"});
    // Seeks are sent only once the file is loaded, since mpv has nothing to seek in before that.
    spinUntil([&] { return mpv.fileLoaded > 0; });
    int i = 0;
    for (auto _ : state) {
        const qint64 target = kSeekTargets[i++ % 5];
        QElapsedTimer clock;
        clock.start();
        // mpv takes seconds, so the target 21000 is sent as 21.0.
        mpv.send({"seek", double(target) / 1000.0, "absolute"});
        if (!spinUntil([&] { return std::llabs(mpv.positionMs - target) < 100; }))
            state.SkipWithError("the seek did not land");
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}

// Fixed counts keep the run short; 20 seeks visit each of the five targets four times.
BENCHMARK(BM_MpvPlayerOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PlainMpvOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MpvPlayerSeek)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PlainMpvSeek)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform name while QApplication is constructed, so it has to be set before
    // that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication takes the locale from the environment on Unix, and libmpv requires the C
    // numeric locale, so this must come after the application and before the first player.
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
