/*
 * Drives one yt-dlp download from its first engine run to a final state in its record. run() wraps
 * runBody(), which loops: attemptRequest() builds the engine request, the follower watches the
 * run, reportAttemptOutcome() reports it, and finishAttempt() settles the record or asks for
 * another run. What one run yields lives in an Attempt made afresh each time round, while the
 * workspace, route, recovery counts and remembered failure are members and carry over. A failed
 * write is thrown by require() and caught in run(), which fails the record unless m_committed says
 * it is already completed. The job's cookie file and one-shot request have to last across reruns,
 * so release() comes only when the monitor stops.
 */
#include "features/downloads/domain/usecases/yt_dlp_download_monitor.h"
#include "features/downloads/domain/usecases/extract_video_info_use_case.h"

#include "core/logging/app_logger.h"
#include "core/logging/redacted_log.h"
#include "features/downloads/domain/rules/yt_dlp_policies.h"
#include "features/downloads/domain/recovery/youtube_follow_up.h"
#include "features/downloads/domain/recovery/youtube_recovery_details.h"
#include "features/downloads/domain/rules/download_error_classifier.h"
#include "features/settings/domain/entities/quality_resolution_parser.h"
#include "features/downloads/domain/usecases/start_download_use_case.h"
#include "features/vault/domain/rules/vault_error_code.h"

#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QFileInfo>

namespace tarvo {

namespace {


// Bytes of the resumable partial files below a workspace.
qint64 partialBytesIn(const QString& folder)
{
    // A folder that does not exist yields no entries and so 0. Workspaces may nest, hence the walk
    // through subfolders; symbolic links are skipped, so bytes outside the workspace do not count.
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        // Both whole partials and fragments count: "clip.mp4.part" matches the first test,
        // "clip.mp4.part-Frag12" the second. A finished "clip.mp4" adds nothing, so the sum covers
        // only transfers that are still open.
        if (name.endsWith(QLatin1String(".part")) || name.contains(QLatin1String(".part-Frag")))
            total += it.fileInfo().size();
    }
    return total;
}

} // namespace

// The findings of one engine run. They come from a single terminal event, so at most one of
// outputPath, lastError and the seen flags is set. When the follower returns no event they all
// stay unset, and finishAttempt() treats that as an unexpected end unless the follower reports a
// stall or a timeout.
struct YtDlpDownloadMonitor::Attempt {
    std::optional<YtDlpTerminalEvent> terminal;
    std::optional<QString> outputPath;
    std::optional<QString> qualityLabelOverride;
    QStringList selectedFormatIdentity;
    std::optional<QString> engineRevision;
    std::optional<YtDlpException> lastError;
    bool pauseSeen = false;
    bool interruptionSeen = false;
    bool liveDeferralSeen = false;
    bool cancelSeen = false;
};

// Both parameters are moved from first, so m_record is built from the members. That depends on
// m_deps and m_job being declared before m_record in the class, because members are initialised in
// declaration order.
YtDlpDownloadMonitor::YtDlpDownloadMonitor(std::shared_ptr<const StartDownloadDependencies> deps, YtDlpDownloadJob job)
    : m_deps(std::move(deps)), m_job(std::move(job)), m_record(m_deps->repository, m_job.record.id)
{
    m_currentAttempt = m_job.initialAttempt;
    // Without a YouTube attempt there is no route to forbid cookies, so the snapshot stays
    // allowed. recoverYouTubeAttempt() must update this flag whenever it changes m_currentAttempt.
    m_allowCookieSnapshot = m_currentAttempt ? m_currentAttempt->usesCookies() : true;

    YtDlpRunFollower::Options options;
    options.downloadId = m_job.record.id;
    options.clock = m_deps->clock;
    options.registry = m_deps->progressRegistry;
    options.logTag = QStringLiteral("[yt-dlp]");
    const qint64 id = m_job.record.id;
    // The record handle is captured by value, so these writes do not reach back into the monitor.
    // Captures of a coroutine lambda live in the closure and not in the coroutine frame, so the
    // closure has to outlive a write that is still suspended.
    options.writes.progress = [record = m_record](qint64 downloaded, qint64 speed, qint64 total) -> QCoro::Task<void> {
        const Result<void> written = co_await record.updateProgress(downloaded, speed, total);
        require(written);
    };
    options.writes.status = [record = m_record](DownloadStatus status) -> QCoro::Task<void> {
        const Result<void> written = co_await record.updateStatus(status);
        require(written);
    };
    // Capturing this is enough here, since the monitor owns the follower that calls it. The budget
    // is worked out on demand because the file size and a conversion become known only while the
    // engine runs.
    options.budget = [this](std::optional<qint64> size, bool conversionSeen) { return budgetFor(size, conversionSeen); };
    const std::shared_ptr<YtDlpDataSource> ytDlp = m_deps->ytDlp;
    // The watchdog does not settle the record. It stops the engine, the run then ends, and
    // finishAttempt() reads timedOut() to tell this stop from a cancel by the user.
    options.onWatchdogFired = [ytDlp, id](std::chrono::seconds) {
        // A QCoro task starts running at once and goes on after its handle is dropped, so the stop
        // takes effect without being awaited in this plain callback.
        QCoro::Task<void> stop = ytDlp->cancelByDownloadId(id, true);
        Q_UNUSED(stop);
    };
    if (m_deps->stallLimit)
        options.stallLimit = *m_deps->stallLimit;
    // Asks the engine each time and keeps no copy of the state, so a pause or resume made
    // elsewhere is seen.
    options.isHeld = [ytDlp, id] { return ytDlp->isPausedByDownloadId(id); };
    options.onStalled = [ytDlp, id] {
        QCoro::Task<void> stop = ytDlp->cancelByDownloadId(id, true);
        Q_UNUSED(stop);
    };
    options.onLiveStarted = m_deps->onLiveDownloadStarted;
    options.liveStartArmed = m_job.request.requireProcessTreeContainment;
    m_follower = std::make_unique<YtDlpRunFollower>(std::move(options));
}

YtDlpDownloadMonitor::~YtDlpDownloadMonitor() = default;

// Detaches the monitor from its download. The flag is set before the stop is requested, so that a
// run ending because of that stop already finds it: runBody() then returns without settling the
// record, and run() only releases. A second call does nothing.
void YtDlpDownloadMonitor::abandon()
{
    if (m_abandoned)
        return;
    m_abandoned = true;
    QCoro::Task<void> stop = m_deps->ytDlp->cancelByDownloadId(m_job.record.id, true);
    Q_UNUSED(stop);
}

// Turns a failed Result into an exception, which lets the coroutines below write their steps in a
// row and leave error handling to run().
template <class T> T YtDlpDownloadMonitor::require(const Result<T>& result)
{
    return result.dataOrThrow();
}

// For Result<void> overload resolution prefers this plain function to the template. raise() throws
// the stored exception, so run() can still derive the vault code from it.
void YtDlpDownloadMonitor::require(const Result<void>& result)
{
    if (const Exception* e = result.exceptionOrNull())
        e->raise();
}

// Gives the post-processing limit for the size known so far. The height comes from the quality
// label and, when that holds none, from the request's maximum height. If neither has one, the
// calculation gets no height.
std::chrono::seconds YtDlpDownloadMonitor::budgetFor(std::optional<qint64> fileSize, bool conversionSeen) const
{
    // A conversion seen in the run counts as a recode even when none was requested. "output" only
    // marks that there is a target, and it replaces the requested format in that case.
    const std::optional<QString> recode =
        conversionSeen ? std::optional<QString>(QStringLiteral("output")) : m_job.request.recodeVideo;
    std::optional<int> height = QualityResolutionParser::parseHeight(m_job.qualityLabel);
    if (!height)
        height = m_job.request.maxVideoHeight;
    // An injected calculation wins only while the monitor is attached. After abandon() the
    // built-in one is used, so the hook is not called for a download that has been let go.
    if (m_deps->postProcessingTimeout && !m_abandoned)
        return m_deps->postProcessingTimeout(m_job.request.extractAudio, fileSize, recode, height, m_job.mediaDurationSeconds);
    return StartDownloadUseCase::resolvePostProcessingTimeout(m_job.request.extractAudio, fileSize, recode, height,
                                                              m_job.mediaDurationSeconds);
}

// The outer frame of the monitor's life. Each way out of runBody() that settles the record has
// already called release(), so a run without error simply returns, while abandoned and failed runs
// are released here.
QCoro::Task<void> YtDlpDownloadMonitor::run()
{
    // The monitor outlives its caller's interest in it.
    const std::shared_ptr<YtDlpDownloadMonitor> self = shared_from_this();
    const bool blind = m_job.request.contentBlind;
    std::optional<QString> error;
    QString vaultCode;
    try {
        co_await runBody();
    } catch (const std::exception& e) {
        error = readableMessage(e);
        // The vault code has to be taken inside the handler, because std::current_exception() is
        // empty once the handler has been left.
        vaultCode = vaultErrorCode(std::current_exception());
    }
    // Tested before the error, so that whatever an abandoned run threw is dropped and the record
    // keeps the state it has.
    if (m_abandoned) {
        release();
        co_return;
    }
    if (!error)
        co_return;
    // Work after the commit, such as the metadata update, can still throw. The file is complete by
    // then, so the error is only logged; failing the record here would turn a finished download
    // into a failed one.
    if (m_committed) {
        RedactedLog(blind).warning(
            QStringLiteral("⚠️ [yt-dlp] Post-completion error after terminal commit — keeping "
                           "committed status: %1")
                .arg(*error),
            QStringLiteral("[yt-dlp] Vault post-completion error after terminal commit: ") + vaultCode);
    } else {
        RedactedLog(blind).error(QStringLiteral("❌ [yt-dlp] Background monitoring failed"),
                                 QStringLiteral("[yt-dlp] Vault background monitoring failed: ") + vaultCode, *error);
        // For content-blind downloads the stored text is built from the stable code alone, since
        // the exception message may contain a path or title.
        const QString message = RedactedLog(blind).text(QStringLiteral("yt-dlp download failed: ") + *error,
                                                        QStringLiteral("vault_download_failed_") + vaultCode);
        // This is the last resort, so a failed write is not thrown again: no caller is left to
        // handle it, and release() below must still run.
        const Result<void> failed = co_await m_record.fail(message);
        Q_UNUSED(failed);
    }
    release();
}

// Builds the request afresh from m_job.request for each run. Changes that should last, such as
// dropping the resolved media info, are therefore made on the job, and those made here affect one
// run only.
YtDlpDownloadRequest YtDlpDownloadMonitor::attemptRequest()
{
    YtDlpDownloadRequest request = m_job.request;
    request.downloadId = m_job.record.id;
    request.outputDir = m_job.record.savePath;
    // The plain title template is replaced by the unique name already chosen, so the engine writes
    // where the record expects it. With "Clip (2).mp4" and extension "mp4" the template becomes
    // "Clip (2).%(ext)s", which leaves the extension to the engine. Other templates go through
    // unchanged.
    if (m_job.filenameTemplate == QLatin1String("%(title)s.%(ext)s")) {
        QString name = m_job.uniqueFilename;
        name.replace(QStringLiteral(".") + m_job.outputExtension, QStringLiteral(".%(ext)s"));
        request.outputTemplate = name;
    } else {
        request.outputTemplate = m_job.filenameTemplate;
    }
    // The engine may hold the request for the length of the run. A weak pointer keeps the callback
    // from extending the monitor's life.
    std::weak_ptr<YtDlpDownloadMonitor> weak = weak_from_this();
    request.onTempDir = [record = m_record, weak](QString workspace) -> QCoro::Task<void> {
        // The path is remembered before the write is awaited, so it is known to recovery and
        // clean-up even if storing it fails.
        if (auto self = weak.lock())
            self->m_workspace = workspace;
        const Result<void> written = co_await record.updateTempDirPath(workspace);
        require(written);
    };
    // An audio run must not inherit video steps from the request, so merge, remux, recode and the
    // playback profile are cleared. The audio format falls back to mp3 when the job names none.
    if (request.extractAudio) {
        request.audioFormat = m_job.audioFormat.value_or(QStringLiteral("mp3"));
        request.videoFormat.reset();
        request.mergeFormatPriority.reset();
        request.remuxVideo.reset();
        request.recodeVideo.reset();
        request.enforceUniversalPlaybackProfile = false;
        request.keepVideo = false;
    } else {
        request.audioFormat.reset();
        request.audioBitrateKbps.reset();
        request.videoFormat = m_job.videoFormat.value_or(QStringLiteral("mp4"));
        // Keeps the separate video and audio streams after the merge. retryMergeWithFFmpeg() needs
        // them if that merge fails or times out; cleanupDashOriginals() removes them after a
        // completed one.
        request.keepVideo = true;
    }
    request.allowCookieSnapshot = m_allowCookieSnapshot;
    // With a workspace the next run continues from its partial files. An auth switch clears
    // m_workspace first, so that run starts without one.
    request.existingTempDir = m_workspace;
    request.youtubeAttempt = m_currentAttempt;
    // The chain id is only passed along with an attempt; for other downloads it is left empty even
    // if the job carries one.
    request.youtubeRecoveryChainId = m_currentAttempt ? m_job.recoveryChainId : std::nullopt;
    request.youtubeProcessAttemptIndex = m_attemptIndex;
    request.youtubeHlsFallback = m_hlsFallbackUsed;
    return request;
}

// Runs the engine until an attempt asks for no further one. Attempts are strictly sequential, so
// the members changed by recovery are not touched by two runs at once.
QCoro::Task<void> YtDlpDownloadMonitor::runBody()
{
    const bool blind = m_job.request.contentBlind;
    bool first = true;
    while (true) {
        // The index moves only before a rerun, so the first run keeps the initial value and each
        // recovery adds one. Request and outcome report of the same run share it.
        if (!first)
            ++m_attemptIndex;
        first = false;
        Attempt attempt;
        YtDlpDownloadRequest request = attemptRequest();
        std::shared_ptr<YtDlpDownloadRun> engineRun = m_deps->ytDlp->downloadWithProgress(std::move(request));
        attempt.terminal = co_await m_follower->follow(engineRun);
        // The record may already belong to someone else after an abandon, so nothing about this
        // run is reported or stored.
        if (m_abandoned)
            co_return;
        if (attempt.terminal) {
            std::visit(
                [&](const auto& event) {
                    using E = std::decay_t<decltype(event)>;
                    if constexpr (std::is_same_v<E, YtDlpDownloadComplete>) {
                        attempt.outputPath = event.outputPath;
                        attempt.selectedFormatIdentity = event.selectedFormatIdentity;
                        attempt.engineRevision = event.engineRevision;
                        // The HLS fallback can deliver another height than the one chosen, so the
                        // label is corrected after completion. A height of 720 gives "720p (HLS
                        // fallback)", an unknown one gives "HLS fallback". Audio downloads keep
                        // their label, as height says nothing about them.
                        if (event.producedByHlsFallback && !m_job.request.extractAudio)
                            attempt.qualityLabelOverride = event.hlsFallbackHeight
                                                               ? QStringLiteral("%1p (HLS fallback)").arg(*event.hlsFallbackHeight)
                                                               : QStringLiteral("HLS fallback");
                        RedactedLog(blind).info(QStringLiteral("✅ [yt-dlp] Completed: ") + event.outputPath,
                                                QStringLiteral("[yt-dlp] Vault payload completed"));
                    } else if constexpr (std::is_same_v<E, YtDlpDownloadError>) {
                        attempt.lastError = event.error;
                        RedactedLog(blind).error(QStringLiteral("❌ [yt-dlp] Error: ") + event.error.message(),
                                                 QStringLiteral("[yt-dlp] Vault engine error"));
                    } else if constexpr (std::is_same_v<E, YtDlpDownloadCancelled>) {
                        appLogger().warning(QStringLiteral("🛑 [yt-dlp] Cancelled"));
                        attempt.cancelSeen = true;
                    } else if constexpr (std::is_same_v<E, YtDlpDownloadPaused>) {
                        appLogger().info(QStringLiteral("⏸️ [yt-dlp] Paused"));
                        attempt.pauseSeen = true;
                    } else if constexpr (std::is_same_v<E, YtDlpDownloadInterrupted>) {
                        appLogger().warning(QStringLiteral("[yt-dlp] Interrupted by app shutdown"));
                        attempt.interruptionSeen = true;
                    } else if constexpr (std::is_same_v<E, YtDlpLiveStartupDeferred>) {
                        attempt.liveDeferralSeen = true;
                    }
                },
                *attempt.terminal);
        }
        // Has to come before finishAttempt(): recovery there replaces m_currentAttempt and
        // m_recoveryReason, and the report would then describe the next route instead of the one
        // that just ran.
        reportAttemptOutcome(attempt);
        bool again = false;
        co_await finishAttempt(attempt, again);
        if (!again)
            co_return;
    }
}

// Reports the result of a YouTube route to the engine layer. Success means that the engine named
// an output; the file is checked only later. Runs that ended by pause, cancel, shutdown or live
// deferral say nothing about the route and are not reported.
void YtDlpDownloadMonitor::reportAttemptOutcome(const Attempt& attempt)
{
    if (!m_currentAttempt)
        return;
    YouTubeAttemptOutcome outcome;
    outcome.recoveryChainId = m_job.recoveryChainId;
    // The reason why this run was started, set by the recovery before it, and not the reason for
    // its own result.
    outcome.recoveryReason = m_recoveryReason;
    outcome.processAttemptIndex = m_attemptIndex;
    outcome.partialBytes = m_follower->highestDownloadedBytes();
    if (attempt.outputPath) {
        outcome.selectedFormatIdentity = attempt.selectedFormatIdentity;
        outcome.engineRevision = attempt.engineRevision;
        m_deps->ytDlp->emitYouTubeAttemptOutcome(*m_currentAttempt, true, outcome);
    } else if (attempt.lastError) {
        const YouTubeAttemptOutcome failed =
            youTubeFailureOutcome(outcome, YouTubeRecoveryDetails::read(attempt.lastError->details()),
                                  attempt.lastError->effectiveDownloadErrorCode());
        m_deps->ytDlp->emitYouTubeAttemptOutcome(*m_currentAttempt, false, failed);
    }
}

// Reads the stored status afresh, since a pause can be written while the engine stops. A record
// that cannot be read counts as not paused, so the caller goes on to settle it.
QCoro::Task<bool> YtDlpDownloadMonitor::isDownloadPaused()
{
    const Result<DownloadEntity> now = co_await m_record.read();
    co_return now.isSuccess() && now.dataOrNull()->status == DownloadStatus::paused;
}

// Chooses the ending of a run; the first matching branch wins, so their order is part of the
// behaviour. It sets again only when a recovery has prepared the next run. Every other branch ends
// in release().
QCoro::Task<void> YtDlpDownloadMonitor::finishAttempt(Attempt& attempt, bool& again)
{
    const qint64 id = m_job.record.id;
    // Neither is a failure: status and workspace path stay as they are, which leaves the partial
    // files available for a later resume.
    if (attempt.pauseSeen || attempt.interruptionSeen) {
        release();
        co_return;
    }
    // The stream had not begun in time. The stored workspace path is cleared first, then the hook
    // may put the download back in the queue. Without a hook, or when it declines, the record
    // fails.
    if (attempt.liveDeferralSeen) {
        require(co_await m_record.updateTempDirPath(std::nullopt));
        bool requeued = false;
        if (m_deps->onLiveStartupDeferred)
            requeued = co_await m_deps->onLiveStartupDeferred(id);
        if (!requeued) {
            const Result<void> failed = co_await m_record.fail(
                QStringLiteral("Live stream did not begin within the startup grace. Try again when the stream is available."));
            require(failed);
        }
        release();
        co_return;
    }
    // The stall stop can cross with a run that is just finishing. If an output was reported the
    // stall is ignored and the file goes through the normal checks.
    if (m_follower->stalled() && !attempt.outputPath) {
        co_await failStalled();
        co_return;
    }
    // Only runs that are not audio extraction have streams that could be merged again. An audio
    // timeout passes on: a reported output is still completed, and otherwise the cancel branch
    // below fails it.
    if (m_follower->timedOut() && !m_job.request.extractAudio) {
        co_await onTimedOut(attempt);
        co_return;
    }
    if (attempt.outputPath) {
        co_await completeWithOutput(attempt);
        co_return;
    }
    // The engine reports the same event for a user's cancel, a pause that stopped the process and
    // the watchdog's stop. The stored status picks out the pause, and timedOut() separates the
    // other two.
    if (attempt.cancelSeen) {
        if (co_await isDownloadPaused()) {
            release();
            co_return;
        }
        if (!m_follower->timedOut()) {
            require(co_await m_record.updateTempDirPath(std::nullopt));
            require(co_await m_record.updateStatus(DownloadStatus::cancelled));
        } else {
            const Result<void> failed = co_await m_record.fail(
                QStringLiteral("FFmpeg post-processing exceeded %1 during audio extraction.")
                    .arg(YtDlpRunFollower::formatDurationForLog(m_follower->lastBudget())),
                std::nullopt, DownloadErrorCode::ffmpegError);
            require(failed);
        }
        release();
        co_return;
    }
    if (!attempt.lastError) {
        require(co_await m_record.fail(QStringLiteral("Download ended unexpectedly")));
        release();
        co_return;
    }
    if (co_await recoverYouTubeAttempt(*attempt.lastError)) {
        again = true;
        co_return;
    }
    co_await failTerminally(*attempt.lastError);
}

// Decides whether a failed YouTube run gets another one and prepares the members for it. True
// means runBody() must loop; false leaves the error to failTerminally(). Downloads without a
// policy or a current attempt are not retried here.
QCoro::Task<bool> YtDlpDownloadMonitor::recoverYouTubeAttempt(const YtDlpException& error)
{
    if (!m_job.youtubePolicy || !m_currentAttempt)
        co_return false;
    const qint64 id = m_job.record.id;
    const bool blind = m_job.request.contentBlind;
    const YouTubeAttemptPolicy& policy = *m_job.youtubePolicy;
    const YouTubeRecoveryDetails details = YouTubeRecoveryDetails::read(error.details());
    const DownloadErrorCode code = error.effectiveDownloadErrorCode();
    // Three sources can lag behind one another, so the largest is used. If the error reports 0
    // bytes, the workspace holds 5,000,000 and the follower saw 4,800,000, observed is 5,000,000
    // and the failure counts as one after transfer began.
    qint64 partial = details.partialBytes.value_or(0);
    if (m_workspace)
        partial = std::max(partial, partialBytesIn(*m_workspace));
    const qint64 observed = std::max(partial, m_follower->highestDownloadedBytes());
    YouTubeFollowUpFacts facts;
    // A job carries a YouTube policy only when the start found its platform to be YouTube.
    facts.isYouTube = true;
    facts.attempt = *m_currentAttempt;
    facts.code = code;
    facts.details = details;
    facts.observedBytes = observed;
    facts.refreshesUsed = m_locatorRefreshesUsed;
    facts.workspaceKnown = m_workspace.has_value();
    // A one-shot request rules out the locator refresh, because that would run the same request a
    // second time.
    facts.refreshAllowed = !m_job.request.adaptiveOneShotRequest;
    facts.hlsAllowed = !m_hlsFallbackUsed;
    facts.hasCookies = m_job.request.cookiesFile && !m_job.request.cookiesFile->trimmed().isEmpty();
    const YouTubeFollowUp followUp = decideYouTubeFollowUp(policy, facts);
    // The decision returns the count to go on from, and only an actual refresh adds one. If it
    // hands back 1, the refresh below is logged and stored as number 2.
    m_locatorRefreshesUsed = followUp.refreshesUsed;

    if (followUp.kind == YouTubeFollowUpKind::locatorRefresh) {
        ++m_locatorRefreshesUsed;
        // The resolved info holds the media addresses that were just refused. Dropping it makes
        // the engine extract them again, while the unchanged m_workspace lets it resume the
        // partial file.
        m_job.request.resolvedMediaInfoJson.reset();
        appLogger().warning(QStringLiteral("[yt-dlp] YouTube transfer received HTTP 403 after %1 bytes; re-extracting the "
                                           "same route (locator refresh %2/%3) and resuming the advanced partial.")
                                .arg(observed)
                                .arg(m_locatorRefreshesUsed)
                                .arg(kMaxYouTubeLocatorRefreshes));
        // The failed run may have left another status, so the record is set back before the next
        // one starts. If this write fails, the exception ends the monitor instead of starting a
        // run the record does not show.
        require(co_await m_record.updateStatus(DownloadStatus::downloading));
        m_recoveryReason = QStringLiteral("locator_refresh");
        co_return true;
    }

    if (followUp.kind == YouTubeFollowUpKind::hlsFallback) {
        // With no setting hook the fallback to lower quality counts as enabled.
        const bool lowerQuality = m_deps->isQualityFallbackEnabled ? m_deps->isQualityFallbackEnabled() : true;
        m_currentAttempt = policy.hlsFallbackAttempt(lowerQuality, m_currentAttempt->authMode,
                                                     m_job.request.requireWebViewSnapshot);
        m_allowCookieSnapshot = m_currentAttempt->usesCookies();
        m_job.request.resolvedMediaInfoJson.reset();
        appLogger().warning(QStringLiteral("[yt-dlp] YouTube locator refresh failed; advancing once to isolated HLS while "
                                           "retaining the DASH checkpoint."));
        require(co_await m_record.updateStatus(DownloadStatus::downloading));
        m_recoveryReason = QStringLiteral("hls_fallback");
        // From now on the facts of a later failure have hlsAllowed false, so this branch is not
        // offered again. The same flag tells attemptRequest() to mark the run as HLS.
        m_hlsFallbackUsed = true;
        co_return true;
    }

    if (followUp.kind != YouTubeFollowUpKind::authSwitch)
        co_return false;
    // An authSwitch decision must carry the next attempt; it is dereferenced without a test.
    const YouTubeAttempt next = *followUp.nextAttempt;
    if (followUp.phase == YouTubeHttp403Phase::beforeTransfer)
        appLogger().warning(QStringLiteral("[yt-dlp] YouTube HTTP 403 before transfer (0 bytes); switching auth route: %1->%2")
                                .arg(name(m_currentAttempt->authMode), name(next.authMode)));
    else
        appLogger().warning(QStringLiteral("[yt-dlp] YouTube auth-mode retry: %1->%2 error=%3")
                                .arg(name(m_currentAttempt->authMode), name(next.authMode), name(code)));
    // Kept for failTerminally(): if the new route fails too, its error is often only a result of
    // the switch, and the earlier one tells the user more. Each further switch overwrites it.
    m_rememberedFailure = RememberedFailure{code, error.message(), error.details()};
    m_currentAttempt = next;
    m_allowCookieSnapshot = next.usesCookies();
    // The next attempt starts from scratch; the engine removes only a workspace that is its own.
    if (m_workspace && !m_workspace->isEmpty()) {
        const QString workspace = *m_workspace;
        bool removed = false;
        QString cleanupError = QStringLiteral("the workspace could not be removed");
        // Failing to clear the old partials must not cost the retry, so an exception is turned
        // into the same warning as a refusal.
        try {
            removed = co_await m_deps->ytDlp->discardTempDownload(id, workspace);
        } catch (const std::exception& e) {
            removed = false;
            cleanupError = readableMessage(e);
        }
        if (!removed)
            RedactedLog(blind).warning(QStringLiteral("[yt-dlp] Could not clear partial files before YouTube auth-mode "
                                                      "retry: ") + cleanupError,
                                       QStringLiteral("[yt-dlp] Vault auth-mode partial cleanup failed"));
    }
    // Done even when the removal failed. Bytes fetched through the old route must not be resumed
    // by the new one, so both the member and the stored path forget the workspace.
    m_workspace.reset();
    require(co_await m_record.updateTempDirPath(std::nullopt));
    require(co_await m_record.updateStatus(DownloadStatus::downloading));
    m_recoveryReason = QStringLiteral("auth_switch");
    co_return true;
}

// Settles an error that no recovery took. An expired session is surfaced as loginRequired with its
// own message; otherwise a failure remembered from an auth switch replaces this one. If route A
// failed and then route B, the record shows A's code, with B's message only where A's was empty.
QCoro::Task<void> YtDlpDownloadMonitor::failTerminally(const YtDlpException& error)
{
    const bool blind = m_job.request.contentBlind;
    const DownloadErrorCode thisCode = error.effectiveDownloadErrorCode();
    DownloadErrorCode code = thisCode;
    QString message = error.message();
    YtDlpException::Details details = error.details();
    if (DownloadErrorClassifier::isYouTubeSessionExpired(error.message())) {
        code = DownloadErrorCode::loginRequired;
    } else if (m_rememberedFailure) {
        code = m_rememberedFailure->code;
        if (!m_rememberedFailure->message.isEmpty())
            message = m_rememberedFailure->message;
        if (!m_rememberedFailure->details.isEmpty())
            details = m_rememberedFailure->details;
    }
    if (m_rememberedFailure)
        appLogger().info(QStringLiteral("📌 [yt-dlp] Cookie-drop retry escalated %1 → %2. Surfacing original %3 to avoid "
                                        "login-loop artifact.")
                             .arg(name(m_rememberedFailure->code), name(thisCode), name(code)));
    // The report contains the message and the record, so it is left out entirely for content-blind
    // downloads.
    if (!blind)
        emitFailureTelemetry(code, message, details);
    const QString stored
        = RedactedLog(blind).text(message, QStringLiteral("vault_download_engine_error_") + name(code));
    const Result<void> failed = co_await m_record.fail(stored, std::nullopt, code);
    require(failed);
    release();
}

// Hands one failure to the report hook. Everything runs inside a try that catches all exceptions,
// because the record is failed only after this returns and that step must be reached.
void YtDlpDownloadMonitor::emitFailureTelemetry(DownloadErrorCode code, const QString& message,
                                                const YtDlpException::Details& details)
{
    if (m_abandoned || !m_deps->onDownloadFailure)
        return;
    try {
        QVariantMap metadata;
        // The engine's details go in first, so the fixed keys below overwrite entries of the same
        // name. The version is the exception: it is filled in only if the details did not bring
        // one.
        for (auto it = details.begin(); it != details.end(); ++it)
            metadata.insert(it.key(), it.value());
        metadata.insert(QStringLiteral("download_method"), m_job.record.downloadMethod);
        metadata.insert(QStringLiteral("yt_dlp_channel"), QStringLiteral("master-builds"));
        if (!metadata.contains(QStringLiteral("yt_dlp_version")))
            metadata.insert(QStringLiteral("yt_dlp_version"), m_deps->ytDlp->ytDlpVersion());
        metadata.insert(QStringLiteral("quality_label"), m_job.record.qualityLabel.value_or(QString()));
        metadata.insert(QStringLiteral("platform"), m_job.record.platform);
        metadata.insert(QStringLiteral("local_cookies_file_present"), m_job.request.cookiesFile.has_value());
        // An invalid QVariant keeps the key in the map when no browser is used, so its absence can
        // be read as "none".
        metadata.insert(QStringLiteral("local_cookies_from_browser"),
                        m_job.request.cookiesFromBrowser ? QVariant(*m_job.request.cookiesFromBrowser) : QVariant());
        metadata.insert(QStringLiteral("fallback_chain_cursor"), 0);
        metadata.insert(QStringLiteral("fallback_chain_length"), int(m_job.cookieFallbackChain.size()));
        metadata.insert(QStringLiteral("cookie_retry_attempted"), false);
        metadata.insert(QStringLiteral("app_retry_count"), 0);
        metadata.insert(QStringLiteral("terminal_error_code"), name(code));
        metadata.insert(QStringLiteral("effective_error_code"), name(code));
        metadata.insert(QStringLiteral("attempt_index"), 0);
        if (const std::optional<int> status = ExtractVideoInfoUseCase::extractHttpStatusCode(message))
            metadata.insert(QStringLiteral("http_status_code"), *status);
        if (const std::optional<QString> protocol = ExtractVideoInfoUseCase::extractFormatProtocol(message))
            metadata.insert(QStringLiteral("format_protocol"), *protocol);
        DownloadFailureReport report{m_job.record, code, name(code) + QLatin1Char(':') + message,
                                     QStringLiteral("download"), metadata};
        m_deps->onDownloadFailure(std::move(report));
    } catch (...) {
        // The report never disturbs the download.
    }
}

QCoro::Task<void> YtDlpDownloadMonitor::failStalled()
{
    // A pause that came with the stop is the user's: the download waits as paused.
    if (co_await isDownloadPaused()) {
        release();
        co_return;
    }
    // The workspace stays with the record: the next attempt resumes from the bytes it holds.
    const Result<void> failed = co_await m_record.fail(
        YtDlpRunFollower::stalledMessage(), std::nullopt, DownloadErrorCode::networkTimeout);
    require(failed);
    release();
}

// Handles a post-processing timeout of a video. The engine has been stopped by now, so the streams
// it kept can be merged with a plain stream copy, unless the time went into a requested
// conversion.
QCoro::Task<void> YtDlpDownloadMonitor::onTimedOut(const Attempt&)
{
    const qint64 id = m_job.record.id;
    const QString duration = YtDlpRunFollower::formatDurationForLog(m_follower->lastBudget());
    // A stream copy cannot replace a conversion: it would deliver the codec the user asked to
    // change. The record fails instead, naming the target, for example "MP4" for a video format of
    // "mp4".
    if (m_job.request.recodeVideo) {
        appLogger().info(QStringLiteral("⏰ [FFmpeg] Recode exceeded %1 — not attempting merge retry.").arg(duration));
        const QString target = m_job.videoFormat.value_or(m_job.request.recodeVideo.value_or(QStringLiteral("video"))).toUpper();
        const Result<void> failed = co_await m_record.fail(
            QStringLiteral("FFmpeg post-processing exceeded %1 while converting to %2. Try MKV/WebM for high-resolution "
                           "YouTube videos to avoid a slow full conversion.")
                .arg(duration, target),
            std::nullopt, DownloadErrorCode::ffmpegError);
        require(failed);
        release();
        co_return;
    }
    appLogger().info(QStringLiteral("⏰ [FFmpeg] Timeout detected — attempting merge retry..."));
    // The stem is what the kept streams start with. "My.Clip.mp4" gives "My.Clip", because
    // completeBaseName() cuts only at the last dot.
    const QString stem = QFileInfo(QString(m_job.uniqueFilename).remove(QStringLiteral(".%(ext)s"))).completeBaseName();
    QCoro::Task<std::optional<Result<DownloadEntity>>> merge = StartDownloadUseCase::retryMergeWithFFmpeg(
        m_deps, m_job.request.contentBlind, id, stem, m_job.record.savePath, m_job.videoFormat.value_or(QStringLiteral("mp4")),
        m_workspace);
    // A value means the merge has already completed or failed the record, so nothing more is
    // written. An empty result means it changed nothing, and the failure below is then due.
    if (const std::optional<Result<DownloadEntity>> merged = co_await merge) {
        if (merged->isSuccess())
            m_committed = true;
        release();
        co_return;
    }
    const Result<void> failed = co_await m_record.fail(
        QStringLiteral("FFmpeg merge exceeded ") + duration, std::nullopt, DownloadErrorCode::ffmpegError);
    require(failed);
    release();
}

// Takes a reported output to a completed record. All checks that can reject the file come before
// complete(); everything after it is upkeep whose failure may not change the result. Each
// rejection settles the record and releases before it returns.
QCoro::Task<void> YtDlpDownloadMonitor::completeWithOutput(Attempt& attempt)
{
    const bool blind = m_job.request.contentBlind;
    const qint64 id = m_job.record.id;
    QString path = *attempt.outputPath;
    QFileInfo info(path);
    if (!info.exists() || info.size() == 0) {
        // QFileInfo caches what it read, so without the refresh the second test would only repeat
        // the first answer.
        info.refresh();
        if (info.exists() && info.size() >= 1) {
            RedactedLog(blind).info(QStringLiteral("🔄 [yt-dlp] Output file not found at parsed path, and it became "
                                                   "available on exact recheck: ")
                                        + path,
                                    QStringLiteral("[yt-dlp] Vault payload appeared at its exact path"));
        } else {
            co_await failMissingOutput(path, info.exists());
            co_return;
        }
    }
    const qint64 length = info.size();
    const QString source = m_job.sourceUrl.isEmpty() ? m_job.request.url : m_job.sourceUrl;
    // The page address is preferred to the request's own, which may differ from it. An empty
    // result counts as no objection, and so does a valid one.
    const std::optional<FileIntegrityResult> integrity =
        co_await m_deps->fileIntegrity->verifyFileAgainstSource(path, m_job.request.requireAudioStream, source);
    if (integrity && !integrity->valid) {
        if (integrity->fatalIssue) {
            RedactedLog(blind).error(
                QStringLiteral("❌ [FileIntegrity] yt-dlp output failed FATAL integrity check: %1 — "
                               "marking download failed (file: %2 bytes at %3)")
                    .arg(integrity->message.value_or(QString()))
                    .arg(length)
                    .arg(path),
                QStringLiteral("[FileIntegrity] Vault payload failed integrity validation"));
            // The broken file is removed before the record fails, so it does not remain in the
            // save folder as if it were usable. If the removal fails, that is logged and the
            // record fails all the same.
            if (QFileInfo::exists(path))
                if (const auto failure = StartDownloadUseCase::removeDownloadFile(path))
                    RedactedLog(blind).warning(
                        QStringLiteral("⚠️ [FileIntegrity] Could not delete orphan failed file (%1) at %2")
                            .arg(failure->reason, path),
                        QStringLiteral("[FileIntegrity] Vault orphan cleanup failed: ") + failure->vaultCode);
            require(co_await m_record.updateTempDirPath(std::nullopt));
            const QString message = RedactedLog(blind).text(
                integrity->message.value_or(QStringLiteral("Downloaded file failed integrity check")),
                QStringLiteral("vault_download_integrity_failed"));
            const Result<void> failed = co_await m_record.fail(
                message, std::nullopt, integrity->errorCode.value_or(DownloadErrorCode::ffmpegError));
            require(failed);
            release();
            co_return;
        }
        RedactedLog(blind).warning(
            QStringLiteral("⚠️ [FileIntegrity] yt-dlp output has integrity warning: %1 — completing "
                           "download anyway (file: %2 bytes)")
                .arg(integrity->message.value_or(QString()))
                .arg(length),
            QStringLiteral("[FileIntegrity] Vault payload has a non-fatal integrity warning"));
    }
    RedactedLog(blind).info(QStringLiteral("✅ [yt-dlp] Output validated: %1 (%2 bytes)").arg(path).arg(length),
                            QStringLiteral("[yt-dlp] Vault payload validated"));

    // Catches a file in another container than the one asked for, such as webm where mp4 was
    // expected. Unlike a fatal integrity result, this leaves the file in place.
    if (const std::optional<ExtensionMismatch> mismatch =
            detectFinalExtensionMismatch(m_job.audioFormat, m_job.request.extractAudio, path, m_job.videoFormat)) {
        RedactedLog(blind).error(
            QStringLiteral("❌ [C3 fresh-path guard] expected .%1 but got .%2 at %3. Marking download "
                           "failed instead of completing with wrong container.")
                .arg(mismatch->expected, mismatch->actual, path),
            QStringLiteral("[C3 fresh-path guard] Vault payload container mismatch"));
        require(co_await m_record.updateTempDirPath(std::nullopt));
        const Result<void> failed = co_await m_record.fail(
            QStringLiteral("Container mismatch — expected .%1 but output is .%2. The source may not provide a %1-native stream.")
                    .arg(mismatch->expected, mismatch->actual));
        require(failed);
        release();
        co_return;
    }

    const QString bareName = QFileInfo(path).fileName();
    // The engine may have settled on another name. It is passed on only when it differs, so an
    // unchanged name is not written again.
    const std::optional<QString> newName =
        bareName == m_job.record.filename ? std::nullopt : std::optional<QString>(bareName);
    // The size on disk is given as both downloaded and total bytes, which brings the record to
    // exactly 100% whatever the progress estimates said.
    require(co_await m_record.complete(length, length, newName));
    // Set directly after the write, before anything else can throw. From here run() logs errors
    // and leaves the completed status alone.
    m_committed = true;

    if (attempt.qualityLabelOverride) {
        DownloadMetadataUpdate update;
        update.qualityLabel = attempt.qualityLabelOverride;
        require(co_await m_record.updateMetadata(update));
    }
    try {
        if (m_workspace) {
            const QString workspace = *m_workspace;
            // The stored path is cleared only once the workspace is really gone. If the engine
            // declines, the record still names the folder and a later clean-up can find it.
            if (co_await m_deps->ytDlp->discardTempDownload(id, workspace))
                require(co_await m_record.updateTempDirPath(std::nullopt));
        } else {
            require(co_await m_record.updateTempDirPath(std::nullopt));
        }
    } catch (const std::exception& e) {
        RedactedLog(blind).debug(
            QStringLiteral("[YouTube recovery] checkpoint retirement failed after completion for #%1: %2")
                .arg(id)
                .arg(readableMessage(e)),
            QStringLiteral("Vault recovery checkpoint retirement failed after commit"));
    }
    if (!m_job.request.extractAudio) {
        // The record is already completed: a clean-up that goes wrong must not undo that.
        try {
            StartDownloadUseCase::cleanupDashOriginals(path, blind);
        } catch (const std::exception& e) {
            RedactedLog(blind).debug(
                QStringLiteral("⚠️ DASH cleanup post-completion failure (status already completed, ignoring): ")
                    + readableMessage(e),
                QStringLiteral("Vault DASH cleanup failed after commit: ") + vaultErrorCode(std::current_exception()));
        }
    }
    release();
}

// Last chance for a run that reported success without a usable file. The merge takes its names
// from the reported path, so "Clip.mp4" looks for streams of the stem "Clip" and produces an
// "mp4". Audio runs have no stream pair and go straight to the failure.
QCoro::Task<void> YtDlpDownloadMonitor::failMissingOutput(const QString& path, bool exists)
{
    const bool blind = m_job.request.contentBlind;
    const qint64 size = exists ? QFileInfo(path).size() : 0;
    RedactedLog(blind).error(QStringLiteral("❌ [yt-dlp] Output file missing or empty! Path: %1, exists: %2, size: %3")
                                 .arg(path, exists ? QStringLiteral("true") : QStringLiteral("false"))
                                 .arg(size),
                             QStringLiteral("[yt-dlp] Vault payload missing or empty"));
    if (!m_job.request.extractAudio) {
        const QFileInfo reported(path);
        QCoro::Task<std::optional<Result<DownloadEntity>>> merge = StartDownloadUseCase::retryMergeWithFFmpeg(
            m_deps, blind, m_job.record.id, reported.completeBaseName(), m_job.record.savePath, reported.suffix(), m_workspace);
        if (const std::optional<Result<DownloadEntity>> merged = co_await merge) {
            if (merged->isSuccess())
                m_committed = true;
            release();
            co_return;
        }
    }
    // The two cases get different codes: an empty file points to ffmpeg, a missing one to the
    // path.
    Result<void> failed;
    if (exists)
        failed = co_await m_record.fail(
            QStringLiteral("Download produced an empty file (merge may have failed)"), std::nullopt,
            DownloadErrorCode::ffmpegError);
    else
        failed = co_await m_record.fail(
            QStringLiteral("Output file not found after download (merge may have failed)"), std::nullopt,
            DownloadErrorCode::pathNotFound);
    require(failed);
    release();
}

// Gives up what the job holds for its runs. It must not be called between attempts, since a rerun
// reads the same cookie file. It can be reached twice, when an error follows a branch that has
// already released.
void YtDlpDownloadMonitor::release()
{
    if (m_job.request.adaptiveOneShotRequest)
        m_job.request.adaptiveOneShotRequest->discard();
    if (m_job.ownedCookiesFile) {
        const QString file = *m_job.ownedCookiesFile;
        // Cleared before the removal, so a second call does not try again. A file that is already
        // gone is not logged, and one that cannot be removed leaves only a debug line.
        m_job.ownedCookiesFile.reset();
        if (QFileInfo::exists(file) && !QFile::remove(file))
            RedactedLog(m_job.request.contentBlind)
                .debug(QStringLiteral("[yt-dlp] Cookie cleanup skipped: could not remove ") + file,
                       QStringLiteral("[yt-dlp] Vault cookie cleanup failed: removal refused"));
    }
}

} // namespace tarvo
