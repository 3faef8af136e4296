// The yt-dlp retry run of a record: launched detached, it follows the engine to the record's end,
// through the YouTube recovery chain's follow-ups, the stop, the failure and the completion.

#include "features/downloads/data/repositories/download_repository_impl.h"
#include "features/downloads/data/repositories/download_retry_rules.h"

#include "core/logging/app_logger.h"
#include "core/logging/redacted_log.h"
#include "core/utils/file_utils.h"
#include "features/downloads/data/datasources/youtube_recovery_checkpoint.h"
#include "features/downloads/data/datasources/youtube_recovery_receipt.h"
#include "features/downloads/data/datasources/yt_dlp_workspace.h"
#include "features/downloads/domain/recovery/youtube_follow_up.h"
#include "features/downloads/domain/rules/yt_dlp_policies.h"
#include "features/downloads/domain/services/download_control_rules.h"
#include "features/downloads/domain/usecases/start_download_use_case.h"
#include "features/downloads/domain/usecases/yt_dlp_run_follower.h"
#include "features/settings/domain/entities/quality_resolution_parser.h"
#include "features/vault/domain/rules/vault_error_code.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

namespace tarvo {

namespace dc = download_control;

namespace {

// "45s", "1 minute", "12 minutes".
QString retryDurationText(std::chrono::seconds budget)
{
    // Minutes are cut, not rounded: 90 seconds gives "1 minute" and 150 seconds "2 minutes".
    const qint64 s = budget.count();
    if (s < 60)
        return QStringLiteral("%1s").arg(s);
    if (s / 60 == 1)
        return QStringLiteral("1 minute");
    return QStringLiteral("%1 minutes").arg(s / 60);
}

// The output template of a record's file name: its extension becomes ".%(ext)s".
QString retryOutputTemplate(const QString& filename)
{
    // Matches the last extension only, so "clip.part1.mp4" becomes "clip.part1.%(ext)s". A name
    // without a dot comes back unchanged and leaves the template without an extension placeholder.
    static const QRegularExpression extension(QStringLiteral("\\.[^.]+$"));
    QString name = filename;
    const QRegularExpressionMatch m = extension.match(name);
    if (!m.hasMatch())
        return name;
    return name.left(m.capturedStart()) + QStringLiteral(".%(ext)s");
}

} // namespace

void DownloadRepositoryImpl::launchRetryRun(YtDlpRetryArguments arguments, bool vault)
{
    const qint64 id = arguments.downloadId;
    // Raised before the coroutine is started, so isRetryRunning answers true from its first step.
    // It is a count and not a flag because a second run of the same download may be launched
    // before the first has ended.
    m_retryRuns->insert(id, m_retryRuns->value(id) + 1);
    // A QCoro task starts at once and runs on after its Task object is gone, so dropping the
    // object here detaches the run instead of stopping it.
    QCoro::Task<void> detached = runRetryDetached(std::move(arguments), vault);
    Q_UNUSED(detached);
}

QCoro::Task<void> DownloadRepositoryImpl::runRetryDetached(YtDlpRetryArguments arguments, bool vault)
{
    const qint64 id = arguments.downloadId;
    // A copy of the shared pointer, so the counting down at the end works on the table itself and
    // does not go through the repository's member.
    const std::shared_ptr<QHash<qint64, int>> runs = m_retryRuns;
    std::optional<QString> error;
    QString vaultCode;
    try {
        // Nobody awaits this coroutine, so exceptions of the standard kind are caught here and
        // logged; otherwise they would be lost with the detached task.
        co_await retryYtdlpDownload(std::move(arguments));
    } catch (const std::exception& e) {
        error = readableMessage(e);
        vaultCode = vaultErrorCode(std::current_exception());
    }
    if (error)
        RedactedLog(vault).error(QStringLiteral("yt-dlp retry monitoring failed: ") + *error,
                                 QStringLiteral("Vault yt-dlp retry monitor failed: ") + vaultCode);
    // The last run removes the key instead of storing 0. With two runs the count goes from 2 to 1,
    // and then the entry disappears.
    if (runs->value(id) <= 1)
        runs->remove(id);
    else
        runs->insert(id, runs->value(id) - 1);
}

// Testing for the key is enough, because launching stores at least 1 and the last run removes the
// entry.
bool DownloadRepositoryImpl::isRetryRunning(qint64 downloadId) const { return m_retryRuns->contains(downloadId); }

// ---- the yt-dlp retry run --------------------------------------------------------------------

// Where a retry run stands in its YouTube recovery chain, worked out before the engine is called.
struct DownloadRepositoryImpl::RetryYouTubeContext {
    bool isYouTube = false;
    // Taken over from the previous run within a chain, so the follow-ups keep to one policy. It
    // stays unset for other sites unless the arguments bring one.
    std::optional<YouTubeAttemptPolicy> policy;
    // The workspace's receipt when it belongs to this download and still lists a checkpoint.
    std::optional<YouTubeRecoveryReceipt> receipt;
    std::optional<QString> chainId;
    // Position of this engine run in the chain; each follow-up continues with the next number.
    int processAttemptIndex = 0;
    QString reason = QStringLiteral("initial");
    // Counted per sign-in mode and read from the receipt, so it stays 0 when no receipt was
    // accepted.
    int refreshesUsed = 0;
    bool refreshAllowed = true;

    // Empty without a receipt, and also when the receipt's last attempt names no mode; callers
    // have to handle both the same way.
    std::optional<YouTubeAuthMode> receiptAuthMode() const
    {
        return receipt && receipt->lastAttempt() ? receipt->lastAttempt()->authMode : std::nullopt;
    }
};

// A follow-up that replaces a failed attempt, with what the first failure would have recorded.
struct DownloadRepositoryImpl::RetryFollowUp {
    YouTubeFollowUp decision;
    YouTubeAttempt failedAttempt;
    QString storedMessage;
};

QCoro::Task<DownloadRepositoryImpl::RetryYouTubeContext>
DownloadRepositoryImpl::resolveRetryYouTubeContext(const YtDlpRetryArguments& a)
{
    RetryYouTubeContext c;
    c.isYouTube = retry_rules::isYouTubeUrl(a.url);
    if (a.youtubePolicy) {
        c.policy = a.youtubePolicy;
    } else if (c.isYouTube) {
        const YouTubeAttemptPolicy resolved = co_await m_deps.ytDlp->resolveYouTubeAttemptPolicy();
        c.policy = resolved;
    }
    // The receipt is looked up at the start of a chain alone. A follow-up already carries its
    // chain id and takes its state from the arguments.
    if (c.isYouTube && !a.youtubeRecoveryChainId && a.tempDir && !a.tempDir->isEmpty()
        && YouTubeRecoveryCheckpoint::hasCheckpoint(*a.tempDir)) {
        std::optional<YouTubeRecoveryReceipt> receipt = YouTubeRecoveryReceipt::read(*a.tempDir);
        // A receipt counts only if it names this download and its last attempt still lists a
        // checkpoint. The code below relies on that and reads lastAttempt() of an accepted receipt
        // without testing it again.
        if (receipt && receipt->operationId == a.downloadId && receipt->lastAttempt()
            && !receipt->lastAttempt()->checkpoints.isEmpty())
            c.receipt = std::move(receipt);
    }
    // A running chain keeps its id, a receipt continues the chain it was written in, and a YouTube
    // download with neither starts a new one. Other sites get no id.
    if (a.youtubeRecoveryChainId)
        c.chainId = a.youtubeRecoveryChainId;
    else if (c.receipt)
        c.chainId = c.receipt->recoveryChainId;
    else if (c.isYouTube)
        c.chainId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    c.processAttemptIndex = a.youtubeProcessAttemptIndex;
    // Continues after the attempt the receipt recorded, so numbers within a chain do not repeat: a
    // last index of 2 and an argument of 0 give 3.
    if (c.receipt)
        c.processAttemptIndex = std::max(c.processAttemptIndex, c.receipt->lastAttempt()->processAttemptIndex + 1);
    // The order of the tests matters. An HLS run also has a chain id and may have a folder, so it
    // must be recognised first. A switch of sign-in mode carries the chain id but had its folder
    // reset, so it falls through to the attempt index.
    if (a.youtubeHlsFallback)
        c.reason = QStringLiteral("hls_fallback");
    else if (c.receipt || (a.youtubeRecoveryChainId && a.tempDir))
        c.reason = QStringLiteral("locator_refresh");
    else if (a.youtubeAttempt && a.youtubeAttempt->index == 1)
        c.reason = QStringLiteral("auth_switch");
    const std::optional<YouTubeAuthMode> mode = c.receiptAuthMode();
    if (mode)
        c.refreshesUsed = c.receipt->locatorRefreshesUsedForAuthMode(*mode);
    // The arguments can forbid a refresh outright. With a receipt, its remaining allowance for
    // that mode decides, and a receipt without a mode allows none.
    if (!a.allowLocatorRefresh || a.youtubeHlsFallback)
        c.refreshAllowed = false;
    else if (c.receipt)
        c.refreshAllowed = mode && c.receipt->canRefreshLocatorForAuthMode(*mode);
    co_return c;
}

// Runs the follow-up that replaced a failure as a further retry run of the same chain; the record
// keeps downloading meanwhile.
QCoro::Task<void> DownloadRepositoryImpl::runRetryFollowUp(const YtDlpRetryArguments& a, const RetryYouTubeContext& context,
                                                           const RetryFollowUp& followUp, std::optional<QString> workspace)
{
    const qint64 id = a.downloadId;
    const bool vault = dc::looksLikeVaultInboxPath(a.savePath);
    // Works on a copy, so what is not changed below, such as the section, the save path and the
    // request context, carries over to the next attempt.
    YtDlpRetryArguments next = a;
    next.newHttpRecoveryCycle = false;
    next.youtubePolicy = context.policy;
    next.youtubeRecoveryChainId = context.chainId;
    next.youtubeProcessAttemptIndex = context.processAttemptIndex + 1;
    next.youtubeHlsFallback = false;
    // The next attempt should resolve the media again and not start from the information the
    // failed one was given.
    if (next.plan)
        next.plan->resolvedMediaInfoJson.reset();

    switch (followUp.decision.kind) {
    case YouTubeFollowUpKind::none:
        co_return;
    case YouTubeFollowUpKind::locatorRefresh:
        // Keeps the folder and repeats the same attempt, so the bytes already fetched can be
        // continued from.
        next.tempDir = workspace;
        next.allowLocatorRefresh = true;
        next.youtubeAttempt = followUp.failedAttempt;
        co_await m_local.updateDownloadStatus(id, DownloadStatus::downloading);
        // Awaited, not launched: the first run stays open until its follow-ups have ended, and the
        // count behind isRetryRunning covers the entire chain.
        co_await retryYtdlpDownload(std::move(next));
        co_return;
    case YouTubeFollowUpKind::hlsFallback: {
        // Without a setting to ask, a lower quality is allowed.
        const bool lowerQuality = m_deps.qualityFallbackEnabled ? m_deps.qualityFallbackEnabled() : true;
        next.tempDir = workspace;
        // These two switches and youtubeHlsFallback close off all three kinds of follow-up in
        // chooseRetryFollowUp, so a failed HLS run ends the chain.
        next.allowCookieFallback = false;
        next.allowLocatorRefresh = false;
        next.youtubeAttempt = context.policy->hlsFallbackAttempt(lowerQuality, followUp.failedAttempt.authMode, false);
        next.youtubeHlsFallback = true;
        co_await m_local.updateDownloadStatus(id, DownloadStatus::downloading);
        co_await retryYtdlpDownload(std::move(next));
        co_return;
    }
    case YouTubeFollowUpKind::authSwitch:
        break;
    }

    // The other mode starts from scratch: the partial bytes of this one are of no use to it. The
    // engine removes the folder only when it is one of its own workspaces.
    if (workspace && !workspace->isEmpty() && QFileInfo::exists(*workspace)) {
        // A folder that cannot be removed is logged and does not stop the fallback, which gets a
        // new workspace in any case.
        std::optional<QString> cleanupError;
        // What a Vault download's line may carry: the kind of failure, never its text.
        QString cleanupCode = QStringLiteral("workspace_cleanup_failed");
        try {
            const bool removed = co_await m_deps.ytDlp->discardTempDownload(id, *workspace);
            if (!removed)
                cleanupError = QStringLiteral("the workspace could not be removed");
        } catch (const std::exception& e) {
            cleanupError = readableMessage(e);
            cleanupCode = vaultErrorCode(std::current_exception());
        }
        if (cleanupError)
            RedactedLog(vault).warning(
                QStringLiteral("[YtDlp retry] could not clear authenticated partial files for #%1 "
                               "before public fallback: %2")
                    .arg(id)
                    .arg(*cleanupError),
                QStringLiteral("[YtDlp retry] Vault partial cleanup failed for #%1: %2").arg(id).arg(cleanupCode));
    }
    // Cleared even if the folder is still there, so the other mode does not pick up partial files
    // from this one.
    co_await m_local.updateTempDirPath(id, std::nullopt);
    co_await m_local.updateDownloadStatus(id, DownloadStatus::downloading);
    const YouTubeAttempt switched = *followUp.decision.nextAttempt;
    // The plan may be dereferenced because chooseRetryFollowUp drops the switch when the run has
    // none. For an anonymous attempt the cookies must leave the plan, or the request built from it
    // would still carry them.
    if (switched.authMode == YouTubeAuthMode::anonymous)
        next.plan = next.plan->withoutCookies();
    next.tempDir.reset();
    // Allows one switch per chain: the next run reports switchAllowed as false, so the two modes
    // cannot alternate forever.
    next.allowCookieFallback = false;
    next.allowCookieSnapshot = switched.usesCookies();
    next.youtubeAttempt = switched;
    co_await retryYtdlpDownload(std::move(next));
    // The record tells why the first attempt failed, not how the fallback did.
    const std::optional<DownloadEntity> after = co_await findDownload(id);
    // Rewrites the message of a failed record only; a fallback that completed, was paused or was
    // cancelled keeps its own result.
    if (after && after->status == DownloadStatus::failed)
        co_await m_local.updateDownloadStatus(id, DownloadStatus::failed, followUp.storedMessage);
}

YtDlpDownloadRequest DownloadRepositoryImpl::retryRequest(const YtDlpRetryArguments& a, bool vault,
                                                          bool requireAudioStream)
{
    // A run without a plan uses the default values, so the copying below needs no test for each
    // field.
    const RetryDownloadPlan plan = a.plan.value_or(RetryDownloadPlan{});
    YtDlpDownloadRequest r;
    r.downloadId = a.downloadId;
    r.url = a.url;
    r.outputDir = a.savePath;
    r.outputTemplate = retryOutputTemplate(a.filename);
    // Applies to a subtitle-only run with exactly one language. With several languages the
    // ordinary template from the file name is used.
    if (plan.skipDownload && plan.subtitlesLanguages.size() == 1)
        // yt-dlp adds the language itself: "<stem>.%(ext)s" writes "<stem>.<language>.<format>".
        r.outputTemplate = StartDownloadUseCase::subtitleOutputStemForFilename(a.filename, plan.subtitlesLanguages.first())
                           + QStringLiteral(".%(ext)s");
    // The workspace to resume in; without it the engine has no earlier folder to continue from.
    r.existingTempDir = a.tempDir;
    r.contentBlind = vault;
    r.requireProcessTreeContainment = true;
    r.cookiesFile = plan.cookiesFile;
    r.cookiesFromBrowser = plan.cookiesFromBrowser;
    r.subtitlesEnabled = plan.subtitlesEnabled;
    r.subtitleLanguages = plan.subtitlesLanguages;
    r.subtitleFormat = plan.subtitlesFormat;
    r.requireSubtitles = plan.requireSubtitles;
    r.includeAutoSubs = plan.includeAutoSubs;
    r.autoSubsOnly = plan.autoSubsOnly;
    r.newHttpRecoveryCycle = a.newHttpRecoveryCycle;
    r.allowCookieSnapshot = a.allowCookieSnapshot;
    // The settings are copied one by one, so a new plan option reaches the engine on a retry only
    // once it is added here as well.
    r.format = plan.format;
    r.sortOptions = plan.sortOptions;
    r.videoFormat = plan.videoFormat;
    r.audioFormat = plan.audioFormat;
    r.audioBitrateKbps = plan.audioBitrateKbps;
    r.mergeFormatPriority = plan.mergeFormatPriority;
    r.remuxVideo = plan.remuxVideo;
    r.recodeVideo = plan.recodeVideo;
    r.maxVideoHeight = plan.maxVideoHeight;
    r.targetVideoHeight = plan.targetVideoHeight;
    r.cookiesNetscapeContent = plan.cookiesNetscapeContent;
    r.resolvedMediaInfoJson = plan.resolvedMediaInfoJson;
    r.route = plan.route;
    r.archiveEnabled = plan.archiveEnabled;
    r.archiveFile = plan.archiveFile;
    r.linkFilters = plan.linkFilters;
    r.speedLimitBytes = plan.speedLimitBytes;
    r.selectedChapterRanges = StartDownloadUseCase::engineChapterRanges(plan.selectedChapterRanges);
    r.extractAudio = plan.extractAudio;
    r.enforceUniversalPlaybackProfile = plan.enforceUniversalPlaybackProfile;
    r.forceKeyframesAtCuts = plan.forceKeyframesAtCuts;
    r.skipDownload = plan.skipDownload;
    r.postProcessing = plan.postProcessing;
    r.splitChapters = plan.splitChapters;
    r.liveFromStart = plan.liveFromStart;
    r.tiktokRemoveWatermark = plan.tiktokRemoveWatermark;
    r.transfer = plan.transfer;
    r.numSegments = plan.numSegments;
    r.customPostprocessorArgs = plan.customPostprocessorArgs;
    // Comes from the record's quality label and not from the plan, and is the same value
    // acceptRetryOutput later checks the file against.
    r.requireAudioStream = requireAudioStream;
    // Milliseconds become fractional seconds, so 1500 gives 1.5. Start and end are independent,
    // and a missing one leaves that side of the section open.
    if (a.sectionStartMs)
        r.sectionStartTime = double(*a.sectionStartMs) / 1000.0;
    if (a.sectionEndMs)
        r.sectionEndTime = double(*a.sectionEndMs) / 1000.0;
    r.requireWebViewSnapshot = false;
    r.callContext = a.callContext;
    return r;
}

// What one retry run carries from its start to the end the engine reports.
struct DownloadRepositoryImpl::RetryRun {
    qint64 id = 0;
    bool vault = false;
    RetryYouTubeContext youtube;
    RetryDownloadPlan plan;
    bool requireAudioStream = true;
    std::optional<YouTubeAttempt> attempt;
    // Chain id, reason and index shared by whichever outcome is reported at the end, success or
    // failure.
    YouTubeAttemptOutcome outcomeBase;
    // Written by the engine when it makes its workspace, read when the run ends.
    std::shared_ptr<std::optional<QString>> currentTempDir = std::make_shared<std::optional<QString>>();

    std::optional<QString> workspace(const YtDlpRetryArguments& a) const
    {
        // The folder reported by the engine wins. If the run ended before the engine reported one,
        // the folder it was asked to resume in is still the right one.
        return currentTempDir->has_value() ? *currentTempDir : a.tempDir;
    }
};

// A false result means the record has already been marked failed with a message for the user, so
// the caller just stops.
QCoro::Task<bool> DownloadRepositoryImpl::prepareRetryFolder(const YtDlpRetryArguments& a, bool vault)
{
    const qint64 id = a.downloadId;
    std::optional<QString> folderError;
    QString vaultCode;
    try {
        FileUtils::ensureDirectoryExists(a.savePath);
    } catch (const Exception& e) {
        folderError = e.message();
        vaultCode = vaultErrorCode(std::current_exception());
    }
    // The write to the record waits until here because a co_await is not permitted inside a catch
    // handler.
    if (folderError) {
        // Error text and path are filled in by one arg call, so a "%" sequence inside the first is
        // not taken for the next placeholder.
        RedactedLog(vault).error(
            QStringLiteral("❌ [DL-001 retry-folder] Save folder unavailable for retry #%1: %2 at %3")
                .arg(id)
                .arg(*folderError, a.savePath),
            QStringLiteral("[DL-001 retry-folder] Vault staging unavailable for retry #%1: %2").arg(id).arg(vaultCode));
        co_await m_local.updateDownloadStatus(id, DownloadStatus::failed,
                                              QStringLiteral("Cannot save the download — the destination folder is missing "
                                                             "and could not be recreated. Choose a new download folder and "
                                                             "try again."));
        co_return false;
    }
    // A folder can exist and still refuse writes, so this is tested separately and gets a message
    // of its own.
    if (!FileUtils::canWriteToDirectory(a.savePath)) {
        RedactedLog(vault).error(
            QStringLiteral("❌ [DL-001 retry-folder] Save folder not writable for retry #%1 at %2")
                .arg(id)
                .arg(a.savePath),
            QStringLiteral("[DL-001 retry-folder] Vault staging is not writable for retry #%1").arg(id));
        co_await m_local.updateDownloadStatus(id, DownloadStatus::failed,
                                              QStringLiteral("Cannot save the download — no write permission to the "
                                                             "destination folder. Choose a new download folder and try "
                                                             "again."));
        co_return false;
    }
    co_return true;
}

std::optional<YouTubeAttempt> DownloadRepositoryImpl::chooseRetryAttempt(const YtDlpRetryArguments& a,
                                                                         const RetryYouTubeContext& youtube,
                                                                         const RetryDownloadPlan& plan) const
{
    // An attempt set by a follow-up is final. Without a policy, as for other sites, this returns
    // the unset value, and no YouTube outcome or follow-up takes place later.
    if (a.youtubeAttempt || !youtube.policy)
        return a.youtubeAttempt;
    const std::optional<YouTubeAuthMode> mode = youtube.receiptAuthMode();
    if (a.youtubeHlsFallback && mode) {
        const bool lowerQuality = m_deps.qualityFallbackEnabled ? m_deps.qualityFallbackEnabled() : true;
        return youtube.policy->hlsFallbackAttempt(lowerQuality, *mode, false);
    }
    // Goes on in the sign-in mode that left the checkpoint, instead of starting again with the
    // policy's first choice.
    if (mode)
        return youtube.policy->recoveryAttempt(*mode, false);
    return youtube.policy->initialAttempt(false, plan.youtubeAvailability);
}

YtDlpRunFollower::Options DownloadRepositoryImpl::retryFollowerOptions(const RetryRun& run, const DownloadEntity& record,
                                                                       qint64 startBytes)
{
    const qint64 id = run.id;
    // A copy, because the budget callback below keeps the plan and is called after this method has
    // returned.
    const RetryDownloadPlan plan = run.plan;
    const QString label = record.qualityLabel.value_or(QString());
    const std::optional<int> targetHeight = QualityResolutionParser::parseHeight(label);
    // A duration of 0 or less is treated as unknown, so it does not enter the time limit as a real
    // length.
    const std::optional<qint64> mediaDuration =
        record.duration && *record.duration > 0 ? record.duration : std::optional<qint64>();
    const qint64 recordTotal = record.totalBytes;

    YtDlpRunFollower::Options options;
    options.downloadId = id;
    options.clock = m_deps.clock;
    options.registry = m_deps.progressRegistry;
    options.initialDownloadedBytes = startBytes;
    options.logTag = QStringLiteral("[yt-dlp retry]");
    // The callbacks capture the data source this name refers to, not the local name, so they
    // remain valid after the return for as long as the data source lives.
    DownloadLocalDataSource& local = m_local;
    options.writes.progress = [&local, id](qint64 downloaded, qint64 speed, qint64 total) -> QCoro::Task<void> {
        QFuture<void> write = local.updateDownloadProgressWithTotal(id, downloaded, speed, total);
        co_await write;
    };
    options.writes.status = [&local, id](DownloadStatus status) -> QCoro::Task<void> {
        QFuture<void> write = local.updateDownloadStatus(id, status);
        co_await write;
    };
    const auto timeout = m_deps.postProcessingTimeout;
    options.budget = [plan, targetHeight, mediaDuration, recordTotal, timeout](std::optional<qint64> size,
                                                                               bool conversionSeen) {
        // Uses the larger of the recorded and the reported size; a record with 0 and a reported
        // 5000 gives 5000. If both are 0 the size is passed on as unknown.
        const qint64 largest = std::max(recordTotal, size.value_or(0));
        const std::optional<qint64> bytes = largest > 0 ? std::optional<qint64>(largest) : std::nullopt;
        // Once a conversion has been seen, the limit is worked out as for a recoding, even if the
        // plan asked for none.
        const std::optional<QString> recode =
            conversionSeen ? std::optional<QString>(QStringLiteral("output")) : plan.recodeVideo;
        if (timeout)
            return timeout(plan.extractAudio, bytes, recode, targetHeight, mediaDuration);
        return StartDownloadUseCase::resolvePostProcessingTimeout(plan.extractAudio, bytes, recode, targetHeight,
                                                                  mediaDuration);
    };
    const std::shared_ptr<YtDlpDataSource> ytDlp = m_deps.ytDlp;
    // Only stops the process. The cancelled event that results is told apart from a user's
    // cancellation in settleRetryStop, by follower.timedOut().
    options.onWatchdogFired = [ytDlp, id](std::chrono::seconds) {
        appLogger().error(QStringLiteral("⏰ [FFmpeg retry] Post-processing timeout — killing process for #%1").arg(id));
        // The stop is started and not awaited, since this callback is not a coroutine. The
        // captured shared pointer keeps the data source alive for the callback.
        QCoro::Task<void> stop = ytDlp->cancelByDownloadId(id, true);
        Q_UNUSED(stop);
    };
    if (m_deps.stallLimit)
        options.stallLimit = *m_deps.stallLimit;
    // Lets the follower ask whether the download is paused, as a paused download moves no bytes
    // without being stalled.
    options.isHeld = [ytDlp, id] { return ytDlp->isPausedByDownloadId(id); };
    // Like the watchdog, this stops the process and leaves the record alone; settleRetryStop sees
    // follower.stalled() and stores the failure.
    options.onStalled = [ytDlp, id] {
        QCoro::Task<void> stop = ytDlp->cancelByDownloadId(id, true);
        Q_UNUSED(stop);
    };
    options.onLiveStarted = m_deps.markLiveDownloadStarted;
    options.liveStartArmed = true;
    return options;
}

std::shared_ptr<YtDlpDownloadRun> DownloadRepositoryImpl::launchRetryEngine(const YtDlpRetryArguments& a,
                                                                            const RetryRun& run)
{
    const qint64 id = run.id;
    YtDlpDownloadRequest request = retryRequest(a, run.vault, run.requireAudioStream);
    request.youtubeAttempt = run.attempt;
    request.youtubeRecoveryChainId = run.youtube.chainId;
    request.youtubeProcessAttemptIndex = run.youtube.processAttemptIndex;
    request.youtubeHlsFallback = a.youtubeHlsFallback;
    DownloadLocalDataSource& local = m_local;
    // The callback goes to the engine with the request and outlives this method, so it owns a
    // share of currentTempDir. The folder is remembered in memory before it is stored, so
    // RetryRun::workspace knows it even if the write fails.
    request.onTempDir = [&local, id, currentTempDir = run.currentTempDir](QString folder) -> QCoro::Task<void> {
        *currentTempDir = folder;
        QFuture<void> write = local.updateTempDirPath(id, folder);
        co_await write;
    };
    return m_deps.ytDlp->downloadWithProgress(std::move(request));
}

// True means the run is settled and nothing more may be written; false leaves an error or a
// completed file to the caller. The order of the tests matters, because a stall and a timeout both
// arrive as engine stops and have to be told from a cancellation.
QCoro::Task<bool> DownloadRepositoryImpl::settleRetryStop(const RetryRun& run, const YtDlpTerminalEvent& terminal,
                                                          const YtDlpRunFollower& follower)
{
    const qint64 id = run.id;
    // Nothing is written to the record here, so its workspace path stays available for resuming.
    // The same holds for the shutdown case below.
    if (std::holds_alternative<YtDlpDownloadPaused>(terminal)) {
        appLogger().info(QStringLiteral("⏸️ yt-dlp retry paused for #%1").arg(id));
        co_return true;
    }
    if (std::holds_alternative<YtDlpDownloadInterrupted>(terminal)) {
        appLogger().warning(QStringLiteral("yt-dlp retry interrupted by app shutdown for #%1").arg(id));
        co_return true;
    }
    if (std::holds_alternative<YtDlpLiveStartupDeferred>(terminal)) {
        // The stored path is cleared first, so a requeued download starts with a new workspace. If
        // there is no callback for requeueing, or it declines, the record fails with a message and
        // is not left downloading.
        co_await m_local.updateTempDirPath(id, std::nullopt);
        bool requeued = false;
        if (m_deps.requeueLiveStartupDeferred)
            requeued = co_await m_deps.requeueLiveStartupDeferred(id);
        if (!requeued)
            co_await m_local.updateDownloadStatus(
                id, DownloadStatus::failed,
                QStringLiteral("Live stream did not begin within the startup grace. Try again when the stream is available."));
        co_return true;
    }
    // Has to come before the cancellation test: the stall handler stops the run by cancelling it,
    // and the record would otherwise end as cancelled and lose its path. A run that completed
    // despite the stall still goes on to its completion.
    if (follower.stalled() && !std::holds_alternative<YtDlpDownloadComplete>(terminal)) {
        // The workspace stays with the record: the next attempt resumes from the bytes it holds.
        co_await m_local.updateDownloadStatus(
            id, DownloadStatus::failed,
            storedDownloadFailure(run.vault, DownloadErrorCode::networkTimeout, YtDlpRunFollower::stalledMessage()));
        appLogger().error(QStringLiteral("❌ yt-dlp retry stalled for #%1").arg(id));
        co_return true;
    }
    if (!std::holds_alternative<YtDlpDownloadCancelled>(terminal))
        co_return false;
    // Both a timeout and a real cancellation give up the workspace, unlike the stall above.
    co_await m_local.updateTempDirPath(id, std::nullopt);
    // The watchdog also stops the engine by cancelling it. Here that becomes a failure with a
    // reason, because the user did not ask for the stop.
    if (follower.timedOut()) {
        const QString duration = retryDurationText(follower.lastBudget());
        // The recode target is named first, then the wanted container, then the word "video", in
        // capitals: "mp4" is shown as "MP4".
        const QString target =
            run.plan.recodeVideo.value_or(run.plan.videoFormat.value_or(QStringLiteral("video"))).toUpper();
        co_await m_local.updateDownloadStatus(
            id, DownloadStatus::failed,
            storedDownloadFailure(run.vault, DownloadErrorCode::ffmpegError,
                                  QStringLiteral("FFmpeg post-processing exceeded %1 while converting to %2 (retry).")
                                      .arg(duration, target)));
        appLogger().error(
            QStringLiteral("❌ yt-dlp retry timed out for #%1 (FFmpeg post-process exceeded %2)").arg(id).arg(duration));
    } else {
        co_await m_local.updateDownloadStatus(id, DownloadStatus::cancelled);
        appLogger().info(QStringLiteral("🚫 yt-dlp retry cancelled for #%1").arg(id));
    }
    co_return true;
}

// Reports the failed attempt and then has decideYouTubeFollowUp choose what may replace it. The
// caller must have checked that the attempt and the policy are set, since both are dereferenced
// without a test.
std::optional<DownloadRepositoryImpl::RetryFollowUp>
DownloadRepositoryImpl::chooseRetryFollowUp(const YtDlpRetryArguments& a, RetryRun& run, const YtDlpException& error,
                                            const YtDlpRunFollower& follower, const QString& stored)
{
    const DownloadErrorCode code = error.effectiveDownloadErrorCode();
    const YouTubeAttempt& attempt = *run.attempt;
    const RetryYouTubeContext& youtube = run.youtube;
    const YouTubeRecoveryDetails details = YouTubeRecoveryDetails::read(error.details());
    run.outcomeBase.partialBytes = follower.highestDownloadedBytes();
    // Sent before a follow-up is chosen, so an attempt that gets replaced still leaves its own
    // outcome.
    m_deps.ytDlp->emitYouTubeAttemptOutcome(attempt, false, youTubeFailureOutcome(run.outcomeBase, details, code));
    const std::optional<QString> workspace = run.workspace(a);
    // Takes the highest of three sources, as one alone can miss bytes: 0 from the follower, 4096
    // from the error and 2000000 on disk give 2000000. Too low a number could make a broken
    // transfer look like one that had not begun.
    qint64 observed = std::max(follower.highestDownloadedBytes(), details.partialBytes.value_or(0));
    if (youtube.isYouTube && workspace)
        observed = std::max(observed, YtDlpWorkspace::partialBytesInDirectory(*workspace));
    YouTubeFollowUpFacts facts;
    facts.isYouTube = youtube.isYouTube;
    facts.attempt = attempt;
    facts.code = code;
    facts.details = details;
    facts.observedBytes = observed;
    facts.refreshesUsed = youtube.refreshesUsed;
    facts.workspaceKnown = workspace.has_value();
    facts.refreshAllowed = youtube.refreshAllowed;
    // An HLS run may not lead to another one, so this fallback happens once in a chain.
    facts.hlsAllowed = !a.youtubeHlsFallback;
    facts.switchAllowed = a.allowCookieFallback;
    // A path of blanks counts as no cookie file.
    facts.hasCookies = run.plan.cookiesFile && !run.plan.cookiesFile->trimmed().isEmpty();
    RetryFollowUp followUp{decideYouTubeFollowUp(*youtube.policy, facts), attempt, stored};
    switch (followUp.decision.kind) {
    case YouTubeFollowUpKind::none:
        break;
    case YouTubeFollowUpKind::locatorRefresh:
        appLogger().warning(QStringLiteral("[YtDlp retry] YouTube transfer received HTTP 403 after %1 bytes; waiting "
                                           "for the process to close before locator refresh %2/%3.")
                                .arg(observed)
                                .arg(followUp.decision.refreshesUsed + 1)
                                .arg(kMaxYouTubeLocatorRefreshes));
        break;
    case YouTubeFollowUpKind::hlsFallback:
        appLogger().warning(QStringLiteral("[YtDlp retry] YouTube locator refresh failed; advancing once to isolated "
                                           "HLS while retaining the DASH checkpoint."));
        break;
    case YouTubeFollowUpKind::authSwitch:
        // The phase picks the log line here; the switch itself was decided above.
        if (followUp.decision.phase == YouTubeHttp403Phase::beforeTransfer)
            appLogger().warning(QStringLiteral("[YtDlp retry] YouTube HTTP 403 before transfer (0 bytes); switching %1->%2")
                                    .arg(name(attempt.authMode), name(followUp.decision.nextAttempt->authMode)));
        else
            appLogger().warning(QStringLiteral("[YtDlp retry] YouTube %1 attempt failed (%2); retrying once through %3")
                                    .arg(name(attempt.authMode), name(code), name(followUp.decision.nextAttempt->authMode)));
        // Without a plan there is nothing to run the other mode with: the failure stands.
        if (!a.plan)
            followUp.decision.kind = YouTubeFollowUpKind::none;
        break;
    }
    // A missing decision and one withdrawn for lack of a plan both become an empty result, so the
    // caller has a single test to make.
    if (followUp.decision.kind == YouTubeFollowUpKind::none)
        return std::nullopt;
    return followUp;
}

QCoro::Task<void> DownloadRepositoryImpl::settleRetryFailure(const YtDlpRetryArguments& a, RetryRun& run,
                                                             const YtDlpException& error,
                                                             const YtDlpRunFollower& follower)
{
    const qint64 id = run.id;
    const DownloadErrorCode code = error.effectiveDownloadErrorCode();
    // For a Vault download a fixed phrase replaces the engine's message, which could name the
    // content. The error code is kept in both cases.
    const QString stored
        = RedactedLog(run.vault).text(storedDownloadFailure(false, code, error.message()),
                                      storedDownloadFailure(false, code, QStringLiteral("vault_retry_engine_error")));
    if (run.attempt && run.youtube.policy) {
        if (const std::optional<RetryFollowUp> followUp = chooseRetryFollowUp(a, run, error, follower, stored)) {
            const std::optional<QString> workspace = run.workspace(a);
            // The follow-up writes the record's final state itself. Marking it failed here first
            // would show a failure while the chain is still working.
            QCoro::Task<void> following = runRetryFollowUp(a, run.youtube, *followUp, workspace);
            co_await following;
            co_return;
        }
    }
    // The workspace path is left on the record, so a later retry can resume from the bytes it
    // holds.
    co_await m_local.updateDownloadStatus(id, DownloadStatus::failed, stored);
    if (follower.timedOut())
        RedactedLog(run.vault).error(
            QStringLiteral("❌ yt-dlp retry failed for #%1 (post-process timeout): %2").arg(id).arg(error.message()),
            QStringLiteral("yt-dlp Vault retry failed for #%1 (post-process timeout)").arg(id));
    else
        RedactedLog(run.vault).error(QStringLiteral("❌ yt-dlp retry failed for #%1: %2").arg(id).arg(error.message()),
                                     QStringLiteral("yt-dlp Vault retry failed for #%1 (%2)").arg(id).arg(name(code)));
}

// Three checks in order: the file is there and not empty, its integrity, its container. On false
// the record has already been marked failed and its workspace path cleared, so the caller must not
// complete it.
QCoro::Task<bool> DownloadRepositoryImpl::acceptRetryOutput(const YtDlpRetryArguments& a, const RetryRun& run,
                                                            const QString& path)
{
    const qint64 id = run.id;
    const bool vault = run.vault;
    const RetryDownloadPlan& plan = run.plan;
    const QFileInfo info(path);
    if (!info.exists() || info.size() <= 0) {
        // An existing file here must be an empty one. The two cases differ in message and in error
        // code, so the user learns whether the file vanished or was written without content.
        const bool empty = info.exists();
        RedactedLog(vault).error(
            QStringLiteral("❌ [DL-001 retry-finalize] yt-dlp reported complete but the output file is "
                           "%1 at %2 for #%3 — marking failed (no monitor throw).")
                .arg(empty ? QStringLiteral("empty") : QStringLiteral("missing"), path)
                .arg(id),
            QStringLiteral("[DL-001 retry-finalize] Vault payload is missing for #%1").arg(id));
        co_await m_local.updateTempDirPath(id, std::nullopt);
        const QString detail =
            empty ? QStringLiteral("Download could not be finalized — the saved file is empty. Please try again.")
                  : QStringLiteral("Download could not be finalized — the saved file is missing. It may have been moved or "
                                   "deleted during the download. Please try again.");
        const QString stored =
            storedDownloadFailure(vault, empty ? DownloadErrorCode::ffmpegError : DownloadErrorCode::pathNotFound, detail);
        co_await m_local.updateDownloadStatus(id, DownloadStatus::failed, stored);
        co_return false;
    }
    const qint64 length = info.size();
    // A run that skips the media, such as one for subtitles, has no audio or video stream to
    // verify.
    if (!plan.skipDownload) {
        const std::optional<FileIntegrityResult> verdict =
            co_await m_deps.fileIntegrity->verifyFileAgainstSource(path, run.requireAudioStream, a.url);
        // Rejects the file only when the verdict is both invalid and fatal. An invalid but
        // non-fatal verdict is logged further down and accepted, and no verdict at all passes.
        if (verdict && !verdict->valid && verdict->fatalIssue) {
            RedactedLog(vault).error(
                QStringLiteral("❌ [FileIntegrity retry] yt-dlp retry output failed FATAL integrity "
                               "check: %1 (file: %2 bytes at %3)")
                    .arg(verdict->message.value_or(QString()))
                    .arg(length)
                    .arg(path),
                QStringLiteral("[FileIntegrity retry] Vault payload failed integrity validation"));
            // The rejected file is removed so that it is not mistaken for a finished download. If
            // that fails it is logged, and the record still fails for the integrity reason.
            if (QFileInfo::exists(path))
                if (const auto failure = StartDownloadUseCase::removeDownloadFile(path))
                    RedactedLog(vault).warning(
                        QStringLiteral("⚠️ [FileIntegrity retry] Could not delete orphan failed file (%1) at %2")
                            .arg(failure->reason, path),
                        QStringLiteral("[FileIntegrity retry] Vault orphan cleanup failed: ") + failure->vaultCode);
            co_await m_local.updateTempDirPath(id, std::nullopt);
            co_await m_local.updateDownloadStatus(
                id, DownloadStatus::failed,
                storedDownloadFailure(vault, verdict->errorCode.value_or(DownloadErrorCode::ffmpegError),
                                      verdict->message.value_or(QStringLiteral("Downloaded file failed integrity check"))));
            co_return false;
        }
        if (verdict && !verdict->valid)
            RedactedLog(vault).warning(
                QStringLiteral("⚠️ [FileIntegrity retry] yt-dlp retry output has integrity warning: %1 "
                               "— completing anyway (file: %2 bytes)")
                    .arg(verdict->message.value_or(QString()))
                    .arg(length),
                QStringLiteral("[FileIntegrity retry] Vault payload has a non-fatal integrity warning"));
    }
    // The file may be sound and still have the wrong container, for instance when mp4 was wanted
    // and webm came out. The retry fails then, so the user does not get another format unnoticed.
    if (const std::optional<ExtensionMismatch> mismatch =
            detectFinalExtensionMismatch(plan.audioFormat, plan.extractAudio, path, plan.videoFormat)) {
        RedactedLog(vault).error(
            QStringLiteral("❌ [C3 retry-path guard] expected .%1 but got .%2 at %3 for #%4. Marking "
                           "retry failed instead of completing wrong container.")
                .arg(mismatch->expected, mismatch->actual, path)
                .arg(id),
            QStringLiteral("[C3 retry-path guard] Vault payload container mismatch for #%1").arg(id));
        co_await m_local.updateTempDirPath(id, std::nullopt);
        co_await m_local.updateDownloadStatus(id, DownloadStatus::failed,
                                              QStringLiteral("Container mismatch on retry — expected .%1 but output is .%2.")
                                                  .arg(mismatch->expected, mismatch->actual));
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> DownloadRepositoryImpl::finishRetryCompletion(const YtDlpRetryArguments& a, const RetryRun& run,
                                                                const YtDlpDownloadComplete& done,
                                                                const YtDlpRunFollower& follower)
{
    const qint64 id = run.id;
    // Describes the engine's attempt, which did succeed, and is therefore sent before the file is
    // checked. A file rejected below does not take it back.
    if (run.attempt) {
        YouTubeAttemptOutcome succeeded = run.outcomeBase;
        succeeded.partialBytes = follower.highestDownloadedBytes();
        succeeded.selectedFormatIdentity = done.selectedFormatIdentity;
        succeeded.engineRevision = done.engineRevision;
        m_deps.ytDlp->emitYouTubeAttemptOutcome(*run.attempt, true, succeeded);
    }
    const QString path = done.outputPath;
    QCoro::Task<bool> accepting = acceptRetryOutput(a, run, path);
    // On a rejection the record already carries its failure, so nothing more is to be written.
    if (!co_await accepting)
        co_return;
    const QFileInfo info(path);
    const qint64 length = info.size();
    // Read before the commit, and used twice: to commit against the state seen here, and later to
    // know which browser secrets belong to the download.
    const std::optional<DownloadEntity> snapshot = co_await findDownload(id);
    const QString bare = info.fileName();
    // Passed on only if the name changed: a record for "clip.webm" whose output is "clip.mp4" gets
    // the new name, an equal name gives none.
    const std::optional<QString> finalName = bare == a.filename ? std::nullopt : std::optional<QString>(bare);
    // The real file size is given as both downloaded and total, so the two agree on the finished
    // record. If the record is no longer active nothing below runs, and the workspace and the
    // secrets are kept.
    if (!co_await commitCompletionIfActive(id, length, length, finalName, snapshot))
        co_return;
    if (done.producedByHlsFallback && !run.plan.extractAudio) {
        // A height of 720 gives "720p (HLS fallback)". The label replaces the quality first asked
        // for, which the fallback may not have reached.
        const QString hlsLabel = done.hlsFallbackHeight ? QStringLiteral("%1p (HLS fallback)").arg(*done.hlsFallbackHeight)
                                                        : QStringLiteral("HLS fallback");
        // The record is already complete: a label or workspace write that fails is not the
        // download's failure, and the clean-up after it still runs.
        std::optional<QString> labelFailure;
        try {
            QFuture<void> labelWrite = m_local.updateDownloadMetadata(id, std::nullopt, std::nullopt, std::nullopt, hlsLabel);
            co_await labelWrite;
        } catch (const std::exception& e) {
            labelFailure = readableMessage(e);
        }
        if (labelFailure)
            appLogger().debug(
                QStringLiteral("[YouTube HLS] actual-quality metadata update failed after retry completion for #%1: %2")
                    .arg(id)
                    .arg(*labelFailure));
    }
    std::optional<QString> retirementFailure;
    try {
        // The workspace is given up only after the commit, since until then it is what a further
        // attempt would resume from.
        const std::optional<QString> folder = run.workspace(a);
        // With no folder known there is just the stored path to clear. Otherwise the path is
        // cleared once the folder is really gone, so a folder that could not be removed can still
        // be found through the record.
        if (!folder) {
            co_await m_local.updateTempDirPath(id, std::nullopt);
        } else if (co_await m_deps.ytDlp->discardTempDownload(id, *folder)) {
            co_await m_local.updateTempDirPath(id, std::nullopt);
        }
    } catch (const std::exception& e) {
        retirementFailure = readableMessage(e);
    }
    if (retirementFailure)
        RedactedLog(run.vault)
            .debug(QStringLiteral("[YouTube recovery] checkpoint retirement failed after retry completion for #%1: %2")
                       .arg(id)
                       .arg(*retirementFailure),
                   QStringLiteral("Vault recovery checkpoint retirement failed after commit"));
    // Comes last because restoreRetryContext needs these secrets for as long as the download might
    // be retried.
    if (snapshot) {
        QCoro::Task<void> forgetting = deleteBrowserSecrets(snapshot->browserIntentId, id, snapshot->url);
        co_await forgetting;
    }
    RedactedLog(run.vault).info(QStringLiteral("✅ yt-dlp retry completed for #%1: %2").arg(id).arg(path),
                                QStringLiteral("yt-dlp Vault retry completed for #%1").arg(id));
}

// One engine run from preparation to its end. A YouTube failure can lead back here through
// runRetryFollowUp, so the method may be active several times in a chain, each with its own
// arguments, which is why they are taken by value.
QCoro::Task<void> DownloadRepositoryImpl::retryYtdlpDownload(YtDlpRetryArguments a)
{
    RetryRun run;
    run.id = a.downloadId;
    run.vault = dc::looksLikeVaultInboxPath(a.savePath);
    run.youtube = co_await resolveRetryYouTubeContext(a);
    QCoro::Task<bool> preparing = prepareRetryFolder(a, run.vault);
    if (!co_await preparing)
        co_return;

    // Measured before the engine starts, so the follower begins with the bytes already on disk and
    // not with 0.
    const qint64 startBytes = a.tempDir ? YtDlpWorkspace::partialBytesInDirectory(*a.tempDir) : 0;
    const DownloadEntity record = co_await requireDownload(run.id);
    run.plan = a.plan.value_or(RetryDownloadPlan{});
    // A label such as "1080p Video Only" turns the demand for sound off, without regard to case.
    // Any other label, or none, keeps it on.
    run.requireAudioStream = !record.qualityLabel.value_or(QString()).toLower().contains(QLatin1String("video only"));
    // Needs the YouTube context and the plan, so both have to be filled in before this line.
    run.attempt = chooseRetryAttempt(a, run.youtube, run.plan);
    run.outcomeBase.recoveryChainId = run.youtube.chainId;
    run.outcomeBase.recoveryReason = run.youtube.reason;
    run.outcomeBase.processAttemptIndex = run.youtube.processAttemptIndex;

    // Built before the engine is launched, since its options take in the starting bytes and the
    // record as they are before the run changes them.
    YtDlpRunFollower follower(retryFollowerOptions(run, record, startBytes));
    std::shared_ptr<YtDlpDownloadRun> engineRun = launchRetryEngine(a, run);
    const std::optional<YtDlpTerminalEvent> terminal = co_await follower.follow(engineRun);
    // The follower gave no final event, so there is nothing to settle and the record is left as it
    // stands.
    if (!terminal)
        co_return;
    // Stops are settled before errors, so a stall that ends in an engine error is stored as a
    // stall and does not start a YouTube follow-up.
    QCoro::Task<bool> stopping = settleRetryStop(run, *terminal, follower);
    if (co_await stopping)
        co_return;
    if (const auto* failed = std::get_if<YtDlpDownloadError>(&*terminal)) {
        QCoro::Task<void> failing = settleRetryFailure(a, run, failed->error, follower);
        co_await failing;
        co_return;
    }
    // std::get throws if the event is not a completion. That holds because pauses, interruptions,
    // deferred live starts and cancellations were settled above and errors just before; a new kind
    // of event needs its own branch ahead of this line.
    QCoro::Task<void> finishing = finishRetryCompletion(a, run, std::get<YtDlpDownloadComplete>(*terminal), follower);
    co_await finishing;
}

} // namespace tarvo
