/*
 * Lets a test occupy slots of the conversion queue without converting anything. The repository
 * answers each conversion with a run that ends only when cancelled, so its job stays active.
 * holdingConversionQueue builds a queue on that repository, installs it in the container and waits
 * until it has loaded; holdConversion then adds a small file and waits until its job is
 * converting. The queue has to be built before a job can be held in it.
 */
#pragma once

#include "features/converter/domain/repositories/conversion_repository.h"
#include "features/converter/presentation/providers/conversion_queue_notifier.h"

#include "core/database/app_database.h"
#include "core/providers/provider_container.h"
#include "core/services/process_work_admission_gate.h"
#include "features/converter/presentation/providers/conversion_queue_provider.h"
#include "support/await.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace tarvo::test {

// A conversion that runs until it is cancelled: it holds a slot of the queue.
class HoldingConversionRun : public ConversionRun {
public:
    // Only notes the call: no process starts and no end is marked, so the run stays open until
    // cancel.
    void start() override { started = true; }
    void cancel() override
    {
        // Marked as cancelled first, so the run already counts as cancelled when it ends.
        markCancelled();
        markEnded();
    }
    bool started = false;
};

// An engine whose every operation holds its job active; what the shell counts is then the queue's.
class HoldingConversionRepository : public ConversionRepository {
public:
    // The input is ignored here and in the other conversions: each call gets a new run from hold.
    std::shared_ptr<ConversionRun> convertFile(const ConversionJobInput&) override { return hold(); }
    std::shared_ptr<ConversionRun> stabilizeFile(const ConversionJobInput&) override { return hold(); }
    std::shared_ptr<ConversionRun> concatFiles(const ConversionConfig&, const QStringList&, const QString&,
                                               const QString&, std::optional<std::chrono::milliseconds>) override
    {
        return hold();
    }
    std::shared_ptr<ConversionRun> concatWithTransitions(const ConversionConfig&, const QStringList&, const QString&,
                                                         const QString&, double) override
    {
        return hold();
    }
    std::shared_ptr<ConversionRun> muxSubtitleTracks(const ConversionConfig&, std::optional<std::chrono::milliseconds>,
                                                     const QString&, const QString&, const QString&) override
    {
        return hold();
    }
    std::shared_ptr<ConversionRun> denoiseWithDeepFilter(const ConversionJobInput&) override { return hold(); }
    std::shared_ptr<ConversionRun> splitVideo(std::optional<std::chrono::milliseconds>, const QString&, qint64,
                                              const QString&, const QString&, bool, std::optional<QString>) override
    {
        return hold();
    }
    // Unlike the conversions, the extractions and the probe finish at once with an empty answer,
    // so they hold nothing up.
    QCoro::Task<std::optional<QString>> extractSubtitles(QString, QString, QString, qint64) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> extractThumbnail(QString, QString, QString, double) override
    {
        co_return std::nullopt;
    }
    std::optional<QString> getJobLog(const QString&) const override { return std::nullopt; }
    void clearJobLog(const QString&) override {}
    QCoro::Task<MediaInfo> probeFile(QString) override { co_return MediaInfo{}; }
    QCoro::Task<std::optional<QString>> getOrExtractInputThumbnail(QString) override { co_return std::nullopt; }
    // Does nothing: a held run ends through its own cancel, not through the repository.
    void cancelConversion(const QString&) override {}

    // Every run handed out, oldest first. The shared ownership lets a test look at started or
    // cancel a run even after the queue has dropped it.
    QList<std::shared_ptr<HoldingConversionRun>> runs;

private:
    std::shared_ptr<ConversionRun> hold()
    {
        auto run = std::make_shared<HoldingConversionRun>();
        runs << run;
        return run;
    }
};

// Queue dependencies over the system's ffmpeg, with nothing shown or revealed.
inline ConversionQueueNotifier::Dependencies conversionQueueDependencies(
    std::shared_ptr<ConversionRepository> repository, std::shared_ptr<db::AppDatabase> database,
    std::shared_ptr<ProcessWorkAdmissionGate> gate, std::optional<int> limit = std::nullopt)
{
    ConversionQueueNotifier::Dependencies deps;
    deps.repository = std::move(repository);
    deps.database = std::move(database);
    deps.gate = std::move(gate);
    // The requested type is ignored: each tool resolves to the ffmpeg found on the PATH, or to
    // nullopt when there is none.
    deps.toolPath = [](BinaryType) -> QCoro::Task<std::optional<QString>> {
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        co_return ffmpeg.isEmpty() ? std::nullopt : std::optional<QString>(ffmpeg);
    };
    // Reports that the repair failed, so a missing tool stays missing.
    deps.repairTool = [](BinaryType) -> QCoro::Task<bool> { co_return false; };
    deps.notificationsEnabled = [] { return false; };
    deps.limit = limit;
    return deps;
}

} // namespace tarvo::test

namespace tarvo::test {

// A conversion that holds its slot until cancelled, queued from a real input file in folder; the
// job it became, once it runs.
inline ConversionJob holdConversion(ConversionQueueNotifier& queue, const QString& folder)
{
    QDir().mkpath(folder);
    // A random name keeps repeated calls with the same folder from sharing an input file.
    const QString input = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".mp4"));
    QFile file(input);
    // Four bytes that are no media are enough for the holding repository, which never opens its
    // input.
    if (file.open(QIODevice::WriteOnly))
        file.write("held");
    file.close();
    ConversionConfig config;
    config.outputFormat = OutputFormat::mp3;
    const ConversionJob job = awaitTask(queue.addToQueue(config, input));
    // Looks the job up by id on each pass, since job is a copy from the time of adding and does
    // not follow the queue. The returned copy can therefore show an older status.
    const bool running = QTest::qWaitFor([&] {
        for (const ConversionJob& j : queue.jobs())
            if (j.id == job.id)
                return j.status == ConversionStatus::converting;
        return false;
    }, 10000);
    // EXPECT_TRUE records the failure and goes on; ASSERT_TRUE would not compile in a function
    // that returns a value. A job that gets no free slot within 10000 ms ends up here.
    EXPECT_TRUE(running) << "the held conversion did not start";
    return job;
}

// A queue whose jobs hold their slots, over the container's database and gate.
inline std::shared_ptr<ConversionQueueNotifier> holdingConversionQueue(ProviderContainer& container)
{
    auto queue = std::make_shared<ConversionQueueNotifier>(conversionQueueDependencies(
        std::make_shared<HoldingConversionRepository>(), container.readShared(db::databaseProvider),
        container.readShared(processWorkAdmissionGateProvider), 4));
    // The override comes before the read, so that the read yields this queue and not one of the
    // provider's own making.
    container.overrideWithValue(conversionQueueProvider, queue);
    container.read(conversionQueueProvider);
    // Returns only after loading has finished, so a test does not add jobs to a half-loaded queue.
    awaitTask(queue->loaded());
    return queue;
}

} // namespace tarvo::test
