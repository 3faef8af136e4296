/*
 * Restarts failed or deferred downloads, at the user's request or as automatic recovery. The entry
 * points differ in the manual flag and the RetryOptions they pass to retryDownloadWith, which lets
 * one retry per id run at a time and ties it to a token; retryDownloadOnce then makes the checks,
 * waits and starts the download. For an expired media link, refreshCdnUrlAndRetry resolves the
 * source page again and storeRefreshedLinkAndRetry saves the new link before taking the same retry
 * path. The marks, tokens and replays live in m_queue, which may be disposed or drop a recovery
 * during a co_await, hence the checks after suspensions.
 */
#include "features/downloads/presentation/providers/download_retries.h"

#include "core/errors/app_exception.h"
#include "core/errors/error_reporter.h"
#include "core/logging/app_logger.h"
#include "core/utils/platform_detector.h"
#include "features/downloads/domain/entities/retry_download_plan.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/domain/services/download_control_rules.h"
#include "features/downloads/domain/rules/download_error_classifier.h"
#include "features/downloads/domain/services/failure_recovery_rules.h"
#include "features/settings/domain/entities/quality_resolution_parser.h"
#include "features/downloads/domain/repositories/queued_download_launcher.h"
#include "features/downloads/domain/services/retry_plan_builder.h"
#include "features/downloads/domain/services/retry_scheduler_service.h"
#include "features/downloads/presentation/providers/downloads_notifier.h"

#include <QCoroFuture>
#include <QPromise>
#include <QRandomGenerator>
#include <algorithm>

namespace tarvo {

using namespace std::chrono_literals;

namespace {

// The class name of a resolver failure without its namespace, as the log lines name it.
QString failureTypeName(const std::exception& error)
{
    const auto* known = dynamic_cast<const Exception*>(&error);
    // An exception from outside the app's own hierarchy has no type name to look up, so the log
    // gets a general word.
    if (!known)
        return QStringLiteral("Exception");
    const QString name = errorTypeName(*known);
    // For a::B the last "::" is at 1, so the cut starts at 3 and leaves B. Without "::",
    // lastIndexOf gives -1 and mid(-1) returns the whole name.
    return name.mid(name.lastIndexOf(QLatin1String("::")) + (name.contains(QLatin1String("::")) ? 2 : 0));
}

// The resolver item a failed TikTok download is refreshed to: the first media item whose label
// answers the download's quality label, else the only media item, else none.
std::optional<GalleryDlItem> tikTokRefreshItem(const DownloadEntity& download, const QList<GalleryDlItem>& items)
{
    // Items that are not media are dropped first, so that they neither answer the label nor spoil
    // the single-item fallback below.
    QList<GalleryDlItem> media;
    for (const GalleryDlItem& item : items)
        if (failure_recovery::isTikTokResolverMediaExtension(item.extension))
            media << item;
    const QString wanted = download.qualityLabel.value_or(QString()).toLower();
    for (const GalleryDlItem& item : media)
        if (failure_recovery::tikTokRefreshLabelMatches(wanted, item.label))
            return item;
    // Several media items without a matching label give no result: picking one of them could swap
    // the download for another item of the same post.
    if (media.size() == 1)
        return media.first();
    return std::nullopt;
}

} // namespace

// Tries the label's exact text first, ignoring case and outer spaces, then the nearest video
// height that is not above the wanted one. There is no result for an empty label, for a label
// without a height, or when every video with a known height is taller.
std::optional<Quality> DownloadRetries::matchCdnRefreshQuality(const DownloadEntity& download, const QList<Quality>& qualities)
{
    const QString wanted = download.qualityLabel.value_or(QString()).trimmed().toLower();
    if (wanted.isEmpty())
        return std::nullopt;
    // The exact pass accepts every media type, while the height search below takes videos alone,
    // so the label of an audio quality can match here and nowhere else.
    for (const Quality& q : qualities)
        if (q.qualityText.trimmed().toLower() == wanted)
            return q;
    const std::optional<int> height = QualityResolutionParser::parseHeight(wanted);
    if (!height)
        return std::nullopt;
    std::optional<Quality> best;
    // Starts below any real height, so the first video that fits is taken. With 1080 wanted and
    // heights 1440, 720, 720 and 480, the 1440 is too tall, the first 720 wins, and neither the
    // second 720 nor the 480 is greater than it.
    int bestHeight = -1;
    for (const Quality& q : qualities) {
        if (q.mediaType != MediaType::video)
            continue;
        const std::optional<int> h = QualityResolutionParser::heightForQuality(q);
        // The tallest not above the wanted height; equal heights keep their list order.
        if (h && *h <= *height && *h > bestHeight) {
            best = q;
            bestHeight = *h;
        }
    }
    return best;
}

// Looks for a fresh link in up to three steps: the TikTok resolver, the general extraction, and
// the resolver again when extraction yields a gallery receipt. A true result means that the link
// was stored and the retry accepted. The download is taken by value, so the coroutine keeps its
// own copy across the suspensions; storeRefreshedLinkAndRetry later compares that copy with the
// stored row.
QCoro::Task<bool> DownloadRetries::refreshCdnUrlAndRetry(DownloadEntity download)
{
    const DownloadsNotifier::Running running(m_queue);
    const qint64 id = download.id;
    if (m_queue.m_disposed || !m_queue.m_deps.extractVideoInfo)
        co_return false;
    appLogger().info(QStringLiteral("🔄 CDN URL expired for #%1 — re-extracting from %2").arg(id).arg(download.sourceUrl));
    const bool tiktok = PlatformDetector::detectPlatform(download.sourceUrl) == VideoPlatform::tiktok;
    // The page is resolved through the proxy of the download's saved plan, not one from the
    // current settings. A download without a readable plan is resolved with no proxy given.
    const std::optional<RetryDownloadPlan> stored = RetryDownloadPlan::tryFromJsonString(download.executionPlanJson);
    const std::optional<QString> proxy = stored ? stored->route.proxyUrl : std::nullopt;
    if (tiktok) {
        if (!failure_recovery::isCanonicalTikTokPostUrl(download.sourceUrl)) {
            appLogger().warning(QStringLiteral("CDN refresh #%1: TikTok source is not a post URL; skipping extractors").arg(id));
            co_return false;
        }
        // The resolver is an optional first attempt. If it throws, finds no fitting item or gives
        // a link that is not direct, control falls through to the extraction below.
        if (m_queue.m_deps.resolveTikTokInfo) {
            std::optional<GalleryDlItem> chosen;
            std::optional<QString> resolverFailure;
            try {
                QCoro::Task<GalleryDlInfo> resolving = m_queue.m_deps.resolveTikTokInfo(download.sourceUrl, proxy);
                const GalleryDlInfo resolved = co_await resolving;
                chosen = tikTokRefreshItem(download, resolved.items);
            } catch (const std::exception& e) {
                resolverFailure = failureTypeName(e);
            }
            // The holder may have been disposed while the resolver ran, so this comes before any
            // further use of its dependencies; the same check follows the later waits.
            if (m_queue.m_disposed)
                co_return false;
            if (resolverFailure) {
                appLogger().warning(QStringLiteral("CDN refresh #%1: TikTok resolver unavailable (%2); trying local extractors")
                                        .arg(id)
                                        .arg(*resolverFailure));
            } else if (chosen && PlatformDetector::isDirectUrl(chosen->url)) {
                appLogger().info(QStringLiteral("CDN URL refreshed for #%1 through TikTok resolver").arg(id));
                QCoro::Task<bool> storing = storeRefreshedLinkAndRetry(download, chosen->url);
                co_return co_await storing;
            }
        }
    }

    // Any failure of the cookie export means no file; the lease keeps the file while the page is
    // analysed.
    std::shared_ptr<const CookieFileLease> cookieLease;
    if (m_queue.m_deps.cookiesFileForUrl) {
        try {
            QCoro::Task<std::shared_ptr<const CookieFileLease>> lookup = m_queue.m_deps.cookiesFileForUrl(download.sourceUrl);
            cookieLease = co_await lookup;
        } catch (const std::exception&) {
            cookieLease.reset();
        }
        if (m_queue.m_disposed)
            co_return false;
    }
    const std::optional<QString> cookiesFile = cookieLease ? std::optional<QString>(cookieLease->path()) : std::nullopt;
    ExtractVideoInfoOptions options;
    // A browser is named as the cookie source only if no cookie file was obtained. The fallback
    // browser and the fallback chain are passed in both cases.
    if (!cookiesFile && m_queue.m_deps.cookiesFromBrowser)
        options.cookiesFromBrowser = m_queue.m_deps.cookiesFromBrowser();
    if (m_queue.m_deps.cookiesFromBrowserFallback)
        options.cookiesFromBrowserFallback = m_queue.m_deps.cookiesFromBrowserFallback();
    if (m_queue.m_deps.cookiesFromBrowserFallbackChain)
        options.cookiesFromBrowserFallbackChain = m_queue.m_deps.cookiesFromBrowserFallbackChain();
    options.proxyUrl = proxy;
    // On a page of an unknown platform, the old media link and the title tell the extraction which
    // media is wanted. When the source and the media link are equal there is no separate page, so
    // no hint is given.
    if (download.downloadMethod == download_method::ytdlp
        && PlatformDetector::detectPlatform(download.sourceUrl) == VideoPlatform::unknown && download.sourceUrl != download.url) {
        options.sourcePageTitle = download.title;
        options.preferredResolvedMediaUrl = download.url;
    }
    QCoro::Task<Result<VideoInfo>> analysing = m_queue.m_deps.extractVideoInfo(download.sourceUrl, cookiesFile, options);
    const Result<VideoInfo> analysed = co_await analysing;
    if (m_queue.m_disposed)
        co_return false;
    if (analysed.isFailure()) {
        appLogger().error(QStringLiteral("CDN refresh #%1: re-extraction failed").arg(id), analysed.exceptionOrNull()->toString());
        co_return false;
    }
    const VideoInfo& info = *analysed.dataOrNull();
    // A media link that the extraction has already resolved takes precedence; the list of
    // qualities is searched only when there is none.
    QString candidate = info.resolvedMediaUrl.value_or(QString()).trimmed();
    if (candidate.isEmpty()) {
        if (const std::optional<Quality> quality = matchCdnRefreshQuality(download, info.availableQualities))
            candidate = quality->encryptedUrl;
    }
    if (candidate.isEmpty()) {
        appLogger().error(QStringLiteral("CDN refresh #%1: no qualities found").arg(id));
        co_return false;
    }
    // A gallery receipt names an item of the post, not an address: the resolver gives its address.
    const std::optional<int> receipt = failure_recovery::galleryReceiptItemNumber(candidate);
    // The receipt's number is compared with the item's index field, not with its position in the
    // list. If the resolver fails or has no such item, the candidate remains the receipt and must
    // still pass the direct-link check below.
    if (receipt && tiktok && m_queue.m_deps.resolveTikTokInfo) {
        std::optional<QString> materialised;
        std::optional<QString> resolverFailure;
        try {
            QCoro::Task<GalleryDlInfo> resolving = m_queue.m_deps.resolveTikTokInfo(download.sourceUrl, proxy);
            const GalleryDlInfo resolved = co_await resolving;
            for (const GalleryDlItem& item : resolved.items) {
                if (item.index == *receipt) {
                    materialised = item.url;
                    break;
                }
            }
        } catch (const std::exception& e) {
            resolverFailure = failureTypeName(e);
        }
        if (m_queue.m_disposed)
            co_return false;
        if (resolverFailure)
            appLogger().warning(QStringLiteral("CDN refresh #%1: could not materialize TikTok gallery receipt (%2)")
                                    .arg(id)
                                    .arg(*resolverFailure));
        else if (materialised)
            candidate = *materialised;
    }
    if (!PlatformDetector::isDirectUrl(candidate)) {
        // The log gets at most the first 15 characters: a candidate of 40 is cut to 15 plus the
        // ellipsis, one of 15 is shown whole.
        const QString shown = candidate.size() <= 15 ? candidate : candidate.left(15) + QStringLiteral("…");
        appLogger().warning(QStringLiteral("CDN refresh #%1: URL is not a direct HTTPS URL (%2) — skipping").arg(id).arg(shown));
        co_return false;
    }
    appLogger().info(QStringLiteral("✅ CDN URL refreshed for #%1 — updating DB and retrying").arg(id));
    QCoro::Task<bool> storing = storeRefreshedLinkAndRetry(download, candidate);
    co_return co_await storing;
}

// Stores the link only if the row is still failed and still has the source and media links that
// the refresh began with. A true result means that the retry was accepted, not merely that the
// link was saved.
QCoro::Task<bool> DownloadRetries::storeRefreshedLinkAndRetry(DownloadEntity download, QString freshUrl)
{
    const DownloadsNotifier::Running running(m_queue);
    const qint64 id = download.id;
    QCoro::Task<Result<DownloadEntity>> reading = m_queue.m_deps.repository->getDownloadById(id);
    const Result<DownloadEntity> current = co_await reading;
    if (m_queue.m_disposed)
        co_return false;
    // The user may have retried, changed or deleted the download while the page was resolved.
    const DownloadEntity* now = current.dataOrNull();
    if (!now || now->status != DownloadStatus::failed || now->sourceUrl != download.sourceUrl || now->url != download.url) {
        appLogger().info(QStringLiteral("CDN refresh #%1: row changed while resolving; skipping stale update").arg(id));
        co_return false;
    }
    // The link has to be stored before the retry, because retryDownloadOnce reads the record
    // afresh and builds its plan from that.
    QCoro::Task<Result<void>> storing = m_queue.m_deps.repository->updateUrl(id, freshUrl);
    const Result<void> updated = co_await storing;
    if (updated.isFailure()) {
        appLogger().error(QStringLiteral("CDN refresh #%1: updateUrl failed").arg(id), updated.exceptionOrNull()->toString());
        co_return false;
    }
    if (m_queue.m_disposed)
        co_return false;
    // Running as a manual retry skips the backoff wait. The call goes straight to
    // retryDownloadWith, so the id stays in m_cdnRefreshAttempted, which the user's own retries
    // may clear.
    QCoro::Task<bool> retrying = retryDownloadWith(id, true, RetryOptions{});
    co_return co_await retrying;
}

// True while a recovery is scheduled, running, being replayed or waiting for its replay. The four
// states are kept in separate places, so a new kind of pending recovery has to be added here too.
bool DownloadRetries::hasPendingAutomaticFailureRecovery(qint64 id) const
{
    return m_queue.m_retryScheduler->hasPendingRetry(id) || m_queue.m_automaticRecoveryInFlight.contains(id)
        || m_queue.m_replaysInFlight.contains(id) || m_queue.m_pendingRecoveryReplays.count(id) > 0;
}

// Gives the download a new chance of a link refresh, but not while an automatic recovery is
// pending: clearing the mark then would let that recovery refresh again in the same round.
void DownloadRetries::resetCdnRefreshBudgetForExplicitRetry(qint64 id)
{
    if (!hasPendingAutomaticFailureRecovery(id))
        m_queue.m_cdnRefreshAttempted.remove(id);
}

// Same run as retryDownloadAccepted, for callers that don't need to know whether the retry was
// accepted.
QCoro::Task<> DownloadRetries::retryDownload(qint64 id)
{
    const DownloadsNotifier::Running running(m_queue);
    resetCdnRefreshBudgetForExplicitRetry(id);
    QCoro::Task<bool> retry = retryDownloadWith(id, true, RetryOptions{});
    co_await retry;
}

QCoro::Task<bool> DownloadRetries::retryDownloadAccepted(qint64 id)
{
    const DownloadsNotifier::Running running(m_queue);
    resetCdnRefreshBudgetForExplicitRetry(id);
    QCoro::Task<bool> retry = retryDownloadWith(id, true, RetryOptions{});
    co_return co_await retry;
}

QCoro::Task<bool> DownloadRetries::redownloadMissingFileAccepted(qint64 id)
{
    const DownloadsNotifier::Running running(m_queue);
    resetCdnRefreshBudgetForExplicitRetry(id);
    RetryOptions options;
    // Passed on to the repository, so that the transfer starts over instead of continuing from
    // earlier progress.
    options.restartFromBeginning = true;
    QCoro::Task<bool> retry = retryDownloadWith(id, true, options);
    co_return co_await retry;
}

// Counts as automatic, yet neither waits nor uses up one of the download's retry attempts, since
// the start was deferred and is not being repeated after a failure.
QCoro::Task<bool> DownloadRetries::resumeDeferredLiveDownload(qint64 id)
{
    const DownloadsNotifier::Running running(m_queue);
    RetryOptions options;
    options.applyRetryBackoff = false;
    options.consumeRetryAttempt = false;
    QCoro::Task<bool> retry = retryDownloadWith(id, false, options);
    co_return co_await retry;
}

// Marks the id as recovering for as long as body runs, which hasPendingAutomaticFailureRecovery
// reports. The function is taken by value because the captures of a coroutine lambda live in the
// function object, which must outlast the run.
QCoro::Task<> DownloadRetries::runAutomaticFailureRecovery(qint64 id, std::function<QCoro::Task<>()> body)
{
    const DownloadsNotifier::Running running(m_queue);
    m_queue.m_automaticRecoveryInFlight.insert(id);
    try {
        QCoro::Task<> run = body();
        co_await run;
    } catch (...) {
        // The mark goes on the failing path too; left behind, it would make the recovery look
        // pending for good and keep the refresh mark from being cleared.
        m_queue.m_automaticRecoveryInFlight.remove(id);
        throw;
    }
    m_queue.m_automaticRecoveryInFlight.remove(id);
}

QCoro::Task<bool> DownloadRetries::autoRetryDownload(qint64 id, bool browserRecipeFallback)
{
    RetryOptions options;
    options.browserRecipeFallback = browserRecipeFallback;
    QCoro::Task<bool> retry = retryDownloadWith(id, false, options);
    co_return co_await retry;
}

// The gate that every retry here passes. It returns false when the work gate is closed or a retry
// of the same id is already running, and otherwise what retryDownloadOnce reports.
QCoro::Task<bool> DownloadRetries::retryDownloadWith(qint64 id, bool manual, RetryOptions options)
{
    const DownloadsNotifier::Running running(m_queue);
    if (!m_queue.workGateOpen())
        co_return false;
    // A replay already waiting for this id counts as an accepted retry, so no second one is
    // started. A replay must therefore have left m_pendingRecoveryReplays before it runs, or it
    // would end here without doing anything.
    if (m_queue.m_pendingRecoveryReplays.count(id))
        co_return true;
    // The token stands for one recovery and is compared by pointer; its number is not read here.
    // An existing token is reused, so a replay goes on under the one it was admitted with.
    std::shared_ptr<int> token = m_queue.m_recoveryTokens.value(id);
    if (!token) {
        token = std::make_shared<int>(0);
        m_queue.m_recoveryTokens.insert(id, token);
    }
    if (m_queue.m_retriesInFlight.contains(id)) {
        appLogger().info(QStringLiteral("Duplicate retry dispatch ignored for download %1").arg(id));
        co_return false;
    }
    m_queue.m_retriesInFlight.insert(id);
    // Drops the token only when no replay still needs it and the map still holds this very one; a
    // newer recovery may have put its own token there.
    const auto finish = [this, id, token] {
        m_queue.m_retriesInFlight.remove(id);
        if (!m_queue.m_pendingRecoveryReplays.count(id) && !m_queue.m_replaysInFlight.contains(id) && m_queue.m_recoveryTokens.value(id) == token)
            m_queue.m_recoveryTokens.remove(id);
    };
    bool accepted = false;
    try {
        QCoro::Task<bool> once = retryDownloadOnce(id, manual, options, token);
        accepted = co_await once;
    } catch (...) {
        // Without this a throwing retry would leave its id in m_retriesInFlight, and later retries
        // would be refused as duplicates.
        finish();
        throw;
    }
    finish();
    co_return accepted;
}

// Suspends the coroutine without blocking the thread, until the injected clock calls back. The
// promise is shared because the callback and this frame both hold it, and the scheduled call stays
// in a local for the whole wait.
QCoro::Task<> DownloadRetries::waitOnClock(std::chrono::milliseconds delay)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    const std::unique_ptr<ScheduledCall> call = m_queue.m_deps.clock->callAfter(delay, &m_queue, [promise] { promise->finish(); });
    co_await done;
}

// Runs the checks from network to slot in a fixed order, with the start last, so a refusal on the
// way leaves the download unstarted. False covers refusals and failures alike; those meant for the
// user are also put into the holder's error.
QCoro::Task<bool> DownloadRetries::retryDownloadOnce(qint64 id, bool manual, RetryOptions options,
                                                       std::shared_ptr<int> token)
{
    const QString label = (manual ? QStringLiteral("manual retry %1") : QStringLiteral("automatic retry %1")).arg(id);
    QCoro::Task<bool> network = m_queue.dispatch().networkAllowsDispatch(label, manual);
    if (!co_await network)
        co_return false;
    QCoro::Task<Result<DownloadEntity>> read = m_queue.m_deps.repository->getDownloadById(id);
    const Result<DownloadEntity> found = co_await read;
    if (found.isFailure()) {
        appLogger().error(QStringLiteral("Download %1 retry blocked because its record could not be read").arg(id),
                          found.exceptionOrNull()->toString());
        m_queue.setError(readableMessage(*found.exceptionOrNull()));
        co_return false;
    }
    const DownloadEntity download = *found.dataOrNull();
    if (!m_queue.dispatch().vaultAllowsDispatch(download))
        co_return false;

    std::optional<RetryDownloadPlan> plan;
    bool incompatible = false;
    std::optional<QString> cookieTimeout;
    // The handlers just note what happened, because C++ does not allow co_await inside a catch
    // block and the rejection below has to be awaited.
    try {
        QCoro::Task<std::optional<RetryDownloadPlan>> build = m_queue.m_retryPlans->build(download);
        plan = co_await build;
    } catch (const IncompatibleSavedPlanException&) {
        incompatible = true;
    } catch (const WebViewCookieSnapshotTimeoutException& e) {
        cookieTimeout = readableMessage(e);
    }
    if (incompatible) {
        m_queue.dispatch().invalidateRecovery(id);
        QCoro::Task<> reject = m_queue.dispatch().rejectIncompatibleSavedPlan(download, manual);
        co_await reject;
        co_return false;
    }
    if (cookieTimeout) {
        appLogger().info(QStringLiteral("Cookie refresh timed out for retry %1: %2").arg(id).arg(*cookieTimeout));
        // The user sees this fixed sentence, while the exception's own message goes to the log.
        m_queue.setError(QStringLiteral("Couldn't refresh the browser sign-in in time. Please try again."));
        co_return false;
    }

    // A download into the vault runs again only into a reservation it still holds, or (asked for
    // by the user) one it takes back.
    if (m_queue.m_deps.vault && download_control::looksLikeVaultInboxPath(download.savePath)) {
        QCoro::Task<std::optional<QString>> reacquiring = m_queue.m_deps.vault->reacquireForRetry(id, manual);
        const std::optional<QString> refused = co_await reacquiring;
        // No value lets the retry go on; any string stops it, whether or not it is shown.
        if (refused) {
            // An empty refusal is capacity not granted for a reason the user need not be told.
            if (!refused->isEmpty())
                m_queue.setError(*refused);
            co_return false;
        }
    }

    // An automatic retry brings this decision from its caller. For a manual one it is worked out
    // from the stored error message, and a flag that is already set is not taken back.
    bool fallback = options.browserRecipeFallback;
    if (!fallback && manual)
        fallback = failure_recovery::shouldFallbackBrowserRecipeAfterFailure(
            download.browserIntentId, DownloadErrorClassifier::classifyMessage(download.errorMessage.value_or(QString())));

    QCoro::Task<Result<bool>> ownership = m_queue.m_deps.repository->isDaemonOwned(id);
    const Result<bool> owned = co_await ownership;
    if (owned.isFailure())
        co_return false;
    // A download owned by the daemon skips both the wait here and the slot admission below, and
    // the repository gets its backoff flag unchanged.
    const bool daemonOwned = *owned.dataOrNull();

    // The holder waits here, on its clock, so that the repository does not wait a second time
    // and a replay after a busy slot does not wait again.
    if (!daemonOwned && !manual && options.applyRetryBackoff) {
        const int jitter = m_queue.m_deps.retryJitterMs ? std::clamp(m_queue.m_deps.retryJitterMs(), 0, 999)
                                                 : int(QRandomGenerator::global()->bounded(1000));
        // The wait doubles with each counted retry: a count of 3 and a jitter of 250 give 8 * 1000
        // + 250 = 8250 ms. The clamp at 20 keeps the shift in range for any stored count, and the
        // jitter of 0 to 999 ms spreads out downloads that failed together.
        const qint64 seconds = qint64(1) << std::clamp(download.retryCount, 0, 20);
        QCoro::Task<> wait = waitOnClock(std::chrono::milliseconds(seconds * 1000 + jitter));
        co_await wait;
        options.applyRetryBackoff = false;
    }
    // Several suspensions lie behind this point. If the recovery was invalidated or replaced in
    // the meantime, the map no longer holds this token, and starting now would revive a download
    // that was given up.
    if (m_queue.m_disposed || m_queue.m_recoveryTokens.value(id) != token)
        co_return false;

    RetryDownloadOptions repositoryOptions;
    repositoryOptions.manualRetry = manual;
    repositoryOptions.browserRecipeFallback = fallback;
    repositoryOptions.restartFromBeginning = options.restartFromBeginning;
    const std::shared_ptr<DownloadRepository> repository = m_queue.m_deps.repository;
    // The closure owns copies of its values and a share of the repository, so it does not depend
    // on this frame. It has to be made after the wait, because it copies the backoff flag that was
    // cleared there.
    std::function<QCoro::Task<Result<void>>()> start = [repository, id, options, plan, repositoryOptions] {
        return repository->retryDownload(id, options.applyRetryBackoff, options.consumeRetryAttempt, plan,
                                         repositoryOptions);
    };
    Result<bool> outcome = Result<bool>::success(false);
    if (daemonOwned) {
        QCoro::Task<Result<void>> run = start();
        const Result<void> started = co_await run;
        outcome = started.isFailure() ? Result<bool>::failure(started.exceptionPtr()) : Result<bool>::success(true);
    } else {
        // A kept replay must not keep the holder alive, hence the weak pointer; once the holder is
        // gone the replay reports false. Otherwise it takes the whole path again, so the record,
        // the plan and the checks are fresh.
        std::weak_ptr<DownloadsNotifier> weak = m_queue.weak_from_this();
        DownloadsNotifier::RecoveryReplay replay = [weak, id, manual, options]() -> QCoro::Task<bool> {
            const auto holder = weak.lock();
            if (!holder)
                co_return false;
            QCoro::Task<bool> again = holder->retries().retryDownloadWith(id, manual, options);
            co_return co_await again;
        };
        QCoro::Task<Result<bool>> admit = m_queue.dispatch().admitRecovery(download, replay, start, token);
        outcome = co_await admit;
    }
    if (outcome.isFailure()) {
        appLogger().error(QStringLiteral("Failed to retry download %1").arg(id), outcome.exceptionOrNull()->toString());
        m_queue.setError(readableMessage(*outcome.exceptionOrNull()));
        co_return false;
    }
    // A success holding false means that the slot admission did not accept the retry. That is no
    // error, so nothing is logged or shown.
    if (!*outcome.dataOrNull())
        co_return false;
    // For the log line alone: the plan's video format, else its audio format, else "default", also
    // when there is no plan.
    const QString container = plan && plan->videoFormat ? *plan->videoFormat
        : plan && plan->audioFormat                     ? *plan->audioFormat
                                                        : QStringLiteral("default");
    appLogger().info(QStringLiteral("🔄 Download %1 retry accepted (container=%2)").arg(id).arg(container));
    co_return true;
}

// Sends the notice of a final state after recovery was tried and did not help. It looks in the
// holder's current list, so a download that has left the list gets no notice.
QCoro::Task<> DownloadRetries::notifyTerminalAfterFailedRecovery(qint64 id)
{
    if (m_queue.m_disposed)
        co_return;
    for (const DownloadEntity& d : std::as_const(m_queue.m_state.downloads)) {
        if (d.id != id)
            continue;
        // Only a download that ended (completed, failed, cancelled) is announced.
        if (!download_control::isCancellable(d.status) && !download_control::looksLikeVaultInboxPath(d.savePath)) {
            QCoro::Task<> notice = m_queue.followUp().announce(d);
            co_await notice;
        }
        // Ids are unique, so the search ends here. Going on after the wait would also use
        // iterators into a list that may have changed meanwhile.
        co_return;
    }
}

} // namespace tarvo
