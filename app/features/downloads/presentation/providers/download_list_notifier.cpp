/*
 * Caches the values derived from the download list and works each out on first read. A setter
 * ignores an equal input; otherwise it stores the new one, drops the caches that depend on it
 * through invalidate, and signals the change. Watch progress is the exception and drops nothing.
 * The getters return references into the caches, so a reference must not be used after a setter
 * has dropped that cache.
 */
#include "features/downloads/presentation/providers/download_list_notifier.h"

namespace tarvo {

DownloadListNotifier::DownloadListNotifier(QObject* parent) : QObject(parent) {}

void DownloadListNotifier::invalidate(bool list, bool counts, bool tabCounts)
{
    if (list)
        m_filtered.reset();
    if (counts) {
        // The tabs are built from the counts, and the playlist library shares its inputs with
        // them, so the three fall together.
        m_counts.reset();
        m_tabs.reset();
        m_library.reset();
    }
    if (tabCounts) {
        m_statusCounts.reset();
        m_platformCounts.reset();
        m_platforms.reset();
    }
    Q_EMIT changed();
}

void DownloadListNotifier::setDownloads(const DownloadList& downloads)
{
    if (downloads == m_downloads)
        return;
    m_downloads = downloads;
    invalidate(true, true, true);
}

void DownloadListNotifier::setFilter(const FilterState& filter)
{
    if (filter == m_filter)
        return;
    // The status and platform counts are kept when neither the tab nor the platform changed, for
    // instance when only the sort order did.
    const bool tabChanged = filter.selectedTab != m_filter.selectedTab || filter.selectedPlatform != m_filter.selectedPlatform;
    m_filter = filter;
    invalidate(true, false, tabChanged);
}

void DownloadListNotifier::setMemberships(const QList<UserPlaylistMembership>& memberships)
{
    if (memberships == m_memberships)
        return;
    m_memberships = memberships;
    m_memberIds.clear();
    m_membershipPlaylistIds.clear();
    // The ids of downloads form a set, but the playlist ids keep one entry per membership:
    // download 4 in playlists A and B gives {4} and [A, B].
    for (const UserPlaylistMembership& m : memberships) {
        m_memberIds.insert(m.downloadId);
        m_membershipPlaylistIds << m.playlistId;
    }
    // The memberships shape the list and its status and platform counts only on the playlist tab.
    // Elsewhere these caches stay, and a later switch to that tab drops them in setFilter.
    const bool playlistTab = m_filter.selectedTab == FilterTab::playlist;
    invalidate(playlistTab, true, playlistTab);
}

void DownloadListNotifier::setUserPlaylists(const QList<UserPlaylistSummary>& summaries)
{
    if (summaries == m_summaries)
        return;
    m_summaries = summaries;
    m_userPlaylistIds.clear();
    for (const UserPlaylistSummary& s : summaries)
        m_userPlaylistIds << s.playlistId;
    invalidate(false, true, false);
}

void DownloadListNotifier::setActivePlaylist(const std::optional<PlaylistSession>& session)
{
    if (session == m_session)
        return;
    m_session = session;
    invalidate(false, true, false);
}

void DownloadListNotifier::setWatchProgress(std::shared_ptr<const WatchProgressSource> watch) { m_watch = std::move(watch); }

const DownloadList& DownloadListNotifier::filteredDownloads()
{
    if (!m_filtered) {
        ++m_filteredComputations;
        // The keys must match the current downloads before the sort reads them. The time passed
        // below is that of the computation, so a cached list does not move on with the clock.
        m_creationKeys.update(m_downloads);
        m_filtered = DownloadListFilter::filterAndSortRecords(m_downloads, m_filter, m_memberIds, m_watch.get(),
                                                              QDateTime::currentDateTime(), &m_creationKeys);
    }
    return *m_filtered;
}

const QMap<FilterTab, int>& DownloadListNotifier::downloadCounts()
{
    if (!m_counts)
        m_counts = DownloadListFilter::downloadCounts(m_downloads, m_membershipPlaylistIds, m_userPlaylistIds, m_session);
    return *m_counts;
}

const QList<FilterTab>& DownloadListNotifier::availableTabs()
{
    // This read also fills the cache of the counts if it is empty.
    if (!m_tabs)
        m_tabs = DownloadListFilter::availableTabs(m_downloads, downloadCounts());
    return *m_tabs;
}

const QMap<DownloadStatus, int>& DownloadListNotifier::statusCountsForCurrentTab()
{
    if (!m_statusCounts)
        m_statusCounts = DownloadListFilter::statusCountsForTab(m_downloads, m_filter, m_memberIds);
    return *m_statusCounts;
}

const QMap<VideoPlatform, int>& DownloadListNotifier::platformCountsForCurrentTab()
{
    if (!m_platformCounts)
        m_platformCounts = DownloadListFilter::platformCountsForTab(m_downloads, m_filter, m_memberIds);
    return *m_platformCounts;
}

const QList<VideoPlatform>& DownloadListNotifier::availablePlatformsForCurrentTab()
{
    if (!m_platforms)
        m_platforms = DownloadListFilter::availablePlatformsForTab(m_downloads, m_filter, m_memberIds);
    return *m_platforms;
}

} // namespace tarvo

namespace tarvo {

const QList<PlaylistLibraryItem>& DownloadListNotifier::playlistLibrary()
{
    // The filter is not an input here, so changing it keeps the library.
    if (!m_library)
        m_library = PlaylistLibrary::build(m_session, m_downloads, m_memberships, m_summaries);
    return *m_library;
}

} // namespace tarvo
