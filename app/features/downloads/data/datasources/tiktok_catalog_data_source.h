#pragma once

#include "core/utils/clock.h"
#include "features/downloads/data/datasources/tikwm_data_source.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>

#include <memory>

namespace tarvo {

// The cached front of the TikWM client through which the system resolves a TikTok post: callers
// of one (address, proxy) share one request in flight, and a result is kept for 30 seconds.
// Failures are TikTokCatalogException and are never cached.
class TikTokCatalogDataSource {
public:
    // source: the TikWM client the posts are resolved through.
    explicit TikTokCatalogDataSource(std::shared_ptr<TikwmDataSource> source, TimeSource clock = systemTimeSource());

    QCoro::Task<TikTokResolvedPost> resolvePost(QString url, std::optional<QString> proxyUrl = std::nullopt);
    // Drops the cached post first; joins a resolution of the same key already in flight.
    QCoro::Task<TikTokResolvedPost> refreshPost(QString url, std::optional<QString> proxyUrl = std::nullopt);
    QCoro::Task<TikTokPostCatalog> extractCatalog(QString url, std::optional<QString> proxyUrl = std::nullopt);
    QCoro::Task<GalleryDlInfo> extractInfo(QString url, std::optional<QString> proxyUrl = std::nullopt);
    QCoro::Task<GalleryDlInfo> refreshInfo(QString url, std::optional<QString> proxyUrl = std::nullopt);

private:
    struct Cached {
        TikTokResolvedPost post;
        QDateTime expiresAt;
    };
    static QString keyOf(const QString& url, const std::optional<QString>& proxyUrl);
    QCoro::Task<TikTokResolvedPost> resolveKey(QString key, QString url, std::optional<QString> proxyUrl);

    std::shared_ptr<TikwmDataSource> m_source;
    TimeSource m_clock;
    struct Pending {
        QFuture<TikTokResolvedPost> future;
        std::shared_ptr<int> token; // tells this fetch's entry from a later one under the same key
    };
    QHash<QString, Pending> m_pending;
    QHash<QString, Cached> m_cache;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
    ~TikTokCatalogDataSource() { *m_alive = false; }
};

} // namespace tarvo
