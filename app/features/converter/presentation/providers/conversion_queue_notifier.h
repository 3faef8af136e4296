#pragma once

#include "core/binaries/binary_type.h"
#include "core/conversion/conversion_job.h"
#include "features/converter/domain/entities/media_info.h"
#include "features/converter/domain/repositories/conversion_repository.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class ConversionOutputChecks;
class ProcessWorkAdmissionGate;
namespace db {
class AppDatabase;
}

// The one place where conversion work runs: an ordered job list mirrored row by row in the
// database, started within the machine's limit, verified before it reads completed, and settled
// at the next start when a run ended without saying how a job went.
class ConversionQueueNotifier : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<ConversionRepository> repository;
        std::shared_ptr<db::AppDatabase> database;
        std::shared_ptr<ProcessWorkAdmissionGate> gate;
        // The path of a tool, none when missing.
        std::function<QCoro::Task<std::optional<QString>>(BinaryType)> toolPath;
        // Repairs a tool; true when usable afterwards.
        std::function<QCoro::Task<bool>(BinaryType)> repairTool;
        // Read at the moment a job completes or fails.
        std::function<bool()> notificationsEnabled;
        std::function<void(const QString& title, const QString& body)> notify;
        std::function<void(const QString& path)> reveal;
        // What a compression is called in the studio; none: its name in every language it ships
        // (a job keeps the name of the language it was queued in).
        QStringList compressNames;
        // The number of jobs that run at once; the machine's default when absent.
        std::optional<int> limit;
    };

    struct AddOptions {
        std::optional<QString> customName;
        std::optional<MediaInfo> mediaInfo;
        std::optional<QString> outputDir;
        std::optional<QString> suffix;
    };

    explicit ConversionQueueNotifier(Dependencies dependencies, QObject* parent = nullptr);
    ~ConversionQueueNotifier() override;

    static int defaultLimit();

    const QList<ConversionJob>& jobs() const { return m_jobs; }
    int activeCount() const;
    int limit() const { return m_limit; }
    // Completes once the stored jobs are read back and the interrupted ones settled.
    QCoro::Task<> loaded();

    QCoro::Task<ConversionJob> addToQueue(ConversionConfig config, QString inputPath,
                                          std::optional<QString> presetName = std::nullopt, AddOptions options = {});
    QCoro::Task<> cancelJob(QString id);
    QCoro::Task<> retryJob(QString id);
    QCoro::Task<> removeJob(QString id);
    QCoro::Task<> removeJobs(QStringList ids);
    QCoro::Task<> deleteJobFile(QString id);
    QCoro::Task<> deleteJobsFiles(QStringList ids);
    void revealOutputFile(const QString& id);
    void dispose();

    // The readable form of a raw failure.
    static QString sanitizeError(const QString& raw);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> loadFromDatabase();
    QCoro::Task<ConversionJob> enqueue(ConversionConfig config, QString inputPath, std::optional<QString> presetName,
                                       AddOptions options);
    QCoro::Task<> retry(QString id);
    void processQueue();
    void startConversion(const QString& id);
    QCoro::Task<> verifyBinaryAndStart(QString id);
    QCoro::Task<std::optional<ConversionJob>> prepareOutputTargetForStart(QString id);
    void dispatch(const ConversionJob& job);
    QCoro::Task<> runExtraction(ConversionJob job);
    void onProgress(const QString& id, const ConversionProgress& event);
    QCoro::Task<> onError(QString id, QString message);
    QCoro::Task<> verifyAndComplete(ConversionJob job, std::optional<qint64> reportedSize);
    QCoro::Task<> markCompleted(ConversionJob job, qint64 size);
    QCoro::Task<bool> isPointlessCompression(ConversionJob job, qint64 size);
    QStringList compressNames() const;
    QCoro::Task<> reconcileInterruptedJob(ConversionJob job);
    QCoro::Task<bool> repairFfmpeg();
    void deleteOutputArtifact(const ConversionJob& job);
    std::optional<std::chrono::milliseconds> smoothEta(const QString& id, std::optional<std::chrono::milliseconds> eta);

    int indexOf(const QString& id) const;
    const ConversionJob* find(const QString& id) const;
    void replace(const ConversionJob& job);
    void publish(QList<ConversionJob> next);
    void forgetRun(const QString& id);
    bool targetUnavailable(const QString& target, const std::optional<QString>& ignoreJobId) const;
    bool claimedByAnotherJob(const QString& target, const std::optional<QString>& ignoreJobId) const;
    void notifyIfEnabled(const QString& title, const QString& body);
    // Starts a task that nobody awaits; its failure is logged.
    void detach(QCoro::Task<> task, const char* what);

    Dependencies m_deps;
    std::unique_ptr<ConversionOutputChecks> m_checks;
    int m_limit = 1;
    QList<ConversionJob> m_jobs;
    QSet<QString> m_reservedOutputTargets;
    QHash<QString, std::shared_ptr<ConversionRun>> m_runs;
    QHash<QString, QList<qint64>> m_etaSamples;
    // The repair in flight, which every job finding ffmpeg missing waits for.
    std::optional<QFuture<bool>> m_repairFuture;
    QFuture<void> m_loadFuture;
    bool m_loaded = false;
    bool m_disposed = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tarvo
