/*
 * Derives what the download manager shows from plain inputs: the visible list, the playlists, the
 * empty states, the selection and the contents of the menus and filter rows. The functions keep no
 * state between calls; results are returned as new values. deriveDownloadManagerRegion drives the
 * first half: it picks the mode, resolves the open playlist, and then passes both to the filter
 * functions, which share passesManagerFilters as their test of a single download. The later
 * functions are independent helpers for the toolbar, sort menu and filter panel, several of which
 * choose their result by layout.
 */
#include "features/home/presentation/download_manager/download_manager_rules.h"

#include "features/home/presentation/list/download_list_executions.h"

#include "core/config/brand_look.h"
#include "core/l10n/localization.h"

#include <algorithm>

namespace tarvo {

DownloadManagerLayout downloadManagerLayoutFor(Brand brand)
{
    return brandLook(brand).home.pagesDownloadHistory ? DownloadManagerLayout::pelkin : DownloadManagerLayout::standard;
}

// ---- visible downloads and playlists

namespace {

// The watched flag outranks the fraction: a download at 0.4 is "watching" while unflagged and
// "watched" once flagged. Without a watch source the fraction is 0, so unflagged downloads count
// as unwatched and none as watching.
bool passesWatch(const DownloadEntity& d, WatchFilter filter, const WatchProgressSource* watch)
{
    if (filter == WatchFilter::all)
        return true;
    const double fraction = watch ? watch->watchFraction(d.id) : 0.0;
    switch (filter) {
    case WatchFilter::watched: return d.isWatched;
    case WatchFilter::watching: return !d.isWatched && fraction > 0;
    case WatchFilter::unwatched: return !d.isWatched && fraction == 0;
    case WatchFilter::all: break;
    }
    return true;
}

// The search text is left out on purpose of this test, because filteredPlaylistForManager weighs
// it separately against the playlist's title.
bool otherFiltersActive(const FilterState& filter)
{
    return filter.selectedPlatform || !filter.statusFilters.isEmpty() || filter.dateRange != DownloadDateRange::allTime ||
           filter.watchFilter != WatchFilter::all;
}

} // namespace

bool passesManagerFilters(const DownloadEntity& d, const FilterState& filter, const WatchProgressSource* watch, const QDateTime& now,
                          bool withSearch)
{
    // A query of blanks counts as no search. Callers pass withSearch as false when a match
    // elsewhere, such as in a playlist title, may stand in for a match on the download itself.
    if (withSearch && !filter.searchQuery.trimmed().isEmpty() && !DownloadListFilter::matchesDownloadSearch(d, filter.searchQuery))
        return false;
    if (filter.selectedPlatform && d.platform != videoPlatformName(*filter.selectedPlatform))
        return false;
    // An empty status set means no restriction, which is why the "all" quick scope can be an empty
    // set.
    if (!filter.statusFilters.isEmpty() && !filter.statusFilters.contains(d.status))
        return false;
    // The caller supplies now, so one pass judges its downloads against the same instant, even
    // across midnight.
    if (filter.dateRange != DownloadDateRange::allTime && !containsTimestamp(filter.dateRange, d.createdAt, now))
        return false;
    return passesWatch(d, filter.watchFilter, watch);
}

DownloadList visibleDownloadsForManager(const DownloadList& filtered, const FilterState& filter,
                                                 const std::optional<PlaylistLibraryItem>& openPlaylist,
                                                 const WatchProgressSource* watch, const QDateTime& now)
{
    if (!openPlaylist)
        return filtered;
    DownloadList shown;
    // A batch's members are tested directly instead of being looked up in the filtered list, so a
    // member that list does not hold can still be shown.
    if (openPlaylist->kind == PlaylistLibraryKind::batch) {
        for (const DownloadEntity& d : openPlaylist->downloads)
            if (passesManagerFilters(d, filter, watch, now))
                shown << d;
        return shown;
    }
    // Indexing by id lets the loop below walk the playlist in its own order. With filtered ids 7,
    // 3, 9 and playlist ids 9, 4, 7 the result is 9, 7: the 4 was filtered out and the 3 is not a
    // member. If an id occurs twice in filtered, the later index wins.
    QHash<qint64, qsizetype> passing;
    passing.reserve(filtered.size());
    for (qsizetype i = 0; i < filtered.size(); ++i)
        passing.insert(filtered.at(i).id, i);
    // The member as the filtered list holds it: the same shared record, not a copy.
    for (const DownloadEntity& d : openPlaylist->downloads)
        if (const auto at = passing.constFind(d.id); at != passing.cend())
            shown.append(filtered.record(*at));
    return shown;
}

std::optional<PlaylistLibraryItem> filteredPlaylistForManager(const PlaylistLibraryItem& item, const FilterState& filter,
                                                              const WatchProgressSource* watch, const QDateTime& now)
{
    // The search is held back here and applied after the title is known. Platform, status, date
    // and watch tests narrow the members whether or not the title matches.
    const bool others = otherFiltersActive(filter);
    QList<DownloadEntity> remaining;
    for (const DownloadEntity& d : item.downloads)
        if (passesManagerFilters(d, filter, watch, now, false))
            remaining << d;
    const QString query = filter.searchQuery.trimmed().toLower();
    const bool titleMatches = query.isEmpty() || item.title.toLower().contains(query);
    // A title match keeps all members that passed the other tests. For the query "road", a
    // playlist "Road trip" keeps its five remaining members, while "Mix" keeps just those that
    // match "road" themselves and is hidden if there are none.
    if (!titleMatches) {
        QList<DownloadEntity> matching;
        for (const DownloadEntity& d : remaining)
            if (DownloadListFilter::matchesDownloadSearch(d, query))
                matching << d;
        remaining = matching;
    }
    // A playlist that had no members to begin with stays visible, so that a new one can be found,
    // unless another filter is set or its title misses the query. One emptied by the filters is
    // hidden.
    const bool keepEmpty = item.downloads.isEmpty() && !others && titleMatches;
    if (remaining.isEmpty() && !keepEmpty)
        return std::nullopt;
    // The narrowed members go into a copy, so the library's item keeps its full list.
    PlaylistLibraryItem shown = item;
    shown.downloads = remaining;
    return shown;
}

QList<PlaylistLibraryItem> visiblePlaylistsForManager(const QList<PlaylistLibraryItem>& items, const FilterState& filter,
                                                      const WatchProgressSource* watch, const QDateTime& now)
{
    const WatchProgressSource* lookup = filter.watchFilter == WatchFilter::all ? nullptr : watch;
    QList<PlaylistLibraryItem> shown;
    for (const PlaylistLibraryItem& item : items)
        if (const std::optional<PlaylistLibraryItem> kept = filteredPlaylistForManager(item, filter, lookup, now))
            shown << *kept;
    return shown;
}

bool sameDownloadOrder(const DownloadList& a, const QList<DownloadEntity>& b)
{
    // Compares ids position by position; downloads whose other fields changed still count as the
    // same order.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id)
            return false;
    return true;
}

// ---- region

DownloadManagerRegion deriveDownloadManagerRegion(const DownloadManagerInputs& in)
{
    DownloadManagerRegion r;
    // Either the view or the tab is enough to enter playlist mode. It must be settled first,
    // because paging applies only outside it: the pelkin layout works on the in-memory lists while
    // playlists are shown.
    r.playlistMode = in.managerView == DownloadManagerView::playlist || in.filter.selectedTab == FilterTab::playlist;
    r.pagedHistoryMode = in.layout == DownloadManagerLayout::pelkin && !r.playlistMode;
    // Paged mode blanks the in-memory inputs, so the shared steps below find no playlists or
    // executions and need no mode checks of their own. Pending items are the reverse case and
    // count only in paged mode.
    const DownloadList filtered = r.pagedHistoryMode ? DownloadList{} : in.filteredDownloads;
    const QList<PlaylistLibraryItem> library = r.pagedHistoryMode ? QList<PlaylistLibraryItem>{} : in.playlistLibrary;
    const int executions = r.pagedHistoryMode ? 0 : int(in.executionSessions.size());
    const int pending = r.pagedHistoryMode ? in.pendingExecutionItems : 0;
    r.busy = in.extractionBusy || in.activePlaylistRunning || pending > 0;
    // Batches are kept out of the library's root, but the key search further down runs over the
    // whole library, so a batch can still be opened.
    for (const PlaylistLibraryItem& item : library)
        if (item.kind != PlaylistLibraryKind::batch)
            r.libraryPlaylists << item;
    if (r.pagedHistoryMode) {
        // Matches may exist before any entry is loaded, so a positive matchingCount or a running
        // first load also counts as content. A missing history gives none.
        const bool entries = in.history && !in.history->downloads.isEmpty();
        r.hasContent = entries || (in.history && in.history->isInitialLoading) || (in.history && in.history->matchingCount > 0);
    } else {
        // Tests the unfiltered downloads: a filter that hides everything must lead to "no
        // results", not to an empty manager.
        r.hasContent = !in.downloads.isEmpty() || executions > 0 || !r.libraryPlaylists.isEmpty();
    }
    // Running work counts as content even when there is nothing to list yet.
    r.hasContent = r.hasContent || r.busy;
    // A key that matches no item leaves openPlaylist unset, and the region falls back to the
    // playlist root. This has to come before shownList, which depends on the open playlist.
    if (r.playlistMode && in.openPlaylistKey)
        for (const PlaylistLibraryItem& item : library)
            if (item.key() == *in.openPlaylistKey) {
                r.openPlaylist = item;
                break;
            }
    if (r.pagedHistoryMode)
        r.shownList = in.history ? DownloadList(in.history->downloads) : DownloadList{};
    else
        r.shownList = visibleDownloadsForManager(filtered, in.filter, r.openPlaylist, in.watch, in.now);
    // Paged history brings its own list of selectable downloads, which can differ from the entries
    // shown; otherwise the two lists are the same.
    r.selectableList = r.pagedHistoryMode && in.history ? DownloadList(in.history->selectableDownloads) : r.shownList;
    r.visiblePlaylists = visiblePlaylistsForManager(r.libraryPlaylists, in.filter, in.watch, in.now);
    const bool activeFilters = in.filter.hasActiveFilters();
    r.filtering = activeFilters || in.filter.selectedTab != FilterTab::all;
    // An empty library is told apart from a search without hits: this holds only without active
    // filters, and it switches noResults off below.
    r.libraryEmpty = r.playlistMode && !r.openPlaylist && r.libraryPlaylists.isEmpty() && !activeFilters;
    const bool rootWithoutVisible = r.playlistMode && !r.openPlaylist && !r.libraryPlaylists.isEmpty() && r.visiblePlaylists.isEmpty();
    // An execution the search finds is a result of its own, shown as its row (not inside an
    // open playlist, and not in the paged history, which lists them itself).
    const bool executionFound =
        !r.pagedHistoryMode && !r.playlistMode &&
        std::any_of(in.executionSessions.cbegin(), in.executionSessions.cend(), [&](const PlaylistExecutionSession& s) {
            return liveExecutionMatchesSearch(s, std::nullopt, false, in.filter.searchQuery);
        });
    // At the playlist root the download list is not what is shown, so its being empty says nothing
    // there; rootWithoutVisible covers that case.
    const bool emptyList = r.shownList.isEmpty() && !executionFound && (!r.playlistMode || r.openPlaylist);
    r.noResults = r.filtering && !r.libraryEmpty && (rootWithoutVisible || emptyList);
    // The root counts playlists, not their members: two visible playlists of ten downloads give 2,
    // and opening one of them gives 10.
    r.resultCount = r.playlistRoot() ? int(r.visiblePlaylists.size()) : int(r.shownList.size());
    return r;
}

// ---- tabs, toolbar and menus

QSet<DownloadStatus> quickScopeStatuses(DownloadHistoryQuickScope scope)
{
    switch (scope) {
    // The empty set stands for no status restriction. Completed and cancelled belong to neither of
    // the two narrower scopes, so they appear only under "all".
    case DownloadHistoryQuickScope::all: return {};
    case DownloadHistoryQuickScope::active:
        return {DownloadStatus::pending,  DownloadStatus::queued,   DownloadStatus::downloading, DownloadStatus::postProcessing,
                DownloadStatus::merging,  DownloadStatus::remuxing, DownloadStatus::converting};
    case DownloadHistoryQuickScope::needsAttention:
        return {DownloadStatus::failed, DownloadStatus::paused, DownloadStatus::waitingForNetwork};
    }
    return {};
}

QString quickScopeLabelKey(DownloadHistoryQuickScope scope)
{
    switch (scope) {
    case DownloadHistoryQuickScope::all: return QStringLiteral("navigation.all");
    case DownloadHistoryQuickScope::active: return QStringLiteral("activityCenter.tabActive");
    case DownloadHistoryQuickScope::needsAttention: return QStringLiteral("downloads.issuesTab");
    }
    return {};
}

// The sets must be equal, not merely overlap. Failed, paused and waitingForNetwork together give
// needsAttention; failed alone gives none, and an empty set gives "all".
std::optional<DownloadHistoryQuickScope> selectedQuickScope(const QSet<DownloadStatus>& statuses)
{
    for (DownloadHistoryQuickScope scope :
         {DownloadHistoryQuickScope::all, DownloadHistoryQuickScope::active, DownloadHistoryQuickScope::needsAttention})
        if (quickScopeStatuses(scope) == statuses)
            return scope;
    return std::nullopt;
}

// The layouts count statuses differently. A platform, three statuses and a date range give 1 + 3 +
// 1 = 5 in the standard layout but 1 + 1 + 1 = 3 in pelkin, where a tab other than "all" and
// "playlist" adds one more.
int activeFilterCount(const FilterState& filter, DownloadManagerLayout layout)
{
    int count = filter.selectedPlatform ? 1 : 0;
    if (layout == DownloadManagerLayout::pelkin) {
        if (filter.selectedTab != FilterTab::all && filter.selectedTab != FilterTab::playlist)
            ++count;
        if (!filter.statusFilters.isEmpty())
            ++count;
    } else {
        count += int(filter.statusFilters.size());
    }
    if (filter.dateRange != DownloadDateRange::allTime)
        ++count;
    return count;
}

bool shouldPreserveDownloadSearch(bool searchFocused, const FilterState& filter, DownloadManagerLayout layout, bool playlistRoot)
{
    // A field in use or holding text stays in either layout, so that typing is not interrupted and
    // an active query does not drop out of sight. The query is not trimmed here, so a single space
    // is enough.
    if (searchFocused || !filter.searchQuery.isEmpty())
        return true;
    return layout == DownloadManagerLayout::pelkin && !playlistRoot;
}

SelectVisibleState selectVisibleState(const QSet<qint64>& selection, const QList<qint64>& visibleIds)
{
    SelectVisibleState s;
    s.disabled = visibleIds.isEmpty();
    int selected = 0;
    // Counts along the visible ids, so selected ids that are hidden have no influence. Selection
    // {1, 2, 9} over visible 1, 2, 3 gives 2 of 3, which is partly selected.
    for (qint64 id : visibleIds)
        selected += selection.contains(id) ? 1 : 0;
    s.allSelected = !visibleIds.isEmpty() && selected == visibleIds.size();
    s.partlySelected = !s.allSelected && selected > 0;
    return s;
}

QSet<qint64> toggleVisibleSelection(const QSet<qint64>& selection, const QList<qint64>& visibleIds)
{
    QSet<qint64> next = selection;
    // Read once from the original selection, before the loop changes next. A partial selection is
    // completed first: {1, 9} over visible 1, 2 becomes {1, 2, 9}, and toggling again leaves {9}.
    const bool all = selectVisibleState(selection, visibleIds).allSelected;
    for (qint64 id : visibleIds) {
        if (all)
            next.remove(id);
        else
            next.insert(id);
    }
    return next;
}

QSet<qint64> prunedSelection(const QSet<qint64>& selection, const DownloadList& selectable)
{
    QSet<qint64> ids;
    for (const DownloadEntity& d : selectable)
        ids.insert(d.id);
    // Intersecting can only shrink the selection; selectable ids that were not selected are not
    // added.
    return selection & ids;
}

// ---- sort menu

QList<SortOption> offeredSortOptions()
{
    // The duration, view count and uploader orders are not offered. shownSortOption maps them to
    // dateNewest for display and leaves the filter's own option as it is.
    return {SortOption::dateNewest, SortOption::dateOldest,  SortOption::nameAZ, SortOption::nameZA,
            SortOption::sizeLargest, SortOption::sizeSmallest, SortOption::status};
}

SortOption shownSortOption(SortOption option)
{
    return offeredSortOptions().contains(option) ? option : SortOption::dateNewest;
}

QString sortOptionIcon(SortOption option)
{
    switch (option) {
    case SortOption::dateNewest: return QStringLiteral("south");
    case SortOption::dateOldest: return QStringLiteral("north");
    case SortOption::nameAZ:
    case SortOption::nameZA: return QStringLiteral("sort_by_alpha");
    case SortOption::sizeLargest: return QStringLiteral("sd_storage");
    case SortOption::sizeSmallest: return QStringLiteral("sd_storage_outlined");
    case SortOption::status: return QStringLiteral("flag");
    case SortOption::durationLongest: return QStringLiteral("schedule_rounded");
    case SortOption::durationShortest: return QStringLiteral("timer");
    case SortOption::viewsHighest: return QStringLiteral("visibility");
    case SortOption::uploaderAZ: return QStringLiteral("person_outline");
    }
    // Reached only by a value outside the listed cases. Without a default label, compilers can
    // warn when a new option has no case.
    return QStringLiteral("sort");
}

QString sortShortLabel(const QString& displayName)
{
    // The last colon wins, and it is tried before brackets: "Sort: Date: Newest" becomes "Newest",
    // and "Size (largest)" becomes "largest".
    const qsizetype colon = displayName.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0)
        return displayName.mid(colon + 1).trimmed();
    const qsizetype open = displayName.indexOf(QLatin1Char('('));
    if (open >= 0) {
        const qsizetype close = displayName.indexOf(QLatin1Char(')'), open + 1);
        // indexOf gives -1 when no closing bracket follows, so a label such as "Size (largest"
        // fails this test and is returned whole.
        if (close > open)
            return displayName.mid(open + 1, close - open - 1);
    }
    return displayName;
}

// ---- filter panel

QString countedLabel(const QString& label, int count)
{
    return count >= 1 ? QStringLiteral("%1 (%2)").arg(label).arg(count) : label;
}

QString downloadStatusFilterIcon(DownloadStatus status)
{
    switch (status) {
    case DownloadStatus::completed: return QStringLiteral("check_circle_outline");
    case DownloadStatus::failed: return QStringLiteral("warning_rounded");
    case DownloadStatus::paused: return QStringLiteral("pause_circle");
    case DownloadStatus::downloading: return QStringLiteral("downloading");
    case DownloadStatus::pending:
    case DownloadStatus::queued: return QStringLiteral("schedule_rounded");
    case DownloadStatus::postProcessing:
    case DownloadStatus::merging:
    case DownloadStatus::remuxing:
    case DownloadStatus::converting: return QStringLiteral("autorenew");
    case DownloadStatus::cancelled: return QStringLiteral("cancel");
    case DownloadStatus::waitingForNetwork: return QStringLiteral("wifi_off");
    }
    return QStringLiteral("info_rounded");
}

PlatformFilterRow platformFilterRow(const QList<VideoPlatform>& available, const QMap<VideoPlatform, int>& counts,
                                    const std::optional<VideoPlatform>& selected)
{
    QList<VideoPlatform> sorted = available;
    auto displayName = [](VideoPlatform p) { return Localization::instance().tr(videoPlatformDisplayNameKey(p)); };
    // Higher counts come first, and a platform without a count ranks as 0. Ties are ordered by the
    // translated name, so their order can change with the language; the stable sort keeps the
    // given order where names are equal too.
    std::stable_sort(sorted.begin(), sorted.end(), [&](VideoPlatform a, VideoPlatform b) {
        const int ca = counts.value(a, 0);
        const int cb = counts.value(b, 0);
        if (ca != cb)
            return ca > cb;
        return displayName(a) < displayName(b);
    });
    PlatformFilterRow row;
    row.chips = sorted.mid(0, 3);
    // The selected platform must stay in view to be switched off, so it takes the third chip when
    // it ranks lower. With counts A 9, B 5, C 4, D 1 and D selected, the chips are A, B, D.
    if (selected && sorted.contains(*selected) && !row.chips.contains(*selected)) {
        if (row.chips.size() < 3)
            row.chips << *selected;
        else
            row.chips[2] = *selected;
    }
    // Built after the swap, so the displaced platform is not lost: in that example C moves here.
    for (VideoPlatform p : sorted)
        if (!row.chips.contains(p))
            row.more << p;
    return row;
}

StatusFilterRow statusFilterRow(const FilterState& filter, const QMap<DownloadStatus, int>& counts, DownloadManagerLayout layout)
{
    StatusFilterRow row;
    // A selected status stays listed even when its count drops to 0; otherwise its filter could no
    // longer be cleared from this row.
    auto shown = [&](DownloadStatus s) { return filter.statusFilters.contains(s) || counts.value(s, 0) > 0; };
    if (layout == DownloadManagerLayout::pelkin) {
        // This layout shows its four chips whatever the counts, while the standard layout drops
        // those that are neither selected nor counted.
        row.chips = {DownloadStatus::downloading, DownloadStatus::completed, DownloadStatus::paused, DownloadStatus::failed};
    } else {
        for (DownloadStatus s : {DownloadStatus::completed, DownloadStatus::downloading, DownloadStatus::paused, DownloadStatus::failed})
            if (shown(s))
                row.chips << s;
    }
    for (DownloadStatus s : {DownloadStatus::pending, DownloadStatus::queued, DownloadStatus::postProcessing, DownloadStatus::merging,
                             DownloadStatus::remuxing, DownloadStatus::converting, DownloadStatus::cancelled, DownloadStatus::waitingForNetwork})
        if (shown(s))
            row.more << s;
    return row;
}

DateFilterRow dateFilterRow(DownloadDateRange current)
{
    DateFilterRow row;
    row.chips = {DownloadDateRange::allTime, DownloadDateRange::today, DownloadDateRange::last7Days, DownloadDateRange::last30Days};
    // A current range outside the four presets is appended as a fifth chip, so the active choice
    // stays visible: last90Days follows last30Days.
    if (!row.chips.contains(current))
        row.chips << current;
    row.more = {DownloadDateRange::yesterday, DownloadDateRange::last90Days, DownloadDateRange::last6Months, DownloadDateRange::last12Months};
    return row;
}

} // namespace tarvo
