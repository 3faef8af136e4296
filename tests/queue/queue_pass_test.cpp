/*
 * Drives the downloads holder through its dispatch passes and checks what the launcher was told to
 * start. Each test sets up rows or settings, creates the holder, then waits with settle for
 * something that must happen, or with idle before claiming that nothing more did. The tests end a
 * run themselves by writing completed to its row, which frees the slot the next pass can fill.
 * Where no start can be observed, the count of ownership lookups shows whether a pass got as far
 * as the repository.
 */
#include <gtest/gtest.h>
#include "queue/queue_holder_fixture.h"

#include "features/downloads/domain/rules/queue_dispatch_rules.h"

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

class QueuePassTest : public QueueHolderTest {};

TEST_F(QueuePassTest, TwentyQueuedDownloadsRunThreeAtATimeInDispatchOrder)
{
    // Priorities and positions chosen so that creation order, position order and priority order
    // all differ.
    QList<qint64> expectedOrder;
    QList<DownloadEntity> made;
    for (int i = 0; i < 20; ++i) {
        // Of every four clips the first is high, the last low and the middle two normal: clips 0
        // and 4 get 1, clips 3 and 7 get -1.
        const int priority = i % 4 == 0 ? 1 : (i % 4 == 3 ? -1 : 0);
        DownloadEntity d = queued(QStringLiteral("clip%1.mp4").arg(i), priority);
        // Only even clips hold a place, and it falls as they get newer: clip 0 gets 20, clip 18
        // gets 2.
        if (i % 2 == 0)
            setColumn(d.id, QStringLiteral("queue_position"), 20 - i);
        made << read(d.id);
    }
    makeHolder();
    // The order the holder's own list gives (rows made within one millisecond tie on their
    // creation time, and then the list order decides).
    ASSERT_TRUE(settle([&] { return holder->state().downloads.size() == 20; }));
    QList<DownloadEntity> listed = holder->state().downloads.toList();
    for (DownloadEntity& d : listed)
        d.status = DownloadStatus::queued;  // some may have started meanwhile
    // A limit of 20 with nothing running returns the whole order from a single call.
    for (const DownloadEntity& d : selectQueuedDownloadsForDispatch({}, listed, {}, 20))
        expectedOrder << d.id;
    int mostRunningPublished = 0;
    QObject::connect(holder.get(), &DownloadsNotifier::stateChanged, holder.get(),
                     [&](const DownloadsState&) { mostRunningPublished = std::max(mostRunningPublished, runningInState()); });
    ASSERT_TRUE(settle([&] { return launcher->started.size() == 3; }));

    // Each finished download frees a slot for the next one in order.
    for (int done = 0; done < 20; ++done) {
        // After `done` completions, three more than that must have started, until the rows run
        // out: 8 at done = 5, and 20 from done = 17 on.
        ASSERT_TRUE(settle([&] { return launcher->started.size() >= std::min(20, done + 3); })) << done;
        const qint64 finishing = launcher->started[done];
        // The holder must have seen this run take its slot before the row is completed.
        ASSERT_TRUE(settle([&] { return holderSees(finishing, DownloadStatus::downloading); }));
        setStatus(finishing, DownloadStatus::completed);
    }
    ASSERT_TRUE(settle([&] {
        for (const DownloadEntity& d : made)
            if (read(d.id).status != DownloadStatus::completed)
                return false;
        return true;
    }));
    // Equality of the whole list also rules out a download started twice.
    EXPECT_EQ(launcher->started, expectedOrder);
    EXPECT_LE(launcher->mostRunning, 3);
    EXPECT_LE(mostRunningPublished, 3);
    EXPECT_TRUE(holder->pending().retainedExplicitStarts.isEmpty());
}

TEST_F(QueuePassTest, WithOneRunningAndALimitOfTwoOnlyTheHighestPriorityStarts)
{
    createWithStatus(DownloadStatus::downloading, QStringLiteral("running.mp4"));
    const qint64 low = queued(QStringLiteral("low.mp4"), -1).id;
    const qint64 normal = queued(QStringLiteral("normal.mp4"), 0).id;
    const qint64 high = queued(QStringLiteral("high.mp4"), 1).id;
    setSettings([](SettingsState& s) { s.maxConcurrentDownloads = 2; });
    makeHolder();
    ASSERT_TRUE(settle([&] { return !launcher->started.isEmpty(); }));
    // The wait above ends at the first start; a wrong second one would only show once the queue is
    // idle.
    ASSERT_TRUE(idle());
    EXPECT_EQ(launcher->started, QList<qint64>{high});
    EXPECT_EQ(read(normal).status, DownloadStatus::queued);
    EXPECT_EQ(read(low).status, DownloadStatus::queued);
}

TEST_F(QueuePassTest, ARaisedLimitStartsMoreAndALoweredOneNone)
{
    for (int i = 0; i < 6; ++i)
        queued(QStringLiteral("clip%1.mp4").arg(i));
    setSettings([](SettingsState& s) { s.maxConcurrentDownloads = 2; });
    makeHolder();
    ASSERT_TRUE(settle([&] { return launcher->started.size() == 2; }));

    setSettings([](SettingsState& s) { s.maxConcurrentDownloads = 4; });
    ASSERT_TRUE(settle([&] { return launcher->started.size() == 4; }));

    // Lowered before the completion: under the limit of four, the freed slot would rightly go to a
    // fifth download. Two are still queued, so a wrong start has something to take.
    setSettings([](SettingsState& s) { s.maxConcurrentDownloads = 1; });
    setStatus(launcher->started.first(), DownloadStatus::completed);
    ASSERT_TRUE(idle());
    EXPECT_EQ(launcher->started.size(), 4) << "three still run against a limit of one";
    EXPECT_LE(launcher->mostRunning, 4);
}

TEST_F(QueuePassTest, SettingsChangesThatStartAPass)
{
    // With nothing running, a pass with automatic start on always asks who owns downloads; a
    // change that starts no pass never does.
    struct Case {
        const char* name;
        std::function<void(SettingsState&)> before;
        std::function<void(SettingsState&)> change;
        bool starts;
    };
    // The cap case goes from 10 to 12 and expects no pass, so a rise in the stored number alone is
    // not enough.
    const QList<Case> cases{
        {"automatic start turned on", [](SettingsState& s) { s.autoStartDownloads = false; },
         [](SettingsState& s) { s.autoStartDownloads = true; }, true},
        {"the limit rose", [](SettingsState&) {}, [](SettingsState& s) { s.maxConcurrentDownloads = 4; }, true},
        {"the limit fell", [](SettingsState&) {}, [](SettingsState& s) { s.maxConcurrentDownloads = 2; }, false},
        {"the limit rose above the cap only", [](SettingsState& s) { s.maxConcurrentDownloads = 10; },
         [](SettingsState& s) { s.maxConcurrentDownloads = 12; }, false},
        {"automatic start turned off", [](SettingsState&) {},
         [](SettingsState& s) { s.autoStartDownloads = false; }, false},
        {"an unrelated setting", [](SettingsState&) {}, [](SettingsState& s) { s.notificationsEnabled = false; },
         false},
    };
    makeHolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsState start;
        start.maxConcurrentDownloads = 3;
        c.before(start);
        settings->update(start);
        ASSERT_TRUE(idle());
        // Reset only after the starting settings have settled, since reaching them can itself
        // cause a pass: "the limit fell" leaves 2, and the next case begins at 10.
        readControl->ownershipLookups = 0;
        SettingsState next = start;
        c.change(next);
        settings->update(next);
        ASSERT_TRUE(idle());
        EXPECT_EQ(readControl->ownershipLookups > 0, c.starts);
    }
}

TEST_F(QueuePassTest, AutomaticStartOffWithNothingAskedForEndsBeforeTheRepository)
{
    queued(QStringLiteral("a.mp4"));
    setSettings([](SettingsState& s) { s.autoStartDownloads = false; });
    makeHolder();
    // The row must be listed first, or zero lookups could just mean that the holder had not loaded
    // yet.
    ASSERT_TRUE(settle([&] { return holder->state().downloads.size() == 1; }));
    ASSERT_TRUE(idle());
    EXPECT_EQ(readControl->ownershipLookups, 0);
    EXPECT_TRUE(launcher->started.isEmpty());
}

} // namespace
