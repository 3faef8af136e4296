#pragma once

#include "features/youtube_channel/domain/entities/subscription_values.h"
#include "features/source_analysis/domain/entities/playlist_info.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

// How one scan's listing becomes candidates for the feed.
struct SubscriptionDiscoveryCandidates {
    // The media page to download when the listing's own URL is not an absolute http(s) address.
    static QString fallbackMediaUrl(const QString& sourceId, const QString& sourceUrl, const QString& mediaId);
    // Midnight UTC of an 8-character upload date, else the release time.
    static std::optional<QDateTime> publishedAtOf(const PlaylistVideo& video);
    static SubscriptionDiscoveryCandidate candidateOf(const PlaylistVideo& video, const QString& sourceId,
                                                      const QString& sourceUrl, bool isNew);
    // Index of the first entry with the cursor's id.
    static std::optional<qsizetype> cursorPosition(const QList<PlaylistVideo>& entries, const QString& cursor);
    // `entries` are the listed ones with an id (newest first), `firstPageCount` the entries the first
    // page returned before blank ids were dropped. No cursor: a baseline, nothing is new. A found
    // cursor: what lies before it is new. A missing cursor: the first page's entries are new.
    static QList<SubscriptionDiscoveryCandidate> build(const QList<PlaylistVideo>& entries,
                                                       const std::optional<QString>& cursor,
                                                       qsizetype firstPageCount, const QString& sourceId,
                                                       const QString& sourceUrl);
};

} // namespace tarvo
