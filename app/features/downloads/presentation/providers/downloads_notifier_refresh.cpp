#include "features/downloads/presentation/providers/downloads_notifier.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "core/utils/platform_detector.h"
#include "features/downloads/domain/entities/retry_download_plan.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/domain/services/failure_recovery_rules.h"
#include "features/downloads/domain/services/quality_resolution_parser.h"

#include <algorithm>

namespace tarvo {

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

QCoro::Task<bool> DownloadsNotifier::refreshCdnUrlAndRetry(DownloadEntity download)
{
    const Running running(*this);
    const qint64 id = download.id;
    if (m_disposed || !m_deps.extractVideoInfo)
        co_return false;
    appLogger().info(QStringLiteral("🔄 CDN URL expired for #%1 — re-extracting from %2").arg(id).arg(download.sourceUrl));
    if (PlatformDetector::detectPlatform(download.sourceUrl) == VideoPlatform::tiktok
        && !failure_recovery::isCanonicalTikTokPostUrl(download.sourceUrl)) {
        appLogger().warning(QStringLiteral("CDN refresh #%1: TikTok source is not a post URL; skipping extractors").arg(id));
        co_return false;
    }

    ExtractVideoInfoOptions options;
    if (m_deps.cookiesFromBrowser)
        options.cookiesFromBrowser = m_deps.cookiesFromBrowser();
    const std::optional<RetryDownloadPlan> stored = RetryDownloadPlan::tryFromJsonString(download.executionPlanJson);
    options.proxyUrl = stored ? stored->proxyUrl : std::nullopt;
    if (download.downloadMethod == download_method::ytdlp
        && PlatformDetector::detectPlatform(download.sourceUrl) == VideoPlatform::unknown && download.sourceUrl != download.url) {
        options.sourcePageTitle = download.title;
        options.preferredResolvedMediaUrl = download.url;
    }
    QCoro::Task<Result<VideoInfo>> analysing = m_deps.extractVideoInfo(download.sourceUrl, options);
    const Result<VideoInfo> analysed = co_await analysing;
    if (m_disposed)
        co_return false;
    if (analysed.isFailure()) {
        appLogger().error(QStringLiteral("CDN refresh #%1: re-extraction failed").arg(id), analysed.exceptionOrNull()->toString());
        co_return false;
    }
    const VideoInfo& info = *analysed.dataOrNull();
    QString candidate = info.resolvedMediaUrl.value_or(QString()).trimmed();
    if (candidate.isEmpty()) {
        if (const std::optional<Quality> quality = matchCdnRefreshQuality(download, info.availableQualities))
            candidate = quality->encryptedUrl;
    }
    if (candidate.isEmpty()) {
        appLogger().error(QStringLiteral("CDN refresh #%1: no qualities found").arg(id));
        co_return false;
    }
    if (!PlatformDetector::isDirectUrl(candidate)) {
        const QString shown = candidate.size() <= 15 ? candidate : candidate.left(15) + QStringLiteral("…");
        appLogger().warning(QStringLiteral("CDN refresh #%1: URL is not a direct HTTPS URL (%2) — skipping").arg(id).arg(shown));
        co_return false;
    }
    appLogger().info(QStringLiteral("✅ CDN URL refreshed for #%1 — updating DB and retrying").arg(id));
    QCoro::Task<Result<DownloadEntity>> reading = m_deps.repository->getDownloadById(id);
    const Result<DownloadEntity> current = co_await reading;
    if (m_disposed)
        co_return false;
    // The user may have retried, changed or deleted the download while the page was analysed.
    const DownloadEntity* now = current.dataOrNull();
    if (!now || now->status != DownloadStatus::failed || now->sourceUrl != download.sourceUrl || now->url != download.url) {
        appLogger().info(QStringLiteral("CDN refresh #%1: row changed while resolving; skipping stale update").arg(id));
        co_return false;
    }
    QCoro::Task<Result<void>> storing = m_deps.repository->updateUrl(id, candidate);
    const Result<void> updated = co_await storing;
    if (updated.isFailure()) {
        appLogger().error(QStringLiteral("CDN refresh #%1: updateUrl failed").arg(id), updated.exceptionOrNull()->toString());
        co_return false;
    }
    if (m_disposed)
        co_return false;
    QCoro::Task<bool> retrying = retryDownloadWith(id, true, RetryOptions{});
    co_return co_await retrying;
}

} // namespace tarvo
