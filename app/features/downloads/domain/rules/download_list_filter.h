#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/downloads/domain/entities/download_filter_state.h"
#include "features/downloads/domain/entities/playlist_session.h"
#include "features/downloads/domain/entities/download_creation_keys.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>

#include <optional>

namespace tarvo {

enum class DownloadMediaClass { none, video, audio, image };

// How far a download has been watched; the playback feature answers it.
class WatchProgressSource {
public:
    virtual ~WatchProgressSource() = default;
    // 0..1; 0 when nothing is known.
    virtual double watchFraction(qint64 downloadId) const = 0;
};

// What the download list shows for a filter choice: the filtered and sorted list, and the counts
// beside the filters. Pure functions over the queue's downloads; nothing is kept.
class DownloadListFilter {
public:
    static DownloadMediaClass mediaClassOf(const DownloadEntity& download);
    // memberIds: downloads named by a user playlist.
    static bool inTab(const DownloadEntity& download, FilterTab tab, const QSet<qint64>& memberIds);
    static bool matchesDownloadSearch(const DownloadEntity& download, const QString& query);
    // The passing records, shared with the input list, sorted on a key array. created: the
    // creation keys kept for this list (read afresh when missing or kept for another list).
    static DownloadList filterAndSortRecords(const DownloadList& downloads, const FilterState& filter,
                                             const QSet<qint64>& memberIds, const WatchProgressSource* watch,
                                             const QDateTime& now = QDateTime::currentDateTime(),
                                             const DownloadCreationKeys* created = nullptr);
    static QList<DownloadEntity> filterAndSort(const DownloadList& downloads, const FilterState& filter,
                                               const QSet<qint64>& memberIds, const WatchProgressSource* watch,
                                               const QDateTime& now = QDateTime::currentDateTime());
    // membershipPlaylistIds: the playlist id of every membership; userPlaylistIds: every user playlist.
    static QMap<FilterTab, int> downloadCounts(const DownloadList& downloads,
                                               const QStringList& membershipPlaylistIds,
                                               const QStringList& userPlaylistIds,
                                               const std::optional<PlaylistSession>& session);
    static QList<FilterTab> availableTabs(const DownloadList& downloads, const QMap<FilterTab, int>& counts);
    static QMap<DownloadStatus, int> statusCountsForTab(const DownloadList& downloads, const FilterState& filter,
                                                        const QSet<qint64>& memberIds);
    static QMap<VideoPlatform, int> platformCountsForTab(const DownloadList& downloads, const FilterState& filter,
                                                         const QSet<qint64>& memberIds);
    static QList<VideoPlatform> availablePlatformsForTab(const DownloadList& downloads, const FilterState& filter,
                                                         const QSet<qint64>& memberIds);

    // The group ids of download sources ("batch_", "yt_", selection suffixes).
    static bool isBatchGroupId(const QString& id);
    static bool isDownloadSourceGroupId(const QString& id);
    static QString canonicalSourcePlaylistId(const QString& id);
    // "batch:<id>" or "source:<canonical id>".
    static QString playlistKeyOf(const QString& groupId);
};

} // namespace tarvo
