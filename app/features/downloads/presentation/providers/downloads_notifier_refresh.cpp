/*
 * Gives a failed download a fresh media address and retries it. For TikTok posts the resolver is
 * asked first; if it yields no direct address, or for other sites, the source page is analysed
 * again with cookies and the stored proxy. Both paths end in one routine, which compares the
 * stored record with the one the refresh began with before it writes the address and retries. A
 * false answer means no retry was started or the retry itself answered false.
 */
#include "features/downloads/presentation/providers/downloads_notifier.h"

#include "core/errors/app_exception.h"
#include "core/errors/error_reporter.h"
#include "core/logging/app_logger.h"
#include "core/utils/platform_detector.h"
#include "features/downloads/domain/entities/retry_download_plan.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/domain/services/failure_recovery_rules.h"
#include "features/settings/domain/entities/quality_resolution_parser.h"

#include <algorithm>

namespace tarvo {

// Looks for the same label first, ignoring case and outer spaces, and then falls back to height.
// With a wanted height of 1080 and videos of 1440, 720 and 480, the 720 one is returned. Nothing
// is returned without a label, or if each video is taller or has no known height.
std::optional<Quality> DownloadsNotifier::matchCdnRefreshQuality(const DownloadEntity& download, const QList<Quality>& qualities)
{
    const QString wanted = download.qualityLabel.value_or(QString()).trimmed().toLower();
    if (wanted.isEmpty())
        return std::nullopt;
    for (const Quality& q : qualities)
        if (q.qualityText.trimmed().toLower() == wanted)
            return q;
    const std::optional<int> height = QualityResolutionParser::parseHeight(wanted);
    if (!height)
        return std::nullopt;
    std::optional<Quality> best;
    // Starts below zero so that the first video within the wanted height is accepted.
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

namespace {

// The class name of a resolver failure without its namespace, as the log lines name it.
QString failureTypeName(const std::exception& error)
{
    const auto* known = dynamic_cast<const Exception*>(&error);
    if (!known)
        return QStringLiteral("Exception");
    const QString name = errorTypeName(*known);
    // In tarvo::NetworkError the last separator is at 5, so the name is cut from 7. Without a
    // separator the start is -1, for which mid returns the whole string.
    return name.mid(name.lastIndexOf(QLatin1String("::")) + (name.contains(QLatin1String("::")) ? 2 : 0));
}

// The resolver item a failed TikTok download is refreshed to: the first media item whose label
// answers the download's quality label, else the only media item, else none.
std::optional<GalleryDlItem> tikTokRefreshItem(const DownloadEntity& download, const QList<GalleryDlItem>& items)
{
    QList<GalleryDlItem> media;
    for (const GalleryDlItem& item : items)
        if (failure_recovery::isTikTokResolverMediaExtension(item.extension))
            media << item;
    const QString wanted = download.qualityLabel.value_or(QString()).toLower();
    for (const GalleryDlItem& item : media)
        if (failure_recovery::tikTokRefreshLabelMatches(wanted, item.label))
            return item;
    // With a single media item there is nothing to confuse it with, so a label that doesn't match
    // is overlooked. With several, guessing could fetch the wrong one.
    if (media.size() == 1)
        return media.first();
    return std::nullopt;
}

} // namespace

QCoro::Task<bool> DownloadsNotifier::refreshCdnUrlAndRetry(DownloadEntity download)
{
    const Running running(*this);
    const qint64 id = download.id;
    if (m_disposed || !m_deps.extractVideoInfo)
        co_return false;
    appLogger().info(QStringLiteral("🔄 CDN URL expired for #%1 — re-extracting from %2").arg(id).arg(download.sourceUrl));
    const bool tiktok = PlatformDetector::detectPlatform(download.sourceUrl) == VideoPlatform::tiktok;
    // A plan that can't be read counts as no plan, and the refresh then runs without a proxy.
    const std::optional<RetryDownloadPlan> stored = RetryDownloadPlan::tryFromJsonString(download.executionPlanJson);
    const std::optional<QString> proxy = stored ? stored->proxyUrl : std::nullopt;
    if (tiktok) {
        // For TikTok the resolver and the extractors both need a post link, so anything else ends
        // the refresh here.
        if (!failure_recovery::isCanonicalTikTokPostUrl(download.sourceUrl)) {
            appLogger().warning(QStringLiteral("CDN refresh #%1: TikTok source is not a post URL; skipping extractors").arg(id));
            co_return false;
        }
        if (m_deps.resolveTikTokInfo) {
            std::optional<GalleryDlItem> chosen;
            // The failure is kept as a name, not rethrown, because a broken resolver must not stop
            // the local extractors from being tried.
            std::optional<QString> resolverFailure;
            try {
                QCoro::Task<GalleryDlInfo> resolving = m_deps.resolveTikTokInfo(download.sourceUrl, proxy);
                const GalleryDlInfo resolved = co_await resolving;
                chosen = tikTokRefreshItem(download, resolved.items);
            } catch (const std::exception& e) {
                resolverFailure = failureTypeName(e);
            }
            if (m_disposed)
                co_return false;
            // Three outcomes: a failure is logged and the extractors follow, a direct address is
            // stored at once, and a missing or indirect one falls through to the extractors
            // without a log line.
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
    if (m_deps.cookiesFileForUrl) {
        try {
            QCoro::Task<std::shared_ptr<const CookieFileLease>> lookup = m_deps.cookiesFileForUrl(download.sourceUrl);
            cookieLease = co_await lookup;
        } catch (const std::exception&) {
            cookieLease.reset();
        }
        if (m_disposed)
            co_return false;
    }
    const std::optional<QString> cookiesFile = cookieLease ? std::optional<QString>(cookieLease->path()) : std::nullopt;
    ExtractVideoInfoOptions options;
    // Browser cookies are set as the main source only when there is no cookie file; the two
    // fallback settings are filled in either way.
    if (!cookiesFile && m_deps.cookiesFromBrowser)
        options.cookiesFromBrowser = m_deps.cookiesFromBrowser();
    if (m_deps.cookiesFromBrowserFallback)
        options.cookiesFromBrowserFallback = m_deps.cookiesFromBrowserFallback();
    if (m_deps.cookiesFromBrowserFallbackChain)
        options.cookiesFromBrowserFallbackChain = m_deps.cookiesFromBrowserFallbackChain();
    options.proxyUrl = proxy;
    // On a page of an unknown platform the analysis may find several media. The saved title and
    // the old media address tell it which one this download was, provided that address differs
    // from the page itself.
    if (download.downloadMethod == download_method::ytdlp
        && PlatformDetector::detectPlatform(download.sourceUrl) == VideoPlatform::unknown && download.sourceUrl != download.url) {
        options.sourcePageTitle = download.title;
        options.preferredResolvedMediaUrl = download.url;
    }
    QCoro::Task<Result<VideoInfo>> analysing = m_deps.extractVideoInfo(download.sourceUrl, cookiesFile, options);
    const Result<VideoInfo> analysed = co_await analysing;
    if (m_disposed)
        co_return false;
    if (analysed.isFailure()) {
        appLogger().error(QStringLiteral("CDN refresh #%1: re-extraction failed").arg(id), analysed.exceptionOrNull()->toString());
        co_return false;
    }
    const VideoInfo& info = *analysed.dataOrNull();
    // An address resolved by the analysis wins over the list of qualities, which is searched only
    // when that address is missing or blank.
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
    if (receipt && tiktok && m_deps.resolveTikTokInfo) {
        std::optional<QString> materialised;
        std::optional<QString> resolverFailure;
        try {
            QCoro::Task<GalleryDlInfo> resolving = m_deps.resolveTikTokInfo(download.sourceUrl, proxy);
            const GalleryDlInfo resolved = co_await resolving;
            // The receipt number is compared with the item's own index, not its place in the list.
            // If no item matches, the candidate stays a receipt and goes on to the direct-address
            // check below.
            for (const GalleryDlItem& item : resolved.items) {
                if (item.index == *receipt) {
                    materialised = item.url;
                    break;
                }
            }
        } catch (const std::exception& e) {
            resolverFailure = failureTypeName(e);
        }
        if (m_disposed)
            co_return false;
        if (resolverFailure)
            appLogger().warning(QStringLiteral("CDN refresh #%1: could not materialize TikTok gallery receipt (%2)")
                                    .arg(id)
                                    .arg(*resolverFailure));
        else if (materialised)
            candidate = *materialised;
    }
    if (!PlatformDetector::isDirectUrl(candidate)) {
        // The log gets at most the first 15 characters; a longer candidate is cut there and marked
        // with an ellipsis.
        const QString shown = candidate.size() <= 15 ? candidate : candidate.left(15) + QStringLiteral("…");
        appLogger().warning(QStringLiteral("CDN refresh #%1: URL is not a direct HTTPS URL (%2) — skipping").arg(id).arg(shown));
        co_return false;
    }
    appLogger().info(QStringLiteral("✅ CDN URL refreshed for #%1 — updating DB and retrying").arg(id));
    QCoro::Task<bool> storing = storeRefreshedLinkAndRetry(download, candidate);
    co_return co_await storing;
}

// Writes the new address and starts the retry, provided the record is still the failed one the
// refresh began with. The address is stored first because the retry is given just the id.
QCoro::Task<bool> DownloadsNotifier::storeRefreshedLinkAndRetry(DownloadEntity download, QString freshUrl)
{
    const Running running(*this);
    const qint64 id = download.id;
    QCoro::Task<Result<DownloadEntity>> reading = m_deps.repository->getDownloadById(id);
    const Result<DownloadEntity> current = co_await reading;
    if (m_disposed)
        co_return false;
    // The user may have retried, changed or deleted the download while the page was resolved.
    const DownloadEntity* now = current.dataOrNull();
    // A failed read gives a null pointer and is treated like a changed record. Comparing both
    // addresses catches a record that failed again with another link, which the status alone would
    // not reveal.
    if (!now || now->status != DownloadStatus::failed || now->sourceUrl != download.sourceUrl || now->url != download.url) {
        appLogger().info(QStringLiteral("CDN refresh #%1: row changed while resolving; skipping stale update").arg(id));
        co_return false;
    }
    QCoro::Task<Result<void>> storing = m_deps.repository->updateUrl(id, freshUrl);
    const Result<void> updated = co_await storing;
    if (updated.isFailure()) {
        appLogger().error(QStringLiteral("CDN refresh #%1: updateUrl failed").arg(id), updated.exceptionOrNull()->toString());
        co_return false;
    }
    // If the notifier was disposed during the write, the new address remains stored but no retry
    // begins.
    if (m_disposed)
        co_return false;
    QCoro::Task<bool> retrying = retryDownloadWith(id, true, RetryOptions{});
    co_return co_await retrying;
}

} // namespace tarvo
