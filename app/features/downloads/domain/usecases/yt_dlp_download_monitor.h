#pragma once

#include "features/downloads/domain/entities/yt_dlp_download_request.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/youtube_attempt_policy.h"
#include "features/downloads/domain/repositories/download_record_handle.h"
#include "features/downloads/domain/usecases/start_download_dependencies.h"
#include "features/downloads/domain/usecases/yt_dlp_run_follower.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

namespace tarvo {

// Everything one new yt-dlp download carries from its start into its monitor.
struct YtDlpDownloadJob {
    DownloadEntity record;
    // The options of every attempt; the monitor sets the per-attempt fields (output template,
    // workspace, cookie snapshot, YouTube attempt) itself.
    YtDlpDownloadRequest request;
    // The page URL; empty when the media URL is the page.
    QString sourceUrl;
    QString uniqueFilename;
    QString outputExtension;
    QString filenameTemplate = QStringLiteral("%(title)s.%(ext)s");
    // The request's own formats, without the defaults the engine call gets.
    std::optional<QString> audioFormat;
    std::optional<QString> videoFormat;
    QString qualityLabel;
    std::optional<qint64> mediaDurationSeconds;
    // A cookies file written for this download alone; deleted when the monitor ends.
    std::optional<QString> ownedCookiesFile;
    QStringList cookieFallbackChain;
    bool cookieSourceInherited = false;
    std::optional<YouTubeAttemptPolicy> youtubePolicy;
    std::optional<YouTubeAttempt> initialAttempt;
    std::optional<QString> recoveryChainId;
};

// Carries one new yt-dlp download from its created record to its final state: runs the engine
// attempts, writes progress and phases through the shared follower, verifies the output and
// commits completion, or records the failure with its code. It never throws.
class YtDlpDownloadMonitor : public QObject, public std::enable_shared_from_this<YtDlpDownloadMonitor> {
    Q_OBJECT
public:
    YtDlpDownloadMonitor(std::shared_ptr<const StartDownloadDependencies> deps, YtDlpDownloadJob job);
    ~YtDlpDownloadMonitor() override;

    QCoro::Task<void> run();

    qint64 downloadId() const { return m_job.record.id; }
    // The one that started it is gone, and with it what the download reports to (its callbacks,
    // maybe its database): the run is stopped with its workspace kept, and from now on the monitor
    // only ends, recording nothing and reporting to no one.
    void abandon();

private:
    struct Attempt;
    QCoro::Task<void> runBody();
    QCoro::Task<void> finishAttempt(Attempt& attempt, bool& again);
    QCoro::Task<void> failTerminally(const YtDlpException& error);
    // The recovery step a YouTube failure allows, set up for the next attempt; false when none.
    QCoro::Task<bool> recoverYouTubeAttempt(const YtDlpException& error);
    QCoro::Task<void> completeWithOutput(Attempt& attempt);
    QCoro::Task<void> failMissingOutput(const QString& path, bool exists);
    QCoro::Task<void> failStalled();
    QCoro::Task<void> onTimedOut(const Attempt& attempt);
    QCoro::Task<bool> isDownloadPaused();
    YtDlpDownloadRequest attemptRequest();
    std::chrono::seconds budgetFor(std::optional<qint64> fileSize, bool conversionSeen) const;
    void reportAttemptOutcome(const Attempt& attempt);
    void emitFailureTelemetry(DownloadErrorCode code, const QString& message, const YtDlpException::Details& details);
    void release();

    template <class T> static T require(const Result<T>& result);
    static void require(const Result<void>& result);

    std::shared_ptr<const StartDownloadDependencies> m_deps;
    YtDlpDownloadJob m_job;
    // The record this monitor writes, and only it.
    DownloadRecordHandle m_record;
    std::unique_ptr<YtDlpRunFollower> m_follower;

    std::optional<QString> m_workspace;
    int m_attemptIndex = 0;
    QString m_recoveryReason = QStringLiteral("initial");
    bool m_allowCookieSnapshot = true;
    bool m_hlsFallbackUsed = false;
    int m_locatorRefreshesUsed = 0;
    std::optional<YouTubeAttempt> m_currentAttempt;
    struct RememberedFailure {
        DownloadErrorCode code;
        QString message;
        YtDlpException::Details details;
    };
    std::optional<RememberedFailure> m_rememberedFailure;
    bool m_committed = false;
    bool m_abandoned = false;
};

} // namespace tarvo
