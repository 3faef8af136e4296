#pragma once

#include "core/providers/provider_container.h"
#include "core/storage/preferences_providers.h"
#include "features/downloads/domain/entities/cache_entry.h"
#include "features/downloads/domain/entities/download_url_identity_index.h"
#include "features/downloads/domain/entities/video_preview.h"
#include "features/downloads/domain/repositories/yt_dlp_data_source.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"

#include <QList>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class ExtractionCache;
class ExtractionCacheService;

// A result that can be downloaded: at least one quality, or a gallery resource with a link.
bool hasDownloadableExtractionMedia(const VideoInfo& info);
// The entries the clipboard put there, in the given order.
QList<CacheEntry> clipboardExtractionHistoryEntries(const QList<CacheEntry>& entries);
// Entries kept after their download, or whose link has no download yet; order kept.
QList<CacheEntry> pendingExtractionHistoryEntries(const QList<CacheEntry>& entries, const DownloadUrlIdentityIndex& index);
// How a copied link is named before anything is known of it: host and the path's first two
// segments, or the host and the video id of a "v" parameter.
QString clipboardTitleOf(const QString& url);

// The extraction history: every remembered analysis and copied link, most recently saved first,
// published whole from the cache after every persisted change. It also answers whether a reusable
// analysis of a link exists, from memory and then from the file cache. Use from the event loop.
class ExtractionHistoryNotifier : public QObject {
    Q_OBJECT
public:
    // Whether a YouTube result was made by the current policy's first attempt; may throw.
    using ReusabilityCheck = std::function<QCoro::Task<bool>(VideoInfo info)>;

    ExtractionHistoryNotifier(std::shared_ptr<ExtractionCache> cache, ReusabilityCheck youTubeReusable,
                              std::shared_ptr<ExtractionCacheService> fileCache, QObject* parent = nullptr);

    const QList<CacheEntry>& state() const { return m_state; }
    bool isInitialized() const { return m_initialized; }

    QCoro::Task<void> ensureInitialized();
    QCoro::Task<void> refresh();
    QCoro::Task<void> addExtraction(QString url, VideoInfo info);
    QCoro::Task<void> rememberClipboardUrl(QString url);
    QCoro::Task<void> rememberClipboardPreview(VideoPreview preview);
    QCoro::Task<std::optional<VideoInfo>> getCachedAsync(QString url);
    QCoro::Task<bool> removeItems(QStringList urls);
    QCoro::Task<bool> removeItem(QString url);
    QCoro::Task<void> keepItemAfterDownload(QString url);

Q_SIGNALS:
    void stateChanged(const QList<tarvo::CacheEntry>& entries);

private:
    void republish();
    QCoro::Task<bool> isReusable(VideoInfo info);
    // The file cache, its expired files pruned in the background on first use.
    std::shared_ptr<ExtractionCacheService> fileCache();

    std::shared_ptr<ExtractionCache> m_cache;
    ReusabilityCheck m_youTubeReusable;
    std::shared_ptr<ExtractionCacheService> m_fileCache;
    bool m_fileCachePruned = false;
    bool m_initialized = false;
    QList<CacheEntry> m_state;
};

// The copied links that still wait for a download, kept current as the history and the download
// list change; a change of the downloads that leaves their links alone costs one index compare.
class PendingExtractionHistory : public QObject {
    Q_OBJECT
public:
    PendingExtractionHistory(ExtractionHistoryNotifier& history, DownloadsNotifier& downloads, QObject* parent = nullptr);
    const QList<CacheEntry>& state() const { return m_state; }

Q_SIGNALS:
    void stateChanged(const QList<tarvo::CacheEntry>& entries);

private:
    void recompute();

    QList<CacheEntry> m_history;
    DownloadUrlIdentityIndex m_index;
    QList<CacheEntry> m_state;
};

// Whether a copied link stays in the pending list after its download starts.
class PendingClipboardKeepAfterDownloadNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPreferenceKey = "pending_clipboard_keep_after_download";
    explicit PendingClipboardKeepAfterDownloadNotifier(std::shared_ptr<PreferencesStore> preferences,
                                                       QObject* parent = nullptr);
    bool state() const { return m_state; }
    void setKeepAfterDownload(bool value);

Q_SIGNALS:
    void stateChanged(bool keep);

private:
    std::shared_ptr<PreferencesStore> m_preferences;
    bool m_state = false;
};

// Whether a YouTube result was made by the installed yt-dlp's current first attempt.
QCoro::Task<bool> youTubeResultMatchesInitialAttempt(std::shared_ptr<YtDlpDataSource> ytDlp, VideoInfo info);

// Over the analyses kept in memory and the file cache.
extern const Provider<ExtractionHistoryNotifier> extractionHistoryProvider;

inline const Provider<PendingExtractionHistory> pendingExtractionHistoryProvider{
    [](ProviderRef& ref) {
        return std::make_shared<PendingExtractionHistory>(*ref.readShared(extractionHistoryProvider),
                                                          *ref.readShared(downloadsNotifierProvider));
    },
    "pendingExtractionHistoryProvider"};

inline const Provider<PendingClipboardKeepAfterDownloadNotifier> pendingClipboardKeepAfterDownloadProvider{
    [](ProviderRef& ref) {
        return std::make_shared<PendingClipboardKeepAfterDownloadNotifier>(ref.readShared(sharedPreferencesProvider));
    },
    "pendingClipboardKeepAfterDownloadProvider"};

} // namespace tarvo
