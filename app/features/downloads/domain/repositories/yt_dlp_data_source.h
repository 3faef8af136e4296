#pragma once

#include "features/downloads/domain/entities/live_engine_run.h"
#include "core/providers/provider_container.h"
#include "features/downloads/domain/entities/yt_dlp_download_request.h"
#include "features/downloads/domain/entities/yt_dlp_progress_event.h"
#include "features/downloads/domain/entities/yt_dlp_video_info.h"
#include "features/downloads/domain/entities/youtube_attempt_policy.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvo {

// The yt-dlp engine's analyses and runs, and what it knows of its tools. Methods throw
// YtDlpException unless said otherwise.
class YtDlpEngine {
public:
    virtual ~YtDlpEngine() = default;

    // yt-dlp's information on one media URL (absolute http(s) only).
    virtual QCoro::Task<YtDlpVideoInfo> extractInfo(QString url, YtDlpExtractOptions options = {}) = 0;

    // A run that has not started yet: connect to it, then start() it.
    virtual std::shared_ptr<YtDlpDownloadRun> downloadWithProgress(YtDlpDownloadRequest request) = 0;

    // True when the FFmpeg path is known, after asking the tool manager or a repair.
    virtual QCoro::Task<bool> ensureFFmpegOrRepair() = 0;
    // The YouTube attempt policy for the installed yt-dlp: the supplied remote one, else the built-in.
    virtual QCoro::Task<YouTubeAttemptPolicy> resolveYouTubeAttemptPolicy() = 0;
    // Reports one YouTube attempt's outcome; a report with a malformed chain id, an unknown reason,
    // a negative index or byte count, or an over-long engine revision is dropped.
    virtual void emitYouTubeAttemptOutcome(const YouTubeAttempt& attempt, bool success,
                                           const YouTubeAttemptOutcome& outcome) = 0;

    // The FFmpeg path the engine knows, if any.
    virtual std::optional<QString> ffmpegPath() const = 0;
    // The installed yt-dlp version; "unknown" when not known yet.
    virtual QString ytDlpVersion() const = 0;
    // The longest workspace path a run may get: output names are bounded to fit it.
    virtual QString worstCaseIsolatedTempDir() const = 0;
};

// The controls by download id that the repository, the queue and the shell send to the runs.
class YtDlpRunControl {
public:
    virtual ~YtDlpRunControl() = default;

    // Stops the download's run (recovery loop, native YouTube job or process); with
    // preserveWorkspace the workspace stays for a later resume.
    virtual QCoro::Task<void> cancelByDownloadId(qint64 downloadId, bool preserveWorkspace = false) = 0;
    // False while a run of the id is still registered; else clears its cancel and pause marks.
    virtual bool prepareRetryAfterCancellation(qint64 downloadId) = 0;
    // False when the download has no yt-dlp job.
    virtual QCoro::Task<bool> pauseByDownloadId(qint64 downloadId) = 0;
    // False when there is no suspended process tree to resume.
    virtual QCoro::Task<bool> resumeByDownloadId(qint64 downloadId) = 0;
    // Whether the download's run is held by a pause that has not been resumed.
    virtual bool isPausedByDownloadId(qint64 downloadId) const
    {
        Q_UNUSED(downloadId);
        return false;
    }
    // True when the native YouTube engine owned the download and took the command.
    virtual QCoro::Task<bool> pauseNativeYouTubeByDownloadId(qint64 downloadId) = 0;
    virtual QCoro::Task<bool> resumeNativeYouTubeByDownloadId(qint64 downloadId) = 0;
    // Downloads the native YouTube engine runs now; may fail.
    virtual QCoro::Task<int> activeNativeYouTubeDownloads() = 0;
    // Stops every YouTube recovery run, then the native YouTube engine; true when it completed.
    virtual QCoro::Task<bool> shutdownNativeYouTube() = 0;
    // Ends every run with YtDlpDownloadInterrupted (application quit); workspaces stay.
    virtual QCoro::Task<void> interruptAll() = 0;
    // The runs whose process may still be alive: started and not ended. None for an engine that
    // runs no process.
    virtual QList<LiveEngineRun> liveRuns() const { return {}; }
    // True once no run of the download is live any more, false when the limit passed first.
    virtual QCoro::Task<bool> waitForRunsToEnd(qint64 downloadId, std::chrono::milliseconds limit)
    {
        Q_UNUSED(downloadId)
        Q_UNUSED(limit)
        co_return true;
    }
};

// The runs' workspaces: what a run left there, and a live recording's finish into the save folder.
class YtDlpWorkspaces {
public:
    virtual ~YtDlpWorkspaces() = default;

    // Deletes the download's workspace; true when it is gone.
    virtual QCoro::Task<bool> discardTempDownload(qint64 downloadId, QString tempDir) = 0;
    // Deletes workspaces older than a day that are not among the protected paths; never fails.
    virtual QCoro::Task<void> cleanupTempDownloads(QSet<QString> protectedPaths) = 0;
    // Stops a live HLS recording and writes what it captured into the save folder; returns the
    // output path, throws with a readable message.
    virtual QCoro::Task<QString> stopAndFinalizeLiveHls(QString filename, qint64 downloadId, QString savePath,
                                                        QString tempDir) = 0;
    // True when the workspace holds ".part" bytes of an HLS format.
    virtual bool hasOrphanedHlsPartial(const std::optional<QString>& tempDir) = 0;
};

// The whole yt-dlp engine, as the downloads feature holds it; other areas hold the part they use.
class YtDlpDataSource : public YtDlpEngine, public YtDlpRunControl, public YtDlpWorkspaces {};

// The application's one yt-dlp engine, made by the downloads' data.
extern const Provider<YtDlpDataSource> ytdlpDataSourceProvider;

} // namespace tarvo
