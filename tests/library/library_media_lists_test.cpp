/*
 * Checks the library's lists, counts, notes and tags, mostly through the first value that a fresh
 * database watch emits. Rows come from completed downloads or from direct inserts that stand for
 * files found on disk, so the lists are tried over both kinds. One test keeps its watch open and
 * expects a second value after a table changes. The last one uses a datasource with a fixed clock,
 * so that the thirty-day limit falls on an exact second.
 */
#include <gtest/gtest.h>

#include "library/library_test_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace tarvo;
using tarvo::test::LibraryTest;

namespace {

class LibraryMediaListsTest : public LibraryTest {
protected:
    // The first value a fresh watch emits.
    QVariant first(std::unique_ptr<LibraryWatch> watch)
    {
        // The spy is attached before start(), because a value emitted inside start() would be lost
        // otherwise.
        QSignalSpy spy(watch.get(), &LibraryWatch::changed);
        watch->start();
        // The spy is looked at before waiting, since wait() needs a further signal and would run
        // to its timeout if the value had already come. After ten seconds without one the result
        // is an invalid QVariant, which converts to an empty list or to zero.
        if (spy.isEmpty() && !spy.wait(10000))
            return {};
        return spy.takeFirst().at(0);
    }
    // Compares lists by what the user would read: the title of a download, or the file name
    // without its extension for a discovered file, such as "song" for song.MP3.
    QStringList names(std::unique_ptr<LibraryWatch> watch)
    {
        QStringList out;
        for (const LibraryMediaItem& item : first(std::move(watch)).value<QList<LibraryMediaItem>>())
            out << item.displayTitle();
        return out;
    }
    qint64 total(LibraryMediaFilter filter, const QString& search, LibraryMediaCountScope scope = {})
    {
        return first(repository->watchMediaCount(filter, search, scope)).toLongLong();
    }
    // A file found on disk, without a download.
    void discovered(const QString& id, const QString& filename, qint64 size, qint64 updatedAt,
                    const QString& availability = QStringLiteral("available"))
    {
        // One time serves as both creation and update time, so the caller controls where the item
        // falls in lists that go by date. The item row goes in first because the asset row refers
        // to it.
        execute(QStringLiteral("INSERT INTO media_items (id, created_at, updated_at) VALUES (?, ?, ?)"),
                {id, updatedAt, updatedAt});
        // The path column gets the folder alone; the file name has its own column.
        execute(QStringLiteral("INSERT INTO physical_assets (id, media_item_id, path, filename, size_bytes, availability) "
                               "VALUES (?, ?, ?, ?, ?, ?)"),
                {QStringLiteral("asset_") + id, id, root, filename, size, availability});
    }
};

} // namespace

TEST_F(LibraryMediaListsTest, SearchIsLiteralAndHiddenItemsStayOutOfEveryScope)
{
    const LibraryCollection box = create(QStringLiteral("Box"));
    // The percent sign and the underscore are wildcards in SQL LIKE, so this title tells a literal
    // search from a pattern search.
    completedDownload(root, QStringLiteral("50%_off.mp4"), box.id, {.title = QStringLiteral("Sale 50%_off now")});
    // Used as a pattern, 50%_off would match this title too: the percent sign would cover "
    // percent " and the underscore the X. A literal search must pass it by.
    completedDownload(root, QStringLiteral("decoy.mp4"), box.id, {.title = QStringLiteral("50 percent Xoff")});
    // The next three rows must stay out of the lists: an unfinished download, a vaulted one and a
    // detached asset.
    completedDownload(root, QStringLiteral("running.mp4"), box.id, {.status = QStringLiteral("downloading")});
    completedDownload(root, QStringLiteral("vaulted.mp4"), std::nullopt, {.isVaulted = true});
    discovered(QStringLiteral("media_detached"), QStringLiteral("gone.mp4"), 1, 100, QStringLiteral("detached"));
    // The upper-case extension shows that the audio filter does not depend on letter case.
    discovered(QStringLiteral("media_song"), QStringLiteral("song.MP3"), 1, 100);

    // The spaces around the search text are dropped before matching; kept, they would match
    // nothing here.
    EXPECT_EQ(names(repository->watchAllFiles(200, LibraryMediaFilter::all, 0, QStringLiteral(" 50%_off "),
                                              LibrarySort::nameAscending)),
              QStringList{QStringLiteral("Sale 50%_off now")});
    EXPECT_EQ(names(repository->watchAllFiles(200, LibraryMediaFilter::all, 0, QString(), LibrarySort::nameAscending)),
              (QStringList{QStringLiteral("50 percent Xoff"), QStringLiteral("Sale 50%_off now"), QStringLiteral("song")}));
    // Both finished downloads belong to Box, so the song is the only visible item without a
    // collection.
    EXPECT_EQ(names(repository->watchUnsorted(200, LibraryMediaFilter::audio, 0, QString(), LibrarySort::nameAscending)),
              QStringList{QStringLiteral("song")});
    // The collection's own list ignores the search; an empty id list matches nothing at all.
    EXPECT_EQ(names(repository->watchCollectionItems(box.id, 200, LibraryMediaFilter::video, 0, QStringLiteral("zzz"),
                                                     LibrarySort::nameAscending))
                  .size(),
              2);
    EXPECT_TRUE(names(repository->watchCollectionTreeItems({}, 200, LibraryMediaFilter::all, 0, QString(),
                                                           LibrarySort::nameAscending))
                    .isEmpty());
    // The empty id list decides the result although the other scope fields are set too. It means
    // no collections, which is different from leaving the field unset.
    EXPECT_EQ(total(LibraryMediaFilter::all, QString(), {.collectionId = box.id, .collectionIds = QList<QString>{}, .unsorted = true}), 0);
    EXPECT_EQ(total(LibraryMediaFilter::all, QString()), 3);
    // Both titles contain "off", so the search keeps the two finished videos of Box.
    EXPECT_EQ(total(LibraryMediaFilter::video, QStringLiteral("off"), {.collectionId = box.id}), 2);
    // A detached asset does not count as missing either.
    EXPECT_EQ(total(LibraryMediaFilter::missing, QString()), 0);
}

TEST_F(LibraryMediaListsTest, TheThreeSortsBreakTiesByIdAndPagesHoldTwoHundred)
{
    // Beta and alpha share size and time, so only the id can order them by date or by size.
    discovered(QStringLiteral("media_b"), QStringLiteral("Beta.mp4"), 10, 500);
    discovered(QStringLiteral("media_a"), QStringLiteral("alpha.mp4"), 10, 500);
    discovered(QStringLiteral("media_c"), QStringLiteral("gamma.mp4"), 30, 100);
    auto ids = [&](LibrarySort sort) {
        QStringList out;
        for (const auto& item : first(repository->watchAllFiles(200, LibraryMediaFilter::all, 0, QString(), sort))
                                    .value<QList<LibraryMediaItem>>())
            out << item.id;
        return out;
    };
    // Equal times put the higher id first: media_b comes before media_a.
    EXPECT_EQ(ids(LibrarySort::modifiedNewest), (QStringList{"media_b", "media_a", "media_c"}));
    // Letter case is ignored, as alpha comes before Beta; in plain character order the capital B
    // would win.
    EXPECT_EQ(ids(LibrarySort::nameAscending), (QStringList{"media_a", "media_b", "media_c"}));
    EXPECT_EQ(ids(LibrarySort::sizeLargest), (QStringList{"media_c", "media_b", "media_a"}));

    onConnection([this](db::SqliteConnection& c) {
        for (int i = 0; i < 500; ++i) {
            // Padding to three digits makes name order equal to number order, so position 400 in
            // the list is media_p400.
            const QString id = QStringLiteral("media_p%1").arg(i, 3, 10, QLatin1Char('0'));
            c.execute(QStringLiteral("INSERT INTO media_items (id, created_at, updated_at) VALUES (?, 0, 0)"), {id});
            c.execute(QStringLiteral("INSERT INTO physical_assets (id, media_item_id, path, filename) VALUES (?, ?, ?, ?)"),
                      {QStringLiteral("asset_") + id, id, root, id + QStringLiteral(".png")});
        }
        return 0;
    });
    // Skipping 400 of the 500 images leaves 100, less than a full page. The three mp4 files from
    // above are kept out by the image filter.
    const auto third = first(repository->watchUnsorted(200, LibraryMediaFilter::image, 400, QString(),
                                                       LibrarySort::nameAscending))
                           .value<QList<LibraryMediaItem>>();
    // Must stop the test on failure, because front() may not be called on an empty list.
    ASSERT_EQ(third.size(), 100);
    EXPECT_EQ(third.front().id, QStringLiteral("media_p400"));
    // There are 503 files and 1000 are asked for, but a page never grows beyond 200.
    EXPECT_EQ(first(repository->watchAllFiles(1000, LibraryMediaFilter::all, 0, QString(), LibrarySort::nameAscending))
                  .value<QList<LibraryMediaItem>>()
                  .size(),
              200);
}

TEST_F(LibraryMediaListsTest, PagesFollowTheDatabaseAndSnapshotsHoldEveryItem)
{
    const LibraryCollection box = create(QStringLiteral("Box"));
    const qint64 a = completedDownload(root, QStringLiteral("a.mp4"), box.id, {.title = QStringLiteral("Apple")});
    completedDownload(root, QStringLiteral("b.mp4"), box.id, {.title = QStringLiteral("Banana")});
    // The watch stays in a local variable because it must live on to report the later change.
    auto watch = repository->watchCollectionItems(box.id, 200, LibraryMediaFilter::all, 0, QString(),
                                                  LibrarySort::nameAscending);
    QSignalSpy spy(watch.get(), &LibraryWatch::changed);
    watch->start();
    // The first value may come within start() itself when the query finishes at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.size() == 1; }, 10000));
    // The new title also changes the order: Apple stood before Banana, Zucchini comes after it.
    // The second value must therefore come from a new query.
    execute(QStringLiteral("UPDATE downloads SET title = 'Zucchini' WHERE id = ?"), {a});
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.size() == 2; }, 10000));
    QStringList titles;
    for (const auto& item : spy.takeLast().at(0).value<QList<LibraryMediaItem>>())
        titles << item.displayTitle();
    EXPECT_EQ(titles, (QStringList{"Banana", "Zucchini"}));

    // A snapshot is a single result and takes neither a page size nor an offset.
    const auto snapshot = ok(repository->getCollectionItemsSnapshot(box.id, LibrarySort::sizeLargest));
    EXPECT_EQ(snapshot.size(), 2);
    const auto counts = first(repository->watchCollectionDirectCounts()).value<QHash<QString, qint64>>();
    EXPECT_EQ(counts.value(box.id), 2);
    EXPECT_EQ(first(repository->watchCollections()).value<QList<LibraryCollection>>().size(), 1);
}

TEST_F(LibraryMediaListsTest, NotesAndTagsOfAnItemReachItsDownload)
{
    const qint64 id = completedDownload(root, QStringLiteral("a.mp4"));
    // Tags and notes are stored under the media item, so its id has to be looked up from the
    // download first.
    const QString media = textValue(QStringLiteral("SELECT media_item_id FROM downloads WHERE id = ?"), {id});
    // The tag is trimmed and put in lower case on saving, which turns "  Live " into "live".
    ok(repository->addMediaTag(media, QStringLiteral("  Live ")));
    ok(repository->saveMediaNote(media, QStringLiteral("front row")));
    EXPECT_EQ(first(repository->watchMediaTags(media)).toStringList(), QStringList{QStringLiteral("live")});
    EXPECT_EQ(first(repository->watchMediaNote(media)).toString(), QStringLiteral("front row"));
    EXPECT_EQ(textValue(QStringLiteral("SELECT tag FROM download_tags WHERE download_id = ?"), {id}), QStringLiteral("live"));
    // Removal treats letter case the same way, so "LIVE" finds the stored "live".
    ok(repository->removeMediaTag(media, QStringLiteral("LIVE")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM media_tags")), 0);
}

// The recent list reaches back thirty days from the moment its watch was made, that moment itself
// included; a new collection goes after the last of its siblings whatever gaps their positions
// leave.
TEST_F(LibraryMediaListsTest, RecentReachesBackThirtyDaysAndANewSiblingGoesAfterTheLast)
{
    const QDateTime now = QDateTime(QDate(2026, 12, 30), QTime(12, 0), Qt::UTC);
    auto clocked = std::make_shared<LibraryLocalDatasource>(database, [now] { return now; });
    // This repository works on the same database as the fixture, so it sees the rows that
    // discovered() inserts; only its clock differs.
    LibraryRepositoryImpl dated(clocked, usage);
    // Thirty days are 2,592,000 seconds. The rows below sit exactly on that limit, one second
    // before it and at the present moment.
    const qint64 cutOff = now.toSecsSinceEpoch() - 30LL * 24 * 60 * 60;
    const struct {
        const char* id;
        qint64 updatedAt;
        bool recent;
    } items[] = {{"media_edge", cutOff, true}, {"media_before", cutOff - 1, false}, {"media_now", now.toSecsSinceEpoch(), true}};
    QStringList expected;
    for (const auto& item : items) {
        discovered(QLatin1String(item.id), QLatin1String(item.id) + QStringLiteral(".mp4"), 1, item.updatedAt);
        if (item.recent)
            expected << QLatin1String(item.id);
    }
    QStringList shown;
    for (const LibraryMediaItem& item :
         first(dated.watchRecent(200, LibraryMediaFilter::all, 0, QString(), LibrarySort::nameAscending))
             .value<QList<LibraryMediaItem>>())
        shown << item.id;
    // The list is sorted by name and each name is the id plus ".mp4", so sorting the ids gives the
    // expected order: media_edge, then media_now.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(first(dated.watchMediaCount(LibraryMediaFilter::all, QString(), {.recent = true})).toLongLong(), 2);

    const auto nextPosition = [&](std::optional<QString> parent) {
        return onConnection([parent](db::SqliteConnection& c) { return db::nextCollectionSiblingPosition(c, parent); });
    };
    EXPECT_EQ(nextPosition(std::nullopt), 0);
    // With positions 0, 1 and 5 the next one is 6. Counting the siblings would give 3, which lies
    // before the last of them.
    for (const qint64 position : {0, 1, 5})
        execute(QStringLiteral("INSERT INTO library_collections (id, parent_id, name, name_key, sibling_position, "
                               "created_at, updated_at) VALUES (?, NULL, ?, ?, ?, 0, 0)"),
                {QStringLiteral("col_%1").arg(position), QStringLiteral("N%1").arg(position),
                 QStringLiteral("n%1").arg(position), position});
    EXPECT_EQ(nextPosition(std::nullopt), 6);
    // Positions are counted per parent, and col_5 has no children yet.
    EXPECT_EQ(nextPosition(QStringLiteral("col_5")), 0);
}
