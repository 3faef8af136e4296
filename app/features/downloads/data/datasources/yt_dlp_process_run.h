#pragma once

#include "core/process/contained_process_runner.h"
#include "core/process/one_shot_signal.h"
#include "features/downloads/data/datasources/youtube_workspace_recovery.h"
#include "features/downloads/domain/entities/yt_dlp_progress_event.h"
#include "features/downloads/domain/entities/yt_dlp_download_request.h"

#include <QStringList>

#include <chrono>
#include <deque>
#include <memory>

namespace tarvo {

struct YtDlpDataSourceDependencies;
struct YtDlpEngineState;
class YtDlpAdaptiveRelay;

// One yt-dlp process attempt of a download, inside the native library's process containment.
class YtDlpProcessRun : public YtDlpDownloadRun, public std::enable_shared_from_this<YtDlpProcessRun> {
    Q_OBJECT
public:
    enum class StopReason { none, cancel, pause, interrupt };

    YtDlpProcessRun(YtDlpDownloadRequest request, std::weak_ptr<YtDlpEngineState> engine);
    ~YtDlpProcessRun() override;

    void start() override;
    void cancel() override;

    qint64 downloadId() const { return m_request.downloadId; }
    // Ends the run for the reason; a stop that is already under way keeps its reason.
    QCoro::Task<void> stop(StopReason reason);
    // Suspends or continues the process tree; false when there is no running process.
    QCoro::Task<bool> suspend();
    QCoro::Task<bool> resume();
    bool isSuspended() const { return m_handle && m_handle->isPaused(); }
    // Suspended by a pause that no stop has followed.
    bool isHeldByPause() const { return isSuspended() && m_stop == StopReason::none; }
    // Waits until the run has ended: its process, if it had one, is gone.
    QCoro::Task<void> waitForEnd() const;
    // The same within a limit; false when the limit passed first.
    QCoro::Task<bool> waitForEnd(std::chrono::milliseconds limit) const;

    static constexpr int kStderrTailLines = 200;

private:
    QCoro::Task<void> execute();
    QCoro::Task<void> runProcess();
    static void checkRunRequest(const YtDlpDownloadRequest& r, const YtDlpDataSourceDependencies& deps);
    QCoro::Task<void> beginWorkspaceRecovery(std::shared_ptr<YtDlpEngineState> engine, bool reused);
    QCoro::Task<void> concludeRun(std::shared_ptr<YtDlpEngineState> engine, std::shared_ptr<const Exception> lostOutput);
    void onOutput(const ContainedProcessOutput& line);
    QCoro::Task<void> pumpProgress();
    QCoro::Task<YtDlpDownloadComplete> promote(QString workspace);
    // The output template without its ".%(ext)s" ending.
    QString templateStem() const;
    // The files a run that downloaded no media wrote under the template's stem, by name.
    QStringList skippedDownloadSideFiles(const QString& workspace) const;
    // Moves them to the save folder as one group; answers the first one's final path.
    QString placeSideFiles(const QStringList& files);
    // The failure with the recovery facts of the workspace, recorded off the event loop.
    QCoro::Task<YtDlpException> recoveryFailure(YtDlpException error, QStringList chosenIds);
    void end(YtDlpTerminalEvent event);
    // Counts the run among the engine's live runs from its start to its end.
    void markStarted();
    void writeIdentitySidecar(const QStringList& formatIds, const QStringList& protocols);
    // Ends the locator refresh announcement of this run, if any.
    void clearRecoveryActive();
    // The format ids and protocols yt-dlp chose, from the file it printed them to.
    static std::pair<QStringList, QStringList> chosenFormats(const QString& workspace);
    // The height yt-dlp reported for the formats it chose; none when it did not know it.
    static std::optional<int> chosenHeight(const QString& workspace);

    YtDlpDownloadRequest m_request;
    std::weak_ptr<YtDlpEngineState> m_engine;
    std::shared_ptr<ContainedProcessHandle> m_handle;
    StopReason m_stop = StopReason::none;
    bool m_started = false;
    OneShotSignal m_ended;
    QString m_workspace;
    // Where yt-dlp works: the workspace or, for the HLS fallback, a folder inside it.
    QString m_runDir;
    std::optional<YouTubeWorkspaceRecovery> m_recovery;
    bool m_recoveryActive = false;
    // Serves a one-time POST's manifest to yt-dlp while the process runs.
    std::shared_ptr<YtDlpAdaptiveRelay> m_relay;

    // Output waiting for the progress pump, in arrival order.
    std::deque<QString> m_pending;
    bool m_pumping = false;
    OneShotSignal m_pumpIdle;
    QStringList m_stderrTail;
    std::optional<int> m_exitCode;
    YtDlpProgress m_last;
};

} // namespace tarvo
