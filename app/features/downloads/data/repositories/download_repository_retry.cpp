// Running a download again from its saved state: the retry of a record (first start of a queued
// yt-dlp download, automatic and manual retries), from its admission to the start on its engine.
// The yt-dlp retry run that follows the engine to the record's end is download_repository_retry_run.cpp.

#include "features/downloads/data/repositories/download_repository_impl.h"
#include "features/downloads/data/repositories/download_retry_rules.h"

#include "core/logging/app_logger.h"
#include "core/logging/redacted_log.h"
#include "core/utils/file_utils.h"
#include "core/utils/platform_detector.h"
#include "features/downloads/data/datasources/youtube_promotion_receipt.h"
#include "features/downloads/data/repositories/interrupted_output_check.h"
#include "features/downloads/domain/entities/download_mapper.h"
#include "features/downloads/data/datasources/youtube_recovery_checkpoint.h"
#include "features/downloads/data/datasources/youtube_recovery_receipt.h"
#include "features/downloads/domain/recovery/youtube_follow_up.h"
#include "features/downloads/domain/recovery/youtube_url.h"
#include "features/downloads/data/datasources/yt_dlp_workspace.h"
#include "features/downloads/domain/rules/yt_dlp_policies.h"
#include "features/downloads/domain/entities/gallery_download_plan.h"
#include "features/downloads/domain/services/download_control_rules.h"
#include "features/downloads/domain/rules/download_error_classifier.h"
#include "features/downloads/domain/services/download_referer_holder.h"
#include "features/downloads/domain/usecases/start_download_use_case.h"
#include "features/downloads/domain/usecases/yt_dlp_run_follower.h"
#include "features/vault/domain/rules/vault_error_code.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <climits>
#include <csignal>
#include <unistd.h>

namespace tarvo {

namespace dc = download_control;

namespace {

// Throws rather than returns, so a caller can go on below the check without an else branch, for
// example dereferencing a pointer it has just tested. The data argument carries a machine-readable
// code beside the sentence for the user; the disk space check uses it that way.
[[noreturn]] void downloadFailure(const QString& message, QVariant data = {})
{
    throw DownloadException(AppException::download(message, std::nullopt, std::move(data)));
}

HeaderMap headerMap(const BrowserHeaderEntries& entries)
{
    HeaderMap map;
    for (const auto& [name, value] : entries)
        map.insert(name, value);
    return map;
}

// The loop does not stop at the first match, so with two entries of one name the last one wins.
// Names are compared case-sensitively, so the caller must use the spelling the entries were saved
// in.
std::optional<QString> headerValue(const BrowserHeaderEntries& entries, const QString& name)
{
    std::optional<QString> found;
    for (const auto& [key, value] : entries)
        if (key == name)
            found = value;
    return found;
}

} // namespace

// ---- gallery failure texts -------------------------------------------------------------------

QString DownloadRepositoryImpl::galleryFailureMessage(const std::optional<QString>& previous, const QString& latest)
{
    // Keeps the first failure through any number of retries and replaces just the latest one.
    // "some_code: HTTP 500" followed by "timeout" gives "Original gallery failure: HTTP 500;
    // latest retry failure: timeout"; a further "HTTP 404" changes the tail to "HTTP 404" and
    // leaves "HTTP 500" in place. With no earlier text the latest failure is returned bare.
    const QString before = previous.value_or(QString()).trimmed();
    if (before.isEmpty())
        return latest;
    static const QString original = QStringLiteral("Original gallery failure: ");
    static const QString separator = QStringLiteral("; latest retry failure: ");
    QString first;
    // Searched anywhere in the text, not just at its start, so a code stored in front of an
    // already combined message is dropped together with everything before the marker.
    const qsizetype at = before.indexOf(original);
    if (at >= 0) {
        first = before.mid(at + original.size());
        // Cuts off the previous "latest" part; without this the message would grow by one failure
        // with each retry.
        const qsizetype cut = first.indexOf(separator);
        if (cut >= 0)
            first = first.left(cut);
    } else {
        // Strips one leading code made of letters and underscores up to its colon, so the combined
        // sentence starts with readable text. A prefix containing a digit or a space does not
        // match and stays.
        static const QRegularExpression storedCode(QStringLiteral("^[a-zA-Z_]+:"));
        first = QString(before).remove(storedCode).trimmed();
    }
    return original + first + separator + latest;
}

// The fixed sentence takes the place of the latest failure, so the reason the download first
// failed for stays readable in front of it.
QString DownloadRepositoryImpl::galleryReplayUnavailableMessage(const std::optional<QString>& previous)
{
    return galleryFailureMessage(
        previous, QStringLiteral("This older gallery download has no saved retry data. Start it again from the source."));
}

// ---- retry -----------------------------------------------------------------------------------

QCoro::Task<Result<void>> DownloadRepositoryImpl::retryDownload(qint64 downloadId, bool applyRetryBackoff,
                                                                bool consumeRetryAttempt,
                                                                std::optional<RetryDownloadPlan> plan,
                                                                RetryDownloadOptions options)
{
    // Held in this coroutine's frame, so the admission stays taken until the awaited body below
    // has ended. A yt-dlp retry is launched detached, which means the body ends before the
    // download itself does. Without a workAdmission dependency the retry goes on with no lease.
    std::shared_ptr<void> lease;
    if (m_deps.workAdmission) {
        lease = m_deps.workAdmission->tryAcquireForNewDownload();
        // A refusal here is returned as a failed Result, before the record has been read or
        // written, so its status stays as it was.
        if (!lease)
            co_return Result<void>::failure(
                DownloadException(AppException::download(QStringLiteral("process_work_admission_closed_for_update"))));
    }
    // The lambda is not a coroutine itself: it calls retryAdmitted, which takes the plan and the
    // options by value and so keeps its own copies across suspensions. Changing those parameters
    // to references would tie the running task to the life of this closure.
    std::function<QCoro::Task<void>()> body = [this, downloadId, applyRetryBackoff, consumeRetryAttempt, plan, options] {
        return retryAdmitted(downloadId, applyRetryBackoff, consumeRetryAttempt, plan, options);
    };
    QCoro::Task<Result<void>> run = runCatching<void>(std::move(body));
    co_return co_await run;
}

// What the admission of a retry settled: the workspace it goes on from (none: from the start), the
// attempts already made and whether the download manager's service owns the record.
struct DownloadRepositoryImpl::RetryAdmission {
    // Can be unset while the loaded record still names a folder: after a restart from the
    // beginning, or after a leftover HLS partial was removed. Later steps must therefore read the
    // workspace here and not from the record.
    std::optional<QString> workspace;
    // Goes back to 0 when a manual retry resets a used-up budget, whereas the loaded record keeps
    // the old number.
    int retryCount = 0;
    bool daemon = false;
};

QCoro::Task<void> DownloadRepositoryImpl::retryAdmitted(qint64 downloadId, bool applyRetryBackoff,
                                                        bool consumeRetryAttempt, std::optional<RetryDownloadPlan> plan,
                                                        RetryDownloadOptions options)
{
    // One snapshot serves all the steps below. enterRetry later uses its status as the expected
    // value when it moves the record, which is how a change made in between is noticed.
    const DownloadEntity download = co_await requireDownload(downloadId);
    QCoro::Task<std::optional<RetryAdmission>> admitting = admitRetry(download, consumeRetryAttempt, options);
    const std::optional<RetryAdmission> admission = co_await admitting;
    // No admission means a quiet skip, such as an automatic retry of a cancelled record, and ends
    // without an error. Refusals the caller has to hear about are thrown instead.
    if (!admission)
        co_return;
    // Done before enterRetry, because a missing or invalid recipe throws. At this point the record
    // has not yet moved to downloading, so it is not left in that state without an engine.
    QCoro::Task<BrowserRecipeRestore> restoring = restoreRetryContext(download, std::move(plan), options);
    BrowserRecipeRestore context = co_await restoring;
    QCoro::Task<bool> entering = enterRetry(download, *admission, applyRetryBackoff, consumeRetryAttempt, options);
    if (!co_await entering)
        co_return;
    QCoro::Task<void> dispatching = dispatchRetry(download, *admission, std::move(context), options);
    co_await dispatching;
}

// Whether the record may run again at all, and from what: a cancelled one only at the user's word, a
// complete one only from the beginning, within the vault's and the retry budget's rules.
QCoro::Task<std::optional<DownloadRepositoryImpl::RetryAdmission>>
DownloadRepositoryImpl::admitRetry(const DownloadEntity& download, bool consumeRetryAttempt, const RetryDownloadOptions& options)
{
    const qint64 downloadId = download.id;
    const QString& method = download.downloadMethod;
    // Subtitle runs count as yt-dlp here and in dispatchRetry, while the disk space check and the
    // restored direct-request context apply to the plain yt-dlp method alone.
    const bool ytDlpRun = method == download_method::ytdlp || method == download_method::ytdlpSubtitle;
    if (download.status == DownloadStatus::cancelled) {
        if (!options.manualRetry) {
            appLogger().info(QStringLiteral("Automatic retry skipped for cancelled download %1.").arg(downloadId));
            co_return std::nullopt;
        }
        // Even at the user's word the earlier attempt has to be out of the way first. While it is
        // still stopping the retry is refused, so that two engine runs do not work on the same
        // record.
        if (ytDlpRun && !m_deps.ytDlp->prepareRetryAfterCancellation(downloadId))
            downloadFailure(QStringLiteral("The previous download attempt is still stopping. Try again shortly."));
    }
    if (download.status == DownloadStatus::completed && !options.restartFromBeginning)
        downloadFailure(QStringLiteral("This download is already complete."));
    // Placed ahead of this method's first write to the record and its first removal of a
    // workspace, so an exception from this guard leaves both as they were.
    co_await guardVaultDispatch(download);
    // The same text goes to the record and into the exception, so the list and the caller show one
    // reason. The stored message is fed back in, which keeps the original failure visible.
    if (download.isGalleryDlDownload() && !retry_rules::isGalleryReplayable(download)) {
        const QString message = galleryReplayUnavailableMessage(download.errorMessage);
        co_await m_local.updateDownloadStatus(downloadId, DownloadStatus::failed, message);
        downloadFailure(message);
    }
    RetryAdmission admission;
    admission.retryCount = download.retryCount;
    admission.workspace = download.tempDirPath;
    // Checked before the HLS clean-up below, so a refused record keeps its workspace and its
    // counters.
    if (download.isOneShotBrowserPost())
        downloadFailure(QStringLiteral("A one-shot browser POST cannot be retried."));
    // YouTube records skip this step and keep their folder, in which resolveRetryYouTubeContext
    // looks for a recovery checkpoint. The dereference below relies on hasOrphanedHlsPartial
    // answering true just for a workspace that is set.
    if (ytDlpRun && !retry_rules::isYouTubeUrl(download.url) && m_deps.ytDlp->hasOrphanedHlsPartial(admission.workspace)) {
        // The folder goes first and the record follows. If the removal is refused, the record
        // still points to the folder and a later retry can try the clean-up again.
        if (!co_await m_deps.ytDlp->discardTempDownload(downloadId, *admission.workspace))
            downloadFailure(QStringLiteral("The previous live HLS partial could not be cleared safely. Try again or remove "
                                           "this download before starting a new one."));
        co_await m_local.updateTempDirPath(downloadId, std::nullopt);
        // The bytes are gone, so progress and total start at zero. The loaded snapshot keeps the
        // old sizes, and guardYtdlpFullRestartDiskSpace still uses them as its estimate.
        co_await m_local.updateDownloadProgress(downloadId, 0, 0);
        co_await m_local.updateTotalBytes(downloadId, 0);
        admission.workspace.reset();
    }
    // Forgets the workspace for this retry only; the stored path is cleared in enterRetry, after
    // the back-off and the stop check. With no workspace the disk space check treats the retry as
    // a full download.
    if (options.restartFromBeginning)
        admission.workspace.reset();
    admission.daemon = co_await daemonOwned(downloadId);
    if (admission.daemon && dc::looksLikeVaultInboxPath(download.savePath))
        downloadFailure(QStringLiteral("Vault downloads cannot be retried by the daemon."));
    // The count holds attempts already made, so reaching the limit is enough to refuse. With a
    // limit of 3, a record at 2 may run once more and is then at 3, where the next automatic retry
    // stops here. A start that consumes no attempt passes whatever the count is.
    if (consumeRetryAttempt && admission.retryCount >= retry_rules::kRetryLimit) {
        if (options.manualRetry) {
            // Stored count and local copy are reset together: enterRetry derives the attempt
            // number from the copy and then increments the stored value, so both arrive at 1.
            co_await m_local.resetRetryCount(downloadId);
            appLogger().info(QStringLiteral("🔄 Manual retry reset retry budget for download %1 (was %2/%3)")
                                 .arg(downloadId)
                                 .arg(admission.retryCount)
                                 .arg(retry_rules::kRetryLimit));
            admission.retryCount = 0;
        } else {
            const QString message = retry_rules::retryBudgetExhaustedMessage(download.errorMessage);
            appLogger().warning(QStringLiteral("Download %1 exceeded max retries (%2)").arg(downloadId).arg(retry_rules::kRetryLimit));
            // The status is written before the throw, so the record shows that its budget is used
            // up even if the caller drops the exception.
            co_await m_local.updateDownloadStatus(downloadId, DownloadStatus::failed, message);
            downloadFailure(message);
        }
    }
    co_return admission;
}

// What a browser hand-off saved beside the record: its recipe, or the request context of a
// direct download. A retry without it would reach the media without the page's sign-in.
QCoro::Task<DownloadRepositoryImpl::BrowserRecipeRestore>
DownloadRepositoryImpl::restoreRetryContext(const DownloadEntity& download, std::optional<RetryDownloadPlan> plan,
                                            const RetryDownloadOptions& options)
{
    const qint64 downloadId = download.id;
    const QString& method = download.downloadMethod;
    const bool vault = dc::looksLikeVaultInboxPath(download.savePath);
    const bool browserIntent = BrowserSessionCookieVault::isBrowserIntentId(download.browserIntentId);
    // These two are set as a pair or not at all in each branch below, and dispatchRetry attaches a
    // context to the run just when it finds both.
    std::optional<QString> contextUrl;
    std::optional<SniffContext> sniff;
    if (browserIntent) {
        // The restored plan is built on top of the one passed in, so it replaces that plan instead
        // of competing with it.
        QCoro::Task<BrowserRecipeRestore> restoring =
            restoreBrowserRecipe(downloadId, plan, vault, options.browserRecipeFallback);
        BrowserRecipeRestore restored = co_await restoring;
        plan = std::move(restored.plan);
        contextUrl = std::move(restored.contextUrl);
        sniff = std::move(restored.sniff);
    } else if (method == download_method::ytdlp && m_deps.directRequestVault) {
        QCoro::Task<std::optional<BrowserDirectRequestContext>> reading =
            m_deps.directRequestVault->read(downloadId, download.url);
        const std::optional<BrowserDirectRequestContext> context = co_await reading;
        if (context) {
            // A saved context may hold cookies alone. No request context is stamped then, and the
            // cookies still reach the plan through withDirectBrowserContext below.
            if (!context->headers.isEmpty() || !context->requestHeaderScopes.isEmpty()) {
                SniffStampOptions stamp;
                stamp.headers = headerMap(context->headers);
                // Headers saved per origin take precedence. Otherwise, when the context says its
                // headers belong to one origin, the whole set is filed under the origin of the
                // download's own URL.
                if (!context->requestHeaderScopes.isEmpty()) {
                    QMap<QString, HeaderMap> origins;
                    for (const auto& [scope, headers] : context->requestHeaderScopes)
                        origins.insert(scope, headerMap(headers));
                    stamp.requestHeadersByOrigin = origins;
                } else if (context->originScopedHeaders) {
                    if (const std::optional<QString> origin = BrowserSessionCookieVault::originOf(download.url))
                        stamp.requestHeadersByOrigin = QMap<QString, HeaderMap>{{*origin, *stamp.headers}};
                }
                // The saved referer comes first, then the page the download came from, then the
                // media URL itself, so the stamp gets a referer even for a record without a source
                // page.
                QString referer = headerValue(context->headers, QStringLiteral("referer"))
                                      .value_or(download.sourceUrl.isEmpty() ? download.url : download.sourceUrl);
                sniff = DownloadRefererHolder::stamp(download.url, referer, download.title, stamp);
                if (sniff)
                    contextUrl = download.url;
            }
            // Applied whether or not a request context was stamped. From here on the plan is set
            // even if the caller passed none, because the helper starts from an empty one.
            plan = withDirectBrowserContext(plan, *context);
        }
    }
    // A page the download came from that no platform claims is the referer the media needs.
    if (!sniff && method == download_method::ytdlp && !browserIntent) {
        // Also reached when a direct context was read but gave no stamp. A source equal to the
        // download URL adds nothing and is skipped, as is a page of a recognised platform.
        const QString source = download.sourceUrl.trimmed();
        if (!source.isEmpty() && source != download.url
            && PlatformDetector::detectPlatform(source) == VideoPlatform::unknown) {
            SniffStampOptions stamp;
            stamp.thumbnail = download.thumbnail;
            stamp.isHlsManifest = StartDownloadUseCase::isAdaptiveManifestUrl(download.url);
            sniff = DownloadRefererHolder::stamp(download.url, source, download.title, stamp);
            if (sniff)
                contextUrl = download.url;
        }
    }
    co_return BrowserRecipeRestore{std::move(plan), std::move(contextUrl), std::move(sniff)};
}

// The room for a full restart, the back-off of an automatic retry, and the record's move to
// downloading; false when the record was stopped or changed meanwhile.
QCoro::Task<bool> DownloadRepositoryImpl::enterRetry(const DownloadEntity& download, const RetryAdmission& admission,
                                                     bool applyRetryBackoff, bool consumeRetryAttempt,
                                                     const RetryDownloadOptions& options)
{
    const qint64 downloadId = download.id;
    const int retryCount = admission.retryCount;
    // Runs before the back-off and before the status change, so a retry that lacks room fails at
    // once and does not wait first.
    if (download.downloadMethod == download_method::ytdlp)
        co_await guardYtdlpFullRestartDiskSpace(download, admission.workspace);

    // Doubles with each attempt and adds up to 999 ms at random, so that retries which failed
    // together spread out. Count 0 gives 1000 to 1999 ms, count 3 gives 8000 to 8999 ms. The
    // exponent stops at 20, which keeps the shift within range for a large count.
    const qint64 delayMs = (qint64(1) << std::min(retryCount, 20)) * 1000 + QRandomGenerator::global()->bounded(1000);
    if (consumeRetryAttempt) {
        if (options.manualRetry)
            appLogger().info(QStringLiteral("⏳ Retrying download %1 now after user action (attempt %2/%3)")
                                 .arg(downloadId)
                                 .arg(retryCount + 1)
                                 .arg(retry_rules::kRetryLimit));
        else
            appLogger().info(QStringLiteral("⏳ Retrying download %1 in %2s (attempt %3/%4)")
                                 .arg(downloadId)
                                 .arg(delayMs / 1000)
                                 .arg(retryCount + 1)
                                 .arg(retry_rules::kRetryLimit));
    } else {
        appLogger().info(QStringLiteral("Starting queued download %1").arg(downloadId));
    }
    // A manual retry does not wait. For the others the record may be paused, cancelled or changed
    // during the sleep, so the checks after it must not trust the snapshot.
    if (applyRetryBackoff && !options.manualRetry) {
        QCoro::Task<void> wait = m_deps.sleep(std::chrono::milliseconds(delayMs));
        co_await wait;
    }

    // Awaited on its own: g++ 12 destroys the task of a co_await inside "&&" once too often.
    bool galleryStopped = false;
    // Just the gallery method asks this extra question; the other methods rely on the status
    // comparison below.
    if (download.isGalleryDlDownload())
        galleryStopped = co_await isGalleryDownloadStopped(downloadId);
    if (galleryStopped) {
        appLogger().info(QStringLiteral("[gallery-dl] Retry for download %1 stopped after cancellation.").arg(downloadId));
        co_return false;
    }
    if (options.restartFromBeginning)
        co_await m_local.updateTempDirPath(downloadId, std::nullopt);
    // A compare-and-set: the move succeeds if the record still has the status it was loaded with.
    // A record loaded as queued and cancelled during the wait is no longer queued, so nothing is
    // written and the cancellation stands.
    const QList<DownloadStatus> from{download.status};
    if (!co_await m_local.transitionDownloadStatusIfCurrent(from, downloadId, DownloadStatus::downloading)) {
        appLogger().info(QStringLiteral("Retry skipped because download %1 changed state during preparation.").arg(downloadId));
        co_return false;
    }
    // After the move to downloading: a finished record's counters are not writable, so a restart
    // of a completed download would otherwise keep showing its old bytes.
    if (options.restartFromBeginning)
        co_await m_local.updateDownloadProgress(downloadId, 0, 0);
    // Counted after the move succeeded, so a retry skipped above costs no attempt.
    if (consumeRetryAttempt)
        co_await m_local.incrementRetryCount(downloadId);
    co_return true;
}

// The run on the record's own engine: the download manager's service, gallery-dl, a direct start, or
// a yt-dlp retry run with the restored plan and context.
QCoro::Task<void> DownloadRepositoryImpl::dispatchRetry(const DownloadEntity& download, const RetryAdmission& admission,
                                                        BrowserRecipeRestore context, const RetryDownloadOptions& options)
{
    const qint64 downloadId = download.id;
    const QString& method = download.downloadMethod;
    const bool ytDlpRun = method == download_method::ytdlp || method == download_method::ytdlpSubtitle;
    const std::optional<RetryDownloadPlan>& plan = context.plan;
    // Ownership by the service is tested ahead of the method, so such a record goes there
    // whichever engine its method names.
    if (admission.daemon) {
        if (!m_deps.daemon)
            downloadFailure(QStringLiteral("TR Download Manager service is unavailable"));
        co_await m_deps.daemon->retry(downloadId);
        // The user may have cancelled while the service was taking the retry. The record is
        // therefore read again; a cancellation is passed on to the service and the stored status
        // is left alone.
        const std::optional<DownloadEntity> now = co_await findDownload(downloadId);
        if (now && now->status == DownloadStatus::cancelled) {
            co_await m_deps.daemon->cancel(downloadId);
            appLogger().info(QStringLiteral("[TDM] Cancel won while retry %1 was starting.").arg(downloadId));
        } else {
            // Moves the record from downloading back to queued, because the service has accepted
            // the retry but not yet reported a start.
            co_await m_local.updateDownloadStatus(downloadId, DownloadStatus::queued);
            appLogger().info(QStringLiteral("[TDM] Download %1 queued for daemon retry").arg(downloadId));
        }
        co_return;
    }
    if (download.isGalleryDlDownload()) {
        // Named first: a conditional's temporary inside a co_await expression is destroyed twice by g++ 12.
        const std::optional<QString> cookiesFile = plan ? plan->cookiesFile : std::nullopt;
        const std::optional<QString> cookiesFromBrowser = plan ? plan->cookiesFromBrowser : std::nullopt;
        const std::optional<QString> proxyUrl = plan ? plan->route.proxyUrl : std::nullopt;
        std::shared_ptr<const CookieFileLease> cookiesLease = plan ? plan->cookiesFileLease : nullptr;
        // Of the plan, just the cookies and the proxy are passed on; everything else about the run
        // has to come from the record.
        co_await startGalleryDownload(download, cookiesFile, cookiesFromBrowser, proxyUrl, std::move(cookiesLease));
        co_return;
    }
    if (!ytDlpRun) {
        // startDownload reports through a Result, while the other branches throw. Raising its
        // exception gives the caller of this step one way to see a failure.
        const Result<void> started = co_await startDownload(downloadId);
        if (const Exception* e = started.exceptionOrNull())
            e->raise();
        co_return;
    }
    // Not fatal: retryRequest falls back to an empty plan. The YouTube switch to another sign-in
    // mode, however, is given up when the run has no plan.
    if (!plan)
        appLogger().warning(QStringLiteral("⚠️ Retry %1 without RetryDownloadPlan — container fidelity cannot be guaranteed "
                                           "(will fall back to yt-dlp defaults).")
                                .arg(downloadId));
    YtDlpRetryArguments run;
    // Taken from the admission, not from the record, whose loaded copy may still name a folder
    // that was discarded or deliberately left behind.
    run.tempDir = admission.workspace;
    run.filename = download.filename;
    run.downloadId = downloadId;
    run.plan = plan;
    run.savePath = download.savePath;
    run.sectionStartMs = download.sectionStartMs;
    run.sectionEndMs = download.sectionEndMs;
    run.url = plan && plan->sourceUrlOverride ? *plan->sourceUrlOverride : download.url;
    // Set for a manual retry; runRetryFollowUp turns it off again for the further runs of the same
    // chain.
    run.newHttpRecoveryCycle = options.manualRetry;
    if (context.contextUrl && context.sniff)
        run.callContext = run.callContext.withSniffContext(*context.contextUrl, *context.sniff);
    // Returns once the run is launched, without waiting for the download. The arguments hold
    // copies of the plan and context, so the run does not depend on this frame.
    launchRetryRun(std::move(run), dc::looksLikeVaultInboxPath(download.savePath));
}

RetryDownloadPlan DownloadRepositoryImpl::withDirectBrowserContext(const std::optional<RetryDownloadPlan>& plan,
                                                                   const BrowserDirectRequestContext& context)
{
    const RetryDownloadPlan base = plan.value_or(RetryDownloadPlan{});
    // Without saved cookies the plan stays as it was; saved headers travel separately, in the
    // request context.
    if (!context.netscapeCookies)
        return base;
    RetryDownloadPlan::BrowserOverrides overrides;
    overrides.cookiesNetscapeContent = context.netscapeCookies;
    // Both other cookie sources are handed over explicitly empty beside the saved cookie text, so
    // the cookies saved for this download are the ones meant to be used.
    overrides.cookiesFile = std::optional<QString>();
    overrides.cookiesFromBrowser = std::optional<QString>();
    return base.copyWithBrowserOverrides(overrides);
}

QCoro::Task<DownloadRepositoryImpl::BrowserRecipeRestore>
DownloadRepositoryImpl::restoreBrowserRecipe(qint64 downloadId, std::optional<RetryDownloadPlan> plan, bool vault,
                                             bool browserRecipeFallback)
{
    QFuture<std::optional<db::BrowserIntentJournalEntry>> reading = m_local.getBrowserIntentJournalByDownloadId(downloadId);
    const std::optional<db::BrowserIntentJournalEntry> entry = co_await reading;
    // A record that came from a browser hand-off does not fall back to a plain retry when its
    // recipe cannot be read: the retry ends here.
    if (!entry || !m_deps.browserRecipes)
        downloadFailure(QStringLiteral("The saved browser download recipe is missing."));
    std::optional<QString> failure;
    QString vaultCode;
    BrowserRecipeRestore restored;
    try {
        const BrowserRecipeFacts recipe = m_deps.browserRecipes->read(entry->envelopeJson, int(entry->handoffVersion));
        std::optional<BrowserSessionCredentials> credentials;
        if (m_deps.sessionCookieVault) {
            QCoro::Task<std::optional<BrowserSessionCredentials>> readingCredentials =
                m_deps.sessionCookieVault->readCredentials(recipe.intentId);
            credentials = co_await readingCredentials;
        }
        // Narrowed to the recipe's URL before anything below reads the credentials, so both the
        // headers and the cookies of the plan come from the scoped set.
        if (credentials)
            credentials = BrowserSessionCookieVault::scopeCookieHeaderForYtDlp(*credentials, recipe.url);

        // Later entries replace earlier ones: the recipe's, then the scoped, then the sensitive.
        BrowserHeaderEntries headers = recipe.headers;
        // Overwrites each entry of the same name in place and appends the rest. [referer A, x 1]
        // overlaid with [referer B, y 2] becomes [referer B, x 1, y 2].
        const auto layer = [](BrowserHeaderEntries& onto, const BrowserHeaderEntries& over) {
            for (const auto& [name, value] : over) {
                bool replaced = false;
                for (auto& entry : onto)
                    if (entry.first == name) {
                        entry.second = value;
                        replaced = true;
                    }
                if (!replaced)
                    onto.append({name, value});
            }
        };
        QMap<QString, HeaderMap> origins;
        if (credentials) {
            layer(headers, BrowserSessionCookieVault::requestHeadersForUrl(credentials->requestHeaderScopes, recipe.url));
            layer(headers, credentials->sensitiveHeaders);
            for (const auto& [scope, scoped] : credentials->requestHeaderScopes)
                origins.insert(scope, headerMap(scoped));
            if (!origins.isEmpty()) {
                if (const std::optional<QString> origin = BrowserSessionCookieVault::originOf(recipe.url)) {
                    // The recipe's own origin needs its ordinary headers as well as the scoped
                    // ones, so its set is built again from both and replaces the entry the loop
                    // above may have made.
                    BrowserHeaderEntries own = recipe.headers;
                    for (const auto& [scope, scoped] : credentials->requestHeaderScopes)
                        if (scope == *origin)
                            layer(own, scoped);
                    origins.insert(*origin, headerMap(own));
                }
            }
        }
        // Stamped for recipes that are not of the yt-dlp kind; the others carry what they need in
        // the plan alone.
        if (!recipe.ytdlpKind && (!headers.isEmpty() || !origins.isEmpty())) {
            SniffStampOptions stamp;
            stamp.headers = headerMap(headers);
            if (!origins.isEmpty())
                stamp.requestHeadersByOrigin = origins;
            else if (credentials && !credentials->sensitiveHeaders.isEmpty())
                if (const std::optional<QString> origin = BrowserSessionCookieVault::originOf(recipe.url))
                    stamp.requestHeadersByOrigin = QMap<QString, HeaderMap>{{*origin, *stamp.headers}};
            const QString referer =
                headerValue(headers, QStringLiteral("referer")).value_or(recipe.pageUrl.value_or(recipe.url));
            restored.sniff = DownloadRefererHolder::stamp(recipe.url, referer, recipe.title, stamp);
            if (restored.sniff)
                restored.contextUrl = recipe.url;
        }

        std::optional<QString> sourceOverride = recipe.retrySourceUrl;
        // Noted before the YouTube rule below can fill in an override. That rule changes the
        // source but not the format: a YouTube recipe without its own retry source keeps
        // formatSelector unless the caller asked for the fallback.
        const bool plannerOverride = sourceOverride.has_value();
        if (!sourceOverride && recipe.ytdlpKind) {
            const QUrl url(recipe.url);
            const QString host = url.host().toLower();
            // The leading dot in the suffix admits subdomains and keeps out hosts that merely end
            // in the same letters.
            if (url.scheme() == QLatin1String("https")
                && (host == QLatin1String("youtube.com") || host.endsWith(QLatin1String(".youtube.com"))))
                sourceOverride = recipe.url;
        }
        const QString format =
            browserRecipeFallback || plannerOverride ? recipe.retryFormatSelector : recipe.formatSelector;
        std::optional<QString> resolvedInfo;
        // With an override the source is to be resolved again, so no earlier media info goes
        // along. Otherwise the recipe's info is preferred to the plan's.
        if (!sourceOverride)
            resolvedInfo = recipe.resolvedInfoJson ? recipe.resolvedInfoJson
                                                   : (plan ? plan->resolvedMediaInfoJson : std::nullopt);

        RetryDownloadPlan::BrowserOverrides overrides;
        overrides.format = std::optional<QString>(format);
        // A plan passed in decides on audio extraction and the cookie file or browser, while
        // format, exact trim and source come from the recipe. Cookie text from the session
        // credentials beats the plan's.
        overrides.extractAudio = plan ? plan->extractAudio : recipe.audioSelection;
        overrides.forceKeyframesAtCuts = recipe.exactTrim;
        overrides.cookiesFile = plan ? plan->cookiesFile : std::nullopt;
        overrides.cookiesFromBrowser = plan ? plan->cookiesFromBrowser : std::nullopt;
        overrides.cookiesNetscapeContent =
            credentials && credentials->cookies ? credentials->cookies : (plan ? plan->cookiesNetscapeContent : std::nullopt);
        overrides.resolvedMediaInfoJson = resolvedInfo;
        overrides.sourceUrlOverride = sourceOverride;
        restored.plan = plan.value_or(RetryDownloadPlan{}).copyWithBrowserOverrides(overrides);
    } catch (const std::exception& e) {
        failure = readableMessage(e);
        // The code has to be taken inside the handler, since std::current_exception returns null
        // once it has been left.
        vaultCode = vaultErrorCode(std::current_exception());
    }
    if (failure) {
        RedactedLog(vault).error(QStringLiteral("Browser recipe restore failed for download %1").arg(downloadId),
                                 QStringLiteral("Vault Browser recipe restore failed for download %1: %2")
                                     .arg(downloadId)
                                     .arg(vaultCode),
                                 *failure);
        // The caller gets this fixed sentence; the underlying reason goes to the log.
        downloadFailure(QStringLiteral("The saved browser download recipe is invalid."));
    }
    co_return restored;
}

QCoro::Task<void> DownloadRepositoryImpl::guardYtdlpFullRestartDiskSpace(const DownloadEntity& download,
                                                                         std::optional<QString> workspace)
{
    qint64 reusable = 0;
    // Any reusable byte, partial media or intermediate, counts as a resume and skips the check.
    // Even a small remainder has this effect.
    if (workspace)
        reusable = YtDlpWorkspace::partialBytesInDirectory(*workspace) + YtDlpWorkspace::intermediateBytesInDirectory(*workspace);
    if (reusable > 0)
        co_return;
    // The larger of the two, since the total may be unknown: total 0 with 700 bytes downloaded
    // gives an estimate of 700. With neither known there is nothing to measure against, and the
    // retry passes.
    const qint64 needed = std::max(download.totalBytes, download.downloadedBytes);
    if (needed <= 0 || !m_deps.diskProbe)
        co_return;
    const std::optional<bool> output = m_deps.diskProbe(download.savePath, needed);
    // The temporary folder is asked for twice the size: for 1000 bytes the output folder must have
    // room for 1000 and the temporary one for 2000.
    const std::optional<bool> temp = m_deps.diskProbe(QDir::tempPath(), needed * 2);
    // An empty optional is unequal to false, so a probe that cannot tell lets the retry go on. It
    // takes a definite "no" from one of the two to refuse it.
    if (output != false && temp != false)
        co_return;
    appLogger().warning(QStringLiteral("Retry preflight rejected download %1: no reusable temp media, outputRequired=%2 "
                                       "bytes, tempRequired=%3 bytes + headroom=524288000 bytes")
                            .arg(download.id)
                            .arg(needed)
                            .arg(needed * 2));
    const QString message = QStringLiteral("Not enough disk space to retry this download");
    co_await m_local.updateDownloadStatus(download.id, DownloadStatus::failed, message);
    downloadFailure(message, QStringLiteral("insufficient_disk_space"));
}

} // namespace tarvo
