#pragma once

#include "features/downloads/domain/entities/video_info.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tarvo {

// One remembered analysis result, as both extraction caches store it.
struct CacheEntry {
    static constexpr qint64 kFreshSecs = 3600;

    VideoInfo videoInfo;
    // Freshness counts from here.
    QDateTime extractedAt;
    // The least recently accessed entry is the first to go.
    QDateTime lastAccessedAt;
    // The history is ordered by it.
    QDateTime savedAt;
    bool keepAfterDownload = false;

    bool operator==(const CacheEntry&) const = default;

    QJsonObject toJson() const;
    // None (with the reason in error) for a damaged entry, a stale cover thumbnail of the TikWM
    // service at tikwmHost ("host" or "host:port"), or a result of an older schema that must be
    // analysed again.
    static std::optional<CacheEntry> fromJson(const QJsonObject& object, const QString& tikwmHost,
                                              QString* error = nullptr);

    // More than an hour since extractedAt.
    bool isExpired(const QDateTime& now) const { return extractedAt.secsTo(now) > kFreshSecs; }
    CacheEntry copyWithAccess(const QDateTime& now) const
    {
        CacheEntry copy = *this;
        copy.lastAccessedAt = now;
        return copy;
    }
};

} // namespace tarvo
