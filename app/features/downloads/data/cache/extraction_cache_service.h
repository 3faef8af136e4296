#pragma once

#include "core/providers/provider_container.h"
#include "core/utils/clock.h"
#include "core/utils/clock_provider.h"
#include "features/downloads/data/datasources/download_engine_providers.h"
#include "features/downloads/domain/entities/cache_entry.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tarvo {

// Analysis results on disk, one "<sha256 of the link's key>.info.json" per link, so that a result
// outlives the in-memory hour and a restart. A file lives 24 hours from its last store or hit; the
// least recently used files go when the folder passes its size cap. Other files in the folder are
// never touched. Disk work runs off the event loop.
class ExtractionCacheService {
public:
    static constexpr qint64 kDefaultMaxAgeSecs = 86400;
    static constexpr qint64 kDefaultSizeCap = 104857600;

    explicit ExtractionCacheService(QString folder, qint64 maxAgeSecs = kDefaultMaxAgeSecs,
                                    qint64 sizeCap = kDefaultSizeCap, TimeSource clock = systemTimeSource());
    // "<application support>/extraction_cache".
    static QString defaultFolder();

    // The TikWM service's host as the TikWM client resolves it (its default when unset): a file
    // showing a cover from that host is deleted on read.
    void setTikwmHost(std::function<QString()> host) { m_tikwmHost = std::move(host); }

    // Nothing for a missing, expired or unreadable file (the last two are deleted); a hit counts
    // as a use.
    QCoro::Task<std::optional<CacheEntry>> getEntry(QString url);
    // Never throws: failures are logged.
    QCoro::Task<void> put(QString url, VideoInfo info);
    // The number of expired files deleted.
    QCoro::Task<int> pruneExpired();
    QCoro::Task<int> getEntryCount();
    QCoro::Task<qint64> getCacheSize();
    QCoro::Task<void> clear();

    static QString formatSize(qint64 bytes);
    // The file name of a link's entry.
    static QString fileNameFor(const QString& url);

    const QString& folder() const { return m_folder; }

private:
    QString m_folder;
    qint64 m_maxAgeSecs;
    qint64 m_sizeCap;
    TimeSource m_clock;
    std::function<QString()> m_tikwmHost = [] { return TikwmDataSource::defaultHost; };
};

// The file cache over "<application support>/extraction_cache".
inline const Provider<ExtractionCacheService> extractionCacheServiceProvider{
    [](ProviderRef& ref) {
        const std::shared_ptr<Clock> clock = ref.readShared(clockProvider);
        auto service = std::make_shared<ExtractionCacheService>(ExtractionCacheService::defaultFolder(),
                                                                ExtractionCacheService::kDefaultMaxAgeSecs,
                                                                ExtractionCacheService::kDefaultSizeCap,
                                                                [clock] { return clock->now(); });
        const std::shared_ptr<TikwmDataSource> tikwm = ref.readShared(tikwmDataSourceProvider);
        service->setTikwmHost([tikwm] { return tikwm->host(); });
        return service;
    },
    "extractionCacheServiceProvider"};

} // namespace tarvo
