/*
 * Checks how download counters travel from two sources, stored lists and live engine reports,
 * through DownloadProgressRegistry to its listeners. The registry merges both into one snapshot
 * per id and signals differences; DownloadProgressSnapshots narrows those signals to a shared
 * watch per download. A separate comparison tells whether two lists differ in more than counters.
 * Signals are counted with spies, so a spy's place in a test decides which notifications it sees.
 */
#include "features/downloads/domain/services/download_progress_registry.h"
#include "features/downloads/domain/services/download_progress_snapshots.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// The defaults describe an idle download of 1000 bytes. Fields not set here stay default, so two
// records with the same arguments compare as equal.
DownloadEntity record(qint64 id, DownloadStatus status, qint64 done, qint64 total = 1000, qint64 speed = 0)
{
    DownloadEntity d;
    d.id = id;
    d.url = QStringLiteral("https://media.test/%1.mp4").arg(id);
    d.status = status;
    d.downloadedBytes = done;
    d.totalBytes = total;
    d.speed = speed;
    return d;
}

DownloadProgressSnapshot snap(qint64 id, qint64 done, qint64 total = 1000, qint64 speed = 0)
{
    return {id, done, total, speed};
}

TEST(ProgressRegistryTest, PersistedListsNotifyOnlyWhenSomethingChangedAndOnlyForThoseIds)
{
    DownloadProgressRegistry registry;
    // Both spies are connected before the first list, so their counts include it: one changed for
    // the whole list and one snapshotChanged for each of its two ids.
    QSignalSpy changed(&registry, &DownloadProgressRegistry::changed);
    QSignalSpy perId(&registry, &DownloadProgressRegistry::snapshotChanged);

    const QList<DownloadEntity> first{record(1, DownloadStatus::paused, 10), record(2, DownloadStatus::queued, 0)};
    registry.syncPersisted(first);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(perId.size(), 2);

    registry.syncPersisted(first);
    EXPECT_EQ(changed.size(), 1) << "the same counters notify nobody";

    // Only the per-id spy is cleared. The other keeps adding up, which is why changed is expected
    // at 2 below while perId starts again from 0.
    perId.clear();
    registry.syncPersisted({record(1, DownloadStatus::paused, 10), record(2, DownloadStatus::queued, 5)});
    EXPECT_EQ(changed.size(), 2);
    ASSERT_EQ(perId.size(), 1);
    EXPECT_EQ(perId[0][0].toLongLong(), 2);

    // A download deleted from the database leaves with the next list.
    perId.clear();
    // A list stands for the complete set of downloads: id 1 is absent, so its snapshot goes and
    // its id is signalled. Id 2 is unchanged and stays silent.
    registry.syncPersisted({record(2, DownloadStatus::queued, 5)});
    EXPECT_EQ(registry.snapshotFor(1), std::nullopt);
    ASSERT_EQ(perId.size(), 1);
    EXPECT_EQ(perId[0][0].toLongLong(), 1);
}

TEST(ProgressRegistryTest, LiveCountersWinWhileTheDownloadRunsAndYieldOnceItStops)
{
    DownloadProgressRegistry registry;
    QSignalSpy changed(&registry, &DownloadProgressRegistry::changed);
    registry.recordLiveProgress(7, 600, 1000, 50);
    registry.recordLiveProgress(7, 600, 1000, 50);
    EXPECT_EQ(changed.size(), 1) << "a repeated report costs a lookup only";

    // The stored row lags behind the engine, with 200 bytes against 600. While the status is
    // downloading, the live values win, speed included.
    registry.syncPersisted({record(7, DownloadStatus::downloading, 200, 1000, 10)});
    EXPECT_EQ(registry.snapshotFor(7), snap(7, 600, 1000, 50));
    EXPECT_TRUE(registry.isLive(7));

    // Leaving the downloading state drops the live entry, so the stored 650 replaces the live 600
    // and isLive turns false.
    registry.syncPersisted({record(7, DownloadStatus::paused, 650, 1000, 0)});
    EXPECT_EQ(registry.snapshotFor(7), snap(7, 650, 1000, 0));
    EXPECT_FALSE(registry.isLive(7));

    // Resumed but not yet reported live: the stored counters are all there is.
    registry.syncPersisted({record(7, DownloadStatus::downloading, 700, 1000, 0)});
    // Had the live entry outlived the pause, this would still read 600 bytes at speed 50.
    EXPECT_EQ(registry.snapshotFor(7), snap(7, 700, 1000, 0));
}

TEST(ProgressRegistryTest, StructuralEqualityIgnoresCountersOnly)
{
    const QList<DownloadEntity> base{record(1, DownloadStatus::downloading, 10), record(2, DownloadStatus::queued, 0, 0)};
    struct Case {
        const char* name;
        std::function<void(QList<DownloadEntity>&)> change;
        bool equal;
    };
    // Size counts as structure only when it goes from unknown to known: 1000 to 2000 is equal, 0
    // to 4096 is not. The second base record has a total of 0 for that row.
    const QList<Case> cases{
        {"bytes and speed", [](auto& l) { l[0].downloadedBytes = 500; l[0].speed = 99; }, true},
        {"update time", [](auto& l) { l[0].updatedAt = QDateTime::fromSecsSinceEpoch(5); }, true},
        {"a known size changes", [](auto& l) { l[0].totalBytes = 2000; }, true},
        {"a missing size becomes known", [](auto& l) { l[1].totalBytes = 4096; }, false},
        {"status", [](auto& l) { l[1].status = DownloadStatus::downloading; }, false},
        {"title", [](auto& l) { l[0].title = QStringLiteral("New"); }, false},
        {"order", [](auto& l) { l.swapItemsAt(0, 1); }, false},
        {"one more", [](auto& l) { l << record(3, DownloadStatus::queued, 0); }, false},
    };
    EXPECT_TRUE(downloadLibrariesStructurallyEqual(base, base));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each case. QList shares its data until a write, so the change detaches
        // this copy and base stays as it was.
        QList<DownloadEntity> other = base;
        c.change(other);
        EXPECT_EQ(downloadLibrariesStructurallyEqual(base, other), c.equal);
    }
}

// With the places of the changed records known, only those are looked at: the rest of a long list
// is taken as the watch says, unchanged.
TEST(ProgressRegistryTest, NamedPlacesAreAllThatIsCompared)
{
    QList<DownloadEntity> base;
    for (qint64 id = 1; id <= 6; ++id)
        base << record(id, DownloadStatus::queued, 0);
    // Places are zero-based indexes into the list and must name the same records as the ids: ids
    // run from 1 here, so 2 and 5 sit at 1 and 4.
    const QSet<qint64> ids{2, 5};
    const QList<qsizetype> places{1, 4};

    QList<DownloadEntity> progressed = base;
    progressed[1].downloadedBytes = 300;
    progressed[4].speed = 12;
    EXPECT_TRUE(downloadLibrariesStructurallyEqual(base, progressed, ids, places));
    QList<DownloadEntity> paused = base;
    paused[4].status = DownloadStatus::paused;
    EXPECT_FALSE(downloadLibrariesStructurallyEqual(base, paused, ids, places));
    EXPECT_FALSE(downloadLibrariesStructurallyEqual(base, paused.mid(0, 5), ids, places)) << "a shorter list";

    DownloadProgressRegistry registry;
    // Loaded before the spy exists, so the six first notifications are not counted and the 2 below
    // come from the named changes alone.
    registry.syncPersisted(base);
    QSignalSpy perId(&registry, &DownloadProgressRegistry::snapshotChanged);
    registry.syncPersistedChanges(progressed, ids, places);
    ASSERT_EQ(perId.size(), 2);
    EXPECT_EQ(registry.snapshotFor(2), snap(2, 300));
    EXPECT_EQ(registry.snapshotFor(5), snap(5, 0, 1000, 12));
}

} // namespace

namespace {

// A view of one download hears of that download only, once per different value, and the family
// forgets an id once nobody follows it.
TEST(ProgressSnapshotFamilyTest, AWatchHearsOnlyItsOwnDownloadsChanges)
{
    DownloadProgressRegistry registry;
    // Reported before any watch exists. The first watch on id 1 therefore has a value at once,
    // without a signal.
    registry.recordLiveProgress(1, 10, 100, 5);
    DownloadProgressSnapshots family(&registry);
    auto first = family.watch(1);
    EXPECT_EQ(family.watch(1), first) << "one watch per id, shared";
    ASSERT_TRUE(first->value().has_value());
    EXPECT_EQ(first->value()->downloadedBytes, 10);
    // Watching an id the registry does not know is allowed: the watch exists and its value is
    // empty until a report arrives.
    auto second = family.watch(2);
    EXPECT_FALSE(second->value().has_value());
    QSignalSpy firstHeard(first.get(), &DownloadProgressSnapshotWatch::changed);
    QSignalSpy secondHeard(second.get(), &DownloadProgressSnapshotWatch::changed);

    // Two different values for id 2 give two signals on its watch. The third report repeats id 1's
    // values, so neither watch hears it.
    registry.recordLiveProgress(2, 1, 100, 1);
    registry.recordLiveProgress(2, 2, 100, 1);
    registry.recordLiveProgress(1, 10, 100, 5);
    EXPECT_EQ(firstHeard.count(), 0) << "another download's progress, and an equal report of its own";
    EXPECT_EQ(secondHeard.count(), 2);
    EXPECT_EQ(second->value()->downloadedBytes, 2);

    // A list without download 1: its snapshot is gone.
    registry.syncPersisted({});
    // An empty list removes even a snapshot that came from a live report.
    ASSERT_EQ(firstHeard.count(), 1);
    EXPECT_FALSE(first->value().has_value());

    EXPECT_EQ(family.liveWatchCount(), 2);
    // The caller's pointer is what keeps a watch alive. Releasing it lowers the count from 2 to 1,
    // while first still holds its own.
    second.reset();
    EXPECT_EQ(family.liveWatchCount(), 1);
    // Nobody watches id 2 at this point, yet the registry stores the report, so the watch made
    // next starts at 3.
    registry.recordLiveProgress(2, 3, 100, 1);
    EXPECT_EQ(family.watch(2)->value()->downloadedBytes, 3) << "a new watch starts from the current value";
}

} // namespace
