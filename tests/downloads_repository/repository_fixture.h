#pragma once

#include "core/database/app_database.h"
#include "support/await.h"
#include "database/database_test_support.h"
#include "features/downloads/data/datasources/download_local_data_source.h"
#include "features/downloads/data/repositories/download_repository_impl.h"
#include "support/stub_yt_dlp_data_source.h"
#include "support/temp_environment.h"

#include <QCoroTask>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo::test {

// Every engine command the repository sends, in order, as "<engine>.<command> <argument>".
using CallLog = std::shared_ptr<QStringList>;

// Answers commands with the flags below. Each command is logged whatever its answer, so a test can
// see that an engine was asked even when it said no.
class RecordingYtDlp : public StubYtDlpDataSource {
public:
    explicit RecordingYtDlp(CallLog log) : m_log(std::move(log)) {}
    // With the default false the native YouTube calls are logged but not claimed, so a caller sees
    // that this engine does not own the download.
    bool nativeYouTubeOwns = false;
    bool hasJob = true;
    bool workspaceRemovable = true;
    bool orphanedHls = false;
    // What a stopped live recording leaves as "live.mp4" in the save folder; none: no file.
    std::optional<QByteArray> liveOutput = QByteArray("captured");

    QCoro::Task<void> cancelByDownloadId(qint64 id, bool) override { note("cancel", id); co_return; }
    QCoro::Task<bool> discardTempDownload(qint64 id, QString) override { note("discard", id); co_return workspaceRemovable; }
    QCoro::Task<bool> pauseByDownloadId(qint64 id) override { note("pause", id); co_return hasJob; }
    QCoro::Task<bool> resumeByDownloadId(qint64 id) override { note("resume", id); co_return hasJob; }
    QCoro::Task<bool> pauseNativeYouTubeByDownloadId(qint64 id) override { note("pauseNativeYouTube", id); co_return nativeYouTubeOwns; }
    QCoro::Task<bool> resumeNativeYouTubeByDownloadId(qint64 id) override { note("resumeNativeYouTube", id); co_return nativeYouTubeOwns; }
    // A plain query, not a command: it leaves no entry in the log.
    bool hasOrphanedHlsPartial(const std::optional<QString>&) override { return orphanedHls; }
    // Returns the path of live.mp4 in the save folder even when liveOutput is unset and no such
    // file was written. An array that is set but empty still makes a file, of zero length.
    QCoro::Task<QString> stopAndFinalizeLiveHls(QString, qint64 id, QString savePath, QString) override
    {
        note("stopLive", id);
        const QString path = QDir(savePath).filePath(QStringLiteral("live.mp4"));
        if (liveOutput) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(*liveOutput);
        }
        co_return path;
    }

private:
    // For example, pausing download 7 adds "ytdlp.pause 7".
    void note(const char* what, qint64 id) { *m_log << QStringLiteral("ytdlp.%1 %2").arg(QLatin1String(what)).arg(id); }
    CallLog m_log;
};

// Cancel, pause and resume go through step and can be made to fail. The members that throw
// "unused" make a test fail loudly if the repository reaches them.
class RecordingNative : public DownloadNativeDataSource {
public:
    explicit RecordingNative(CallLog log) : m_log(std::move(log)) {}
    // Thrown by cancel, pause and resume when set ("download not found" means the job is gone).
    QString failure;

    QCoro::Task<void> cancelDownload(QString id) override { co_await step("cancel", id); }
    QCoro::Task<void> pauseDownload(QString id) override { co_await step("pause", id); }
    QCoro::Task<void> resumeDownload(QString id) override { co_await step("resume", id); }
    // Does not go through step, so a set failure leaves cleanup working.
    QCoro::Task<void> cleanupDownload(QString id) override { *m_log << QStringLiteral("native.cleanup ") + id; co_return; }

    // Noted, then refused: the record of a start that reached the native engine fails.
    QCoro::Task<void> startDownload(NativeDirectDownloadRequest request) override
    {
        *m_log << QStringLiteral("native.start ") + request.nativeId;
        // The body has no co_return or co_await, so this is an ordinary function and the exception
        // leaves at the call itself, before there is a task to await.
        throw Exception(QStringLiteral("unused"));
    }
    QCoro::Task<NativeDownloadProgress> getProgress(QString) override { throw Exception(QStringLiteral("unused")); }
    QCoro::Task<void> watchProgress(QString, ProgressListener) override { throw Exception(QStringLiteral("unused")); }
    QCoro::Task<NativeDownloadDaemonProjection> readDaemonProjection(qint64, std::chrono::milliseconds) override
    {
        throw Exception(QStringLiteral("unused"));
    }
    QCoro::Task<void> watchDaemonProjection(ProjectionListener) override { throw Exception(QStringLiteral("unused")); }
    QCoro::Task<NativeDownloadDaemonCreateOutcome> createDaemonJob(QString, std::optional<QString>, QString, QString) override
    {
        throw Exception(QStringLiteral("unused"));
    }
    QCoro::Task<NativeDownloadDaemonCommandOutcome> pauseDaemonJob(QString, qint64, QString) override { throw Exception(QStringLiteral("unused")); }
    QCoro::Task<NativeDownloadDaemonCommandOutcome> resumeDaemonJob(QString, qint64, QString) override { throw Exception(QStringLiteral("unused")); }
    QCoro::Task<NativeDownloadDaemonCommandOutcome> cancelDaemonJob(QString, qint64, QString) override { throw Exception(QStringLiteral("unused")); }
    QCoro::Task<NativeDownloadDaemonCommandOutcome> retryDaemonJob(QString, qint64, QString) override { throw Exception(QStringLiteral("unused")); }
    QCoro::Task<NativeDownloadDaemonCommandOutcome> removeDaemonJob(QString, qint64, QString) override { throw Exception(QStringLiteral("unused")); }
    QCoro::Task<NativeDownloadDaemonCommandOutcome> setDaemonJobPriority(QString, qint64, QString, quint32) override
    {
        throw Exception(QStringLiteral("unused"));
    }

private:
    // The command is logged before the failure is thrown, so a failed command is in the log too.
    // As a coroutine it hands the exception to whoever awaits it.
    QCoro::Task<void> step(const char* what, QString id)
    {
        *m_log << QStringLiteral("native.%1 %2").arg(QLatin1String(what), id);
        if (!failure.isEmpty())
            throw Exception(failure);
        co_return;
    }
    CallLog m_log;
};

// Only cancel is recorded. Its hold lets a test look at the repository while a cancel is still
// under way.
class RecordingGalleryDl : public GalleryDlDataSource {
public:
    explicit RecordingGalleryDl(CallLog log) : m_log(std::move(log)) {}
    QCoro::Task<void> cancelDownloadForPlan(QString name, std::optional<QString>, QString) override
    {
        *m_log << QStringLiteral("gallery.cancel ") + name;
        if (cancelHold) {
            // The copy lives in the coroutine's frame, so the test may reset or replace cancelHold
            // while this cancel is still waiting.
            QFuture<void> hold = *cancelHold;
            co_await hold;
        }
    }
    // While set, each cancel is logged at once and returns only when this future finishes.
    std::optional<QFuture<void>> cancelHold;

    // Not asked by the repository.
    QCoro::Task<bool> isAvailable() override { co_return false; }
    QCoro::Task<GalleryDlInfo> extractInfo(QString, std::optional<QString>, std::optional<QString>, std::optional<QString>) override
    {
        throw Exception(QStringLiteral("unused"));
    }
    void rememberResolvedInfo(const QString&, const GalleryDlInfo&, const std::optional<QString>&) override {}
    QCoro::Task<GalleryDlInfo> resolveTikTokInfo(QString, std::optional<QString>) override { throw Exception(QStringLiteral("unused")); }
    QCoro::Task<InstagramProfilePage> extractInstagramProfilePage(QString, std::optional<QString>, std::optional<QString>, int, int,
                                                                  std::optional<QString>) override
    {
        throw Exception(QStringLiteral("unused"));
    }
    QCoro::Task<GalleryDlFinalEvent> downloadWithProgress(GalleryDlDownloadRequest, GalleryDlProgressSink) override
    {
        throw Exception(QStringLiteral("unused"));
    }

private:
    CallLog m_log;
};

// Records the commands for daemon-owned downloads. Creation can be made to fail, and can run a
// callback at the moment the job is asked for.
class RecordingDaemon : public DaemonDownloadOwnershipService {
public:
    explicit RecordingDaemon(CallLog log) : m_log(std::move(log)) {}
    QCoro::Task<NativeDownloadDaemonCreateOutcome> claimAndCreateDirectJob(QString command, qint64 id, std::optional<QString>,
                                                                           QString outputPath, QString url) override
    {
        *m_log << QStringLiteral("daemon.create %1 %2 %3 %4").arg(command).arg(id).arg(outputPath, url);
        // The callback runs after the log entry and before the failure check, so it can change the
        // record in between or set createFailure itself.
        if (onCreate)
            onCreate(id);
        if (createFailure)
            throw Exception(*createFailure);
        NativeDownloadDaemonCreateOutcome outcome;
        // The job id is derived from the download id: download 7 gets job-7, at revision 1.
        outcome.job.jobId = QStringLiteral("job-%1").arg(id);
        outcome.job.revision = 1;
        co_return outcome;
    }
    QCoro::Task<void> cancel(qint64 id) override { note("cancel", id); co_return; }
    QCoro::Task<void> pause(qint64 id) override { note("pause", id); co_return; }
    QCoro::Task<void> resume(qint64 id) override { note("resume", id); co_return; }
    QCoro::Task<void> setPriority(qint64 id, int p) override
    {
        *m_log << QStringLiteral("daemon.priority-%1 %2").arg(p).arg(id);
        co_return;
    }
    QCoro::Task<void> removeForLibraryDelete(qint64 id) override { note("remove", id); co_return; }
    QCoro::Task<void> retry(qint64 id) override { note("retry", id); co_return; }
    std::optional<QString> createFailure;
    std::function<void(qint64 id)> onCreate;

private:
    void note(const char* what, qint64 id) { *m_log << QStringLiteral("daemon.%1 %2").arg(QLatin1String(what)).arg(id); }
    CallLog m_log;
};

// Gives the same verdict for every file without reading it. Tests change the verdict through the
// fixture's integrity member.
class FixedIntegrity : public FileIntegrityService {
public:
    FileIntegrityResult verdict;
    QCoro::Task<FileIntegrityResult> verifyFile(QString, bool) override { co_return verdict; }
    QCoro::Task<std::optional<FileIntegrityResult>> verifyFileAgainstSource(QString, bool, QString) override
    {
        co_return verdict;
    }
};

// Hands out a null token for every download. This differs from build's default, where the
// repository gets no gate at all.
class ClosedGate : public ProcessWorkAdmission {
public:
    std::shared_ptr<void> tryAcquireForDownload(qint64) override { return nullptr; }
};

// A repository over a real database file in the test's folder, with engines that record.
class RepositoryTest : public TempEnvTest {
protected:
    RepositoryTest()
    {
        // The database has to come first, as the data source is constructed from a reference to
        // it. The log already exists here, because member initializers run before this body.
        database = std::make_unique<db::AppDatabase>(db::AppDatabase::Options{.path = env.path("app.db")});
        local = std::make_shared<DownloadLocalDataSource>(*database);
        ytDlp = std::make_shared<RecordingYtDlp>(calls);
        native = std::make_shared<RecordingNative>(calls);
        gallery = std::make_shared<RecordingGalleryDl>(calls);
        daemon = std::make_shared<RecordingDaemon>(calls);
        build();
    }
    // extra adds what a test needs beyond the engines (the vault's checks, the browser's stores).
    void build(std::shared_ptr<ProcessWorkAdmission> gate = nullptr,
               const std::function<void(DownloadRepositoryDependencies&)>& extra = {})
    {
        // May be called again within a test: the repository is replaced, while the database with
        // its records, the engines and their log stay.
        DownloadRepositoryDependencies deps{
            .localDataSource = local,
            .ytDlp = ytDlp,
            .native = native,
            .galleryDl = gallery,
            .fileIntegrity = integrity,
            .daemon = daemon,
            .workAdmission = std::move(gate),
            .sleep = {}};
        // Runs after the defaults are filled in, so it can replace them as well as add to them.
        if (extra)
            extra(deps);
        repository = std::make_unique<DownloadRepositoryImpl>(std::move(deps));
    }

    template <class T> static T await(QCoro::Task<T>&& task) { return tarvo::test::awaitTask(std::move(task)); }
    // Returns the value of a successful Result. A failure is recorded without stopping the test,
    // and a default value is returned, so checks that follow may fail as a consequence; the first
    // message is the one to read. T must be default-constructible unless it is void.
    template <class T> static T ok(QCoro::Task<Result<T>>&& task)
    {
        Result<T> r = tarvo::test::awaitTask(std::move(task));
        EXPECT_TRUE(r.isSuccess()) << r.toString().toStdString();
        if constexpr (!std::is_void_v<T>)
            return r.isSuccess() ? *r.dataOrNull() : T{};
    }
    // The failure's message; "<success>" when the operation succeeded.
    template <class T> static QString failureOf(QCoro::Task<Result<T>>&& task)
    {
        Result<T> r = tarvo::test::awaitTask(std::move(task));
        return r.isSuccess() ? QStringLiteral("<success>") : r.exceptionOrNull()->message();
    }

    // Makes a record through the repository, not by SQL, so the rules of creation apply. The file
    // name also serves as the title and as the end of the URL, so records with different names
    // have different URLs.
    DownloadEntity create(const QString& method = download_method::ytdlp, const QString& filename = "clip.mp4",
                          const QString& folder = "videos")
    {
        CreateDownloadRequest request;
        request.url = QStringLiteral("https://media.test/") + filename;
        request.title = filename;
        request.filename = filename;
        request.savePath = env.path(folder);
        request.platform = QStringLiteral("generic");
        request.downloadMethod = method;
        return ok(repository->createDownload(request));
    }
    DownloadEntity read(qint64 id) { return ok(repository->getDownloadById(id)); }
    // Bypasses the repository and its guards, so a test can put a record into any status, whatever
    // its present one.
    void setStatus(qint64 id, DownloadStatus status)
    {
        awaitFuture(database->run<qint64>([=](db::SqliteConnection& c) {
            return c.execute(QStringLiteral("UPDATE downloads SET status = ? WHERE id = ?"), {toDbString(status), id});
        }));
    }
    // A column name cannot be bound as a parameter, so it is put into the SQL text as it stands,
    // while the value and the id are bound.
    void setColumn(qint64 id, const QString& column, const db::SqlValue& value)
    {
        awaitFuture(database->run<qint64>([=](db::SqliteConnection& c) {
            return c.execute(QStringLiteral("UPDATE downloads SET %1 = ? WHERE id = ?").arg(column), {value, id});
        }));
    }
    // Runs the event loop until the condition holds, for at most 10 seconds.
    static bool waitUntil(const std::function<bool()>& condition)
    {
        // The event loop must keep turning here, since emissions and finished futures may need it
        // to arrive. Each pass waits for events at most 20 ms before the condition is looked at
        // again.
        QDeadlineTimer deadline(10000);
        while (!condition() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Asked once more, so a condition that comes true in the last pass still counts. It
        // therefore has to be repeatable and must not change what it tests.
        return condition();
    }

    CallLog calls = std::make_shared<QStringList>();
    // Members are destroyed in reverse order: the repository goes first, and the database outlives
    // the fixture's hold on the data source built on it.
    std::unique_ptr<db::AppDatabase> database;
    std::shared_ptr<DownloadLocalDataSource> local;
    std::shared_ptr<RecordingYtDlp> ytDlp;
    std::shared_ptr<RecordingNative> native;
    std::shared_ptr<RecordingGalleryDl> gallery;
    std::shared_ptr<RecordingDaemon> daemon;
    std::shared_ptr<FixedIntegrity> integrity = std::make_shared<FixedIntegrity>();
    std::unique_ptr<DownloadRepositoryImpl> repository;
};

} // namespace tarvo::test
