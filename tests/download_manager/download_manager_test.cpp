// The download manager: the values derived from thirty downloads stored in a real SQLite file
// (with a user playlist, a batch and a source playlist), and the toolbar, filter panel and
// announcer driven as a user drives them.
#include "core/l10n/localization.h"
#include "core/widgets/modal_dialog_shell.h"
#include "core/storage/preferences_store.h"
#include "download_start/start_fixture.h"
#include "features/downloads/presentation/providers/download_list_notifier.h"
#include "features/downloads/domain/services/filter_persistence_service.h"
#include "features/downloads/presentation/providers/filter_notifier.h"
#include "features/home/presentation/list/batch_operations_bar.h"
#include "features/home/presentation/list/download_list_actions.h"
#include "features/home/presentation/list/download_list_style.h"
#include "features/home/presentation/list/download_list_toolbar.h"
#include "features/home/presentation/download_manager/download_manager_controls.h"
#include "features/home/presentation/download_manager/download_manager_panel.h"
#include "features/home/presentation/download_manager/download_manager_rules.h"
#include "features/home/presentation/list/downloads_list.h"
#include "features/home/presentation/list/downloads_list_model.h"
#include "features/home/presentation/right_panel/tiktok_post_detail_view.h"
#include "features/home/presentation/list/playlist_library_view.h"
#include "core/widgets/app_snack_bar.h"
#include "support/fake_clock.h"
#include "support/drawn_ink.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_colors.h"
#include "core/theme/brand_colors.h"
#include "core/theme/desktop_appearance.h"
#include "support/qt_printers.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QSignalSpy>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>
#include "support/test_paths.h"

#include <algorithm>

namespace tarvo::test {
namespace {

// Reduces a list to its ids and keeps their order, so one equality check on two results compares
// both which downloads are there and how they are sorted. An empty list gives an empty list.
QList<qint64> ids(const QList<DownloadEntity>& list)
{
    QList<qint64> out;
    for (const DownloadEntity& d : list)
        out << d.id;
    return out;
}

// The same reduction for the list type that the batch bar takes. Order is kept here too, so
// results of the two overloads can be compared with each other.
QList<qint64> ids(const DownloadList& list)
{
    QList<qint64> out;
    for (const DownloadEntity& d : list)
        out << d.id;
    return out;
}

// A progress source the tests steer by hand. A download whose id is in the set reads as 0.4 of the
// way through, any other as 0.0. The fraction lies strictly between nothing and the whole, which
// is what makes the watching filter pick those downloads out. The set can be filled after the
// source has been handed over, because the fraction is looked up on each call.
class StillWatching : public WatchProgressSource {
public:
    QSet<qint64> started;
    double watchFraction(qint64 id) const override { return started.contains(id) ? 0.4 : 0.0; }
};

// Thirty downloads in a real database: videos, audio and images over three platforms and five
// statuses; two in a batch, three in a source playlist, four in the user's playlist "Road trip".
class DownloadManagerFixture : public StartTest {
protected:
    // Builds the state in a strict order: rows go into the database, are read back into the
    // downloads member, get their dates spread, and only then is the user playlist made, since
    // idOf looks ids up in that member. The filter and list holders come last because they are fed
    // from the finished data.
    void SetUp() override
    {
        StartTest::SetUp();
        // A skip raised in the base SetUp only leaves that function, so it has to be asked for
        // here. Without this check the code below would go on to use a repository the base may not
        // have set up.
        if (IsSkipped())
            return;
        // Labels, counts and button texts are compared with English strings further down, so the
        // language is fixed rather than taken from the machine.
        Localization::instance().load(QStringLiteral("en"));
        const QStringList platforms{QStringLiteral("youtube"), QStringLiteral("tiktok"), QStringLiteral("vimeo")};
        const QList<DownloadStatus> statuses{DownloadStatus::completed, DownloadStatus::failed, DownloadStatus::queued,
                                             DownloadStatus::paused, DownloadStatus::completed};
        // The index decides everything about a row, so expected numbers can be worked out by hand.
        // Index modulo 3 picks the platform, ten rows each. Index modulo 5 picks the status: 12
        // completed, 6 failed, 6 queued and 6 paused. Item 8, for example, is a paused vimeo
        // video, because 8 % 3 is 2 and 8 % 5 is 3.
        for (int i = 0; i < 30; ++i) {
            CreateDownloadRequest request;
            request.url = QStringLiteral("https://media.test/%1").arg(i);
            // The number is padded to two digits, so sorting by name equals sorting by index, and
            // a search for "Item 2" finds 20 to 29 but not "Item 02".
            request.title = QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0'));
            // The extension makes the media type: 0 to 13 are fourteen videos, 14 to 23 ten audio
            // files and 24 to 29 six images. The counts 14 and 10 come back in the tab tests.
            request.filename = i < 14 ? QStringLiteral("clip%1.mp4").arg(i) : i < 24 ? QStringLiteral("song%1.mp3").arg(i)
                                                                                     : QStringLiteral("photo%1.jpg").arg(i);
            request.savePath = save;
            request.platform = platforms.at(i % 3);
            request.initialStatus = statuses.at(i % 5);
            // Items 3 and 7 share one batch. They are paused and queued, so this batch holds
            // nothing finished; the group dialog test relies on that for its disabled play button.
            // Items 10 to 12 share a source playlist, and both groups are videos.
            if (i == 3 || i == 7)
                request.playlistId = QStringLiteral("batch_trip");
            if (i >= 10 && i <= 12)
                request.playlistId = QStringLiteral("yt_PLsource");
            const Result<DownloadEntity> created = awaitTask(repository->createDownload(std::move(request)));
            ASSERT_TRUE(created.isSuccess()) << created.toString().toStdString();
        }
        const Result<QList<DownloadEntity>> all = awaitTask(repository->getAllDownloads());
        ASSERT_TRUE(all.isSuccess());
        downloads = *all.dataOrNull();
        // The database stamps every row now; spread them over the last thirty days for the date rows.
        for (DownloadEntity& d : downloads) {
            // Reads the index back out of the title: "Item 07" from position 5 is "07", which is
            // 7. The row then lies seven days back, so the last seven days hold items 0 to 6. Only
            // the copies in memory are changed; the stored rows keep their own stamps.
            const int i = d.title->mid(5).toInt();
            d.createdAt = now.addDays(-i);
            d.updatedAt = d.createdAt;
        }
        // The user's playlist, in an order of its own: 20, 5, 1, 8.
        const Result<UserPlaylistWriteResult> made =
            awaitTask(repository->addToUserPlaylist({idOf(20), idOf(5), idOf(1), idOf(8)}, std::nullopt, QStringLiteral("Road trip")));
        ASSERT_TRUE(made.isSuccess()) << made.toString().toStdString();
        // Kept because the store chooses the id. The tests build the library key from it as
        // "user:" followed by this value.
        userPlaylist = made.dataOrNull()->playlistId;
        // Stores the order explicitly after the members were added, so the expected 20, 5, 1, 8
        // does not depend on how adding arranges them. The order follows neither index nor date,
        // which lets a test tell a kept playlist order from any sort.
        ASSERT_TRUE(awaitTask(repository->reorderUserPlaylist({idOf(20), idOf(5), idOf(1), idOf(8)}, userPlaylist)).isSuccess());

        store = std::make_shared<PreferencesStore>(env.path(QStringLiteral("preferences.json")));
        filter = FilterNotifier::restore(std::make_shared<FilterPersistenceService>(store));
        list.setDownloads(downloads);
        // The list holder gets the current filter once by hand, because the connection made at the
        // end of SetUp reports only later changes.
        list.setFilter(filter->state());
        list.setWatchProgress(watchSource);
        list.setUserPlaylists(*awaitTask(repository->getUserPlaylists()).dataOrNull());
        list.setMemberships(*awaitTask(repository->getUserPlaylistMemberships()).dataOrNull());
        QObject::connect(filter.get(), &FilterNotifier::stateChanged, &list, [this](const FilterState& s) { list.setFilter(s); });
    }

    // Finds the database id of a generated row by rebuilding its title. It returns -1 when no
    // title matches, which is also what it gives before the downloads member is filled. Tests name
    // rows by index and leave the ids to the database.
    qint64 idOf(int index) const
    {
        for (const DownloadEntity& d : downloads)
            if (d.title == QStringLiteral("Item %1").arg(index, 2, 10, QLatin1Char('0')))
                return d.id;
        return -1;
    }
    // Keeps the order of its arguments, so the result can stand for an expected playlist order and
    // not just for a set of members.
    QList<qint64> idsOf(std::initializer_list<int> indexes) const
    {
        QList<qint64> out;
        for (int i : indexes)
            out << idOf(i);
        return out;
    }
    // Searches the library as it is at the moment of the call and returns a copy of the item. A
    // copy held across a later change stays as it was, which the playlist test uses on purpose to
    // act from a stale view. The result is empty when no item has the key.
    std::optional<PlaylistLibraryItem> libraryItem(const QString& key)
    {
        for (const PlaylistLibraryItem& item : list.playlistLibrary())
            if (item.key() == key)
                return item;
        return std::nullopt;
    }
    // Takes a fresh snapshot of filter, list and library for one derivation. Call it again after a
    // filter change, because an earlier snapshot keeps the old values. Tests also alter fields of
    // the returned copy to reach states the holders do not produce, without touching the holders.
    DownloadManagerInputs inputs(DownloadManagerView view = DownloadManagerView::history, std::optional<QString> open = std::nullopt)
    {
        DownloadManagerInputs in;
        in.managerView = view;
        in.openPlaylistKey = std::move(open);
        in.filter = filter->state();
        in.downloads = downloads;
        in.filteredDownloads = list.filteredDownloads();
        in.playlistLibrary = list.playlistLibrary();
        // A plain pointer to the fixture's source, so the inputs must not be used after the
        // fixture is gone.
        in.watch = &watch;
        // The same moment the rows were dated from. With a clock read anew here, a row at the edge
        // of a date range could fall on either side.
        in.now = now;
        return in;
    }
    // Gathers the four counts the panel shows from the list holder. Three of them belong to the
    // current tab, so they have to be read again after the tab changes.
    DownloadManagerCounts counts()
    {
        return DownloadManagerCounts{list.downloadCounts(), list.statusCountsForCurrentTab(), list.platformCountsForCurrentTab(),
                                     list.availablePlatformsForCurrentTab()};
    }

    // Fixed once when the fixture is constructed, before SetUp dates the rows from it.
    const QDateTime now = QDateTime::currentDateTime();
    QList<DownloadEntity> downloads;
    QString userPlaylist;
    std::shared_ptr<PreferencesStore> store;
    std::shared_ptr<FilterNotifier> filter;
    DownloadListNotifier list;
    std::shared_ptr<StillWatching> watchSource = std::make_shared<StillWatching>();
    // Refers into the object held by the member above. Members are initialised in the order they
    // are declared, so this one has to stay below it.
    StillWatching& watch = *watchSource;
};

} // namespace

// Table driven: one row makes one change from a neutral filter, then the derived region is
// compared with counts worked out from the index rules of the fixture. The later blocks cover
// cases the table cannot express: a matching execution, sorting, and an open batch.
TEST_F(DownloadManagerFixture, TheShownListAndFlagsFollowEveryFilter)
{
    // Items 0 and 5 are partly watched, which makes the 2 expected in the watching row of the
    // table.
    watch.started = {idOf(0), idOf(5)};
    ASSERT_TRUE(awaitTask(repository->updateIsWatched(idOf(10), true)).isSuccess());
    // The predicate at the end is run on every shown download, so a row cannot pass with the right
    // number of wrong downloads. Rows that pass the accept-everything predicate are checked by
    // number alone.
    struct Case {
        const char* name;
        std::function<void(FilterNotifier&)> change;
        int shown;
        bool filtering;
        bool noResults;
        std::function<bool(const DownloadEntity&)> each;
    };
    const auto any = [](const DownloadEntity&) { return true; };
    // The numbers follow from the index: failed is 1, 6, 11, 16, 21 and 26, hence 6; tiktok is a
    // third of thirty, hence 10; the last seven days are items 0 to 6, hence 7. The row with no
    // match also expects the no-results flag, the others expect it off.
    const std::vector<Case> cases{
        {"all", [](FilterNotifier&) {}, 30, false, false, any},
        {"video tab", [](FilterNotifier& f) { f.selectTab(FilterTab::video); }, 14, true, false,
         [](const DownloadEntity& d) { return d.filename.endsWith(QLatin1String(".mp4")); }},
        {"audio tab", [](FilterNotifier& f) { f.selectTab(FilterTab::audio); }, 10, true, false,
         [](const DownloadEntity& d) { return d.filename.endsWith(QLatin1String(".mp3")); }},
        {"search", [](FilterNotifier& f) { f.updateSearchQuery(QStringLiteral("Item 2")); }, 10, true, false,
         [](const DownloadEntity& d) { return d.title->startsWith(QLatin1String("Item 2")); }},
        {"status", [](FilterNotifier& f) { f.toggleStatusFilter(DownloadStatus::failed); }, 6, true, false,
         [](const DownloadEntity& d) { return d.status == DownloadStatus::failed; }},
        {"platform", [](FilterNotifier& f) { f.selectPlatform(VideoPlatform::tiktok); }, 10, true, false,
         [](const DownloadEntity& d) { return d.platform == QLatin1String("tiktok"); }},
        {"date", [](FilterNotifier& f) { f.setDateRange(DownloadDateRange::last7Days); }, 7, true, false, any},
        {"watching", [](FilterNotifier& f) { f.setWatchFilter(WatchFilter::watching); }, 2, true, false, any},
        {"nothing matches", [](FilterNotifier& f) { f.updateSearchQuery(QStringLiteral("no such title")); }, 0, true, true, any},
    };
    for (const Case& c : cases) {
        filter->clearAllFilters();
        // The tab is set back by its own call, so a case that chose the video or audio tab does
        // not narrow the cases after it.
        filter->selectTab(FilterTab::all);
        c.change(*filter);
        // No waiting is needed between the change and this line: the filter's signal reaches the
        // list holder directly, so the snapshot already holds the narrowed list.
        const DownloadManagerRegion r = deriveDownloadManagerRegion(inputs());
        EXPECT_EQ(r.shownList.size(), c.shown) << c.name;
        EXPECT_EQ(r.filtering, c.filtering) << c.name;
        EXPECT_EQ(r.noResults, c.noResults) << c.name;
        // Having content speaks of the downloads that exist, not of those shown, so it holds even
        // for the search that matches nothing.
        EXPECT_TRUE(r.hasContent) << c.name;
        EXPECT_FALSE(r.playlistMode) << c.name;
        EXPECT_EQ(ids(r.selectableList), ids(r.shownList)) << c.name;
        for (const DownloadEntity& d : r.shownList)
            EXPECT_TRUE(c.each(d)) << c.name << " " << d.title->toStdString();
    }

    // A search that finds no download but an execution shows the execution's row, not the
    // no-results panel; the paged history lists executions itself.
    filter->clearAllFilters();
    // No download title contains these words, so the shown list is empty whatever the executions
    // hold. That isolates the effect of the session added to the inputs, whose title matches in
    // spite of its capital letters.
    filter->updateSearchQuery(QStringLiteral("summer trip"));
    DownloadManagerInputs withExecution = inputs();
    PlaylistExecutionSession trip;
    trip.id = QStringLiteral("trip");
    trip.title = QStringLiteral("Summer Trip");
    withExecution.executionSessions = {trip};
    EXPECT_TRUE(deriveDownloadManagerRegion(withExecution).shownList.isEmpty());
    EXPECT_FALSE(deriveDownloadManagerRegion(withExecution).noResults);
    // Changes the query in the copied inputs alone. The list of filtered downloads in that copy is
    // still the empty one from before, and the session's title does not match any more, so nothing
    // is left to show.
    withExecution.filter.searchQuery = QStringLiteral("winter");
    EXPECT_TRUE(deriveDownloadManagerRegion(withExecution).noResults);

    // Sorting applies to the downloads view...
    filter->clearAllFilters();
    filter->updateSort(SortOption::nameZA);
    EXPECT_EQ(deriveDownloadManagerRegion(inputs()).shownList.first().title, QStringLiteral("Item 29"));
    // ...never to an open batch, which keeps its own order and ignores the tab.
    filter->selectTab(FilterTab::audio);
    // The batch holds items 3 and 7, both videos, while the audio tab is selected. If the tab
    // narrowed an open batch, its list would be empty instead of showing 2.
    const std::optional<PlaylistLibraryItem> batch = libraryItem(QStringLiteral("batch:batch_trip"));
    ASSERT_TRUE(batch);
    const DownloadManagerRegion open = deriveDownloadManagerRegion(inputs(DownloadManagerView::playlist, batch->key()));
    EXPECT_TRUE(open.playlistMode);
    ASSERT_TRUE(open.openPlaylist);
    EXPECT_EQ(ids(open.shownList), ids(batch->downloads));
    EXPECT_EQ(open.shownList.size(), 2);
}

// Covers the playlist view at its three levels: an open playlist under filters, the library root
// under a search, and the rule for a single playlist without members. The first part checks order
// as well as members, because moving an item makes sense only while the shown order is the stored
// one.
TEST_F(DownloadManagerFixture, PlaylistsNarrowByFiltersAndTellAnEmptyLibraryFromNoResults)
{
    const QString key = QStringLiteral("user:") + userPlaylist;
    // The user playlist shows its members in its own order.
    DownloadManagerRegion r = deriveDownloadManagerRegion(inputs(DownloadManagerView::playlist, key));
    ASSERT_TRUE(r.openPlaylist);
    EXPECT_EQ(ids(r.shownList), idsOf({20, 5, 1, 8}));
    EXPECT_TRUE(sameDownloadOrder(r.shownList, r.openPlaylist->downloads));
    // A status filter hides a member and keeps the order of the rest; moving is no longer offered.
    filter->toggleStatusFilter(DownloadStatus::failed);
    // Two chosen statuses widen each other. Items 20 and 5 are completed and 1 is failed, so all
    // three pass; item 8 is paused and drops out. The remaining order 20, 5, 1 is the playlist's,
    // not that of the ids.
    filter->toggleStatusFilter(DownloadStatus::completed);
    r = deriveDownloadManagerRegion(inputs(DownloadManagerView::playlist, key));
    EXPECT_EQ(ids(r.shownList), idsOf({20, 5, 1}));
    EXPECT_FALSE(sameDownloadOrder(r.shownList, r.openPlaylist->downloads));

    // At the library root, a playlist whose title holds the search stays with all it holds.
    filter->clearAllFilters();
    filter->updateSearchQuery(QStringLiteral("road"));
    // Without a key to open, the view is the library itself.
    r = deriveDownloadManagerRegion(inputs(DownloadManagerView::playlist));
    EXPECT_TRUE(r.playlistRoot());
    ASSERT_EQ(r.visiblePlaylists.size(), 1);
    EXPECT_EQ(r.visiblePlaylists.first().downloads.size(), 4);
    // At the root the result is counted in playlists: one match, although that playlist holds four
    // downloads. The four also show that a title match does not filter the members, none of which
    // has "road" in its title.
    EXPECT_EQ(r.resultCount, 1);
    filter->updateSearchQuery(QStringLiteral("nothing like it"));
    r = deriveDownloadManagerRegion(inputs(DownloadManagerView::playlist));
    EXPECT_TRUE(r.noResults);
    // The library does hold playlists here, they are merely hidden by the search, so it must not
    // be reported as empty.
    EXPECT_FALSE(r.libraryEmpty);

    // No playlists at all: the empty library, not "no results".
    filter->clearAllFilters();
    DownloadManagerInputs bare = inputs(DownloadManagerView::playlist);
    // Clears the copied library only; the list holder still has its playlists.
    bare.playlistLibrary.clear();
    r = deriveDownloadManagerRegion(bare);
    EXPECT_TRUE(r.libraryEmpty);
    EXPECT_FALSE(r.noResults);
    // Library order is kept and an empty user playlist shows only without filters.
    PlaylistLibraryItem empty{QStringLiteral("user_empty"), QStringLiteral("Later"), PlaylistLibraryKind::user, {}};
    // The watch source may be null here, because none of the filters used in this block asks for
    // watch progress.
    EXPECT_TRUE(filteredPlaylistForManager(empty, FilterState{}, nullptr, now));
    FilterState searching;
    searching.searchQuery = QStringLiteral("lat");
    // The search is compared with the playlist's own title, so "lat" keeps "Later" although it has
    // no members that could match.
    EXPECT_TRUE(filteredPlaylistForManager(empty, searching, nullptr, now));
    searching.searchQuery = QStringLiteral("zzz");
    EXPECT_FALSE(filteredPlaylistForManager(empty, searching, nullptr, now));
    FilterState status;
    status.statusFilters = {DownloadStatus::completed};
    // A status is a property of downloads, so a playlist without members has nothing to satisfy it
    // and is hidden.
    EXPECT_FALSE(filteredPlaylistForManager(empty, status, nullptr, now));
}

// Checks the rule functions by themselves with small values made on the spot. It needs no database
// or panel, hence the plain test without a fixture; only the language has to be loaded for the
// labels.
TEST(DownloadManagerRules, ScopesBadgesSortLabelsAndRows)
{
    Localization::instance().load(QStringLiteral("en"));
    // A quick scope is recognised only by its exact set of statuses. Two of the three that make up
    // the attention scope select no scope, all three do, and an empty set means the scope for
    // everything.
    EXPECT_EQ(selectedQuickScope({DownloadStatus::failed, DownloadStatus::paused}), std::nullopt);
    EXPECT_EQ(selectedQuickScope({DownloadStatus::failed, DownloadStatus::paused, DownloadStatus::waitingForNetwork}),
              DownloadHistoryQuickScope::needsAttention);
    EXPECT_EQ(selectedQuickScope({}), DownloadHistoryQuickScope::all);

    FilterState f;
    f.statusFilters = {DownloadStatus::failed, DownloadStatus::paused, DownloadStatus::queued};
    f.selectedPlatform = VideoPlatform::youtube;
    f.selectedTab = FilterTab::video;
    f.searchQuery = QStringLiteral("x");
    f.watchFilter = WatchFilter::watched;
    // In the standard layout each status counts: three here, plus one for a single one of the
    // other settings, makes 4. In the pelkin layout the statuses together count one, yet two of
    // the other settings add to it, which makes 3.
    EXPECT_EQ(activeFilterCount(f, DownloadManagerLayout::standard), 4);
    EXPECT_EQ(activeFilterCount(f, DownloadManagerLayout::pelkin), 3);
    f.dateRange = DownloadDateRange::today;
    // A date range adds one more, from 4 to 5.
    EXPECT_EQ(activeFilterCount(f, DownloadManagerLayout::standard), 5);

    // An option the menu does not offer is displayed as newest first; an offered option is
    // displayed as itself. The function maps the option for display and changes no state.
    EXPECT_EQ(shownSortOption(SortOption::durationLongest), SortOption::dateNewest);
    EXPECT_EQ(shownSortOption(SortOption::status), SortOption::status);
    // The short label is what follows a colon, or what stands in brackets. A label with neither is
    // kept whole, as the third case shows.
    EXPECT_EQ(sortShortLabel(QStringLiteral("Date: newest first")), QStringLiteral("newest first"));
    EXPECT_EQ(sortShortLabel(QStringLiteral("Size (largest)")), QStringLiteral("largest"));
    EXPECT_EQ(sortShortLabel(QStringLiteral("Status")), QStringLiteral("Status"));

    // Platforms counted 5, 5, 2 and 1: the two fives by name, then the two; the one in the menu.
    const QMap<VideoPlatform, int> counts{{VideoPlatform::youtube, 5}, {VideoPlatform::tiktok, 5}, {VideoPlatform::vimeo, 2},
                                          {VideoPlatform::reddit, 1}};
    // Given in an order that matches neither the counts nor the names, so the expected row can
    // only come from sorting.
    const QList<VideoPlatform> available{VideoPlatform::vimeo, VideoPlatform::reddit, VideoPlatform::youtube, VideoPlatform::tiktok};
    PlatformFilterRow row = platformFilterRow(available, counts, std::nullopt);
    EXPECT_EQ(row.chips, (QList<VideoPlatform>{VideoPlatform::tiktok, VideoPlatform::youtube, VideoPlatform::vimeo}));
    EXPECT_EQ(row.more, QList<VideoPlatform>{VideoPlatform::reddit});
    // The chosen platform has to be visible as a chip even when its count is lowest. It takes the
    // last of the three places, and vimeo, which had that place with 2, moves into the menu.
    row = platformFilterRow(available, counts, VideoPlatform::reddit);
    EXPECT_EQ(row.chips, (QList<VideoPlatform>{VideoPlatform::tiktok, VideoPlatform::youtube, VideoPlatform::reddit}));
    EXPECT_EQ(row.more, QList<VideoPlatform>{VideoPlatform::vimeo});

    // A chosen range outside the usual four chips is appended as a fifth, so the current choice
    // can be seen without opening the menu.
    const DateFilterRow dates = dateFilterRow(DownloadDateRange::last90Days);
    EXPECT_EQ(dates.chips.size(), 5);
    EXPECT_EQ(dates.chips.last(), DownloadDateRange::last90Days);

    FilterState none;
    const QMap<DownloadStatus, int> statusCounts{{DownloadStatus::completed, 3}, {DownloadStatus::queued, 1}};
    // The standard layout shows completed as a chip and leaves queued, which has a count of 1, to
    // the menu. The pelkin layout keeps a fixed four chips, whatever the counts are.
    EXPECT_EQ(statusFilterRow(none, statusCounts, DownloadManagerLayout::standard).chips, QList<DownloadStatus>{DownloadStatus::completed});
    EXPECT_EQ(statusFilterRow(none, statusCounts, DownloadManagerLayout::pelkin).chips.size(), 4);
    EXPECT_EQ(statusFilterRow(none, statusCounts, DownloadManagerLayout::standard).more, QList<DownloadStatus>{DownloadStatus::queued});
    // A count of zero is left out of the label rather than written as "(0)".
    EXPECT_EQ(countedLabel(QStringLiteral("Vimeo"), 0), QStringLiteral("Vimeo"));
    EXPECT_EQ(countedLabel(QStringLiteral("Vimeo"), 2), QStringLiteral("Vimeo (2)"));

    // Select visible keeps hidden selections.
    const QSet<qint64> selection{1, 2, 9};
    // All visible ids are selected, so the toggle removes them and leaves 9, which is hidden. In
    // the next line not all visible ids are selected, so the same call adds them beside 9.
    EXPECT_EQ(toggleVisibleSelection(selection, {1, 2}), QSet<qint64>{9});
    EXPECT_EQ(toggleVisibleSelection(QSet<qint64>{9}, {1, 2}), (QSet<qint64>{1, 2, 9}));
    // With nothing visible there is nothing to toggle, so the control is disabled even though ids
    // are selected. One selected id out of two visible ones gives the partly selected state.
    EXPECT_TRUE(selectVisibleState(selection, {}).disabled);
    EXPECT_TRUE(selectVisibleState(QSet<qint64>{1}, {1, 2}).partlySelected);
}

namespace {

// The panel over the real filter holder and list holder, a real list widget and a fake clock.
class DownloadManagerPanelTest : public DownloadManagerFixture {
protected:
    // Wires the panel the way a page would: the panel's actions call the filter, the filter's
    // signal updates the list holder, and the list holder's change pushes new inputs back into the
    // panel. A click in a test thus travels the whole circle before the test reads the result.
    void SetUp() override
    {
        DownloadManagerFixture::SetUp();
        if (IsSkipped())
            return;
        rows = new DownloadsList();
        DownloadManagerPorts ports;
        // The ports capture this plain pointer instead of the shared one. The filter belongs to
        // the base fixture, whose members are destroyed after the panel declared in this class, so
        // it is there as long as the ports are.
        FilterNotifier* f = filter.get();
        ports.selectTab = [f](FilterTab t) { f->selectTab(t); };
        ports.selectPlatform = [f](std::optional<VideoPlatform> p) { f->selectPlatform(p); };
        ports.updateSearchQuery = [f](QString q) { f->updateSearchQuery(q); };
        ports.toggleStatusFilter = [f](DownloadStatus s) { f->toggleStatusFilter(s); };
        ports.setStatusFilters = [f](QSet<DownloadStatus> s) { f->setStatusFilters(s); };
        ports.setWatchFilter = [f](WatchFilter w) { f->setWatchFilter(w); };
        ports.setDateRange = [f](DownloadDateRange r) { f->setDateRange(r); };
        ports.updateSort = [f](SortOption o) { f->updateSort(o); };
        ports.clearAllFilters = [f] { f->clearAllFilters(); };
        // Recorded instead of acted upon, so a test can read which playlist the panel announced
        // last; an empty entry means none.
        ports.setPlaylistContext = [this](std::optional<QString> key) { contexts << key; };
        ports.playDownloads = [this](QList<DownloadEntity> playable) { played << ids(playable); };
        // The clock is handed in so that waiting times, such as the pause before a count is
        // announced, pass only when a test advances it.
        panel = std::make_unique<DownloadManagerPanel>(DownloadManagerLayout::standard, ports, rows, clock);
        panel->resize(1400, 800);
        // Closes the circle from the list holder back to the panel. The panel is the context
        // object, so the connection ends with it. One test cuts this connection to keep counts of
        // its own in the panel.
        QObject::connect(&list, &DownloadListNotifier::changed, panel.get(), [this] { push(); });
        // The connection reports changes from now on, so the first state has to be pushed by hand
        // before the panel is shown.
        push();
        panel->show();
        // Keyboard focus is given to widgets of the active window only. The tests that check focus
        // and key presses would fail at random if they began before the window is active.
        QApplication::setActiveWindow(panel.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    }
    void push() { panel->setInputs(inputs(), counts()); }
    // Takes the way a user takes: the playlist tab, then the card of the user's playlist, found by
    // its key. The services are installed first, so that the playlist's own actions have something
    // to call.
    void openUserPlaylist()
    {
        panel->setPlaylistServices(playlistServices(nullptr));
        QTest::mouseClick(panel->tabButtons()[3], Qt::LeftButton);
        for (PlaylistLibraryCard* card : panel->libraryView()->cards())
            if (card->item().key() == QStringLiteral("user:") + userPlaylist)
                QTest::mouseClick(card, Qt::LeftButton);
        ASSERT_TRUE(panel->region().openPlaylist);
    }

    // The user's playlists change through the real repository; the library reloads from it.
    DownloadManagerPlaylistServices playlistServices(int* changes)
    {
        DownloadManagerPlaylistServices services;
        services.repository = repository;
        services.askName = [](QWidget*, QString, QString, QString) -> QCoro::Task<std::optional<QString>> {
            co_return QStringLiteral("Evening");
        };
        services.confirm = [](QWidget*, QString, QString, QString) -> QCoro::Task<bool> { co_return true; };
        services.addDownloads = [](QWidget*, QString, QString) -> QCoro::Task<std::optional<qint64>> { co_return std::nullopt; };
        services.playlistsChanged = [this, changes] {
            if (changes)
                ++*changes;
            reloadPlaylists();
        };
        return services;
    }
    // Reads both the playlists and the memberships from the repository again. They are two
    // separate inputs of the list holder, and the library is made from both, so replacing just one
    // would leave titles and contents from different moments.
    void reloadPlaylists()
    {
        list.setUserPlaylists(*awaitTask(repository->getUserPlaylists()).dataOrNull());
        list.setMemberships(*awaitTask(repository->getUserPlaylistMemberships()).dataOrNull());
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    DownloadsList* rows = nullptr;
    std::unique_ptr<DownloadManagerPanel> panel;
    // What the panel reported through its ports, in order of arrival. Tests read the last entry,
    // or the size to see that a click reported once.
    QList<std::optional<QString>> contexts;
    QList<QList<qint64>> played;
};

QStringList accessibleNames(const QList<DownloadManagerTabButton*>& tabs)
{
    QStringList names;
    for (auto* t : tabs)
        names << t->accessibleName();
    return names;
}


} // namespace

// Walks through the tab row in one sequence: names and counts, a click, the jump keys, the arrow
// keys in both reading directions, and the playlist tab. The tabs are asked for anew after each
// change rather than held, since the row can be made again with the new state.
TEST_F(DownloadManagerPanelTest, TabsCountTheirDownloadsAndMoveFocusByKeys)
{
    const QList<DownloadManagerTabButton*> tabs = panel->tabButtons();
    ASSERT_EQ(tabs.size(), 4);
    const auto tr = [](const char* key) { return Localization::instance().tr(QString::fromLatin1(key)); };
    // The count is part of the accessible name, after a comma, so a screen reader reads it
    // together with the tab's title.
    EXPECT_EQ(accessibleNames(tabs), (QStringList{tr("home.downloads.allTab") + QStringLiteral(", 30"), tr("navigation.video") + QStringLiteral(", 14"),
                                                 tr("navigation.audio") + QStringLiteral(", 10"),
                                                 tr("navigation.playlist") + QStringLiteral(", %1").arg(list.downloadCounts().value(FilterTab::playlist))}));
    EXPECT_TRUE(tabs[0]->selected());
    // A click selects without the keyboard's focus border.
    QTest::mouseClick(tabs[1], Qt::LeftButton);
    EXPECT_EQ(filter->state().selectedTab, FilterTab::video);
    EXPECT_TRUE(panel->tabButtons()[1]->selected());
    // The focus border depends on how the focus came: not after a click, but after the Tab reason
    // used a few lines below.
    EXPECT_FALSE(panel->tabButtons()[1]->focusHighlight());
    // On the video tab each of the 14 videos has a row of its own, although 3 and 7 share a batch
    // and 10 to 12 a source playlist. Those groups fold into one row on the tab for everything.
    EXPECT_EQ(rows->model()->rowCount(), 14);
    // Keys: End and Home jump within the row; Enter activates.
    panel->tabButtons()[1]->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(panel->tabButtons()[1]->focusHighlight());
    QTest::keyClick(panel->tabButtons()[1], Qt::Key_End);
    EXPECT_TRUE(panel->tabButtons()[3]->hasFocus());
    QTest::keyClick(panel->tabButtons()[3], Qt::Key_Home);
    EXPECT_TRUE(panel->tabButtons()[0]->hasFocus());
    QTest::keyClick(panel->tabButtons()[0], Qt::Key_Return);
    EXPECT_EQ(filter->state().selectedTab, FilterTab::all);
    // Left and Right move to the focus stop beside on the screen, whichever way the row reads, and
    // past the row's end to what stands beside it, never into a text field.
    struct ArrowCase {
        Qt::LayoutDirection direction;
        int from;
        Qt::Key key;
        int to; // -1: a stop outside the row
    };
    // Indexes count in reading order while the keys count on the screen. From left to right, Right
    // leads from 0 to 1. From right to left the row is mirrored, so Left leads from 1 to 2, and
    // from the last tab Left leaves the row.
    const ArrowCase arrows[] = {
        {Qt::LeftToRight, 0, Qt::Key_Right, 1}, {Qt::LeftToRight, 2, Qt::Key_Left, 1},
        {Qt::LeftToRight, 3, Qt::Key_Right, -1}, {Qt::RightToLeft, 1, Qt::Key_Left, 2},
        {Qt::RightToLeft, 1, Qt::Key_Right, 0},  {Qt::RightToLeft, 3, Qt::Key_Left, -1},
    };
    for (const ArrowCase& c : arrows) {
        panel->setLayoutDirection(c.direction);
        // Lets the layout settle in the new direction first, because the arrows go by where the
        // controls stand on the screen.
        QCoreApplication::processEvents();
        const QList<DownloadManagerTabButton*> row = panel->tabButtons();
        row[c.from]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(row[c.from], c.key);
        QWidget* focused = QApplication::focusWidget();
        const std::string name = std::to_string(c.from) + (c.key == Qt::Key_Left ? " left" : " right") +
                                 (c.direction == Qt::RightToLeft ? " rtl" : "");
        if (c.to >= 0) {
            EXPECT_EQ(focused, row[c.to]) << name;
        } else {
            // Outside the row the test does not name the control that gets the focus. It only asks
            // that there is one, that it is not a tab, and that it is not a text field, where the
            // arrow keys would move the cursor instead.
            ASSERT_NE(focused, nullptr) << name;
            EXPECT_FALSE(row.contains(focused)) << name << ": " << focused->objectName().toStdString();
            EXPECT_FALSE(qobject_cast<QLineEdit*>(focused)) << name;
        }
    }
    panel->setLayoutDirection(Qt::LeftToRight);
    // The playlist tab shows the library.
    QTest::mouseClick(panel->tabButtons()[3], Qt::LeftButton);
    EXPECT_EQ(panel->bodyPage(), QStringLiteral("library"));
    EXPECT_EQ(panel->libraryView()->cards().size(), 2) << "the user's playlist and the source; batches stay out of the library";
}

// Follows the filter panel of the standard layout through one long sequence: the badge, the rows
// of chips, the chip that resets a row, narrow lines, and the sort menu. The filter state left by
// one step is the start of the next.
TEST_F(DownloadManagerPanelTest, FilterBadgePanelRowsAndSortFallback)
{
    EXPECT_TRUE(panel->filterBadge().isEmpty());
    filter->toggleStatusFilter(DownloadStatus::failed);
    filter->toggleStatusFilter(DownloadStatus::paused);
    filter->toggleStatusFilter(DownloadStatus::queued);
    EXPECT_EQ(panel->filterBadge(), QStringLiteral("3"));
    QTest::mouseClick(panel->filterToggle(), Qt::LeftButton);
    EXPECT_TRUE(panel->filterPanelOpen());
    EXPECT_TRUE(panel->filterBadge().isEmpty()) << "no badge while the panel is open";
    // Standard rows: platform, date, status.
    const QList<QStringList> chips = panel->filterRowChips();
    ASSERT_EQ(chips.size(), 3);
    EXPECT_EQ(chips[0].first(), QStringLiteral("All platforms"));
    // The chip for all platforms and the three platforms of the fixture. The menu behind this row
    // has nothing to hold, unlike the date row, which shows four ranges and keeps four more in its
    // menu.
    EXPECT_EQ(chips[0].size(), 4);
    EXPECT_EQ(chips[1].size(), 4);
    EXPECT_EQ(panel->filterRowMore()[1].size(), 4);
    EXPECT_TRUE(chips[2].contains(QStringLiteral("Failed (6)"))) << chips[2].join(QLatin1Char('|')).toStdString();
    // The status row's All clears statuses only; the watch filter stays.
    filter->setWatchFilter(WatchFilter::unwatched);
    QToolButton* allChip = nullptr;
    // The chips carry one shared object name, so the wanted one is told apart by its text. The
    // match is exact: "All platforms" is not taken for it.
    for (QToolButton* b : panel->filterPanel()->findChildren<QToolButton*>(QStringLiteral("filter_chip")))
        if (b->text() == QLatin1String("All"))
            allChip = b;
    ASSERT_NE(allChip, nullptr);
    QTest::mouseClick(allChip, Qt::LeftButton);
    EXPECT_TRUE(filter->state().statusFilters.isEmpty());
    EXPECT_EQ(filter->state().watchFilter, WatchFilter::unwatched);
    // Enter presses a chip as Space does.
    filter->toggleStatusFilter(DownloadStatus::failed);
    ASSERT_FALSE(filter->state().statusFilters.isEmpty());
    // A filter change makes the chips anew and leaves the old ones waiting for deletion as
    // children of the panel. Without carrying that deletion out, the search below could find an
    // old chip and press it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    allChip = nullptr;
    for (QToolButton* b : panel->filterPanel()->findChildren<QToolButton*>(QStringLiteral("filter_chip")))
        if (b->text() == QLatin1String("All"))
            allChip = b;
    ASSERT_NE(allChip, nullptr);
    QTest::keyClick(allChip, Qt::Key_Return);
    EXPECT_TRUE(filter->state().statusFilters.isEmpty());
    // A line of chips narrower than its chips slides sideways: every chip keeps its whole label.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(panel->filterPanel()->isVisible());
    // The chips were just made, so their sizes are not settled until the pending layout requests
    // have been handled. The widths measured below depend on it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (DownloadManagerControlsScroll* line : panel->filterPanel()->findChildren<DownloadManagerControlsScroll*>(QStringLiteral("filter_chip_line"))) {
        // Forces a line to 120 pixels, too little for its chips. The scroll range must then be
        // above zero, and no chip may be narrower than its own size hint, which means its label is
        // not cut.
        line->resize(120, line->height());
        EXPECT_GT(line->horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(line->horizontalScrollBar()->value(), 0) << "the first chips stay in view";
        for (QToolButton* chip : line->widget()->findChildren<QToolButton*>())
            EXPECT_GE(chip->width(), chip->sizeHint().width()) << chip->text().toStdString();
    }

    // A sort set elsewhere that the menu does not offer: the trigger shows newest first.
    filter->updateSort(SortOption::durationLongest);
    // The caller owns the menu it asks for, hence the owning pointer.
    std::unique_ptr<QMenu> menu(panel->buildSortMenu());
    ASSERT_EQ(menu->actions().size(), 7);
    EXPECT_TRUE(menu->actions().first()->isChecked());
    // Showing newest first as checked is a matter of display: building the menu leaves the stored
    // option alone until an entry is triggered.
    EXPECT_EQ(filter->state().sortOption, SortOption::durationLongest);
    menu->actions().at(2)->trigger();
    EXPECT_EQ(filter->state().sortOption, SortOption::nameAZ);
}

// The filter panel grows from the top to its rows' height when it opens and shrinks away when it
// closes; while the desktop asks for no animations it is there, and gone, at once.
TEST_F(DownloadManagerPanelTest, TheFilterPanelGrowsOpenAndShrinksClosedUnlessTheDesktopAsksForNoAnimations)
{
    // The filter panel is a widget that uncovers its content gradually; the test needs that type
    // to ask how much is revealed and whether it is moving.
    auto* reveal = qobject_cast<DownloadFilterReveal*>(panel->filterPanel());
    ASSERT_NE(reveal, nullptr);
    // The height the content wants at the panel's current width. The chips may need more lines
    // when the panel is narrow, so the height for that width is used if there is one, and the
    // plain size hint if not.
    const auto fullHeight = [&] {
        QWidget* content = reveal->content();
        return content->hasHeightForWidth() ? content->heightForWidth(reveal->width()) : content->sizeHint().height();
    };
    struct Case {
        const char* name;
        bool animationsOff;
    };
    // The second pass runs on the same panel with animations off. The expectations are written in
    // terms of the flag, so the same steps check a gradual change in one pass and an immediate one
    // in the other.
    for (const Case& c : {Case{"animated", false}, Case{"no animations", true}}) {
        SCOPED_TRACE(c.name);
        DesktopAppearance::instance().setAnimationsDisabledOverride(c.animationsOff);
        panel->setFilterPanelOpen(true);
        EXPECT_TRUE(reveal->isVisible()) << "shown as soon as it opens";
        EXPECT_EQ(reveal->isMoving(), !c.animationsOff);
        if (!c.animationsOff) {
            EXPECT_LT(reveal->revealed(), 1.0);
        }
        // Both conditions are needed: before the movement ends the height is below the target, and
        // a panel at rest might not have been laid out to its content yet.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reveal->isMoving() && reveal->height() == fullHeight(); }, 5000))
            << reveal->height() << " of " << fullHeight();
        EXPECT_EQ(reveal->revealed(), 1.0);
        // Guards against a content height of nearly zero, which would satisfy the wait above
        // without showing anything.
        EXPECT_GT(reveal->height(), 100);
        EXPECT_EQ(reveal->content()->y(), 0) << "anchored at the top";

        panel->setFilterPanelOpen(false);
        EXPECT_FALSE(panel->filterPanelOpen());
        EXPECT_EQ(reveal->isVisible(), !c.animationsOff) << "an animated panel stays until it has shrunk away";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reveal->isVisible(); }, 5000));
        EXPECT_EQ(reveal->revealed(), 0.0);
    }
    // The appearance object is shared by the whole process. Clearing the override hands the
    // decision back to the desktop, so later tests do not run with the choice of the last pass.
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
}

// A chip pressed from the keyboard is built anew with the filter it changed: the new chip keeps the
// keyboard, with the focus border of 1.5 pixels, and eases into its chosen look (at once while the
// desktop asks for no animations).
TEST_F(DownloadManagerPanelTest, AFilterChipPressedFromTheKeyboardKeepsTheFocusAndEasesIntoItsNewLook)
{
    panel->setFilterPanelOpen(true);
    // Finds a chip by the start of its text, because the label goes on with a count, as in "Failed
    // (6)". It first deletes the chips that were replaced, so what it returns is the present one.
    // A chip pointer taken before a filter change must not be used after this call, except to
    // compare its address.
    const auto chipNamed = [&](const QString& prefix) -> CompactFilterChip* {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (CompactFilterChip* chip : panel->filterPanel()->findChildren<CompactFilterChip*>())
            if (chip->text().startsWith(prefix))
                return chip;
        return nullptr;
    };
    // The chip keeps the state the first pass gave it, so the passes cover both directions: the
    // first turns failed on with animations, the second turns it off without them.
    for (const bool animationsOff : {false, true}) {
        SCOPED_TRACE(animationsOff ? "no animations" : "animated");
        DesktopAppearance::instance().setAnimationsDisabledOverride(animationsOff);
        CompactFilterChip* failed = chipNamed(QStringLiteral("Failed"));
        ASSERT_NE(failed, nullptr);
        const bool wasSelected = failed->isSelected();
        failed->setFocus(Qt::TabFocusReason);
        // Waits until the focus border has fully faded in; its width is between the two end values
        // before that.
        ASSERT_TRUE(QTest::qWaitFor([&] { return failed->focusHighlight() && failed->focusBlend() == 1.0; }, 5000));
        EXPECT_EQ(failed->borderWidth(), 1.5);
        QTest::keyClick(failed, Qt::Key_Space);
        EXPECT_EQ(filter->state().statusFilters.contains(DownloadStatus::failed), !wasSelected);
        // Built anew within the press: it starts from the old look, unless nothing eases.
        CompactFilterChip* made = chipNamed(QStringLiteral("Failed"));
        ASSERT_NE(made, nullptr);
        ASSERT_NE(made, failed);
        EXPECT_EQ(made->isSelected(), !wasSelected);
        const double end = made->isSelected() ? 1.0 : 0.0;
        // First pass: the chip becomes selected, end is 1.0, and the new chip starts at 0.0, the
        // old look. Second pass: it becomes unselected without easing, end is 0.0, and the blend
        // is 0.0 at once.
        EXPECT_EQ(made->selectedBlend(), animationsOff ? end : 1.0 - end);
        CompactFilterChip* rebuilt = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            rebuilt = chipNamed(QStringLiteral("Failed"));
            return rebuilt && rebuilt != failed && rebuilt->hasFocus();
        }, 5000)) << "the keyboard stays on the chip";
        EXPECT_TRUE(rebuilt->focusHighlight());
        EXPECT_EQ(rebuilt->borderWidth(), 1.5);
        // The chip that has the focus is the very one made during the press, so the panel did not
        // rebuild its chips a second time while the focus was being handed over.
        EXPECT_EQ(rebuilt, made);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rebuilt->selectedBlend() == end; }, 5000));
        // Gives the focus away again and waits for the thin border, so the next pass starts from a
        // chip at rest.
        rebuilt->clearFocus();
        EXPECT_FALSE(rebuilt->focusHighlight());
        ASSERT_TRUE(QTest::qWaitFor([&] { return rebuilt->borderWidth() == 1.0; }, 5000));
    }
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
}

// The named filter toggle: the count of active filters stands in a badge beside the unchanged
// title while the panel is closed; Enter and Space toggle the panel; assistive technology reads a
// button, selected while filters are active and expanded while the panel is open.
TEST_F(DownloadManagerPanelTest, TheFilterChipCountsInABadgeAndTellsItsStateToAssistiveTechnology)
{
    auto* chip = qobject_cast<DownloadFilterChip*>(panel->filterToggle());
    ASSERT_NE(chip, nullptr) << "the standard brands name their filter toggle";
    const QString title = Localization::instance().tr(QStringLiteral("downloadFilter.title"));
    // Asks the accessibility layer again on every call, so each expectation reads the state as it
    // is at that point and not one remembered from before a click.
    const auto state = [chip] { return QAccessible::queryAccessibleInterface(chip)->state(); };
    EXPECT_EQ(QAccessible::queryAccessibleInterface(chip)->role(), QAccessible::Button);
    EXPECT_TRUE(chip->badge().isEmpty());
    EXPECT_FALSE(state().selected);
    EXPECT_FALSE(state().expanded);
    EXPECT_GE(chip->sizeHint().width(), 78);
    EXPECT_EQ(chip->height(), 38);
    // Measured while no filter is active, as the base for checking below that the badge widens the
    // chip instead of squeezing the title.
    const int plainWidth = chip->sizeHint().width();

    filter->toggleStatusFilter(DownloadStatus::failed);
    filter->toggleStatusFilter(DownloadStatus::paused);
    EXPECT_EQ(chip->badge(), QStringLiteral("2"));
    EXPECT_EQ(chip->text(), title) << "the count stands in its badge, not in the label";
    EXPECT_GT(chip->sizeHint().width(), plainWidth) << "room for the badge";
    EXPECT_TRUE(state().selected);
    // The chip is given the size it now asks for, since the layout has not necessarily done so
    // yet; the picture must have room for the badge.
    chip->resize(chip->sizeHint());
    const QImage drawn = chip->grab().toImage();
    drawn.save(tarvo::test::buildDir() + QStringLiteral("/screenshots/download_manager_filter_chip.png"));
    // Shrinks the badge's rectangle by 3 pixels on each side, so the search for the accent looks
    // inside the badge and not at its softened edge or at the chip around it.
    const QRect badge = chip->badgeRect().toAlignedRect().adjusted(3, 3, -3, -3);
    EXPECT_LT(tarvo::test::nearestInk(drawn, badge, QColor::fromRgb(AppTheme::installed().roles.accent)), 30);

    chip->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(chip->focusHighlight());
    QTest::keyClick(chip, Qt::Key_Return);
    EXPECT_TRUE(panel->filterPanelOpen());
    EXPECT_TRUE(state().expanded);
    EXPECT_TRUE(chip->badge().isEmpty()) << "no badge while the panel is open";
    QTest::keyClick(chip, Qt::Key_Space);
    EXPECT_FALSE(panel->filterPanelOpen());
    EXPECT_FALSE(state().expanded);
    EXPECT_EQ(chip->badge(), QStringLiteral("2"));
}

// The card, the filter chip with its badge and the sort menu in the light and dark themes and in
// Arabic, where the badge and the check mark stand at the left end.
TEST_F(DownloadManagerPanelTest, TheToolbarChipAndSortMenuInEveryLook)
{
    // A look is a theme and a language; the language decides the reading direction. Each look gets
    // a panel made from scratch, while following a live switch is the matter of other tests.
    struct Look {
        const char* name;
        bool dark;
        const char* language;
    };
    const Look looks[] = {{"light", false, "en"}, {"dark", true, "en"}, {"arabic", false, "ar"}};
    // An active filter is needed for the badge to exist, and an option other than the first puts
    // the menu's check mark on a row further down.
    filter->toggleStatusFilter(DownloadStatus::failed);
    filter->updateSort(SortOption::sizeLargest);
    for (const Look& look : looks) {
        const bool rtl = QString::fromLatin1(look.language) == QLatin1String("ar");
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(look.language)));
        QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        // Language, direction and theme belong to the whole application. They are set before the
        // panel is constructed, so that it is built in the look under test.
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        // This panel has no ports and no list of its own, and it is not connected to the list
        // holder. It shows only the inputs pushed into it below.
        DownloadManagerPanel shown(DownloadManagerLayout::standard, {}, nullptr, clock);
        shown.setInputs(inputs(), counts());
        shown.resize(1100, 260);
        shown.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
        auto* chip = qobject_cast<DownloadFilterChip*>(shown.filterToggle());
        ASSERT_NE(chip, nullptr);
        const QRectF badge = chip->badgeRect();
        ASSERT_FALSE(badge.isEmpty()) << look.name;
        // The badge's centre lies in the left half exactly when the language reads from right to
        // left.
        EXPECT_EQ(badge.center().x() < chip->width() / 2.0, rtl) << look.name << ": the badge stands at the reading end";
        EXPECT_FALSE(shown.cardRect().isEmpty());
        EXPECT_TRUE(shown.grab().save(tarvo::test::buildDir() + QStringLiteral("/screenshots/download_manager_toolbar_%1.png").arg(look.name)));
        shown.setFilterPanelOpen(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.filterPanel()->isVisible() && shown.filterPanel()->height() > 100; })) << look.name;
        EXPECT_TRUE(shown.grab().save(tarvo::test::buildDir() + QStringLiteral("/screenshots/download_manager_filter_panel_%1.png").arg(look.name)));
        shown.setFilterPanelOpen(false);
        std::unique_ptr<QMenu> menu(shown.buildSortMenu());
        menu->popup(shown.mapToGlobal(QPoint(200, 60)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
        EXPECT_TRUE(menu->grab().save(tarvo::test::buildDir() + QStringLiteral("/screenshots/download_manager_sort_menu_%1.png").arg(look.name)));
        menu->close();
    }
    // Puts the three application-wide settings back, because the next test in this process starts
    // from whatever is left here.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    AppTheme::resetInstalled();
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

// A row of controls too wide for its room scrolls, but never shows a control in part at the edge it
// is cut at: that control gives way to empty room, in either direction, keeping the end or the search.
TEST_F(DownloadManagerPanelTest, AnOverflowingControlRowShowsNoControlInPart)
{
    // An active filter adds a badge and a named sort adds its label, which makes the row wide
    // enough to overflow at the widths tried below.
    filter->toggleStatusFilter(DownloadStatus::failed);
    filter->updateSort(SortOption::sizeSmallest);
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        panel->setLayoutDirection(direction);
        // Three widths, with and without a search, in two directions, make twelve layouts. The cut
        // falls at a different place in the row from one width to another.
        for (int width : {720, 860, 980}) {
            for (bool search : {false, true}) {
                panel->searchField()->setText(search ? QStringLiteral("clip") : QString());
                panel->resize(width, 600);
                DownloadManagerControlsScroll* scroll = panel->controlsScroll();
                QWidget* row = scroll->widget();
                const QString where = QStringLiteral("%1 wide, direction %2, search %3").arg(width).arg(int(direction)).arg(search);
                // The overflow is a precondition: if the row fitted, no control could be cut and
                // the checks below would pass without having tested anything.
                ASSERT_TRUE(QTest::qWaitFor([&] { return row->width() >= row->sizeHint().width() && row->width() > scroll->viewport()->width(); }))
                    << where.toStdString() << ": the row overflows";
                // The hidden part is worked out after the layout, through posted events; they have
                // to be delivered before the mask is read.
                QCoreApplication::sendPostedEvents();
                const QRect room = scroll->viewport()->rect();
                // The viewport's mask is what hides a control. A widget without a mask reports an
                // empty one, which means that all of it is shown, so the full rectangle is used in
                // that case.
                const QRegion shown = scroll->viewport()->mask().isEmpty() ? QRegion(room) : scroll->viewport()->mask();
                int whole = 0;
                // Direct children only: these are the controls of the row, whereas deeper widgets
                // are parts of a control.
                for (QWidget* control : row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                    if (!control->isVisibleTo(row))
                        continue;
                    // Moves the control from the row's coordinates into those of the viewport. The
                    // row's position already contains the distance scrolled.
                    const QRect at = control->geometry().translated(row->pos());
                    const QRegion seen = shown.intersected(at);
                    // Either nothing of the control is visible or exactly all of it. Any overlap
                    // in between is a control shown in part.
                    EXPECT_TRUE(seen.isEmpty() || seen == QRegion(at))
                        << where.toStdString() << ": " << control->objectName().toStdString() << " shows in part";
                    whole += seen.isEmpty() ? 0 : 1;
                }
                // A row that hid all its controls would satisfy the check above, so at least two
                // have to remain.
                EXPECT_GE(whole, 2) << where.toStdString();
                if (search) {
                    const QWidget* field = panel->searchField();
                    // The field may sit deeper than the row's direct children, so its place is
                    // mapped through its parent instead of being taken from the row.
                    const QRect at = field->geometry().translated(field->parentWidget()->mapTo(scroll->viewport(), QPoint()));
                    EXPECT_TRUE(shown.intersects(at)) << where.toStdString() << ": the search in use stays in view";
                }
            }
        }
    }
    panel->searchField()->clear();
    panel->setLayoutDirection(Qt::LeftToRight);
}

// The sort menu: rows 48 high; the current option's check mark at the row's end, not before its
// name, and its icon and mark in the focus colour while the other options' icons are not.
TEST_F(DownloadManagerPanelTest, TheSortMenuMarksTheCurrentOptionAtTheEndOfItsTallRowInTheFocusColour)
{
    filter->updateSort(SortOption::nameAZ);
    // Taken for the installed brightness, as the menu itself is drawn, so the comparison holds in
    // whichever theme is active.
    const QColor focus = DownloadListStyle::focusColor(AppTheme::installed().brightness);
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        panel->setLayoutDirection(direction);
        std::unique_ptr<QMenu> menu(panel->buildSortMenu());
        menu->popup(QPoint(100, 100));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
        const QImage drawn = menu->grab().toImage();
        const bool rtl = direction == Qt::RightToLeft;
        if (!rtl)
            drawn.save(tarvo::test::buildDir() + QStringLiteral("/screenshots/download_manager_sort_menu.png"));
        for (QAction* action : menu->actions()) {
            const QRect row = menu->actionGeometry(action);
            EXPECT_GE(row.height(), 48) << action->text().toStdString();
            // The mark's strip is the last 40 pixels in reading direction. A rectangle's right
            // edge is its last pixel, so right minus 39 is where 40 pixels begin; the strip for
            // the icon uses 44 pixels at the other end in the same way.
            const QRect end = rtl ? QRect(row.left(), row.top(), 40, row.height()) : QRect(row.right() - 39, row.top(), 40, row.height());
            const QRect start = rtl ? QRect(row.right() - 43, row.top(), 44, row.height()) : QRect(row.left(), row.top(), 44, row.height());
            const bool current = action->text() == displayName(SortOption::nameAZ);
            EXPECT_EQ(action->isChecked(), current);
            if (current) {
                EXPECT_LT(tarvo::test::nearestInk(drawn, end, focus), 40) << "the mark at the row's end";
                EXPECT_LT(tarvo::test::nearestInk(drawn, start, focus), 40) << "the current option's icon";
            } else {
                // The thresholds leave a gap: below 40 counts as the focus colour, above 60 as
                // clearly another. A faint tint between the two fails either way and cannot pass
                // as both.
                EXPECT_GT(tarvo::test::nearestInk(drawn, end, focus), 60) << action->text().toStdString();
                EXPECT_GT(tarvo::test::nearestInk(drawn, start, focus), 60) << action->text().toStdString();
            }
        }
        menu->close();
    }
    panel->setLayoutDirection(Qt::LeftToRight);
}

// The selection belongs to the rows' model while the shown list belongs to the panel, so the two
// can drift apart when a filter changes. The test checks that ids no longer shown are dropped, and
// that this happens one turn of the event loop later.
TEST_F(DownloadManagerPanelTest, SelectVisibleKeepsHiddenSelectionsAndStaleIdsArePrunedAFrameLater)
{
    filter->selectTab(FilterTab::video);
    // Item 15 is an audio file, so the video tab cannot show it.
    const qint64 audio = idOf(15);
    rows->model()->setSelectedIds({audio});
    QCoreApplication::processEvents();
    EXPECT_TRUE(rows->model()->selectedIds().isEmpty()) << "a selection the list cannot show is dropped after the frame";

    rows->model()->setSelectedIds({});
    QTest::mouseClick(panel->selectVisibleButton(), Qt::LeftButton);
    EXPECT_EQ(rows->model()->selectedIds().size(), 14);
    EXPECT_TRUE(panel->selectVisibleButton()->shownChecked());
    // Filter further: five stay shown; the nine hidden are pruned after the frame, unless the
    // user changed the selection meanwhile.
    filter->toggleStatusFilter(DownloadStatus::completed);
    // Of the videos 0 to 13, the completed ones are 0, 4, 5, 9 and 10. Nine of the 14 selected ids
    // are therefore hidden by this filter.
    const int shown = int(panel->region().shownList.size());
    EXPECT_EQ(rows->model()->selectedIds().size(), 14) << "not in the same frame";
    QCoreApplication::processEvents();
    EXPECT_EQ(rows->model()->selectedIds().size(), shown);
    // Deselecting the shown ones keeps nothing else.
    QTest::mouseClick(panel->selectVisibleButton(), Qt::LeftButton);
    // The hidden ids had already been pruned, so deselecting the five shown ones leaves the
    // selection empty.
    EXPECT_TRUE(rows->model()->selectedIds().isEmpty());
}

// The fake clock turns the pause into exact numbers. The count changes at 0 and at 100 ms, the
// wait of 350 ms starts over at the second change, and the announcement comes at 450 ms: silent at
// 449, heard one millisecond later.
TEST_F(DownloadManagerPanelTest, OneAnnouncementWhenTypingPauses)
{
    // The offscreen platform has no accessibility bridge to hear NameChanged; the announcer says
    // when it renames its node.
    QStringList heard;
    // Collects every text the announcer gives out, so the size of the list tells how often it
    // spoke and the last entry what it said.
    QObject::connect(panel->announcer(), &DownloadResultsAnnouncer::announced, [&heard](const QString& text) { heard << text; });
    // "2" then, 100 ms later, "9": the count changed, so the announcement is put off again.
    QTest::keyClicks(panel->searchField(), QStringLiteral("2"));
    clock->advance(std::chrono::milliseconds(100));
    QTest::keyClicks(panel->searchField(), QStringLiteral("9"));
    clock->advance(std::chrono::milliseconds(349));
    EXPECT_TRUE(heard.isEmpty());
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(heard, QStringList{QStringLiteral("1 result")});
    EXPECT_EQ(panel->announcer()->accessibleName(), QStringLiteral("1 result"));
    EXPECT_EQ(panel->region().shownList.size(), 1);
    // A key that leaves the count as it was does not put it off: nothing new to read.
    QTest::keyClicks(panel->searchField(), QStringLiteral(" "));
    clock->advance(std::chrono::seconds(5));
    EXPECT_EQ(heard.size(), 1) << "once";
    // Clearing the search empties the announcement at once.
    panel->searchField()->clear();
    EXPECT_EQ(heard.last(), QString());
}

TEST_F(DownloadManagerPanelTest, NoResultsOffersToClearAndOpensOnTheList)
{
    // No generated download is cancelled, so this filter is sure to empty the list while the
    // downloads themselves exist.
    filter->toggleStatusFilter(DownloadStatus::cancelled);
    EXPECT_EQ(panel->bodyPage(), QStringLiteral("state"));
    EXPECT_EQ(panel->statePanelTitle(), Localization::instance().tr(QStringLiteral("home.noResultsTitle")));
    QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("download_manager_state_action")), Qt::LeftButton);
    EXPECT_TRUE(filter->state().statusFilters.isEmpty());
    EXPECT_EQ(panel->bodyPage(), QStringLiteral("list"));
    // 30 downloads minus 2 in the batch and 3 in the source playlist leaves 25 single rows, plus
    // one row for each group makes 27. The user's playlist does not fold its members.
    EXPECT_EQ(rows->model()->rowCount(), 27) << "the batch and the source playlist fold into one row each";
    // The picture shows the toolbar as the next frame lays it out, not the widths of the filtered state.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QImage shot = panel->grab().toImage();
    EXPECT_TRUE(shot.save((tarvo::test::buildDir() + QStringLiteral("/screenshots/download_manager_standard.png"))));
}


// One long sequence on one panel, where later steps build on earlier ones. The counter goes up
// once for each change the panel reports, so it tells an action that reached the store from one
// that was dropped: 1 after creating, 2 after the one real move, and still 2 at the end.
TEST_F(DownloadManagerPanelTest, UserPlaylistsOpenEmptyGoBackMoveAndReportAStaleOrder)
{
    int changes = 0;
    DownloadManagerPlaylistServices services;
    services.repository = repository;
    services.askName = [](QWidget*, QString, QString, QString) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("Evening");
    };
    services.confirm = [](QWidget*, QString, QString, QString) -> QCoro::Task<bool> { co_return true; };
    services.addDownloads = [](QWidget*, QString, QString) -> QCoro::Task<std::optional<qint64>> { co_return std::nullopt; };
    // Reloads the list holder from the repository, as the page would. A change made directly in
    // the repository does not come through here, and a later step uses that to leave the panel
    // with old data.
    services.playlistsChanged = [this, &changes] {
        ++changes;
        list.setUserPlaylists(*awaitTask(repository->getUserPlaylists()).dataOrNull());
        list.setMemberships(*awaitTask(repository->getUserPlaylistMemberships()).dataOrNull());
    };
    panel->setPlaylistServices(services);

    // From the Video tab: a new playlist opens empty in detail on the playlist tab...
    filter->selectTab(FilterTab::video);
    // The name comes from the stubbed question, so the new playlist is called "Evening". The task
    // is awaited until the playlist is stored and opened.
    awaitTask(panel->createPlaylist());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(filter->state().selectedTab, FilterTab::playlist);
    ASSERT_TRUE(panel->region().openPlaylist);
    EXPECT_EQ(panel->region().openPlaylist->title, QStringLiteral("Evening"));
    EXPECT_TRUE(panel->region().openPlaylist->downloads.isEmpty());
    // An open playlist without downloads shows the state panel, with its offer to add, in place of
    // an empty list.
    EXPECT_EQ(panel->bodyPage(), QStringLiteral("state"));
    EXPECT_TRUE(panel->addItemsButton()->isVisibleTo(panel.get()));
    // The empty playlist offers its add as a tonal button, and the header's back is a 38 square
    // outlined one, in each look after a live switch of theme and language.
    for (const char* look : {"light", "dark", "arabic"}) {
        const bool arabic = qstrcmp(look, "arabic") == 0;
        ASSERT_TRUE(Localization::instance().load(arabic ? QStringLiteral("ar") : QStringLiteral("en")));
        QGuiApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        AppTheme::install(*qApp, qstrcmp(look, "dark") == 0 ? AppTheme::darkTheme() : AppTheme::lightTheme());
        // The new language is picked up when inputs arrive, so they are pushed again by hand. The
        // deletion of the replaced widgets follows before any is looked up by name, since an old
        // button would carry the same name.
        push();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        auto* add = panel->findChild<QPushButton*>(QStringLiteral("download_manager_state_action"));
        auto* back = panel->findChild<QPushButton*>(QStringLiteral("playlist_back"));
        ASSERT_NE(add, nullptr);
        ASSERT_NE(back, nullptr) << look;
        EXPECT_EQ(add->property("variant").toString(), QStringLiteral("tonal")) << look;
        EXPECT_EQ(back->property("variant").toString(), QStringLiteral("outlined")) << look;
        EXPECT_EQ(back->size(), QSize(38, 38)) << look;
        const QImage shot = panel->grab().toImage();
        shot.save(tarvo::test::buildDir() + QStringLiteral("/screenshots/download_manager_empty_playlist_%1.png").arg(QLatin1String(look)));
        const AppColorScheme& scheme = AppTheme::installed().scheme;
        // A point near the top edge in the middle of the button: inside its border but above the
        // label, so the colour found there is the fill.
        const QPoint fill = add->mapTo(panel.get(), QPoint(add->width() / 2, 3));
        EXPECT_EQ(shot.pixelColor(fill), QColor::fromRgb(scheme.secondaryContainer)) << look << ": the tonal fill";
        // Outlined: the header's surface shows through it, inside a border of its own.
        const QRect b(back->mapTo(panel.get(), QPoint(0, 0)), back->size());
        const int y = b.top() + 6;
        // The surface is sampled 3 pixels beside the button on its outer side, which changes with
        // the reading direction. The point 4 pixels inside must have the same colour, and the
        // point on the edge itself must differ, as that is where the border is.
        const QColor beside = shot.pixelColor(arabic ? b.right() + 3 : b.left() - 3, y);
        EXPECT_EQ(shot.pixelColor(b.left() + 4, y), beside) << look;
        EXPECT_NE(shot.pixelColor(b.left(), b.center().y()), beside) << look << ": the border";
        // Only the inner part, 8 pixels in from each edge, is searched, so an accent found there
        // belongs to the arrow and not to the border.
        EXPECT_LT(tarvo::test::nearestInk(shot, b.adjusted(8, 8, -8, -8), QColor::fromRgb(AppTheme::installed().roles.accent)), 30)
            << look << ": the arrow in the accent of the theme now installed";
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    AppTheme::resetInstalled();
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    // ...and back returns to the Video tab.
    panel->closePlaylist();
    // Creating the playlist switched from the video tab to the playlist tab, and the panel
    // remembered the tab it came from.
    EXPECT_EQ(filter->state().selectedTab, FilterTab::video);
    EXPECT_EQ(panel->managerView(), DownloadManagerView::history);
    // Coming back to home starts from the downloads: the open playlist closes and the playlist
    // tab gives way to all.
    const std::optional<PlaylistLibraryItem> opened = libraryItem(QStringLiteral("user:") + userPlaylist);
    ASSERT_TRUE(opened);
    panel->openPlaylist(*opened);
    ASSERT_EQ(filter->state().selectedTab, FilterTab::playlist);
    ASSERT_TRUE(panel->openPlaylistKey());
    panel->resetNavigation();
    EXPECT_FALSE(panel->openPlaylistKey());
    EXPECT_EQ(filter->state().selectedTab, FilterTab::all);
    EXPECT_EQ(panel->managerView(), DownloadManagerView::history);

    // Moving the first item up sends nothing.
    const std::optional<PlaylistLibraryItem> trip = libraryItem(QStringLiteral("user:") + userPlaylist);
    ASSERT_TRUE(trip);
    // The first item up and the last one down have nowhere to go. The panel drops both without
    // writing, so the counter stays at 1.
    awaitTask(panel->movePlaylistItem(*trip, trip->downloads.first(), -1));
    awaitTask(panel->movePlaylistItem(*trip, trip->downloads.last(), +1));
    EXPECT_EQ(changes, 1);
    // A real move is stored.
    awaitTask(panel->movePlaylistItem(*trip, trip->downloads.at(0), +1));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(ids(libraryItem(QStringLiteral("user:") + userPlaylist)->downloads), idsOf({5, 20, 1, 8}));

    // A move from a stale view (the playlist was deleted meanwhile) fails in the store and says why.
    ASSERT_TRUE(awaitTask(repository->deleteUserPlaylist(userPlaylist)).isSuccess());
    // The move is a valid one for the snapshot, from the second place to the third, so the panel
    // does send it. The store then refuses it, and no change is reported.
    awaitTask(panel->movePlaylistItem(*trip, trip->downloads.at(1), +1));
    EXPECT_EQ(changes, 2) << "nothing changed";
    QWidget* card = AppSnackBar::currentCard(panel.get());
    ASSERT_NE(card, nullptr);
    // The wording is not fixed here; it is enough that the card's labels hold some text.
    QStringList texts;
    for (QLabel* label : card->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_FALSE(texts.join(QString()).trimmed().isEmpty());
    EXPECT_TRUE(awaitTask(repository->getUserPlaylists()).dataOrNull()->size() == 1) << "only the new one is left";

    // Batches and sources refuse every change.
    const std::optional<PlaylistLibraryItem> batch = libraryItem(QStringLiteral("batch:batch_trip"));
    ASSERT_TRUE(batch);
    // The confirmation is stubbed to yes and the move would be possible, so it is the kind of the
    // item that stops both actions.
    awaitTask(panel->movePlaylistItem(*batch, batch->downloads.first(), +1));
    awaitTask(panel->deletePlaylist(*batch));
    EXPECT_EQ(changes, 2);
}

namespace {

// Builds one file of a post. The same selection id in every result is what makes separate
// downloads one post; the file name and status are what the summaries are made of. No database is
// involved.
DownloadEntity postOutput(qint64 id, const QString& file, DownloadStatus status)
{
    DownloadEntity d = DownloadEntity::create(id, QStringLiteral("https://www.tiktok.com/@someone/video/1"), file, QStringLiteral("/save"),
                                              status, QStringLiteral("tiktok"), QDateTime::currentDateTime(), QDateTime::currentDateTime());
    d.sourceKind = QStringLiteral("tiktok_post");
    d.sourceSelectionId = QStringLiteral("post-1");
    return d;
}

} // namespace

// First checks the functions that sum up a post's files, then the view built on them. The expected
// status names go through the same translation keys the summary uses, so the test checks the
// arrangement and not the wording.
TEST(TikTokPostDetail, SummaryTitleMenuAndSelectAll)
{
    Localization::instance().load(QStringLiteral("en"));
    const auto label = [](DownloadStatus s) { return Localization::instance().tr(displayLabelKey(s)); };
    QList<DownloadEntity> three{postOutput(1, QStringLiteral("a.mp4"), DownloadStatus::completed),
                                postOutput(2, QStringLiteral("b.mp4"), DownloadStatus::completed),
                                postOutput(3, QStringLiteral("c.mp4"), DownloadStatus::completed)};
    // Only the second file names an uploader, with spaces around it. The author is therefore
    // looked for across the files and trimmed.
    three[1].uploader = QStringLiteral("  someone ");
    // When the files agree on a status it is written as a fraction, 3 of 3. With mixed statuses
    // each one is listed with its number.
    EXPECT_EQ(tikTokPostStatusSummary(three), label(DownloadStatus::completed) + QStringLiteral(" 3/3"));
    EXPECT_EQ(tikTokPostFormatSummary(three), QStringLiteral("3 MP4"));
    EXPECT_EQ(tikTokPostAuthor(three), QStringLiteral("someone"));

    QList<DownloadEntity> mixed{postOutput(4, QStringLiteral("clip.mp4"), DownloadStatus::failed),
                                postOutput(5, QStringLiteral("1.jpg"), DownloadStatus::downloading),
                                postOutput(6, QStringLiteral("README"), DownloadStatus::failed)};
    // Downloading stands before failed although a failed file comes first in the list, so the
    // order is that of the statuses and not of the files.
    EXPECT_EQ(tikTokPostStatusSummary(mixed),
              label(DownloadStatus::downloading) + QStringLiteral(" 1 / ") + label(DownloadStatus::failed) + QStringLiteral(" 2"));
    // Formats come in the order of the files. A name without an extension counts as FILE.
    EXPECT_EQ(tikTokPostFormatSummary(mixed), QStringLiteral("1 MP4 + 1 JPG + 1 FILE"));
    EXPECT_EQ(tikTokPostTitle(std::nullopt, mixed), QStringLiteral("clip")) << "the first output's file name without extension";
    // A title of spaces counts as none, and without files there is no name to fall back on, so the
    // general title is used.
    EXPECT_EQ(tikTokPostTitle(QStringLiteral("  "), {}), QStringLiteral("TikTok post"));
    // None of the mixed files is completed, so there is no folder to open. Further down one
    // completed file out of two is enough to enable the button.
    EXPECT_FALSE(tikTokPostFolderTarget(mixed));

    QList<qint64> retried;
    TikTokPostDetailView::Callbacks callbacks;
    callbacks.retry = [&retried](qint64 id) { retried << id; };
    QList<DownloadEntity> two{postOutput(7, QStringLiteral("v.mp4"), DownloadStatus::failed),
                              postOutput(8, QStringLiteral("w.mp4"), DownloadStatus::completed)};
    TikTokPostDetailView view(QStringLiteral("post-1"), std::nullopt, two, callbacks);
    EXPECT_EQ(view.objectName(), QStringLiteral("tiktok_post_detail_post-1"));
    const QList<std::pair<QString, bool>> entries = view.menuEntries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[2].first, QStringLiteral("retryFailed"));
    EXPECT_TRUE(view.folderButton()->isEnabled()) << "one output is completed";
    view.runMenuAction(QStringLiteral("retryFailed"));
    // Only the failed file is retried. The completed one, with id 8, is left out.
    EXPECT_EQ(retried, QList<qint64>{7});

    // Select all adds the post's ids to a selection that holds others, and removes only them.
    view.setSelection({99});
    QSignalSpy changed(&view, &TikTokPostDetailView::selectionChanged);
    QTest::mouseClick(view.selectAllButton(), Qt::LeftButton);
    EXPECT_EQ(view.selection(), (QSet<qint64>{7, 8, 99}));
    EXPECT_TRUE(view.selectAllButton()->isChecked());
    QTest::mouseClick(view.selectAllButton(), Qt::LeftButton);
    EXPECT_EQ(view.selection(), QSet<qint64>{99});
    // One signal for each click. The selection set before the spy was attached is not counted.
    EXPECT_EQ(changed.count(), 2);
}

// The batch bar shares the toolbar row with the select toggle in the pelkin downloads view, drawn
// inside it with its count at the right end; in the standard layout it stands in its own row,
// the count leading.
TEST_F(DownloadManagerFixture, TheBatchBarIsEmbeddedWhereItSharesTheSelectTogglesRow)
{
    // Both layouts go through the same steps, and the expectations are stated as a comparison with
    // the flag, so the second pass checks the opposite of the first.
    for (const DownloadManagerLayout layout : {DownloadManagerLayout::pelkin, DownloadManagerLayout::standard}) {
        const bool pelkin = layout == DownloadManagerLayout::pelkin;
        DownloadsList* rows = new DownloadsList();
        DownloadManagerPorts ports;
        FilterNotifier* f = filter.get();
        ports.selectTab = [f](FilterTab t) { f->selectTab(t); };
        ports.setStatusFilters = [f](QSet<DownloadStatus> s) { f->setStatusFilters(s); };
        DownloadManagerPanel panel(layout, ports, rows, std::make_shared<FakeClock>());
        panel.resize(1400, 700);
        DownloadManagerInputs in = inputs();
        if (pelkin)
            in.history = DownloadManagerHistoryView{downloads, downloads, false, 30};
        panel.setInputs(in, counts());
        DownloadListQueue queue;
        auto* bar = new BatchOperationsBar(nullptr, &queue);
        panel.setSelectionBar(bar);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        // The two belong together but are set apart: the selection in the rows' model makes the
        // panel show the bar, while the bar's own state gives it the downloads and the count it
        // displays.
        rows->model()->setSelectedIds({idOf(0)});
        bar->setState(DownloadList(downloads), {idOf(0)}, {});
        QCoreApplication::processEvents();
        ASSERT_TRUE(bar->isVisible()) << pelkin;
        auto* count = bar->findChild<QLabel*>(QStringLiteral("batch-selected-count"));
        ASSERT_TRUE(count);
        // True when the count stands to the right of the actions, which is wanted in the pelkin
        // layout alone.
        EXPECT_EQ(count->geometry().left() > bar->actionsArea()->geometry().left(), pelkin) << pelkin;
        // Embedded, the bar takes no margin of its own, as it stands inside a row that already has
        // one; in its own row it keeps 12.
        EXPECT_EQ(bar->layout()->contentsMargins().left(), pelkin ? 0 : 12) << pelkin;
        panel.grab().save(tarvo::test::buildDir() + QStringLiteral("/screenshots/download_manager_selection_bar_%1.png")
                                                        .arg(pelkin ? QStringLiteral("embedded") : QStringLiteral("own_row")));
    }
}

// Runs the pelkin layout over the real filter, through a panel made in the test. Its tabs choose
// sets of statuses instead of media types, so the checks read the filter state after each click
// and not just the look of the tabs.
TEST_F(DownloadManagerFixture, ThePelkinLayoutOffersQuickScopesAndItsOwnFilterPanel)
{
    DownloadsList* rows = new DownloadsList();
    DownloadManagerPorts ports;
    FilterNotifier* f = filter.get();
    ports.setStatusFilters = [f](QSet<DownloadStatus> s) { f->setStatusFilters(s); };
    ports.selectTab = [f](FilterTab t) { f->selectTab(t); };
    ports.setWatchFilter = [f](WatchFilter w) { f->setWatchFilter(w); };
    ports.toggleStatusFilter = [f](DownloadStatus s) { f->toggleStatusFilter(s); };
    DownloadManagerPanel panel(DownloadManagerLayout::pelkin, ports, rows, std::make_shared<FakeClock>());
    panel.resize(1400, 700);
    // This layout reads a paged history, so one is added to the ordinary inputs: the rows, the
    // rows held, no loading under way, and 30 matches.
    auto push = [&] {
        DownloadManagerInputs in = inputs();
        in.history = DownloadManagerHistoryView{downloads, downloads, false, 30};
        panel.setInputs(in, counts());
    };
    // Slots run in the order they were connected. The fixture connected the list holder to this
    // signal first, so by the time the inputs are gathered here the holder has already applied the
    // new filter.
    QObject::connect(filter.get(), &FilterNotifier::stateChanged, &panel, push);
    push();
    panel.show();
    const QList<DownloadManagerTabButton*> tabs = panel.tabButtons();
    ASSERT_EQ(tabs.size(), 3);
    EXPECT_TRUE(tabs[0]->selected());
    EXPECT_EQ(tabs[0]->accessibleName(), Localization::instance().tr(QStringLiteral("navigation.all"))) << "no count read in this layout";
    // Too narrow for the scopes, they slide sideways whole instead of being cut; the first stays in view.
    EXPECT_EQ(panel.tabsScroll()->widget(), tabs[0]->parentWidget());
    DownloadManagerControlsScroll* scopes = panel.tabsScroll();
    // Half of what the scopes ask for, so they cannot fit.
    scopes->resize(scopes->widget()->sizeHint().width() / 2, scopes->height());
    EXPECT_GT(scopes->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(scopes->horizontalScrollBar()->value(), 0);
    for (DownloadManagerTabButton* tab : panel.tabButtons())
        EXPECT_GE(tab->width(), tab->sizeHint().width()) << tab->text().toStdString();
    // The width was forced past the layout; marking the layout as outdated lets it set the proper
    // width again.
    scopes->parentWidget()->layout()->invalidate();
    // In playlist mode one downloads tab stands alone; it leads back to the scopes.
    filter->selectTab(FilterTab::playlist);
    // The tabs are fetched anew from here on. Entering the playlist mode replaces the row, so the
    // list taken at the start no longer applies.
    ASSERT_EQ(panel.tabButtons().size(), 1);
    EXPECT_EQ(panel.tabsScroll()->widget(), nullptr) << "at the playlist root the tab stands in the toolbar itself";
    EXPECT_TRUE(panel.tabButtons()[0]->isVisible());
    QTest::mouseClick(panel.tabButtons()[0], Qt::LeftButton);
    EXPECT_EQ(filter->state().selectedTab, FilterTab::all);
    ASSERT_EQ(panel.tabButtons().size(), 3);
    QTest::mouseClick(panel.tabButtons()[1], Qt::LeftButton);
    // The second scope sets statuses and leaves the media type at all; the scopes and the tabs of
    // the filter are separate settings.
    EXPECT_EQ(filter->state().selectedTab, FilterTab::all);
    EXPECT_EQ(filter->state().statusFilters, quickScopeStatuses(DownloadHistoryQuickScope::active));
    EXPECT_TRUE(panel.tabButtons()[1]->selected());
    // Any number of statuses counts 1 on the badge.
    EXPECT_EQ(panel.filterBadge(), QStringLiteral("1"));
    // Opening the panel drops a watch filter; closing keeps the rest.
    filter->setWatchFilter(WatchFilter::watched);
    QTest::mouseClick(panel.filterToggle(), Qt::LeftButton);
    // This layout's panel has no row for the watch filter, so one left on would narrow the list
    // without a visible way to turn it off.
    EXPECT_EQ(filter->state().watchFilter, WatchFilter::all);
    ASSERT_EQ(panel.filterRowChips().size(), 4) << "media type, status, platform, date";
    EXPECT_EQ(panel.filterRowChips()[1].size(), 5) << "All and the four fixed statuses";
    auto* reveal = qobject_cast<DownloadFilterReveal*>(panel.filterPanel());
    ASSERT_NE(reveal, nullptr);
    // The picture below is meant to show the final state, so both movements, the panel's and the
    // tabs', are waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reveal->isMoving() && reveal->revealed() == 1.0; }, 5000)) << "the panel has grown open";
    // The tabs' underlines have eased to the chosen scope.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QList<DownloadManagerTabButton*> tabs = panel.tabButtons();
        return std::none_of(tabs.begin(), tabs.end(), [](DownloadManagerTabButton* t) { return t->tabEasing(); });
    }, 5000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.grab().toImage().save((tarvo::test::buildDir() + QStringLiteral("/screenshots/download_manager_pelkin.png"))));
    QTest::mouseClick(panel.findChild<QToolButton*>(QStringLiteral("pelkin-filter-close")), Qt::LeftButton);
    EXPECT_FALSE(panel.filterPanelOpen());
    EXPECT_EQ(filter->state().statusFilters, quickScopeStatuses(DownloadHistoryQuickScope::active));
}


// Opens the user's playlist as a user does and follows what depends on the order shown: playing,
// moving and removing. The rows' callbacks are the switch: the panel sets the ones that apply and
// leaves the others empty, so a test for an empty function tells whether an action is offered.
TEST_F(DownloadManagerPanelTest, AnOpenPlaylistNamesItsKindPlaysWhatItShowsAndMovesOnlyInItsOwnOrder)
{
    panel->setPlaylistServices(playlistServices(nullptr));
    const QString key = QStringLiteral("user:") + userPlaylist;
    QTest::mouseClick(panel->tabButtons()[3], Qt::LeftButton);
    ASSERT_EQ(panel->bodyPage(), QStringLiteral("library"));
    PlaylistLibraryCard* trip = nullptr;
    for (PlaylistLibraryCard* card : panel->libraryView()->cards())
        if (card->item().key() == key)
            trip = card;
    ASSERT_NE(trip, nullptr);
    QTest::mouseClick(trip, Qt::LeftButton);
    ASSERT_TRUE(panel->region().openPlaylist);
    EXPECT_EQ(panel->bodyPage(), QStringLiteral("list"));
    EXPECT_EQ(rows->model()->rowCount(), 4) << "the playlist's rows, not the library again";
    // A link analysed meanwhile shows above the downloads, never inside an open playlist.
    ExtractionState analysing;
    analysing.isExtracting = true;
    analysing.url = QStringLiteral("https://media.test/new-link");
    rows->setExtractionState(analysing);
    EXPECT_EQ(rows->model()->rowCount(), 4) << "no row of work in progress in the playlist";
    const auto tr = [](const char* k) { return Localization::instance().tr(QString::fromLatin1(k)); };
    EXPECT_EQ(panel->playlistKindLabel()->text(), tr("rightPanel.tabs.playlist") + QStringLiteral("  ·  4 items"));
    EXPECT_EQ(contexts.last(), key);

    // Play takes the finished audio and video in the playlist's order: 20 (song) and 5 (clip).
    ASSERT_TRUE(panel->playlistPlayButton()->isEnabled());
    QTest::mouseClick(panel->playlistPlayButton(), Qt::LeftButton);
    ASSERT_EQ(played.size(), 1);
    // Items 1 and 8 are missing because one is failed and the other paused. The rest keeps the
    // playlist's order, in which 20 comes before 5.
    EXPECT_EQ(played.last(), idsOf({20, 5}));

    // In its own order every row moves where it can go, and can be removed.
    ASSERT_TRUE(rows->callbacks().movePlaylistItemUp);
    ASSERT_TRUE(rows->callbacks().movePlaylistItemDown);
    ASSERT_TRUE(rows->callbacks().removeFromPlaylist);
    // Tells for one row whether it can go up and down, through the same function that serves the
    // row menu. The index must be one of the generated rows, as the result of the search is used
    // directly.
    const auto moves = [this](int index) {
        const DownloadEntity& d = *std::find_if(downloads.begin(), downloads.end(), [&](const DownloadEntity& e) { return e.id == idOf(index); });
        const DownloadPlaylistRowCallbacks c = playlistCallbacksFor(*rows, d);
        return std::make_pair(bool(c.moveUp), bool(c.moveDown));
    };
    EXPECT_EQ(moves(20), std::make_pair(false, true)) << "the first row cannot move up";
    EXPECT_EQ(moves(1), std::make_pair(true, true));
    EXPECT_EQ(moves(8), std::make_pair(true, false)) << "the last row cannot move down";
    // The row menu offers what it is given.
    DownloadListActions actions(DownloadListQueue{}, panel.get());
    DownloadPlaylistRowCallbacks entries;
    entries.moveDown = [](DownloadEntity) {};
    entries.remove = [](DownloadEntity) {};
    // Given a way to move down and to remove, but none to move up. The entries are looked up by
    // name with the download's id at the end, so the missing one must not have been made at all.
    std::unique_ptr<QMenu> menu(actions.buildMenu(downloads.first(), false, DownloadMenuShape::flat, entries, nullptr));
    const QString first = QString::number(downloads.first().id);
    EXPECT_NE(menu->findChild<QAction*>(QStringLiteral("download_playlist_move_down_") + first), nullptr);
    EXPECT_NE(menu->findChild<QAction*>(QStringLiteral("download_playlist_remove_") + first), nullptr);
    EXPECT_EQ(menu->findChild<QAction*>(QStringLiteral("download_playlist_move_up_") + first), nullptr);

    // A search that hides a member: moves are no longer offered, removal still is; the header
    // plays only what is shown.
    filter->updateSearchQuery(QStringLiteral("Item 05"));
    EXPECT_EQ(rows->model()->rowCount(), 1);
    // With only part of the playlist shown, a place up or down on the screen would not be the
    // place next to it in the stored order. Removal does not depend on order and stays.
    EXPECT_FALSE(rows->callbacks().movePlaylistItemUp);
    EXPECT_FALSE(rows->callbacks().movePlaylistItemDown);
    EXPECT_TRUE(rows->callbacks().removeFromPlaylist);
    QTest::mouseClick(panel->playlistPlayButton(), Qt::LeftButton);
    EXPECT_EQ(played.last(), idsOf({5}));
    filter->updateSearchQuery(QStringLiteral("Item 08"));
    // Item 8 is the only one shown and is paused, so nothing remains to play.
    EXPECT_FALSE(panel->playlistPlayButton()->isEnabled()) << "a paused download does not play";

    // The actions stand beside the title from 720 of width, else on their own row.
    EXPECT_FALSE(panel->playlistActionsWrapped());
    panel->resize(600, 800);
    EXPECT_TRUE(panel->playlistActionsWrapped());
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->grab().toImage().save((tarvo::test::buildDir() + QStringLiteral("/screenshots/download_manager_playlist_narrow.png"))));
    // Narrower than its buttons, the row of actions scrolls sideways instead of cutting them off.
    QScrollArea* actionRow = panel->playlistActionsScroll();
    ASSERT_NE(actionRow, nullptr);
    EXPECT_TRUE(actionRow->isAncestorOf(panel->playlistPlayButton()));
    EXPECT_EQ(actionRow->horizontalScrollBar()->maximum(), 0) << "room enough at 600";
    // A long translation of a label makes the buttons wider than the header.
    const QString play = panel->playlistPlayButton()->text();
    // 120 extra letters make the button wider than the header on any font, whereas the normal
    // labels still fit at 600.
    panel->playlistPlayButton()->setText(play + QString(120, QLatin1Char('y')));
    // One pixel wider than before, because resizing to the same size would do nothing and the row
    // would not be laid out anew.
    panel->resize(601, 800);
    QCoreApplication::processEvents();
    EXPECT_GT(actionRow->horizontalScrollBar()->maximum(), 0);
    EXPECT_GE(actionRow->height(), panel->playlistPlayButton()->height() + actionRow->horizontalScrollBar()->height())
        << "the bar does not cover the buttons";
    actionRow->horizontalScrollBar()->setValue(actionRow->horizontalScrollBar()->maximum());
    // Maps the last pixel of the last button into the viewport; with the row scrolled to its end
    // it must not lie beyond the edge.
    const QPoint moreEnd = panel->playlistMoreButton()->mapTo(actionRow->viewport(), QPoint(panel->playlistMoreButton()->width() - 1, 0));
    EXPECT_LE(moreEnd.x(), actionRow->viewport()->width()) << "the last action comes into view";
    panel->playlistPlayButton()->setText(play);
    panel->resize(1400, 800);
    EXPECT_FALSE(panel->playlistActionsWrapped());

    // Leaving the playlist leaves its rows without playlist actions; the analysed link shows again.
    panel->closePlaylist();
    EXPECT_FALSE(rows->callbacks().removeFromPlaylist);
    // The analysis was set while the playlist was open and kept out of its rows. On leaving, the
    // list takes such work in again and shows it first.
    EXPECT_TRUE(rows->includesProvisionalWork());
    ASSERT_GT(rows->model()->rowCount(), 0);
    EXPECT_TRUE(std::holds_alternative<ExtractionProvisionalItem>(rows->model()->items().first()));
    rows->setExtractionState(std::nullopt);
}

// Uses a panel of its own, so that the list preparation can be recorded and the dialog belongs to
// a known window. It checks what the dialog takes over from the manager's list, what it leaves
// out, and that it lives on the item it was opened with.
TEST_F(DownloadManagerPanelTest, AGroupedRowOpensItsPlaylistInADialogThatKeepsItsItemWhenDeleted)
{
    int prepared = 0;
    // A recording list preparation stands for the home list's row actions.
    DownloadManagerPorts ports;
    ports.prepareList = [&prepared](DownloadsList&) { ++prepared; };
    ports.playDownloads = [this](QList<DownloadEntity> playable) { played << ids(playable); };
    DownloadsList* groupRows = new DownloadsList();
    DownloadManagerPanel host(DownloadManagerLayout::standard, ports, groupRows, clock);
    host.resize(1400, 800);
    host.setInputs(inputs(), counts());
    host.show();

    // The manager's list offers the browser from its empty state; the dialog's list does as well.
    int browsersOpened = 0;
    // The callbacks are copied, extended and set back, so those the panel installed stay in place.
    // The dialog's list is made later and picks the browser action up from here.
    DownloadsList::Callbacks managerCallbacks = groupRows->callbacks();
    managerCallbacks.openBrowser = [&browsersOpened] { ++browsersOpened; };
    groupRows->setCallbacks(managerCallbacks);
    groupRows->model()->setSelectedIds({idOf(3)});
    const QString key = QStringLiteral("user:") + userPlaylist;
    host.openPlaylistByKey(QStringLiteral("nothing:like-this"));
    EXPECT_EQ(host.groupDialog(), nullptr) << "a key that names no item opens nothing";
    host.openPlaylistByKey(key);
    QDialog* dialog = host.groupDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), QStringLiteral("download-group-dialog-") + key);
    EXPECT_EQ(dialog->minimumSize(), QSize(720, 480));
    EXPECT_EQ(dialog->maximumSize(), QSize(1120, 760));
    EXPECT_TRUE(groupRows->model()->selectedIds().isEmpty()) << "the selection is cleared when it opens";
    // The dialog's list was prepared once by the port, which is how its rows get the same actions
    // as those of the home list.
    EXPECT_EQ(prepared, 1);
    auto* inner = dialog->findChild<DownloadsList*>(QStringLiteral("download_group_dialog_list"));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->model()->rowCount(), 4);
    ASSERT_TRUE(inner->callbacks().openBrowser) << "the empty state's browser action";
    inner->callbacks().openBrowser();
    EXPECT_EQ(browsersOpened, 1);
    EXPECT_FALSE(inner->callbacks().removeFromPlaylist) << "nothing leaves the playlist from the dialog";
    EXPECT_FALSE(inner->callbacks().movePlaylistItemUp);
    EXPECT_FALSE(inner->callbacks().movePlaylistItemDown);
    auto* play = dialog->findChild<QToolButton*>(QStringLiteral("download_group_dialog_play"));
    ASSERT_NE(play, nullptr);
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_EQ(played.last(), idsOf({20, 5}));

    // Deleted while open: the dialog keeps the item it has.
    ASSERT_TRUE(awaitTask(repository->deleteUserPlaylist(userPlaylist)).isSuccess());
    // The library no longer holds the playlist and the panel gets inputs without it. Title and
    // rows stay because the dialog does not look its item up again.
    reloadPlaylists();
    host.setInputs(inputs(), counts());
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("download_group_dialog_title"))->text(), QStringLiteral("Road trip"));
    EXPECT_EQ(inner->model()->rowCount(), 4);
    EXPECT_TRUE(dialog->grab().save((tarvo::test::buildDir() + QStringLiteral("/screenshots/download_manager_group_dialog.png"))));

    // Something must be selected before closing, or the clearing on close could not be seen.
    groupRows->model()->setSelectedIds({idOf(3)});
    dialog->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(host.groupDialog(), nullptr);
    EXPECT_TRUE(groupRows->model()->selectedIds().isEmpty()) << "and again when it closes";

    // A batch without anything to play: the play button is off. A press beside the dialog closes it.
    host.openPlaylistByKey(QStringLiteral("batch:batch_trip"));
    ASSERT_NE(host.groupDialog(), nullptr);
    EXPECT_FALSE(host.groupDialog()->findChild<QToolButton*>(QStringLiteral("download_group_dialog_play"))->isEnabled());
    EXPECT_EQ(ModalDialogShell::windowMargins(host.groupDialog()), QMargins(32, 32, 32, 32));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.groupDialog()));
    // The dialog keeps 32 pixels free on each side, so the point 4, 4 of the window is certainly
    // beside it.
    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.groupDialog() == nullptr; }, 5000));
}

// A user playlist's more menu: deleting reads in the theme's error colour, its label as well as
// its icon; renaming does not.
TEST_F(DownloadManagerPanelTest, APlaylistsDeleteEntryReadsInTheErrorColour)
{
    // The menu belongs to the header of an open playlist and has nothing to delete before that.
    openUserPlaylist();
    auto* menu = panel->findChild<QMenu*>(QStringLiteral("playlist_more_menu"));
    ASSERT_NE(menu, nullptr);
    menu->popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    const QImage drawn = menu->grab().toImage();
    drawn.save(tarvo::test::buildDir() + QStringLiteral("/screenshots/download_manager_playlist_more_menu.png"));
    const QColor error = QColor::fromRgb(AppTheme::installed().scheme.error);
    for (QAction* action : menu->actions()) {
        // Only the area of the label is searched. The icon is in the error colour too, and over
        // the whole row it would hide a label left in the ordinary ink.
        const int ink = tarvo::test::nearestInk(drawn, tarvo::test::menuEntryLabelArea(*menu, action), error);
        if (action->data().toString() == QLatin1String("delete"))
            EXPECT_LT(ink, 40);
        else
            EXPECT_GT(ink, 60) << action->text().toStdString();
    }
    menu->close();
}

// The toolbar's text buttons take their tints, and its icon buttons their ink, from the theme
// installed when they paint: switching light to dark, or to another brand, while the toolbar
// stands repaints pause all in the new running colour, the playlist actions in the new accent and
// the icons in the new ink, with no rebuild.
TEST_F(DownloadManagerPanelTest, TheToolbarsTextButtonsFollowALiveThemeAndBrandSwitch)
{
    // The expected colour is a function, not a value, so it is worked out from the theme installed
    // at the time of each check.
    struct Tinted {
        const char* name;
        std::function<QColor()> expected;
    };
    const QList<Tinted> buttons = {
        {"download_pause_all", [] { return QColor::fromRgba(AppColors::statusActive(AppTheme::installed().brightness)); }},
        {"download_resume_all", [] { return QColor::fromRgba(AppColors::statusPaused(AppTheme::installed().brightness)); }},
        {"playlist_create", [] { return QColor::fromRgb(AppTheme::installed().roles.accent); }},
        {"playlist_add_items", [] { return QColor::fromRgb(AppTheme::installed().roles.accent); }},
    };
    // The playlist's own actions stand in its header, made when it opens.
    openUserPlaylist();
    // Run after each switch with no rebuild in between. It compares three things: the tint the
    // button reports, the fill it derives from it, and the pixels it paints. The pixels matter
    // because a colour can be right while a cached icon still shows the old one.
    const auto check = [&](const char* step) {
        for (const Tinted& b : buttons) {
            SCOPED_TRACE(testing::Message() << step << " " << b.name);
            auto* button = panel->findChild<ToolbarTextButton*>(QString::fromLatin1(b.name));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->tint().rgb(), b.expected().rgb());
            EXPECT_EQ(button->fillColour().rgb(), b.expected().rgb());
        }
        // What the screen shows: the pause-all icon is drawn in the running colour now installed.
        auto* pause = panel->findChild<ToolbarTextButton*>(QStringLiteral("download_pause_all"));
        ASSERT_NE(pause, nullptr);
        pause->resize(pause->sizeHint());
        const QImage drawn = pause->grab().toImage();
        // The strip from 12 to 28 pixels holds the icon alone, so the label's colour cannot stand
        // in for it.
        EXPECT_LT(tarvo::test::nearestInk(drawn, QRect(12, 0, 17, drawn.height()), buttons[0].expected()), 24) << step;
        // The icon buttons draw their icons in the ink of the palette now installed.
        for (const char* name : {"download_filter_clear_all", "download_history_overflow", "download_batch_actions"}) {
            auto* icon = panel->findChild<ToolbarIconButton*>(QString::fromLatin1(name));
            ASSERT_NE(icon, nullptr) << name;
            // The ink comes from the button's own palette, which the installed theme changes; the
            // icon's pixels must follow it.
            const QColor ink = icon->palette().color(QPalette::WindowText);
            EXPECT_EQ(icon->iconColour().rgb(), ink.rgb()) << step << " " << name;
            const QImage mark = icon->icon().pixmap(18, 18).toImage();
            EXPECT_LT(tarvo::test::nearestInk(mark, mark.rect(), ink), 24) << step << " " << name;
        }
    };
    check("light");
    const QRgb lightRunning = AppColors::statusActive(Brightness::light);
    AppTheme::install(*qApp, AppTheme::darkTheme());
    // If the two themes shared this colour, a button that kept the old one would pass unnoticed.
    ASSERT_NE(AppColors::statusActive(Brightness::dark), lightRunning);
    check("dark");
    const QRgb tarvoAccent = AppTheme::installed().roles.accent;
    setThemeBrandOverride(Brand::corvanta);
    // The override says which brand a theme is made for, so the theme has to be built and
    // installed again after it is set. The same order applies when it is cleared below.
    AppTheme::install(*qApp, AppTheme::darkTheme());
    EXPECT_NE(AppTheme::installed().roles.accent, tarvoAccent) << "the brands differ in their accent";
    check("dark corvanta");
    setThemeBrandOverride(std::nullopt);
    AppTheme::install(*qApp, AppTheme::lightTheme());
    check("light again");
}

TEST_F(DownloadManagerPanelTest, SelectingPutsTheBatchBarInPlaceOfTheControlsAndALowStatePanelIsCompact)
{
    // A plain label is enough, since the panel takes any widget as its bar and gives it the object
    // name the next line looks for.
    auto* bar = new QLabel(QStringLiteral("batch operations"));
    panel->setSelectionBar(bar);
    EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("selection_toolbar_actions")), bar);
    EXPECT_FALSE(panel->findChild<QWidget*>(QStringLiteral("selection_toolbar"))->isVisible());
    // The bar and the controls change places directly with the selection; no events are processed
    // in between.
    rows->model()->setSelectedIds({idOf(0)});
    EXPECT_TRUE(panel->findChild<QWidget*>(QStringLiteral("selection_toolbar"))->isVisible());
    EXPECT_FALSE(panel->controlsScroll()->isVisible());
    EXPECT_TRUE(panel->tabButtons().first()->isVisible()) << "the tabs stay in this layout";
    rows->model()->setSelectedIds({});
    EXPECT_TRUE(panel->controlsScroll()->isVisible());

    filter->toggleStatusFilter(DownloadStatus::cancelled);
    ASSERT_EQ(panel->bodyPage(), QStringLiteral("state"));
    EXPECT_FALSE(panel->statePanelCompact());
    // Only the height changes. At 300 there is too little room for the full state panel, at 800
    // there is enough again.
    panel->resize(1400, 300);
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->statePanelCompact());
    // The message reads whole on the column's width, not folded into a sliver and cut.
    auto* message = panel->findChild<QLabel*>(QStringLiteral("download_manager_state_message"));
    ASSERT_NE(message, nullptr);
    EXPECT_GE(message->width(), 300);
    // A wrapped text needs more height the narrower it is, so the label must have at least the
    // height for the width it was given, or its last lines would be cut.
    EXPECT_GE(message->height(), message->heightForWidth(message->width()));
    EXPECT_TRUE(panel->grab().toImage().save((tarvo::test::buildDir() + QStringLiteral("/screenshots/download_manager_state_compact.png"))));
    panel->resize(1400, 800);
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel->statePanelCompact());
}

TEST_F(DownloadManagerPanelTest, PlatformChipsFollowTheirCountsInThePanel)
{
    // Starts from the real counts and replaces the platform part. Four platforms are needed for
    // one to go into the menu, and the fixture has downloads from three.
    DownloadManagerCounts c = counts();
    c.platformCounts = {{VideoPlatform::youtube, 5}, {VideoPlatform::tiktok, 5}, {VideoPlatform::vimeo, 2}, {VideoPlatform::reddit, 1}};
    c.availablePlatforms = {VideoPlatform::vimeo, VideoPlatform::reddit, VideoPlatform::youtube, VideoPlatform::tiktok};
    panel->setInputs(inputs(), c);
    QTest::mouseClick(panel->filterToggle(), Qt::LeftButton);
    ASSERT_FALSE(panel->filterRowChips().isEmpty());
    EXPECT_EQ(panel->filterRowChips()[0],
              (QStringList{QStringLiteral("All platforms"), QStringLiteral("TikTok (5)"), QStringLiteral("YouTube (5)"), QStringLiteral("Vimeo (2)")}));
    EXPECT_EQ(panel->filterRowMore()[0], QStringList{QStringLiteral("Reddit (1)")});
    // The one chosen from the menu takes the third chip; the two goes to the menu.
    QObject::disconnect(&list, &DownloadListNotifier::changed, panel.get(), nullptr);
    QToolButton* more = panel->filterPanel()->findChild<QToolButton*>(QStringLiteral("filter_more"));
    ASSERT_NE(more, nullptr);
    // A menu not shown yet has not taken on its style, and its rows would be measured without it.
    more->menu()->ensurePolished();
    EXPECT_GE(more->menu()->actionGeometry(more->menu()->actions().first()).height(), 48) << "the more menu's entries are 48 high";
    more->menu()->actions().first()->trigger();
    EXPECT_EQ(filter->state().selectedPlatform, VideoPlatform::reddit);
    panel->setInputs(inputs(), c);
    EXPECT_EQ(panel->filterRowChips()[0].last(), QStringLiteral("Reddit (1)"));
    EXPECT_EQ(panel->filterRowMore()[0], QStringList{QStringLiteral("Vimeo (2)")});
}

TEST_F(DownloadManagerPanelTest, TheAccessibleNodeReadsOneCountOnceTypingPauses)
{
    // Neither the offscreen platform nor a bare X display has an accessibility bridge, so no
    // update handler is ever called here; what a screen reader reads on the rename is the
    // node's name as the accessibility layer reports it.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(panel->announcer());
    ASSERT_NE(node, nullptr);
    // The text goes in letter by letter while the fake clock stands still. Ten titles contain it,
    // 10 to 19; "Item 01" does not, because of the zero. The result is therefore read once and in
    // the plural.
    QTest::keyClicks(panel->searchField(), QStringLiteral("Item 1"));
    clock->advance(std::chrono::milliseconds(349));
    EXPECT_TRUE(node->text(QAccessible::Name).isEmpty());
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("10 results"));
    panel->searchField()->clear();
    EXPECT_TRUE(node->text(QAccessible::Name).isEmpty()) << "clearing the search removes it at once";
}

namespace {

// The pelkin panel over a paged history the test describes, with recording history actions.
class PagedHistoryPanelTest : public DownloadManagerFixture {
protected:
    // Unlike the other panel fixture, this one leaves the panel unconnected to the list holder and
    // without filter ports. A test describes a history, pushes it with show, and then reads the
    // page or the counters.
    void SetUp() override
    {
        DownloadManagerFixture::SetUp();
        if (IsSkipped())
            return;
        DownloadManagerPorts ports;
        // The action ends at once and only counts, so a click on refresh does not change the page
        // by itself. The test moves on by pushing the next history.
        ports.refreshHistory = [this]() -> QCoro::Task<> {
            ++refreshes;
            co_return;
        };
        ports.loadMoreHistory = [this]() -> QCoro::Task<> {
            ++loadMores;
            co_return;
        };
        ports.retryDownloads = [this](QList<qint64> ids) -> QCoro::Task<> {
            retried << ids;
            co_return;
        };
        ports.setViewMode = [this](QString mode) { modes << mode; };
        pagedRows = new DownloadsList();
        panel = std::make_unique<DownloadManagerPanel>(DownloadManagerLayout::pelkin, ports, pagedRows, std::make_shared<FakeClock>());
        panel->resize(1400, 700);
        panel->show();
    }
    // Pushes one complete state. Nothing is carried over from the call before except what the test
    // left in its own history value.
    void show(const DownloadManagerHistoryView& history, bool busy = false)
    {
        DownloadManagerInputs in = inputs();
        in.history = history;
        in.extractionBusy = busy;
        panel->setInputs(in, counts());
    }

    DownloadsList* pagedRows = nullptr;
    std::unique_ptr<DownloadManagerPanel> panel;
    int refreshes = 0;
    int loadMores = 0;
    QList<QList<qint64>> retried;
    QStringList modes;
};

} // namespace

// Leads one history through its life: first load, failure, rows with a next page, that page
// loading, failing, and the end of the list. The same value is changed and pushed again, so each
// step shows what a single field does.
TEST_F(PagedHistoryPanelTest, ASpinnerOrAnErrorWhileNothingIsLoadedThenTheRowsOverTheirFooter)
{
    DownloadManagerHistoryView h;
    h.isInitialLoading = true;
    show(h);
    EXPECT_EQ(panel->bodyPage(), QStringLiteral("loading"));
    {
        // A turning ring: its pen in the accent at the edge of its square, nothing in its middle.
        auto* ring = panel->findChild<QWidget*>(QStringLiteral("download_history_loading_ring"));
        ASSERT_NE(ring, nullptr);
        EXPECT_EQ(ring->size(), QSize(36, 36));
        const QImage drawn = ring->grab().toImage();
        const QColor accent = QColor::fromRgb(AppTheme::installed().roles.accent);
        // Adds up the differences of the three colour channels. Below 60 counts as the accent,
        // which lets the softened edges of the ring in but not the background.
        const auto nearAccent = [&](const QColor& c) {
            return std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) + std::abs(c.blue() - accent.blue()) < 60;
        };
        int inked = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                inked += nearAccent(drawn.pixelColor(x, y)) ? 1 : 0;
        // More than 20 pixels of 1296 show that an arc is drawn; the two points below, in the
        // centre and 8 pixels from the top, must stay free, so it is neither a disc nor a thick
        // band.
        EXPECT_GT(inked, 20);
        EXPECT_FALSE(nearAccent(drawn.pixelColor(18, 18)));
        EXPECT_FALSE(nearAccent(drawn.pixelColor(18, 8))) << "a thin pen";
        panel->grab().save(tarvo::test::buildDir() + QStringLiteral("/screenshots/download_manager_history_loading.png"));
    }
    h.isInitialLoading = false;
    h.error = QStringLiteral("disk I/O error");
    show(h);
    ASSERT_EQ(panel->bodyPage(), QStringLiteral("state"));
    EXPECT_EQ(panel->statePanelTitle(), Localization::instance().tr(QStringLiteral("common.error")));
    QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("download_manager_state_action")), Qt::LeftButton);
    EXPECT_EQ(refreshes, 1);
    // The same error with an analysis running. The list must stay, as the row of that analysis is
    // shown there.
    show(h, true);
    EXPECT_EQ(panel->bodyPage(), QStringLiteral("list")) << "an analysis running keeps the list";

    // Entries: the footer counts those loaded, not the matches.
    h = DownloadManagerHistoryView{downloads.mid(0, 12), downloads.mid(0, 12), false, 30};
    h.loadedEntries = 12;
    h.hasMore = true;
    show(h);
    EXPECT_EQ(panel->bodyPage(), QStringLiteral("list"));
    ASSERT_TRUE(panel->historyFooter()->isVisible());
    EXPECT_EQ(panel->historyFooter()->findChild<QLabel*>(QStringLiteral("download_history_footer_count"))->text(), QStringLiteral("12 results"));
    EXPECT_EQ(panel->historyFooter()->findChild<QWidget*>(QStringLiteral("download_history_footer_end")), nullptr);
    // Two numbers that must not be mixed up: 12 entries are loaded, 30 downloads match.
    EXPECT_EQ(panel->tabButtons().first()->count(), 30) << "the All scope counts the matches";
    // The next page on its way: a small ring after the count.
    h.isLoadingMore = true;
    show(h);
    {
        // Right after the rebuild, while the old row still waits for its deletion, one count is on show.
        int shownCounts = 0;
        for (QLabel* c : panel->historyFooter()->findChildren<QLabel*>(QStringLiteral("download_history_footer_count")))
            shownCounts += c->isVisible() ? 1 : 0;
        // Shows that the old row is in fact still there. Without two labels in the tree, finding
        // one visible would prove nothing about the moment between rebuilding and deleting.
        EXPECT_GE(panel->historyFooter()->findChildren<QLabel*>(QStringLiteral("download_history_footer_count")).size(), 2)
            << "the rebuild's deletion is still pending";
        EXPECT_EQ(shownCounts, 1);
        panel->historyFooter()->grab().save(tarvo::test::buildDir() + QStringLiteral("/screenshots/download_manager_history_footer_rebuilt.png"));
        auto* loading = panel->historyFooter()->findChild<QWidget*>(QStringLiteral("download_history_footer_loading"));
        ASSERT_NE(loading, nullptr);
        EXPECT_EQ(loading->size(), QSize(15, 15));
        EXPECT_EQ(qobject_cast<QProgressBar*>(loading), nullptr) << "a ring, not a bar";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        panel->historyFooter()->grab().save(tarvo::test::buildDir() + QStringLiteral("/screenshots/download_manager_history_footer_loading.png"));
    }
    h.isLoadingMore = false;
    h.loadMoreError = QStringLiteral("timeout");
    // The retry button is checked in the dark theme, installed before the push so that the footer
    // is built in it.
    AppTheme::install(*qApp, AppTheme::darkTheme());
    show(h);
    auto* retry = panel->historyFooter()->findChild<QPushButton*>(QStringLiteral("download_history_load_more_retry"));
    ASSERT_NE(retry, nullptr);
    {
        // Outlined: the footer's surface shows through it, inside a border of its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        const QImage shown = panel->historyFooter()->grab().toImage();
        shown.save(tarvo::test::buildDir() + QStringLiteral("/screenshots/download_manager_history_footer_retry_dark.png"));
        const QRect r = retry->geometry();
        const int y = r.center().y();
        // The surface is sampled 4 pixels outside the button and compared with a point 6 pixels
        // inside, left of the label, and with the edge itself.
        const QColor beside = shown.pixelColor(r.left() - 4, y);
        EXPECT_EQ(shown.pixelColor(r.left() + 6, y), beside);
        EXPECT_NE(shown.pixelColor(r.left(), y), beside);
    }
    AppTheme::resetInstalled();
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_EQ(loadMores, 1);
    h.loadMoreError.reset();
    h.hasMore = false;
    show(h);
    EXPECT_NE(panel->historyFooter()->findChild<QWidget*>(QStringLiteral("download_history_footer_end")), nullptr);

    // Its controls: filter before sort, the sort as an icon, the view mode and the overflow menu.
    EXPECT_TRUE(panel->viewModeMenu()->isVisible());
    EXPECT_TRUE(panel->historyOverflowButton()->isVisible());
    EXPECT_EQ(panel->sortButton()->objectName(), QStringLiteral("pelkin-sort-icon-trigger"));
    EXPECT_EQ(panel->selectVisibleButton()->objectName(), QStringLiteral("download-list-check-all"));
    EXPECT_TRUE(panel->search()->isExpanded()) << "always open in this layout";
    std::unique_ptr<QMenu> overflow(panel->buildHistoryOverflowMenu());
    ASSERT_EQ(overflow->actions().size(), 2);
    overflow->actions().at(1)->trigger();
    QList<qint64> failed;
    // The expected ids come from the same question the menu asks, whether a download can be
    // retried, over the 12 rows loaded and not over all 30.
    for (const DownloadEntity& d : downloads.mid(0, 12))
        if (d.canRetry())
            failed << d.id;
    ASSERT_FALSE(failed.isEmpty());
    EXPECT_EQ(retried, QList<QList<qint64>>{failed});
    overflow->actions().at(0)->trigger();
    // The second refresh; the first came from the button on the error page.
    EXPECT_EQ(refreshes, 2);
    // Nothing to retry among the rows: no retry entry.
    QList<DownloadEntity> finished;
    for (const DownloadEntity& d : downloads)
        if (d.status == DownloadStatus::completed)
            finished << d;
    show(DownloadManagerHistoryView{finished, finished, false, int(finished.size())});
    overflow.reset(panel->buildHistoryOverflowMenu());
    // With finished downloads only, the retry entry is left out and refreshing is the one entry
    // that remains.
    EXPECT_EQ(overflow->actions().size(), 1);
    std::unique_ptr<QMenu> modesMenu(panel->viewModeMenu()->buildMenu());
    modesMenu->actions().at(1)->trigger();
    EXPECT_EQ(modes, QStringList{QStringLiteral("grid")});

    // One entry loaded is counted in the singular.
    h = DownloadManagerHistoryView{downloads.mid(0, 1), downloads.mid(0, 1), false, 1};
    h.loadedEntries = 1;
    show(h);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(panel->historyFooter()->findChild<QLabel*>(QStringLiteral("download_history_footer_count"))->text(),
              QStringLiteral("1 result"));
}


// The pelkin sort trigger draws its swap icon in the ink of the theme shown, after a live switch too.
TEST_F(PagedHistoryPanelTest, ThePelkinSortIconFollowsALiveThemeSwitch)
{
    QToolButton* sort = panel->sortButton();
    ASSERT_EQ(sort->objectName(), QStringLiteral("pelkin-sort-icon-trigger"));
    // Light, dark and light again: the way back matters as well, since an icon kept from an
    // earlier theme could be right in the first switch by chance.
    for (const bool dark : {false, true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        QCoreApplication::processEvents();
        const QColor ink = sort->palette().color(QPalette::WindowText);
        const QImage mark = sort->icon().pixmap(18, 18).toImage().convertToFormat(QImage::Format_ARGB32);
        int solid = 0;
        int farthest = 0;
        for (int y = 0; y < mark.height(); ++y)
            for (int x = 0; x < mark.width(); ++x) {
                const QColor c = mark.pixelColor(x, y);
                // Pixels at the edge of a line are partly transparent and their colour is not
                // exact, so only nearly solid ones are compared.
                if (c.alpha() < 250)
                    continue;
                ++solid;
                // Keeps the largest distance from the ink, so a single solid pixel in another
                // colour is enough to fail.
                farthest = std::max(farthest, std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                                                  std::abs(c.blue() - ink.blue()));
            }
        // An empty icon would have no distance at all and pass the next check.
        EXPECT_GT(solid, 0);
        EXPECT_LT(farthest, 24);
    }
    const QColor light = AppTheme::lightTheme().palette().color(QPalette::WindowText);
    const QColor dark = AppTheme::darkTheme().palette().color(QPalette::WindowText);
    // Makes the loop above meaningful: the two inks must lie far enough apart that the wrong one
    // cannot stay under the limit of 24.
    EXPECT_GT(std::abs(light.lightness() - dark.lightness()), 100) << "the two inks tell apart";
    AppTheme::resetInstalled();
}

TEST_F(PagedHistoryPanelTest, APostWhoseDownloadsAreNotHeldShowsTheHistorysRepresentative)
{
    // An id that none of the thirty downloads carries. The post can therefore be found only
    // through the history's own entry for it.
    DownloadEntity photo = DownloadEntity::create(9001, QStringLiteral("https://www.tiktok.com/@someone/photo/7"), QStringLiteral("1.jpg"),
                                                  QStringLiteral("/save"), DownloadStatus::completed, QStringLiteral("tiktok"),
                                                  QDateTime::currentDateTime(), QDateTime::currentDateTime());
    photo.sourceKind = QStringLiteral("tiktok_post");
    photo.sourceSelectionId = QStringLiteral("post-7");
    DownloadManagerHistoryView h{downloads, downloads, false, 30};
    h.loadedEntries = 30;
    h.tiktokPosts << DownloadManagerHistoryView::PostEntry{QStringLiteral("post-7"), QStringLiteral("Beach day"), photo};
    show(h);
    // What a click on a grouped row would hand over: the kind, the post's id and its downloads.
    GroupedItem post;
    post.kind = GroupedItemKind::tiktokPost;
    post.groupId = QStringLiteral("post-7");
    post.downloads = {photo};
    panel->openTikTokPost(post);
    ASSERT_EQ(panel->bodyPage(), QStringLiteral("post"));
    ASSERT_NE(panel->postView(), nullptr);
    // One file is shown, the representative from the history entry, as no held download belongs to
    // the post.
    EXPECT_EQ(panel->postView()->downloads().size(), 1);
    EXPECT_EQ(panel->postView()->downloads().first().id, 9001);
    // Opening a playlist closes the post: closing the playlist again does not bring it back.
    panel->openPlaylist(PlaylistLibraryItem{QStringLiteral("user_trip"), QStringLiteral("Trip"), PlaylistLibraryKind::user, {}});
    EXPECT_FALSE(panel->openTikTokPostId());
    panel->closePlaylist();
    EXPECT_NE(panel->bodyPage(), QStringLiteral("post"));
    panel->openTikTokPost(post);
    ASSERT_EQ(panel->bodyPage(), QStringLiteral("post"));
    // Without the entry nothing stands for the post: it closes after the frame.
    h.tiktokPosts.clear();
    // The push itself does not close the post; that happens on the next turn of the event loop, so
    // events are processed before the check. The ordinary list is then back.
    show(h);
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel->openTikTokPostId());
    EXPECT_EQ(panel->bodyPage(), QStringLiteral("list"));
}

} // namespace tarvo::test
