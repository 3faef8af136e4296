// Queues one conversion on a database file and stops once ffmpeg is writing its output, so that
// the test can kill this process there:
//   conversion_queue_driver <database> <input> <output folder>
// Prints "STOPPED converting" and waits to be killed; "FAILED <message>" and exit 1 otherwise.
#include "core/database/app_database.h"
#include "core/services/process_work_admission_gate.h"
#include "features/converter/data/datasources/conversion_datasource.h"
#include "features/converter/data/repositories/conversion_repository_impl.h"
#include "features/converter/presentation/providers/conversion_queue_notifier.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

using namespace tarvo;

namespace {

// Ends the process from wherever it is called. std::exit does not unwind the stack, so the queue
// held in main is not destroyed on this path.
[[noreturn]] void failDriver(const QString& message)
{
    std::printf("FAILED %s\n", qPrintable(message));
    std::fflush(stdout);
    std::exit(1);
}

// Returns as soon as the checks are set up, not when the conversion ends. The queue is therefore
// handed out through keep, which must point to something that outlives this coroutine.
QCoro::Task<void> driveQueue(QStringList args, std::shared_ptr<ConversionQueueNotifier>* keep)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // Answers with ffmpeg's path whichever binary is asked for.
    auto toolPath = [ffmpeg](BinaryType) -> QCoro::Task<std::optional<QString>> { co_return ffmpeg; };
    auto database = std::make_shared<db::AppDatabase>(db::AppDatabase::Options{args.value(1), {}});
    auto datasource = std::make_shared<ConversionDatasource>(toolPath, std::make_shared<FFmpegCommandBuilder>());
    ConversionQueueNotifier::Dependencies deps;
    deps.repository = std::make_shared<ConversionRepositoryImpl>(datasource);
    deps.database = database;
    deps.gate = std::make_shared<ProcessWorkAdmissionGate>();
    deps.toolPath = toolPath;
    deps.repairTool = [](BinaryType) -> QCoro::Task<bool> { co_return false; };
    deps.notificationsEnabled = [] { return false; };
    deps.limit = 1;
    auto queue = std::make_shared<ConversionQueueNotifier>(deps);
    *keep = queue;
    QCoro::Task<> loading = queue->loaded();
    co_await loading;

    ConversionConfig config;
    config.outputFormat = OutputFormat::mp4;
    config.videoCodec = VideoCodecOption::h264;
    // The slowest common x264 preset stretches the encode, so there is time to catch it half done.
    config.encoderPreset = QStringLiteral("veryslow");
    ConversionQueueNotifier::AddOptions options;
    options.outputDir = args.value(3);
    QCoro::Task<ConversionJob> adding = queue->addToQueue(config, args.value(2), std::nullopt, options);
    const ConversionJob job = co_await adding;
    // The status alone is not enough: a converting job whose output is missing or has 0 bytes is
    // checked again later.
    auto check = [queue, output = job.outputPath] {
        const ConversionJob& now = queue->jobs().first();
        if (now.status == ConversionStatus::converting && QFileInfo(output).size() > 0) {
            std::printf("STOPPED converting\n");
            std::fflush(stdout);
            // pause() returns after a handled signal, hence the loop. Blocking here also stops
            // this thread's event loop, so no later event is handled before the kill.
            for (;;)
                ::pause();
        }
        // A queued job is not active but has not ended either, so it is left to wait. An ended job
        // without an error message is reported as "completed".
        if (!isActiveConversionStatus(now.status) && now.status != ConversionStatus::queued)
            failDriver(QStringLiteral("the job ended first: ") + now.errorMessage.value_or(QStringLiteral("completed")));
    };
    QObject::connect(queue.get(), &ConversionQueueNotifier::changed, queue.get(), check);
    // The output file can grow without the queue emitting changed, so the same check also runs
    // every 50 ms.
    auto* poll = new QTimer(queue.get());
    QObject::connect(poll, &QTimer::timeout, queue.get(), check);
    poll->start(50);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        failDriver(QStringLiteral("usage: conversion_queue_driver <database> <input> <output folder>"));
    std::shared_ptr<ConversionQueueNotifier> queue;
    QTimer::singleShot(0, [&] {
        // The arguments are passed as parameters because a coroutine copies those into its frame.
        // Captures would live in this temporary lambda, which is gone after the first suspension.
        [](QStringList a, std::shared_ptr<ConversionQueueNotifier>* keep) -> QCoro::Task<void> {
            try {
                QCoro::Task<void> driving = driveQueue(a, keep);
                co_await driving;
            } catch (const Exception& e) {
                failDriver(e.toString());
            } catch (const std::exception& e) {
                failDriver(QString::fromUtf8(e.what()));
            }
        }(args, &queue);
    });
    return app.exec();
}
