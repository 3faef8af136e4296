// The play queue, the surface session and overlay records, speed steps and chapter lookup.
#include "features/player/presentation/providers/playback_host.h"
#include "features/player/domain/services/playback_queue_service.h"
#include "features/player/domain/services/player_playback_calculators.h"
#include "features/player/presentation/providers/player_state_notifiers.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;

// Two calls with the same id give equal records, which the tests for a single copy of an item rely
// on.
DownloadEntity item(qint64 id)
{
    DownloadEntity d;
    d.id = id;
    d.filename = QStringLiteral("item%1.mp4").arg(id);
    return d;
}

// Keeps the order of the queue, so a comparison checks positions as well as content.
QList<qint64> ids(const PlaybackQueueService& queue)
{
    QList<qint64> out;
    for (const DownloadEntity& d : queue.items())
        out << d.id;
    return out;
}

// Turns "no item" into nullopt, so that it can be compared with a table entry like any other
// answer.
std::optional<qint64> idOf(const std::optional<DownloadEntity>& d) { return d ? std::optional<qint64>(d->id) : std::nullopt; }

// Index 7 with three items is cut back to the last one, 2. An empty queue has index -1, whatever
// start was asked for, and neither direction gives an item.
TEST(PlaybackQueue, SetQueueLimitsTheStartIndex)
{
    PlaybackQueueService queue;
    queue.setQueue({item(1), item(2), item(3)}, 7);
    EXPECT_EQ(queue.currentIndex(), 2);
    queue.setQueue({}, 3);
    EXPECT_EQ(queue.currentIndex(), -1);
    EXPECT_FALSE(queue.next());
    EXPECT_FALSE(queue.previous());
}

// Item ids are one higher than their index. With repeatAll a step from index 2 wraps to index 0
// and answers id 1; with off the same step answers nothing and the index stays. repeatOne gives
// the current item again in both directions.
TEST(PlaybackQueue, NextAndPreviousFollowTheRepeatMode)
{
    struct Case {
        QueueRepeatMode mode;
        int start;
        bool forward;
        std::optional<qint64> answer;
        int indexAfter;
    };
    const Case cases[] = {
        {QueueRepeatMode::off, 2, true, std::nullopt, 2},      {QueueRepeatMode::repeatAll, 2, true, 1, 0},
        {QueueRepeatMode::off, 0, false, std::nullopt, 0},     {QueueRepeatMode::repeatAll, 0, false, 3, 2},
        {QueueRepeatMode::repeatOne, 1, true, 2, 1},           {QueueRepeatMode::repeatOne, 1, false, 2, 1},
        {QueueRepeatMode::off, 0, true, 2, 1},                 {QueueRepeatMode::off, 2, false, 2, 1},
    };
    for (const Case& c : cases) {
        PlaybackQueueService queue;
        queue.setQueue({item(1), item(2), item(3)}, c.start);
        // The mode is reached by cycling, so this loop ends only as long as the cycle visits every
        // mode in the table.
        while (queue.repeatMode() != c.mode)
            queue.cycleRepeatMode();
        const auto answer = c.forward ? queue.next() : queue.previous();
        EXPECT_EQ(idOf(answer), c.answer) << int(c.mode) << " from " << c.start;
        EXPECT_EQ(queue.currentIndex(), c.indexAfter) << int(c.mode) << " from " << c.start;
    }
}

TEST(PlaybackQueue, ShuffleNeverRepeatsTheCurrentItemAndFallsBackToOrderWithOneItem)
{
    // The drawing function is injected, which makes the shuffle predictable and lets the test
    // count the draws.
    int draws = 0;
    // The first draw lands on the current index and must be drawn again.
    PlaybackQueueService queue([&draws](int) { return draws++ == 0 ? 0 : 1; });
    queue.setQueue({item(1), item(2)}, 0);
    queue.toggleShuffle();
    // The first draw gives 0, the current index, and is thrown away; the second gives 1, which is
    // id 2.
    EXPECT_EQ(idOf(queue.next()), 2);
    EXPECT_EQ(draws, 2);

    // With one item there is no other index to draw, so redrawing could not end. The queue goes by
    // order instead, and with repeat off nothing follows.
    PlaybackQueueService single;
    single.setQueue({item(1)});
    single.toggleShuffle();
    EXPECT_FALSE(single.next());
}

// Adding an item that is already queued changes nothing, while playNext moves it. The current item
// has to stay current although its index may shift.
TEST(PlaybackQueue, AddAndPlayNextKeepOneCopyOfEachItem)
{
    PlaybackQueueService queue;
    queue.addToQueue(item(1));
    EXPECT_EQ(queue.currentIndex(), 0);
    queue.addToQueue(item(1));
    EXPECT_EQ(ids(queue), (QList<qint64>{1}));

    queue.setQueue({item(1), item(2), item(3)}, 2);
    // Item 3 is current at index 2. Taking item 1 out from before it moves it to index 1, and item
    // 1 goes in behind it at index 2.
    queue.playNext(item(1));
    EXPECT_EQ(ids(queue), (QList<qint64>{2, 3, 1}));
    EXPECT_EQ(queue.currentIndex(), 1);

    queue.setQueue({item(1), item(2), item(3)}, 0);
    // Here the moved item comes from behind the current one, so the index stays 0.
    queue.playNext(item(3));
    EXPECT_EQ(ids(queue), (QList<qint64>{1, 3, 2}));
    EXPECT_EQ(queue.currentIndex(), 0);

    PlaybackQueueService empty;
    // With nothing current, the item becomes the current one.
    empty.playNext(item(5));
    EXPECT_EQ(ids(empty), (QList<qint64>{5}));
    EXPECT_EQ(empty.currentIndex(), 0);
}

// Listeners get one signal per call, not per change: next on an empty queue alters nothing but
// still counts, so four calls make four signals.
TEST(PlaybackQueue, TheNotifierPublishesEveryStepEvenWhenNothingChanged)
{
    PlaybackQueueNotifier notifier(std::make_shared<PlaybackQueueService>());
    QSignalSpy spy(&notifier, &PlaybackQueueNotifier::stateChanged);
    EXPECT_FALSE(notifier.next());
    notifier.addToQueue(item(4));
    notifier.cycleRepeatMode();
    notifier.toggleShuffle();
    EXPECT_EQ(spy.size(), 4);
    EXPECT_EQ(notifier.state().items.size(), 1);
    // A single cycle step leads from off to repeatAll.
    EXPECT_EQ(notifier.state().repeatMode, QueueRepeatMode::repeatAll);
    EXPECT_TRUE(notifier.state().shuffle);
}

// The generation changes only when the owner does: the first claim gives 1, a repeated claim and a
// release by a surface that is not the owner leave it at 1, a takeover gives 2 and the owner's
// release gives 3.
TEST(PlaybackSurfaceSession, ClaimsAndReleasesMoveTheGenerationOnlyOnChange)
{
    PlaybackSurfaceSessionNotifier session;
    session.claim(PlaybackSurfaceKind::miniPlayer, QStringLiteral("7"));
    EXPECT_EQ(session.state().generation, 1);
    session.claim(PlaybackSurfaceKind::miniPlayer, QStringLiteral("7"));
    EXPECT_EQ(session.state().generation, 1);
    session.release(PlaybackSurfaceKind::expanded, QStringLiteral("7"));
    EXPECT_EQ(session.state().generation, 1);
    // A new surface may claim the session without a release by the old one, which loses its
    // ownership at once.
    session.claim(PlaybackSurfaceKind::expanded, QStringLiteral("7"));
    EXPECT_EQ(session.state().generation, 2);
    EXPECT_FALSE(session.state().owns(PlaybackSurfaceKind::miniPlayer, QStringLiteral("7")));
    EXPECT_TRUE(session.state().owns(PlaybackSurfaceKind::expanded, QStringLiteral("7")));
    session.release(PlaybackSurfaceKind::expanded, QStringLiteral("7"));
    EXPECT_EQ(session.state(), (PlaybackSurfaceSession{PlaybackSurfaceKind::none, QString(), 3}));
}

// Each copy method replaces one field and carries the other over.
TEST(PlaybackSurfaceSession, OverlayRecordCopiesKeepTheOtherField)
{
    MiniVideoPlayerState state;
    state.startPositionMs = 1000;
    state.sessionId = QStringLiteral("s1");
    const MiniVideoPlayerState moved = state.copyWithPosition(5000);
    EXPECT_EQ(moved.startPositionMs, 5000);
    EXPECT_EQ(moved.sessionId, QStringLiteral("s1"));
    // nullopt means that the session is cleared, not that the old one is kept.
    const MiniVideoPlayerState cleared = moved.copyWithDesktopPipSession(std::nullopt);
    EXPECT_FALSE(cleared.sessionId);
    EXPECT_EQ(cleared.startPositionMs, 5000);
    EXPECT_EQ(state.startPositionMs, 1000); // the original is unchanged
}

// The speed stays between 0.25 and 4.0. From 0.3 a step down lands on the lower limit, and labels
// drop zeros at the end, so 2.0 reads "2x".
TEST(PlayerSpeed, StepsClampAndLabel)
{
    EXPECT_DOUBLE_EQ(PlayerSpeedService::increase(4.0), 4.0);
    EXPECT_DOUBLE_EQ(PlayerSpeedService::decrease(0.25), 0.25);
    EXPECT_DOUBLE_EQ(PlayerSpeedService::decrease(0.3), 0.25);
    EXPECT_DOUBLE_EQ(PlayerSpeedService::increase(1.0), 1.25);
    const std::pair<double, const char*> labels[] = {{1.0, "1x"}, {1.25, "1.25x"}, {1.5, "1.5x"}, {0.5, "0.5x"}, {2.0, "2x"}, {0.75, "0.75x"}};
    for (const auto& [speed, label] : labels)
        EXPECT_EQ(PlayerSpeedService::formatLabel(speed), QLatin1String(label)) << speed;
}

// The start of a chapter belongs to it and its end does not: 59.9 is still in A, 60.0 is already
// in B. An empty list, or a position before the first chapter, gives no chapter.
TEST(PlayerChapters, CurrentAndNextByPosition)
{
    const QList<ChapterInfo> chapters{{QStringLiteral("A"), 0, 60}, {QStringLiteral("B"), 60, 120}, {QStringLiteral("C"), 120, 180}};
    EXPECT_EQ(PlayerChapterService::getCurrentChapter(chapters, 59.9)->title, QStringLiteral("A"));
    EXPECT_EQ(PlayerChapterService::getCurrentChapter(chapters, 60.0)->title, QStringLiteral("B"));
    EXPECT_FALSE(PlayerChapterService::getCurrentChapter({}, 5));
    EXPECT_FALSE(PlayerChapterService::getCurrentChapter({{QStringLiteral("late"), 10, 20}}, 5));
    // A start counts as next only when it is more than one second ahead. At 58.5 the start at 60
    // is 1.5 s away and is taken; at 59.0 it is exactly 1 s away and is skipped for 120. At 119.5
    // the last start is too near and nothing is left.
    const std::pair<double, std::optional<double>> next[] = {{58.5, 60.0}, {59.0, 120.0}, {118.9, 120.0}, {119.5, std::nullopt}};
    for (const auto& [position, start] : next)
        EXPECT_EQ(PlayerChapterService::getNextChapterStart(chapters, position), start) << position;
}

} // namespace
