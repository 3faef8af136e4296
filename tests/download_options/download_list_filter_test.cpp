// The download list's filters: the choice and its persistence, and the filtered and sorted list
// with its counts over a list of thirty downloads.
#include "core/l10n/localization.h"
#include "core/storage/preferences_store.h"
#include "features/downloads/domain/rules/download_list_filter.h"
#include "features/downloads/domain/services/filter_persistence_service.h"
#include "features/downloads/presentation/providers/download_list_notifier.h"
#include "features/downloads/presentation/providers/filter_notifier.h"
#include "support/qt_printers.h"
#include "support/temp_environment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// A fixed "now" handed to the filter, so date ranges give the same rows on whatever day the tests
// run.
const QDateTime kNow(QDate(2026, 3, 18), QTime(15, 0));

// Builds a record whose two timestamps are both the given time; the id also makes the URL unique.
DownloadEntity row(qint64 id, const QString& filename, DownloadStatus status, const QString& platform, QDateTime created)
{
    return DownloadEntity::create(id, QStringLiteral("https://media.test/%1").arg(id), filename, QStringLiteral("/save"), status,
                                  platform, created, created);
}

// Thirty downloads: ten videos, eight audio files, six images, six of other kinds; some in
// batches and source playlists, some with queue positions, sizes, durations and uploaders.
QList<DownloadEntity> thirty()
{
    // Ids are one more than the index: i = 7 is id 8. The ids expected in the tests below follow
    // from this.
    QList<DownloadEntity> list;
    const QStringList platforms{QStringLiteral("youtube"), QStringLiteral("tiktok"), QStringLiteral("vimeo")};
    for (int i = 0; i < 30; ++i) {
        QString file;
        if (i < 10)
            file = QStringLiteral("clip%1.%2").arg(i).arg(i == 3 ? QStringLiteral("MP4") : QStringLiteral("mkv"));
        else if (i < 18)
            file = QStringLiteral("song%1.%2").arg(i).arg(i == 12 ? QStringLiteral("opus") : QStringLiteral("mp3"));
        else if (i < 24)
            file = QStringLiteral("photo%1.jpg").arg(i);
        else
            file = i == 24 ? QStringLiteral("README") : QStringLiteral("page%1.html").arg(i);
        // Status and platform both come from i % 3, so they go together: completed with youtube,
        // failed with tiktok, queued with vimeo, ten rows each.
        const DownloadStatus status = i % 3 == 0 ? DownloadStatus::completed : i % 3 == 1 ? DownloadStatus::failed : DownloadStatus::queued;
        // One day older per step, so ids in rising order run from the newest row to the oldest.
        DownloadEntity d = row(i + 1, file, status, platforms.at(i % 3), kNow.addSecs(-3600LL * 24 * i));
        // Scatters the sizes so that their order differs from the id order: 0, 919, 838 and so on.
        // 7919 and 1000 share no factor, so no two of the thirty are equal.
        d.totalBytes = (i * 7919) % 1000;
        // Every fourth row has no duration. The last one, i = 29, has the longest, 290.
        d.duration = i % 4 == 0 ? std::nullopt : std::optional<qint64>(i * 10);
        d.viewCount = i * 3;
        // Padded to two digits, so that "Item 02" sorts before "Item 10" and name order equals id
        // order.
        d.title = QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0'));
        if (i == 5)
            d.uploader = QStringLiteral("Zed");
        if (i == 6)
            d.uploader = QStringLiteral("abc");
        if (i == 7)
            d.uploader = QStringLiteral("foobar");
        if (i == 8)
            d.userNote = QStringLiteral("for the holiday");
        if (i == 1 || i == 2)
            d.playlistId = QStringLiteral("batch_1");
        // A selection out of the source yt_PL1. The row with i = 9 carries the plain id, and both
        // must count as one playlist.
        if (i == 4)
            d.playlistId = QStringLiteral("yt_PL1__sel_0123456789abcdef");
        if (i == 9)
            d.playlistId = QStringLiteral("yt_PL1");
        // Two rows far down by date get queue positions, the later row the smaller one, so the
        // newest-first sort shows whether positions lead.
        if (i == 20)
            d.queuePosition = 5;
        if (i == 25)
            d.queuePosition = 2;
        list << d;
    }
    return list;
}

QList<qint64> ids(const QList<DownloadEntity>& list)
{
    QList<qint64> out;
    for (const DownloadEntity& d : list)
        out << d.id;
    return out;
}

class FixedWatch : public WatchProgressSource {
public:
    // Only id 2 is partly watched; all other ids report nothing seen.
    double watchFraction(qint64 id) const override { return id == 2 ? 0.5 : 0.0; }
};

TEST(DownloadListFilter, TabsAndCounts)
{
    const QList<DownloadEntity> list = thirty();
    // u1 is passed in both lists but counts once, so the total below is two groups from the rows
    // plus u1 and u2.
    const QMap<FilterTab, int> counts = DownloadListFilter::downloadCounts(list, {QStringLiteral("u1")}, {QStringLiteral("u1"), QStringLiteral("u2")}, std::nullopt);
    EXPECT_EQ(counts.value(FilterTab::all), 30);
    EXPECT_EQ(counts.value(FilterTab::video), 10) << ".MP4 is a video";
    EXPECT_EQ(counts.value(FilterTab::audio), 8) << ".opus is audio";
    EXPECT_EQ(counts.value(FilterTab::image), 6);
    // batch_1, source yt_PL1 (twice: a selection and the plain id), u1, u2.
    EXPECT_EQ(counts.value(FilterTab::playlist), 4);

    // Two runs of one other source are two executions, each a playlist; two selections of one
    // YouTube playlist are that playlist once.
    QList<DownloadEntity> runs;
    const QStringList groupIds{QStringLiteral("src_feed__sel_0123456789abcdef"), QStringLiteral("src_feed__sel_fedcba9876543210"),
                          QStringLiteral("yt_PL9__sel_0123456789abcdef"), QStringLiteral("yt_PL9__sel_fedcba9876543210")};
    for (qsizetype i = 0; i < groupIds.size(); ++i) {
        DownloadEntity d = row(100 + i, QStringLiteral("run%1.mp4").arg(i), DownloadStatus::completed, QStringLiteral("generic"), kNow);
        d.playlistId = groupIds.at(i);
        runs << d;
    }
    // The two src_feed runs count separately and the two yt_PL9 selections together: 2 + 1 = 3.
    EXPECT_EQ(DownloadListFilter::downloadCounts(runs, {}, {}, std::nullopt).value(FilterTab::playlist), 3);

    PlaylistSession session = PlaylistSession::begin(QStringLiteral("s1"), QStringLiteral("Batch"), QStringLiteral("batch_1"), 3);
    // A running session counts as a playlist unless its group is already among the rows. batch_1
    // is there, so the total stays at batch_1 and yt_PL1.
    EXPECT_EQ(DownloadListFilter::downloadCounts(list, {}, {}, session).value(FilterTab::playlist), 2) << "its group already counts";
    // No row belongs to this group yet, so the session adds one of its own.
    session.groupId = QStringLiteral("batch_new");
    EXPECT_EQ(DownloadListFilter::downloadCounts(list, {}, {}, session).value(FilterTab::playlist), 3);

    EXPECT_EQ(DownloadListFilter::availableTabs(list, counts),
              (QList<FilterTab>{FilterTab::all, FilterTab::video, FilterTab::audio, FilterTab::image, FilterTab::playlist}));
    // With no downloads just the All tab is left, even though the counts passed in are those of
    // the full list.
    EXPECT_EQ(DownloadListFilter::availableTabs({}, counts), QList<FilterTab>{FilterTab::all});

    FilterState filter;
    // Ids 2, 3, 5 and 10 carry a group id, and the set {25} names the one row that is in a user
    // playlist without a group, which makes five.
    filter.selectedTab = FilterTab::playlist;
    // A user playlist's member without a group shows; so does a batch member in no user playlist.
    EXPECT_EQ(ids(DownloadListFilter::filterAndSort(list, filter, {25}, nullptr, kNow)).size(), 5);
    filter.selectedTab = FilterTab::video;
    // The videos are i = 0 to 9: 0, 3, 6 and 9 are completed, 1, 4 and 7 failed. A status without
    // rows is left out of the map instead of being stored as zero.
    const QMap<DownloadStatus, int> statuses = DownloadListFilter::statusCountsForTab(list, filter, {});
    EXPECT_EQ(statuses.value(DownloadStatus::completed), 4);
    EXPECT_EQ(statuses.value(DownloadStatus::failed), 3);
    EXPECT_FALSE(statuses.contains(DownloadStatus::downloading));
    EXPECT_EQ(DownloadListFilter::platformCountsForTab(list, filter, {}).value(VideoPlatform::youtube), 4);
    EXPECT_EQ(DownloadListFilter::availablePlatformsForTab(list, filter, {}),
              (QList<VideoPlatform>{VideoPlatform::youtube, VideoPlatform::tiktok, VideoPlatform::vimeo}));
    // The three failed videos are all from tiktok, so narrowing to that platform keeps the number.
    filter.selectedPlatform = VideoPlatform::tiktok;
    EXPECT_EQ(DownloadListFilter::statusCountsForTab(list, filter, {}).value(DownloadStatus::failed), 3);
}

TEST(DownloadListFilter, SearchStatusWatchAndDates)
{
    // Loaded before searching, as the word "completed" below has to match a status in English.
    Localization::instance().load(QStringLiteral("en"));
    const QList<DownloadEntity> list = thirty();
    FilterState filter;
    // The query is trimmed and compared without regard to case, so "  Foo " finds the uploader
    // "foobar", i = 7.
    filter.searchQuery = QStringLiteral("  Foo ");
    EXPECT_EQ(ids(DownloadListFilter::filterAndSort(list, filter, {}, nullptr, kNow)), QList<qint64>{8});
    // A query of blanks trims to nothing and hides no row.
    filter.searchQuery = QStringLiteral("   ");
    EXPECT_EQ(DownloadListFilter::filterAndSort(list, filter, {}, nullptr, kNow).size(), 30);
    // No title, file name or note in the list has this word; the ten rows are found by their
    // status.
    filter.searchQuery = QStringLiteral("completed");
    EXPECT_EQ(DownloadListFilter::filterAndSort(list, filter, {}, nullptr, kNow).size(), 10);
    // Notes are searched as well: the text belongs to i = 8, which is id 9.
    filter.searchQuery = QStringLiteral("HOLIDAY");
    EXPECT_EQ(ids(DownloadListFilter::filterAndSort(list, filter, {}, nullptr, kNow)), QList<qint64>{9});

    filter = {};
    // Chosen statuses are alternatives: ten failed and ten queued rows, 20 in all.
    filter.statusFilters = {DownloadStatus::failed, DownloadStatus::queued};
    EXPECT_EQ(DownloadListFilter::filterAndSort(list, filter, {}, nullptr, kNow).size(), 20);

    // Changing the copy detaches it, so "list" keeps its unwatched rows for the date checks below.
    QList<DownloadEntity> watched = list;
    watched[0].isWatched = true;
    watched[1].isWatched = true; // also half watched: it is watched, never "watching"
    filter = {};
    FixedWatch watch;
    filter.watchFilter = WatchFilter::watching;
    EXPECT_TRUE(DownloadListFilter::filterAndSort(watched, filter, {}, &watch, kNow).isEmpty());
    filter.watchFilter = WatchFilter::watched;
    EXPECT_EQ(DownloadListFilter::filterAndSort(watched, filter, {}, &watch, kNow).size(), 2);
    // Unwatched goes by the flag here: 30 rows less the two marked ones.
    filter.watchFilter = WatchFilter::unwatched;
    EXPECT_EQ(DownloadListFilter::filterAndSort(watched, filter, {}, &watch, kNow).size(), 28);

    filter = {};
    filter.dateRange = DownloadDateRange::last7Days;
    // Created i days ago at 15:00: seven days ago exactly is still inside.
    EXPECT_EQ(DownloadListFilter::filterAndSort(list, filter, {}, nullptr, kNow).size(), 8);
    const QDateTime midnight(kNow.date(), QTime(0, 0));
    // Today starts at midnight: one second after it belongs to today, one second before it to
    // yesterday.
    EXPECT_TRUE(containsTimestamp(DownloadDateRange::today, midnight.addSecs(1), kNow));
    EXPECT_FALSE(containsTimestamp(DownloadDateRange::today, midnight.addSecs(-1), kNow));
    EXPECT_TRUE(containsTimestamp(DownloadDateRange::yesterday, midnight.addSecs(-1), kNow));
    // This is 7 days and 23 hours ago. Counting whole elapsed days would give 7 and let it in, but
    // it must stay out.
    EXPECT_FALSE(containsTimestamp(DownloadDateRange::last7Days, kNow.addDays(-8).addSecs(3600), kNow));
    EXPECT_TRUE(containsTimestamp(DownloadDateRange::last7Days, kNow.addDays(-7).addSecs(1800), kNow));
}

TEST(DownloadListFilter, Sorts)
{
    const QList<DownloadEntity> list = thirty();
    // Uses a fresh filter for each option, so nothing but the order can differ between the
    // results.
    auto sorted = [&](SortOption option) {
        FilterState filter;
        filter.sortOption = option;
        return ids(DownloadListFilter::filterAndSort(list, filter, {}, nullptr, kNow));
    };
    const QList<qint64> newest = sorted(SortOption::dateNewest);
    // Queue positions first (2 before 5), then newest first.
    EXPECT_EQ(newest.mid(0, 4), (QList<qint64>{26, 21, 1, 2}));
    // Id 30 is the oldest row. Queue positions do not lead in this order, or id 26 would come
    // first.
    EXPECT_EQ(sorted(SortOption::dateOldest).first(), 30);
    EXPECT_EQ(sorted(SortOption::nameAZ).mid(0, 2), (QList<qint64>{1, 2}));
    EXPECT_EQ(sorted(SortOption::nameZA).first(), 30);
    // 27 rows have no uploader, so the three named ones start at index 27.
    const QList<qint64> uploaders = sorted(SortOption::uploaderAZ);
    // Missing uploaders sort as "" first; then "Zed" before "abc" (upper case first).
    EXPECT_EQ(uploaders.mid(27), (QList<qint64>{6, 7, 8}));
    EXPECT_EQ(sorted(SortOption::viewsHighest).first(), 30);
    EXPECT_EQ(sorted(SortOption::durationLongest).first(), 30);
    const QList<qint64> statuses = sorted(SortOption::status);
    // Subtracting one turns an id back into its index in the list. Queued comes first and failed
    // last, with completed in between.
    EXPECT_EQ(list.at(int(statuses.first() - 1)).status, DownloadStatus::queued);
    EXPECT_EQ(list.at(int(statuses.last() - 1)).status, DownloadStatus::failed);
    // The same order as a plain sort on the key.
    QList<DownloadEntity> plain = list;
    // std::sort does not keep the order of equal elements, so the loop below compares sizes and
    // not ids.
    std::sort(plain.begin(), plain.end(), [](const DownloadEntity& a, const DownloadEntity& b) { return a.totalBytes > b.totalBytes; });
    const QList<qint64> bySize = sorted(SortOption::sizeLargest);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(list.at(int(bySize.at(i) - 1)).totalBytes, plain.at(i).totalBytes);
}

TEST(DownloadListFilter, NotifierOperationsAndPersistence)
{
    TempEnvironment env;
    const QString file = env.path(QStringLiteral("preferences.json"));
    auto store = std::make_shared<PreferencesStore>(file);
    auto persistence = std::make_shared<FilterPersistenceService>(store);
    // Nothing has been stored yet, so restore() has to supply the defaults checked here.
    std::shared_ptr<FilterNotifier> filter = FilterNotifier::restore(persistence);
    EXPECT_EQ(filter->state().selectedTab, FilterTab::all);
    EXPECT_EQ(filter->state().sortOption, SortOption::dateNewest);

    // Attached before the first change, so the total at the end covers each call on the notifier:
    // nine calls, nine signals.
    QSignalSpy published(filter.get(), &FilterNotifier::stateChanged);
    filter->selectPlatform(VideoPlatform::vimeo);
    filter->updateSearchQuery(QStringLiteral(" "));
    EXPECT_TRUE(filter->state().hasActiveFilters()) << "a blank counts";
    filter->setDateRange(DownloadDateRange::today);
    filter->selectTab(FilterTab::audio);
    // A new tab drops the platform but keeps the search text and the date range.
    EXPECT_FALSE(filter->state().selectedPlatform);
    EXPECT_EQ(filter->state().searchQuery, QStringLiteral(" "));
    EXPECT_EQ(filter->state().dateRange, DownloadDateRange::today);
    filter->updateSort(SortOption::uploaderAZ);
    // Clears the search and the date range. Tab and sort order are not filters in this sense and
    // stay as they are.
    filter->clearAllFilters();
    EXPECT_EQ(filter->state().selectedTab, FilterTab::audio);
    EXPECT_EQ(filter->state().sortOption, SortOption::uploaderAZ);
    EXPECT_FALSE(filter->state().hasActiveFilters());
    // The first toggle adds the status and the second removes it, which leaves no active filter
    // again.
    filter->toggleStatusFilter(DownloadStatus::failed);
    EXPECT_TRUE(filter->state().hasActiveFilters());
    filter->toggleStatusFilter(DownloadStatus::failed);
    EXPECT_FALSE(filter->state().hasActiveFilters());
    // This tab is already selected, yet the call publishes like the others and makes the ninth
    // signal.
    filter->selectTab(FilterTab::audio);
    EXPECT_EQ(published.size(), 9) << "every operation publishes";

    // A restart reads the tab and the sort order back from the file.
    auto reread = std::make_shared<PreferencesStore>(file);
    // A second store on the same path has none of the first one's memory, so what it returns was
    // really written to the file.
    std::shared_ptr<FilterNotifier> again = FilterNotifier::restore(std::make_shared<FilterPersistenceService>(reread));
    EXPECT_EQ(again->state().selectedTab, FilterTab::audio);
    EXPECT_EQ(again->state().sortOption, SortOption::uploaderAZ);
    // The write is asserted, since a failed one would leave the stored audio tab in place. An
    // unknown name such as "Video" falls back to All.
    ASSERT_TRUE(reread->setString(FilterPersistenceService::tabKey, QStringLiteral("Video")));
    EXPECT_EQ(FilterPersistenceService(reread).getFilterTab(), FilterTab::all) << "names compare case-sensitively";
}

TEST(DownloadListFilter, TheHolderRecomputesOnlyWhenAnInputChanges)
{
    DownloadListNotifier list;
    list.setDownloads(thirty());
    EXPECT_EQ(list.filteredDownloads().size(), 30);
    // The second read is answered from the kept result, so the number of computations stays at
    // one.
    EXPECT_EQ(list.filteredDownloads().size(), 30);
    EXPECT_EQ(list.filteredComputations(), 1);
    FilterState filter;
    filter.selectedTab = FilterTab::image;
    // A different filter makes the kept list stale, and the next read computes it for the second
    // time.
    list.setFilter(filter);
    EXPECT_EQ(list.filteredDownloads().size(), 6);
    list.setFilter(filter);
    // thirty() builds new records with equal content. Neither this nor setting an equal filter may
    // cause another computation.
    list.setDownloads(thirty());
    EXPECT_EQ(list.filteredDownloads().size(), 6);
    EXPECT_EQ(list.filteredComputations(), 2);
    EXPECT_EQ(list.availableTabs().size(), 5);
    // batch_1 and yt_PL1; the membership set next adds u1 as the third.
    EXPECT_EQ(list.downloadCounts().value(FilterTab::playlist), 2);
    // The counts must follow at once, while the filtered list, on the image tab here, stays valid.
    list.setMemberships({UserPlaylistMembership{25, QStringLiteral("u1"), QStringLiteral("Mine"), 0}});
    EXPECT_EQ(list.downloadCounts().value(FilterTab::playlist), 3);
    EXPECT_EQ(list.filteredComputations(), 2) << "memberships matter to the playlist tab only";
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

TEST(PlaylistLibrary, GroupsTitlesAndOrder)
{
    Localization::instance().load(QStringLiteral("en"));
    const QDateTime t0(QDate(2026, 3, 1), QTime(12, 0));
    // Makes a completed video with a group id, an optional index inside it and a creation time in
    // hours after t0.
    auto item = [&](qint64 id, const QString& playlist, std::optional<int> index, int hoursLater) {
        DownloadEntity d = DownloadEntity::create(id, QStringLiteral("https://m.test/%1").arg(id), QStringLiteral("f%1.mp4").arg(id),
                                                  QStringLiteral("/s"), DownloadStatus::completed, QStringLiteral("youtube"),
                                                  t0.addSecs(3600LL * hoursLater), t0.addSecs(3600LL * hoursLater));
        d.playlistId = playlist;
        d.playlistIndex = index;
        return d;
    };
    // Three records share the source yt_PL123, the newest of them at hour 3. yt_my-list_2024 is
    // from hour 10, so it comes before that source.
    const QList<DownloadEntity> downloads{
        item(1, QStringLiteral("yt_PL123__sel_0123456789abcdef"), 3, 1),
        item(2, QStringLiteral("yt_PL123__sel_fedcba9876543210"), std::nullopt, 2),
        item(3, QStringLiteral("yt_PL123"), 1, 3),
        item(4, QStringLiteral("yt_my-list_2024"), std::nullopt, 10),
        item(5, QStringLiteral("batch_x"), std::nullopt, 20),
        item(6, QString(), std::nullopt, 30),
    };
    // The numbers at the end are positions, given out of order on purpose: record 1 has to come
    // before record 6. Id 99 matches no download, so its playlist must appear with a title and no
    // rows. Record 1 belongs to a user playlist and to its source at once.
    const QList<UserPlaylistMembership> memberships{
        UserPlaylistMembership{6, QStringLiteral("user_a"), QStringLiteral("Mine"), 2},
        UserPlaylistMembership{1, QStringLiteral("user_a"), QStringLiteral("Mine"), 1},
        UserPlaylistMembership{99, QStringLiteral("user_gone"), QStringLiteral("Gone"), 0},
    };
    // A session whose title is blank and whose group has no rows yet: it is listed as a source,
    // under the general playlist title checked below.
    PlaylistSession session = PlaylistSession::begin(QStringLiteral("s1"), QStringLiteral("  "), QStringLiteral("yt_NEW"), 4);
    const QList<PlaylistLibraryItem> items = PlaylistLibrary::build(session, downloads, memberships, {});
    QStringList keys;
    for (const PlaylistLibraryItem& i : items)
        keys << i.key();
    // Users first (the empty one last), then sources newest first with the empty session last, then batches.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("user:user_a"), QStringLiteral("user:user_gone"), QStringLiteral("source:yt_my-list_2024"),
                                 QStringLiteral("source:yt_PL123"), QStringLiteral("source:yt_NEW"), QStringLiteral("batch:batch_x")}));
    EXPECT_EQ(items.at(0).downloads.first().id, 1) << "by position";
    EXPECT_EQ(items.at(1).title, QStringLiteral("Gone"));
    EXPECT_TRUE(items.at(1).downloads.isEmpty());
    // Without a known title, the name is made from the group id: the "yt_" prefix goes, and dashes
    // and underscores become spaces.
    EXPECT_EQ(items.at(2).title, QStringLiteral("my list 2024"));
    QList<qint64> order;
    for (const DownloadEntity& d : items.at(3).downloads)
        order << d.id;
    // Indexed rows come first in index order, so id 3 leads although it is the newest of the
    // three.
    EXPECT_EQ(order, (QList<qint64>{3, 1, 2})) << "indices 1, 3, then none";
    EXPECT_EQ(items.at(4).title, Localization::instance().tr(QStringLiteral("navigation.playlist")));
    // A batch without a title of its own gets the general batch title, not one made from its id.
    EXPECT_EQ(items.at(5).title, Localization::instance().tr(QStringLiteral("homeBatchDownload.title")));
}


// The holder keeps the creation keys of the records between passes; a record replaced with
// another time, a new one and a dropped one must each sort by their own time, never a kept one.
TEST(DownloadListFilter, TheHolderSortsChangedRecordsByTheirOwnTime)
{
    // Oldest first depends on creation times and not on queue positions, so a stale time shows up
    // directly as a wrong place.
    FilterState oldest;
    oldest.sortOption = SortOption::dateOldest;
    DownloadListNotifier holder;
    holder.setFilter(oldest);
    DownloadList shared(thirty());
    holder.setDownloads(shared);
    // This first read makes the holder compute and keep its keys. Without it, the later steps
    // would have no kept keys to be misled by.
    ASSERT_EQ(holder.filteredDownloads().size(), 30);
    // Compares the holder with a direct filterAndSort() over the same records, which has no
    // earlier pass to draw on.
    const auto expectSameAsFresh = [&](const DownloadList& downloads, const char* step) {
        holder.setDownloads(downloads);
        EXPECT_EQ(ids(holder.filteredDownloads().toList()), ids(DownloadListFilter::filterAndSort(downloads, oldest, {}, nullptr)))
            << step;
    };
    // Same size, one record replaced in place: the newest becomes the oldest.
    DownloadEntity moved = shared.at(0);
    // The row with id 1 was the newest. A key kept from the first pass would still sort it last
    // instead of first.
    moved.createdAt = kNow.addYears(-5);
    shared.replace(0, moved);
    expectSameAsFresh(shared, "replaced in place");
    // A new record first and one dropped: the rows shift, the keys must follow their records.
    DownloadList shifted;
    DownloadEntity added = shared.at(5);
    // A copy of another record under a new id and an older time, so it must not inherit the key of
    // the record it was copied from.
    added.id = 99;
    added.createdAt = kNow.addYears(-10);
    shifted << added;
    // One row added and one dropped gives 30 again, so the size reveals nothing. The first three
    // records move down by one place and those after the dropped one keep theirs, so keys matched
    // by position would go wrong at the front.
    for (qsizetype i = 0; i < shared.size(); ++i)
        if (i != 3)
            shifted.append(shared.record(i));
    expectSameAsFresh(shifted, "inserted and dropped");
    // Ten years back is older than the five of the moved record, so the new one leads.
    EXPECT_EQ(holder.filteredDownloads().first().id, 99);
}

} // namespace
} // namespace tarvo::test
