/*
 * Keeps the history of analysed and copied links and answers lookups from it, first from the
 * memory cache and then from the files on disk. Changes go to the memory cache, and republish then
 * compares its history with the last published one and signals only a real difference.
 * PendingExtractionHistory listens to that signal and to the downloads, and narrows the history to
 * copied links still to be downloaded. The coroutines may outlive the notifier, so they hold the
 * cache themselves and check a QPointer before they touch members after a wait.
 */
#include "features/downloads/presentation/providers/extraction_history_notifier.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "core/utils/platform_detector.h"
#include "core/utils/url_normalizer.h"
#include "features/downloads/data/cache/extraction_cache.h"
#include "features/downloads/data/cache/extraction_cache_service.h"

#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

namespace tarvo {

namespace {

// Stored as the download method, this marks an entry as a copied link; the clipboard filter goes
// by nothing else.
const QString kClipboardMethod = QStringLiteral("clipboard");

std::optional<QString> platformNameOf(VideoPlatform platform)
{
    if (platform == VideoPlatform::unknown)
        return std::nullopt;
    return videoPlatformName(platform);
}

// A copied link before any analysis: what the link itself tells.
VideoInfo clipboardResult(const QString& url, const QString& title, std::optional<QString> platform)
{
    VideoInfo info;
    info.url = url;
    info.title = title;
    info.extractor = platform;
    info.platform = platform;
    info.downloadMethod = kClipboardMethod;
    return info;
}

// Stale files only cost disk; a failed prune is tried again on the next start.
QCoro::Task<void> pruneQuietly(std::shared_ptr<ExtractionCacheService> files)
{
    // Nobody awaits this task, so every exception ends here. The by-value pointer keeps the file
    // cache alive until the prune is done.
    try {
        co_await files->pruneExpired();
    } catch (...) {
    }
}

// The platform name is asked first, the extractor only when there is no platform. Another name
// does not settle it: the address is still looked at, so a YouTube link with the extractor
// "generic" counts as YouTube.
bool isYouTubeResult(const VideoInfo& info)
{
    const std::optional<QString> named = info.platform ? info.platform : info.extractor;
    if (named && named->toLower() == QLatin1String("youtube"))
        return true;
    return PlatformDetector::detectPlatform(info.url) == VideoPlatform::youtube;
}

} // namespace

// Either one quality or one gallery resource with a non-blank address is enough. isReusable and
// the write to disk both depend on this answer.
bool hasDownloadableExtractionMedia(const VideoInfo& info)
{
    if (!info.availableQualities.isEmpty())
        return true;
    if (!info.galleryItems)
        return false;
    for (const GalleryItem& item : *info.galleryItems)
        for (const Resource& resource : item.resources)
            if (!resource.encryptedUrl.trimmed().isEmpty())
                return true;
    return false;
}

QList<CacheEntry> clipboardExtractionHistoryEntries(const QList<CacheEntry>& entries)
{
    QList<CacheEntry> clipboard;
    for (const CacheEntry& entry : entries)
        if (entry.videoInfo.downloadMethod == kClipboardMethod)
            clipboard << entry;
    return clipboard;
}

// An entry drops out once its address is among the downloads, unless it was marked to be kept. The
// order of the entries stays the same.
QList<CacheEntry> pendingExtractionHistoryEntries(const QList<CacheEntry>& entries, const DownloadUrlIdentityIndex& index)
{
    QList<CacheEntry> pending;
    for (const CacheEntry& entry : entries)
        if (entry.keepAfterDownload || !index.contains(entry.videoInfo.url))
            pending << entry;
    return pending;
}

QString clipboardTitleOf(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return url;
    QString host = parsed.host();
    if (host.startsWith(QLatin1String("www.")))
        host = host.mid(4);
    const QString videoId = QUrlQuery(parsed).queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
    if (!videoId.isEmpty())
        return host + QStringLiteral("/watch?v=") + videoId;
    const QStringList segments = parsed.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return host;
    return host + QLatin1Char('/') + segments.mid(0, 2).join(QLatin1Char('/'));
}

// Both parameters are taken by value and live in the coroutine's frame, so the receipt behind the
// raw pointer is still there after the wait.
QCoro::Task<bool> youTubeResultMatchesInitialAttempt(std::shared_ptr<YtDlpDataSource> ytDlp, VideoInfo info)
{
    const YouTubeAttemptPolicy policy = co_await ytDlp->resolveYouTubeAttemptPolicy();
    co_return policy.receiptMatchesInitialAttempt(info.availability, info.youtubeExtractionReceipt.get());
}

// ---- the history holder ------------------------------------------------------------------------

ExtractionHistoryNotifier::ExtractionHistoryNotifier(std::shared_ptr<ExtractionCache> cache,
                                                     ReusabilityCheck youTubeReusable,
                                                     std::shared_ptr<ExtractionCacheService> fileCache, QObject* parent)
    : QObject(parent), m_cache(std::move(cache)), m_youTubeReusable(std::move(youTubeReusable)),
      m_fileCache(std::move(fileCache))
{
    // Starts the first load without waiting for it; until it is done the state is empty, and
    // stateChanged reports the result.
    QCoro::Task<void> loading = refresh();
    Q_UNUSED(loading);
}

// An equal history sends no signal, so callers may use this after any change without causing
// needless updates.
void ExtractionHistoryNotifier::republish()
{
    QList<CacheEntry> next = m_cache->getHistory();
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT stateChanged(m_state);
}

QCoro::Task<void> ExtractionHistoryNotifier::ensureInitialized()
{
    if (m_initialized)
        co_return;
    QPointer<ExtractionHistoryNotifier> self(this);
    std::shared_ptr<ExtractionCache> cache = m_cache;
    co_await cache->initialize();
    // Set only after the cache has finished, so an initialize that throws is tried again by the
    // next call.
    if (self)
        m_initialized = true;
}

QCoro::Task<void> ExtractionHistoryNotifier::refresh()
{
    QPointer<ExtractionHistoryNotifier> self(this);
    co_await ensureInitialized();
    if (self)
        republish();
}

// The first use starts one prune in the background. The flag is set before the prune starts, so
// later calls do not start another. The result is null when there is no file cache, and callers
// check for that.
std::shared_ptr<ExtractionCacheService> ExtractionHistoryNotifier::fileCache()
{
    if (!m_fileCachePruned && m_fileCache) {
        m_fileCachePruned = true;
        QCoro::Task<void> pruning = pruneQuietly(m_fileCache);
        Q_UNUSED(pruning);
    }
    return m_fileCache;
}

QCoro::Task<void> ExtractionHistoryNotifier::addExtraction(QString url, VideoInfo info)
{
    QPointer<ExtractionHistoryNotifier> self(this);
    std::shared_ptr<ExtractionCache> cache = m_cache;
    co_await ensureInitialized();
    if (!self)
        co_return;
    // A full analysis replaces the placeholder of a copied link. Without taking over its clipboard
    // mark, the link would vanish from the pending clipboard list as soon as it was analysed.
    if (info.downloadMethod != kClipboardMethod) {
        for (const CacheEntry& entry : m_cache->getHistory()) {
            if (entry.videoInfo.downloadMethod == kClipboardMethod && UrlNormalizer::same(entry.videoInfo.url, url)) {
                info.downloadMethod = kClipboardMethod;
                break;
            }
        }
    }
    const bool stored = co_await cache->set(url, info);
    if (!stored || !self)
        co_return;
    // Screens get the result before the disk is involved, and an unusable result still shows in
    // the history.
    republish();
    // A result without media is never served, so it must not replace a usable one on disk.
    if (!hasDownloadableExtractionMedia(info))
        co_return;
    if (std::shared_ptr<ExtractionCacheService> files = fileCache()) {
        // A result missing on disk is analysed again after a restart; nothing else depends on it.
        QCoro::Task<void> written = files->put(url, info);
        Q_UNUSED(written);
    }
}

QCoro::Task<void> ExtractionHistoryNotifier::rememberClipboardUrl(QString url)
{
    const QString link = url.trimmed();
    if (link.isEmpty())
        co_return;
    QPointer<ExtractionHistoryNotifier> self(this);
    std::shared_ptr<ExtractionCache> cache = m_cache;
    co_await ensureInitialized();
    // From here to the store only locals are used, so the link is remembered even if the notifier
    // went away during the initialization.
    const VideoInfo placeholder =
        clipboardResult(link, clipboardTitleOf(link), platformNameOf(PlatformDetector::detectPlatform(link)));
    const bool stored = co_await cache->rememberClipboardUrl(link, placeholder);
    if (stored && self)
        republish();
}

QCoro::Task<void> ExtractionHistoryNotifier::rememberClipboardPreview(VideoPreview preview)
{
    const QString link = preview.rawUrl.trimmed();
    if (link.isEmpty())
        co_return;
    QPointer<ExtractionHistoryNotifier> self(this);
    std::shared_ptr<ExtractionCache> cache = m_cache;
    co_await ensureInitialized();
    // A missing or blank preview title falls back to the one made from the link.
    const QString title = preview.title && !preview.title->trimmed().isEmpty() ? preview.title->trimmed()
                                                                                : clipboardTitleOf(link);
    VideoInfo result = clipboardResult(preview.rawUrl, title, platformNameOf(preview.platform));
    result.thumbnail = preview.thumbnailUrl;
    result.uploader = preview.uploader;
    const bool stored = co_await cache->rememberClipboardPreview(link, result);
    if (stored && self)
        republish();
}

// Only YouTube results need the extra check; others with media are reusable as they are. A check
// that is missing or throws counts as not reusable, which costs a new analysis but does not fail
// the lookup.
QCoro::Task<bool> ExtractionHistoryNotifier::isReusable(VideoInfo info)
{
    if (!hasDownloadableExtractionMedia(info))
        co_return false;
    if (!isYouTubeResult(info))
        co_return true;
    std::optional<QString> failure;
    bool reusable = false;
    try {
        // Thrown so that a missing check takes the same path as a failing one.
        if (!m_youTubeReusable)
            throw Exception(QStringLiteral("no reusability check"));
        // The copy stays in this coroutine's frame, so the callable outlives a notifier that is
        // destroyed during the wait.
        ReusabilityCheck check = m_youTubeReusable;
        reusable = co_await check(std::move(info));
    } catch (const std::exception& e) {
        failure = readableMessage(e);
    }
    if (failure) {
        appLogger().debug(QStringLiteral("YouTube cache parity validation failed: ") + *failure);
        co_return false;
    }
    co_return reusable;
}

// Looks in memory first and on disk second. A memory entry that is not reusable does not end the
// search, since the disk may hold another result. An empty answer means that the link has to be
// analysed.
QCoro::Task<std::optional<VideoInfo>> ExtractionHistoryNotifier::getCachedAsync(QString url)
{
    QPointer<ExtractionHistoryNotifier> self(this);
    std::shared_ptr<ExtractionCache> cache = m_cache;
    co_await ensureInitialized();
    if (!self)
        co_return std::nullopt;
    const std::optional<CacheEntry> fresh = cache->getEntry(url);
    if (fresh) {
        const bool reusable = co_await isReusable(fresh->videoInfo);
        if (reusable)
            co_return fresh->videoInfo;
    }
    // fileCache is a member call, so the notifier must still exist after the reuse check.
    if (!self)
        co_return std::nullopt;
    std::shared_ptr<ExtractionCacheService> files = fileCache();
    if (!files)
        co_return std::nullopt;
    std::optional<QString> failure;
    std::optional<VideoInfo> found;
    try {
        const std::optional<CacheEntry> onDisk = co_await files->getEntry(url);
        // isReusable reads members, hence the second check of self after the disk read.
        if (onDisk && self) {
            const bool reusable = co_await isReusable(onDisk->videoInfo);
            if (reusable)
                found = onDisk->videoInfo;
        }
    } catch (const std::exception& e) {
        failure = readableMessage(e);
    }
    // A failing disk read is treated as a miss and does not reach the caller.
    if (failure) {
        appLogger().debug(QStringLiteral("File cache lookup failed: ") + *failure);
        co_return std::nullopt;
    }
    if (!found)
        co_return std::nullopt;
    appLogger().info(QStringLiteral("⚡ [DiskCache] Hit — promoting to memory: ") + url.left(60));
    // Lets the next lookup be answered from memory. The result is returned even when the cache
    // does not take it.
    const bool promoted = co_await cache->set(url, *found);
    if (promoted && self)
        republish();
    co_return found;
}

QCoro::Task<bool> ExtractionHistoryNotifier::removeItems(QStringList urls)
{
    QPointer<ExtractionHistoryNotifier> self(this);
    std::shared_ptr<ExtractionCache> cache = m_cache;
    // One call for the whole list leads to at most one new state, however many entries go.
    const bool removed = co_await cache->removeAll(urls);
    if (removed && self)
        republish();
    co_return removed;
}

QCoro::Task<bool> ExtractionHistoryNotifier::removeItem(QString url)
{
    const QStringList one{url};
    const bool removed = co_await removeItems(one);
    co_return removed;
}

// Sets the mark that makes pendingExtractionHistoryEntries keep the entry although its address was
// downloaded. A blank link is ignored.
QCoro::Task<void> ExtractionHistoryNotifier::keepItemAfterDownload(QString url)
{
    const QString link = url.trimmed();
    if (link.isEmpty())
        co_return;
    QPointer<ExtractionHistoryNotifier> self(this);
    std::shared_ptr<ExtractionCache> cache = m_cache;
    co_await ensureInitialized();
    const bool kept = co_await cache->setKeepAfterDownload(link);
    if (kept && self)
        republish();
}

// ---- pending clipboard links -------------------------------------------------------------------

PendingExtractionHistory::PendingExtractionHistory(ExtractionHistoryNotifier& history, DownloadsNotifier& downloads,
                                                   QObject* parent)
    : QObject(parent), m_history(history.state()), m_index(DownloadUrlIdentityIndex::fromDownloads(downloads.state().downloads))
{
    // The signals connected below report later changes only, so the first state is computed here.
    m_state = pendingExtractionHistoryEntries(clipboardExtractionHistoryEntries(m_history), m_index);
    // With this as the context object, Qt drops the connection when the receiver is destroyed, and
    // the captured pointer is not used after that.
    connect(&history, &ExtractionHistoryNotifier::stateChanged, this, [this](const QList<CacheEntry>& entries) {
        m_history = entries;
        recompute();
    });
    connect(&downloads, &DownloadsNotifier::stateChanged, this, [this](const DownloadsState& state) {
        DownloadUrlIdentityIndex index = DownloadUrlIdentityIndex::fromDownloads(state.downloads);
        // Many download changes leave the set of addresses as it was; comparing the index first
        // saves filtering the history again.
        if (index == m_index)
            return;
        m_index = std::move(index);
        recompute();
    });
}

// Filters from the stored copies of both inputs, so a change of either one is enough to bring the
// result up to date.
void PendingExtractionHistory::recompute()
{
    QList<CacheEntry> next = pendingExtractionHistoryEntries(clipboardExtractionHistoryEntries(m_history), m_index);
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT stateChanged(m_state);
}

// ---- keep after download -----------------------------------------------------------------------

PendingClipboardKeepAfterDownloadNotifier::PendingClipboardKeepAfterDownloadNotifier(
    std::shared_ptr<PreferencesStore> preferences, QObject* parent)
    : QObject(parent), m_preferences(std::move(preferences)),
      m_state(m_preferences->getBool(QLatin1String(kPreferenceKey)).value_or(false))
{
}

// Listeners hear of the new value before it is written to the preferences. Setting the current
// value again neither signals nor writes.
void PendingClipboardKeepAfterDownloadNotifier::setKeepAfterDownload(bool value)
{
    if (value == m_state)
        return;
    m_state = value;
    Q_EMIT stateChanged(m_state);
    m_preferences->setBool(QLatin1String(kPreferenceKey), value);
}

const Provider<ExtractionHistoryNotifier> extractionHistoryProvider{
    [](ProviderRef& ref) {
        // The check captures this shared pointer, which keeps the data source alive for as long as
        // the notifier or a running check holds the callable.
        std::shared_ptr<YtDlpDataSource> ytDlp = ref.readShared(ytdlpDataSourceProvider);
        return std::make_shared<ExtractionHistoryNotifier>(
            ref.readShared(extractionCacheProvider),
            [ytDlp](VideoInfo info) { return youTubeResultMatchesInitialAttempt(ytDlp, std::move(info)); },
            ref.readShared(extractionCacheServiceProvider));
    },
    "extractionHistoryProvider"};

} // namespace tarvo
