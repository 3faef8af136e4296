#pragma once

#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/domain/rules/download_list_filter.h"
#include "features/downloads/domain/rules/playlist_library.h"

#include <QObject>

#include <memory>
#include <optional>

namespace tarvo {

// The download list's derived values for the list widget: the filtered and sorted list, the
// counts per tab, the tabs worth offering, and the status and platform counts of the current tab.
// Each is computed when first read after one of its inputs changed, and kept until then.
class DownloadListNotifier : public QObject {
    Q_OBJECT
public:
    explicit DownloadListNotifier(QObject* parent = nullptr);

    void setDownloads(const DownloadList& downloads);
    void setFilter(const FilterState& filter);
    // Loading or failed memberships count as none.
    void setMemberships(const QList<UserPlaylistMembership>& memberships);
    // Loading or failed summaries count as none.
    void setUserPlaylists(const QList<UserPlaylistSummary>& summaries);
    void setActivePlaylist(const std::optional<PlaylistSession>& session);
    // Read, not watched: a change of watch progress alone does not recompute the list.
    void setWatchProgress(std::shared_ptr<const WatchProgressSource> watch);

    const FilterState& filter() const { return m_filter; }
    const QList<UserPlaylistMembership>& memberships() const { return m_memberships; }
    // Shares its records with the queue's list.
    const DownloadList& filteredDownloads();
    const QMap<FilterTab, int>& downloadCounts();
    const QList<FilterTab>& availableTabs();
    const QMap<DownloadStatus, int>& statusCountsForCurrentTab();
    const QMap<VideoPlatform, int>& platformCountsForCurrentTab();
    const QList<VideoPlatform>& availablePlatformsForCurrentTab();
    const QList<PlaylistLibraryItem>& playlistLibrary();
    // How often the filtered list was computed (memoisation is measured by tests).
    int filteredComputations() const { return m_filteredComputations; }

Q_SIGNALS:
    // An input changed; the derived values are recomputed when read.
    void changed();

private:
    void invalidate(bool list, bool counts, bool tabCounts);

    DownloadList m_downloads;
    FilterState m_filter;
    QList<UserPlaylistMembership> m_memberships;
    QSet<qint64> m_memberIds;
    QStringList m_membershipPlaylistIds;
    QList<UserPlaylistSummary> m_summaries;
    QStringList m_userPlaylistIds;
    std::optional<PlaylistSession> m_session;
    std::shared_ptr<const WatchProgressSource> m_watch;

    std::optional<DownloadList> m_filtered;
    DownloadCreationKeys m_creationKeys;
    std::optional<QMap<FilterTab, int>> m_counts;
    std::optional<QList<FilterTab>> m_tabs;
    std::optional<QMap<DownloadStatus, int>> m_statusCounts;
    std::optional<QMap<VideoPlatform, int>> m_platformCounts;
    std::optional<QList<VideoPlatform>> m_platforms;
    std::optional<QList<PlaylistLibraryItem>> m_library;
    int m_filteredComputations = 0;
};

} // namespace tarvo
