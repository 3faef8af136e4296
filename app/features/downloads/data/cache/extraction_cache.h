#pragma once

#include "core/providers/provider_container.h"
#include "core/utils/clock.h"
#include "core/utils/clock_provider.h"
#include "features/downloads/data/cache/extraction_cache_store.h"
#include "features/downloads/data/datasources/download_engine_providers.h"
#include "features/downloads/domain/entities/cache_entry.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tarvo {

// The results of link analysis by normalised link: a one-hour cache that spares a second analysis,
// and the extraction history (with links and previews seen on the clipboard). Every change is
// written whole to the store, one change after another; a change the store refuses is undone and
// answers false. Use from the event loop's thread.
class ExtractionCache : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultCapacity = 100;

    explicit ExtractionCache(std::shared_ptr<ExtractionCacheStore> store, TimeSource clock = systemTimeSource(),
                             int capacity = kDefaultCapacity, QObject* parent = nullptr);

    // The TikWM service's host as the TikWM client resolves it (its default when unset); read when
    // the stored entries load, whose covers from that host are dropped.
    void setTikwmHost(std::function<QString()> host) { m_tikwmHost = std::move(host); }

    // Loads the stored entries once; callers during the load share it.
    QCoro::Task<void> initialize();
    bool isInitialized() const { return m_initialized; }

    // Every entry, fresh or not, the most recently saved first.
    QList<CacheEntry> getHistory() const;
    // The fresh entry of url, marked as accessed now (written with the next change); nothing before
    // the load has finished.
    std::optional<CacheEntry> getEntry(const QString& url);

    QCoro::Task<bool> set(QString url, VideoInfo info);
    // A link seen on the clipboard: an analysis already held keeps its result and moves to the top;
    // a new link keeps the placeholder, already stale so that it is never served as a result.
    QCoro::Task<bool> rememberClipboardUrl(QString url, VideoInfo placeholder);
    // As rememberClipboardUrl, but a stale result held for the link gives way to the preview.
    QCoro::Task<bool> rememberClipboardPreview(QString url, VideoInfo preview);
    QCoro::Task<bool> removeAll(QStringList urls);
    QCoro::Task<bool> setKeepAfterDownload(QString url);

private:
    using Entries = QList<std::pair<QString, CacheEntry>>;

    QCoro::Task<void> load(std::shared_ptr<QPromise<void>> done);
    QCoro::Task<bool> commit(std::function<void(Entries&)> change);
    QCoro::Task<bool> rememberClipboard(QString url, VideoInfo info, bool replaceStale);
    void storeWithCapacity(Entries& entries, const QString& key, const CacheEntry& entry) const;
    static qsizetype indexOf(const Entries& entries, const QString& key);

    std::shared_ptr<ExtractionCacheStore> m_store;
    TimeSource m_clock;
    int m_capacity;
    std::function<QString()> m_tikwmHost = [] { return TikwmDataSource::defaultHost; };
    Entries m_entries;
    bool m_initialized = false;
    std::optional<QFuture<void>> m_pendingLoad;
    QFuture<void> m_writeChain;
};

// The application's one extraction cache, over "<application support>/cache/extraction_cache_v2.json".
inline const Provider<ExtractionCache> extractionCacheProvider{
    [](ProviderRef& ref) {
        const std::shared_ptr<Clock> clock = ref.readShared(clockProvider);
        auto cache = std::make_shared<ExtractionCache>(
            std::make_shared<ExtractionCacheFileStore>(ExtractionCacheFileStore::defaultPath()),
            [clock] { return clock->now(); });
        const std::shared_ptr<TikwmDataSource> tikwm = ref.readShared(tikwmDataSourceProvider);
        cache->setTikwmHost([tikwm] { return tikwm->host(); });
        return cache;
    },
    "extractionCacheProvider"};

} // namespace tarvo
