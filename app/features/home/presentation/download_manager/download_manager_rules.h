#pragma once

#include "core/config/brand_config.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/downloads/domain/entities/download_filter_state.h"
#include "features/downloads/domain/rules/download_list_filter.h"
#include "features/downloads/domain/rules/playlist_library.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_session.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>

#include <optional>

namespace tarvo {

// The pelkin build pages its history; every other brand filters the queue's list in memory.
enum class DownloadManagerLayout { standard, pelkin };
DownloadManagerLayout downloadManagerLayoutFor(Brand brand);

enum class DownloadManagerView { history, playlist };

// What the paged history shows now (pelkin layout only).
struct DownloadManagerHistoryView {
    QList<DownloadEntity> downloads;
    QList<DownloadEntity> selectableDownloads;
    bool isInitialLoading = false;
    int matchingCount = 0;
    // The entries loaded so far (the footer counts them, not the matches).
    int loadedEntries = 0;
    bool isLoadingMore = false;
    bool hasMore = false;
    bool hasPendingResults = false;
    std::optional<QString> error;
    std::optional<QString> loadMoreError;
    // The grouped TikTok posts among the loaded entries: their key, title and representative.
    struct PostEntry {
        QString groupKey;
        std::optional<QString> title;
        std::optional<DownloadEntity> representative;
    };
    QList<PostEntry> tiktokPosts;
};

// Everything the manager region is derived from.
struct DownloadManagerInputs {
    DownloadManagerLayout layout = DownloadManagerLayout::standard;
    DownloadManagerView managerView = DownloadManagerView::history;
    std::optional<QString> openPlaylistKey;
    FilterState filter;
    DownloadList downloads;
    // Shares its records with downloads: feeding it on costs its spine, not its records.
    DownloadList filteredDownloads;
    QList<PlaylistLibraryItem> playlistLibrary;
    // The user playlists' memberships, which keep a playlist's members together in the list.
    QList<UserPlaylistMembership> memberships;
    QList<PlaylistExecutionSession> executionSessions;
    std::optional<DownloadManagerHistoryView> history;
    int pendingExecutionItems = 0;
    bool extractionBusy = false;
    bool activePlaylistRunning = false;
    // Read only while the watch filter is set.
    const WatchProgressSource* watch = nullptr;
    // The downloads view mode setting ("list", "grid", "compact"); the standard layout lists.
    QString viewMode = QStringLiteral("list");
    QDateTime now = QDateTime::currentDateTime();
};

// The values the region shows, derived in one pass from its inputs.
struct DownloadManagerRegion {
    bool playlistMode = false;
    bool pagedHistoryMode = false;
    bool busy = false;
    bool hasContent = false;
    QList<PlaylistLibraryItem> libraryPlaylists;
    std::optional<PlaylistLibraryItem> openPlaylist;
    DownloadList shownList;
    DownloadList selectableList;
    QList<PlaylistLibraryItem> visiblePlaylists;
    bool filtering = false;
    bool libraryEmpty = false;
    bool noResults = false;
    // The count the live region announces.
    int resultCount = 0;
    bool playlistRoot() const { return playlistMode && !openPlaylist; }
};

DownloadManagerRegion deriveDownloadManagerRegion(const DownloadManagerInputs& inputs);

// ---- visible downloads and playlists

// Whether one download passes the search, platform, status, date and watch tests that are set.
bool passesManagerFilters(const DownloadEntity& download, const FilterState& filter, const WatchProgressSource* watch,
                          const QDateTime& now, bool withSearch = true);
// The list shown: the filtered downloads; an open user or source playlist's members in its own
// order that are among them; an open batch's members narrowed by the tests in their own order.
DownloadList visibleDownloadsForManager(const DownloadList& filtered, const FilterState& filter,
                                                 const std::optional<PlaylistLibraryItem>& openPlaylist,
                                                 const WatchProgressSource* watch, const QDateTime& now);
// The playlist as the library shows it, or none when it is hidden.
std::optional<PlaylistLibraryItem> filteredPlaylistForManager(const PlaylistLibraryItem& item, const FilterState& filter,
                                                              const WatchProgressSource* watch, const QDateTime& now);
QList<PlaylistLibraryItem> visiblePlaylistsForManager(const QList<PlaylistLibraryItem>& items, const FilterState& filter,
                                                      const WatchProgressSource* watch, const QDateTime& now);
bool sameDownloadOrder(const DownloadList& a, const QList<DownloadEntity>& b);

// ---- tabs, toolbar and menus

enum class DownloadHistoryQuickScope { all, active, needsAttention };
QSet<DownloadStatus> quickScopeStatuses(DownloadHistoryQuickScope scope);
QString quickScopeLabelKey(DownloadHistoryQuickScope scope);
// The scope a status set stands for; none for any other set.
std::optional<DownloadHistoryQuickScope> selectedQuickScope(const QSet<DownloadStatus>& statuses);
// The filter toggle's badge.
int activeFilterCount(const FilterState& filter, DownloadManagerLayout layout);
// Whether the overflowing control row keeps the search field in view.
bool shouldPreserveDownloadSearch(bool searchFocused, const FilterState& filter, DownloadManagerLayout layout, bool playlistRoot);

// The select-visible toggle over the ids shown.
struct SelectVisibleState {
    bool allSelected = false;
    bool partlySelected = false;
    bool disabled = true;
};
SelectVisibleState selectVisibleState(const QSet<qint64>& selection, const QList<qint64>& visibleIds);
// Activating it: removes every shown id when all were selected, else adds them; hidden ones stay.
QSet<qint64> toggleVisibleSelection(const QSet<qint64>& selection, const QList<qint64>& visibleIds);
// The selection without ids that are no longer selectable.
QSet<qint64> prunedSelection(const QSet<qint64>& selection, const DownloadList& selectable);

// ---- sort menu

QList<SortOption> offeredSortOptions();
// What the trigger shows: the filter's option when offered, else newest first.
SortOption shownSortOption(SortOption option);
QString sortOptionIcon(SortOption option);
// The trigger's short text of a label.
QString sortShortLabel(const QString& displayName);

// ---- filter panel

// A label followed by " (count)" when the count is at least 1.
QString countedLabel(const QString& label, int count);
QString downloadStatusFilterIcon(DownloadStatus status);
struct PlatformFilterRow {
    QList<VideoPlatform> chips;
    QList<VideoPlatform> more;
};
PlatformFilterRow platformFilterRow(const QList<VideoPlatform>& available, const QMap<VideoPlatform, int>& counts,
                                    const std::optional<VideoPlatform>& selected);
struct StatusFilterRow {
    QList<DownloadStatus> chips;
    QList<DownloadStatus> more;
};
StatusFilterRow statusFilterRow(const FilterState& filter, const QMap<DownloadStatus, int>& counts, DownloadManagerLayout layout);
struct DateFilterRow {
    QList<DownloadDateRange> chips;
    QList<DownloadDateRange> more;
};
DateFilterRow dateFilterRow(DownloadDateRange current);

} // namespace tarvo
