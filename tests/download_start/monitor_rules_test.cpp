// The monitor's decisions over a scripted engine run: progress writes on a fake clock, the
// post-processing watchdog, and what becomes of each kind of reported output.
#include "download_start/scripted_engine.h"
#include "features/downloads/domain/usecases/start_download_use_case.h"
#include "core/database/queries/vault_queries.h"
#include "core/logging/app_logger.h"
#include "core/utils/file_system_exception.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cerrno>

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

using test::ScriptedEngine;
using test::ScriptedRun;

class MonitorRulesTest : public test::ScriptedRepositoryTest {
protected:
    MonitorRulesTest()
    {
        StartDownloadDependencies deps = startDependencies();
        deps.progressRegistry = &registry;
        useCase = std::make_unique<StartDownloadUseCase>(std::move(deps));
    }

    // Starts a download of "Clip" and answers its id once the engine run has started.
    qint64 start(const QString& qualityId = QStringLiteral("ytdlp:best:mp4"), MediaType type = MediaType::video)
    {
        StartDownloadRequest r;
        r.videoInfo.url = QStringLiteral("https://media.test/clip");
        r.videoInfo.title = QStringLiteral("Clip");
        r.quality = Quality{.qualityText = QStringLiteral("Best"), .encryptedUrl = qualityId, .mediaType = type};
        r.savePath = save;
        const Result<DownloadEntity> started = test::awaitTask(useCase->call(r));
        EXPECT_TRUE(started.isSuccess()) << started.toString().toStdString();
        EXPECT_TRUE(engine->run && engine->run->started);
        return started.isSuccess() ? started.dataOrNull()->id : 0;
    }
    DownloadEntity read(qint64 id) { return *test::awaitTask(repository->getDownloadById(id)).dataOrNull(); }
    bool ended(qint64 id) { return QTest::qWaitFor([&] { return !useCase->isMonitoring(id); }, 10000); }
    // Runs the event loop until the condition holds (the monitor has taken the events it needs).
    static bool until(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10000); }
    // Time for writes that must not happen to show up if they did.
    static void linger() { QTest::qWait(200); }
    QString writeOutput(const QString& name, const QByteArray& bytes)
    {
        QFile f(QDir(save).filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }

    DownloadProgressRegistry registry;
    std::unique_ptr<StartDownloadUseCase> useCase;
};

TEST_F(MonitorRulesTest, ProgressReachesTheRegistryEveryTimeAndTheRecordOnceASecond)
{
    const qint64 id = start();
    ScriptedRun& run = *engine->run;
    run.progress(test::progressAt(10, 100, 1000));
    EXPECT_TRUE(until([&] { return read(id).downloadedBytes == 100; })) << "the first update is always written";
    clock->advance(400ms);
    run.progress(test::progressAt(20, 200, 1000));
    ASSERT_TRUE(until([&] { return registry.snapshotFor(id) && registry.snapshotFor(id)->downloadedBytes == 200; }));
    linger();
    EXPECT_EQ(read(id).downloadedBytes, 100) << "400 ms after a write nothing is written";
    clock->advance(200ms);
    run.progress(test::progressAt(99.6, 996, 1000));
    EXPECT_TRUE(until([&] { return read(id).downloadedBytes == 996; })) << "99.5 % and above is always written";
    clock->advance(1000ms);
    // A smaller total is ignored and missing bytes follow the percentage of the known total.
    run.progress(test::progressAt(50, std::nullopt, 10));
    run.progress(test::progressAt(100, std::nullopt, std::nullopt, YtDlpDownloadStatus::merging));
    ASSERT_TRUE(until([&] { return read(id).status == DownloadStatus::merging; }));
    EXPECT_EQ(read(id).totalBytes, 1000);
    EXPECT_EQ(read(id).downloadedBytes, 1000);
    const QString output = writeOutput(QStringLiteral("Clip [Best].mp4"), "media");
    run.end(YtDlpDownloadComplete{.outputPath = output});
    ASSERT_TRUE(ended(id));
    EXPECT_EQ(read(id).status, DownloadStatus::completed);
    EXPECT_EQ(read(id).totalBytes, 5);
}

TEST_F(MonitorRulesTest, EachReportedOutputEndsTheRecordItsOwnWay)
{
    struct Case {
        const char* name;
        std::function<QString()> output;
        FileIntegrityResult verdict;
        QString status;
        QString message; // a regular expression over the stored message
        bool fileStays;
    };
    const QList<Case> cases{
        {"missing", [] { return QStringLiteral("/nonexistent/Clip.mp4"); }, {}, QStringLiteral("failed"),
         QStringLiteral("^pathNotFound:Output file not found after download \\(merge may have failed\\)$"), false},
        {"empty", [this] { return writeOutput(QStringLiteral("empty.mp4"), {}); }, {}, QStringLiteral("failed"),
         QStringLiteral("^ffmpegError:Download produced an empty file \\(merge may have failed\\)$"), true},
        {"wrong container", [this] { return writeOutput(QStringLiteral("Clip.webm"), "webm"); }, {},
         QStringLiteral("failed"),
         QStringLiteral("Container mismatch — expected \\.mp4 but output is \\.webm\\. The source may not provide a "
                        "mp4-native stream\\.$"),
         true},
        {"fatal integrity", [this] { return writeOutput(QStringLiteral("broken.mp4"), "junk"); },
         FileIntegrityResult{.valid = false, .fatalIssue = true, .message = QStringLiteral("no video stream")},
         QStringLiteral("failed"), QStringLiteral("^ffmpegError:no video stream$"), false},
        {"integrity warning", [this] { return writeOutput(QStringLiteral("warned.mp4"), "fine"); },
         FileIntegrityResult{.valid = false, .fatalIssue = false, .message = QStringLiteral("odd")},
         QStringLiteral("completed"), QString(), true},
    };
    for (const Case& c : cases) {
        integrity->verdict = c.verdict;
        const qint64 id = start();
        const QString output = c.output();
        engine->run->end(YtDlpDownloadComplete{.outputPath = output});
        ASSERT_TRUE(ended(id)) << c.name;
        const DownloadEntity d = read(id);
        EXPECT_EQ(toDbString(d.status), c.status) << c.name;
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(QRegularExpression(c.message).match(d.errorMessage.value_or(QString())).hasMatch())
                << c.name << ": " << d.errorMessage.value_or(QString()).toStdString();
        }
        EXPECT_EQ(QFileInfo::exists(output), c.fileStays) << c.name;
        if (c.status == QLatin1String("completed")) {
            EXPECT_EQ(d.filename, QFileInfo(output).fileName()) << c.name;
        }
    }
}

TEST_F(MonitorRulesTest, EndingsWithoutOutput)
{
    // Cancelled while the record is paused: a pause that stopped the engine.
    const qint64 paused = start();
    ASSERT_TRUE(test::awaitTask(repository->updateDownloadStatus(paused, DownloadStatus::paused)).isSuccess());
    engine->run->end(YtDlpDownloadCancelled{});
    ASSERT_TRUE(ended(paused));
    EXPECT_EQ(read(paused).status, DownloadStatus::paused);

    const qint64 cancelled = start();
    engine->run->end(YtDlpDownloadCancelled{});
    ASSERT_TRUE(ended(cancelled));
    EXPECT_EQ(read(cancelled).status, DownloadStatus::cancelled);

    const qint64 silent = start();
    engine->run->endWithoutTerminal();
    ASSERT_TRUE(ended(silent));
    EXPECT_EQ(read(silent).status, DownloadStatus::failed);
    EXPECT_TRUE(read(silent).errorMessage.value_or(QString()).endsWith(QStringLiteral("Download ended unexpectedly")));

    const qint64 refused = start();
    engine->run->end(YtDlpDownloadError{YtDlpException(YtDlpErrorType::unknown, QStringLiteral("ERROR: HTTP Error 404: Not Found"))});
    ASSERT_TRUE(ended(refused));
    EXPECT_EQ(read(refused).status, DownloadStatus::failed);
    EXPECT_TRUE(read(refused).errorMessage.value_or(QString()).endsWith(QStringLiteral("HTTP Error 404: Not Found")));

    const qint64 deferred = start();
    engine->run->end(YtDlpLiveStartupDeferred{});
    ASSERT_TRUE(ended(deferred));
    EXPECT_TRUE(read(deferred).errorMessage.value_or(QString()).contains(
        QStringLiteral("Live stream did not begin within the startup grace.")));
}

TEST_F(MonitorRulesTest, AHungMergeTripsTheWatchdogWhichStopsTheEngineAndFailsTheRecord)
{
    const qint64 id = start();
    ScriptedRun& run = *engine->run;
    run.progress(test::progressAt(100, 1000, 1000, YtDlpDownloadStatus::merging));
    ASSERT_TRUE(until([&] { return read(id).status == DownloadStatus::merging; }));
    clock->advance(299s);
    EXPECT_TRUE(engine->commands.isEmpty());
    clock->advance(1s);
    ASSERT_EQ(engine->commands, QStringList{QStringLiteral("cancel %1 1").arg(id)}) << "the workspace is kept";
    run.end(YtDlpDownloadCancelled{});
    ASSERT_TRUE(ended(id));
    EXPECT_EQ(read(id).status, DownloadStatus::failed);
    EXPECT_EQ(read(id).errorMessage, QStringLiteral("ffmpegError:FFmpeg merge exceeded 5m"));
}

TEST_F(MonitorRulesTest, AConversionReplacesTheMergeBudgetOnce)
{
    const qint64 id = start();
    ScriptedRun& run = *engine->run;
    run.progress(test::progressAt(100, 1000, 1000, YtDlpDownloadStatus::merging));
    ASSERT_TRUE(until([&] { return read(id).status == DownloadStatus::merging; }));
    clock->advance(200s);
    run.progress(test::progressAt(100, 1000, 1000, YtDlpDownloadStatus::converting));
    ASSERT_TRUE(until([&] { return read(id).status == DownloadStatus::converting; }));
    clock->advance(200s);
    run.progress(test::progressAt(100, 1001, 1001, YtDlpDownloadStatus::converting));
    ASSERT_TRUE(until([&] { return registry.snapshotFor(id) && registry.snapshotFor(id)->downloadedBytes == 1001; }));
    clock->advance(400s);
    EXPECT_TRUE(engine->commands.isEmpty()) << "the conversion budget is 900 s from its first update";
    clock->advance(300s);
    EXPECT_EQ(engine->commands.size(), 1);
    run.end(YtDlpDownloadCancelled{});
    ASSERT_TRUE(ended(id));
    EXPECT_EQ(read(id).errorMessage, QStringLiteral("ffmpegError:FFmpeg merge exceeded 15m"));
}

// A failure the monitor did not expect ends the record. A vault download's record and log carry
// only the stable code of what kind of failure it was, never its text or the path it named.
TEST_F(MonitorRulesTest, AnUnexpectedMonitorFailureEndsTheRecordAndAVaultOneCarriesOnlyItsStableCode)
{
    const QString privatePath = QDir(save).filePath(QStringLiteral("Private Title.part"));
    engine->beforeRun = [privatePath] {
        throw FileSystemException(QStringLiteral("Cannot open ") + privatePath, privatePath,
                                  QStringLiteral("Permission denied"), EACCES);
    };
    struct Case {
        const char* name;
        QString quality;
        bool vault;
        QString storedEnd;
        QString logged;
    };
    const QString media = QStringLiteral("ytdlp:best:mp4");
    const QString subtitle = QStringLiteral("ytdlp:subtitle:en");
    const QList<Case> cases{
        {"ordinary", media, false, QStringLiteral("yt-dlp download failed: Cannot open ") + privatePath + QStringLiteral(", path"),
         QStringLiteral("Background monitoring failed")},
        {"vault", media, true, QStringLiteral("vault_download_failed_io_error_%1").arg(EACCES),
         QStringLiteral("[yt-dlp] Vault background monitoring failed: io_error_%1").arg(EACCES)},
        {"ordinary subtitle", subtitle, false, QStringLiteral("Subtitle download failed: Cannot open ") + privatePath,
         QStringLiteral("Subtitle background monitoring failed")},
        {"vault subtitle", subtitle, true, QStringLiteral("vault_subtitle_failed_io_error_%1").arg(EACCES),
         QStringLiteral("[yt-dlp] Vault subtitle monitor failed: io_error_%1").arg(EACCES)},
    };
    for (const Case& row : cases) {
        QFile::remove(appLogger().currentFilePath());
        AppLogger::reset();
        StartDownloadRequest r;
        r.videoInfo.url = QStringLiteral("https://media.test/clip");
        r.videoInfo.title = QStringLiteral("Clip");
        r.quality = Quality{.qualityText = QStringLiteral("Best"), .encryptedUrl = row.quality, .mediaType = MediaType::video};
        r.subtitlesFormat = QStringLiteral("srt");
        r.savePath = save;
        const QString reservation = QStringLiteral("reservation ") + QLatin1String(row.name);
        if (row.vault) {
            test::awaitFuture(db::insertVaultCapacityReservation(
                *database, db::VaultCapacityReservationsCompanion{.id = reservation,
                                                                  .commandId = QStringLiteral("command ") + reservation,
                                                                  .vaultItemId = QStringLiteral("item ") + reservation,
                                                                  .kind = QStringLiteral("directDownload"),
                                                                  .phase = QStringLiteral("reserved")}));
            r.vaultReservationId = reservation;
        }
        const Result<DownloadEntity> started = test::awaitTask(useCase->call(r));
        ASSERT_TRUE(started.isSuccess()) << row.name << started.toString().toStdString();
        const qint64 id = started.dataOrNull()->id;
        ASSERT_TRUE(until([&] { return read(id).status == DownloadStatus::failed; })) << row.name;
        const QString stored = read(id).errorMessage.value_or(QString());
        EXPECT_TRUE(row.vault ? stored.endsWith(row.storedEnd) : stored.contains(row.storedEnd)) << row.name << " " << stored.toStdString();
        const QString log = appLogger().getRecentLogs();
        EXPECT_TRUE(log.contains(row.logged)) << row.name << " " << log.toStdString();
        if (row.vault) {
            EXPECT_FALSE(stored.contains(QStringLiteral("Private Title"))) << stored.toStdString();
            EXPECT_FALSE(log.contains(QStringLiteral("Private Title"))) << log.toStdString();
        }
    }
}

} // namespace
