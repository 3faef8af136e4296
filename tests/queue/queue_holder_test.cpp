/*
 * Exercises the download queue holder against the real database, slot admission, circuit breaker,
 * work gate and connectivity monitor, with a fake clock and a launcher that records starts instead
 * of downloading. A test usually writes rows and settings, builds the holder, waits with settle or
 * idle until it has caught up, then triggers an event and checks launcher->started, the stored row
 * and holder->pending(). The setup order matters: settings, the gate or collaborators that must
 * hold for the first pass are put in place before makeHolder. Fake time moves when a test advances
 * it, and settle and idle also step it to timers due within their horizon (100 ms by default), so
 * longer holds stay armed until a test passes them.
 */
#include <gtest/gtest.h>
#include "queue/queue_holder_fixture.h"

#include <QDir>
#include <QImage>

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

// Adds circuit helpers to the shared fixture. The platform key given to the breaker has to match
// the one the launcher detects from a row's URL, otherwise the opened circuit would not concern
// these downloads.
class QueueHolderBehaviourTest : public QueueHolderTest {
protected:
    // Opens the circuit of the platform of "https://www.youtube.com/..." links.
    void openYouTubeCircuit()
    {
        // The breaker reads the fake clock, so the cooldown starts at the current fake time and
        // clock->advance moves through it.
        for (int i = 0; i < CircuitBreakerService::kFailureThreshold; ++i)
            breaker->recordFailure(QStringLiteral("youtube"));
    }
    // Each n gives a different link, for example n = 1 ends in clip1abcde. The text after %1 has
    // to start with a non-digit, because Qt would read a following digit as part of the place
    // marker.
    static QString youTubeUrl(int n) { return QStringLiteral("https://www.youtube.com/watch?v=clip%1abcde").arg(n); }
};

// The hold is placed in fake time counted from the opening: 30 s pass before the holder exists,
// and the first kick adds 100 ms. The hold is then armed for 30 s more, so it ends at 60.1 s, just
// after the circuit's 60 s cooldown.
TEST_F(QueueHolderBehaviourTest, AnOpenCircuitHoldsItsPlatformAndThePassRerunsWhenItEnds)
{
    openYouTubeCircuit();
    // Spends half of the cooldown first, so that the hold has to be computed from what is left and
    // not from the full length.
    clock->advance(30s);
    const qint64 held = queued(QStringLiteral("yt.mp4"), 0, youTubeUrl(1)).id;
    // A row without a YouTube link is the control: its start shows that the pass ran and skipped
    // just the held platform.
    const qint64 other = queued(QStringLiteral("other.mp4")).id;
    makeHolder();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(launcher->started.contains(other));
    EXPECT_FALSE(launcher->started.contains(held));
    ASSERT_TRUE(holder->pending().breakerHoldArmed);
    // The rest of the cooldown in whole seconds (29, the kick having moved 100 ms) plus 1 s.
    // (The file check 30 s after the list arrived is due 100 ms before it.)
    EXPECT_TRUE(clock->dueTimes().contains(clock->now().addMSecs(30'000)));
    // Reaches 59.8 s after the opening, 300 ms short of the hold's end. That gap is wider than
    // idle's 100 ms horizon, so the wait below cannot fire the hold by itself.
    clock->advance(29'700ms);
    ASSERT_TRUE(idle());
    EXPECT_FALSE(launcher->started.contains(held)) << "not before the hold ends";
    // Then the circuit is half-open and the held download is its probe.
    clock->advance(400ms);
    // The advance above fired the hold, but the pass it asks for may still need a short kick,
    // which settle steps to.
    ASSERT_TRUE(settle([&] { return launcher->started.contains(held); }));
}

TEST_F(QueueHolderBehaviourTest, AHalfOpenPlatformLetsOneDownloadThroughAndHoldsTheNextForFiveSeconds)
{
    openYouTubeCircuit();
    // One second past the 60 s cooldown, so the breaker reports half-open before a pass has run.
    clock->advance(61s);
    ASSERT_EQ(breaker->getState(QStringLiteral("youtube")), CircuitBreakerState::halfOpen);
    // Priority 1 against 0 decides which row gets the probe. The launcher's start asks
    // isRequestAllowed, which takes the half-open circuit's probe, so the second row finds none
    // left.
    const qint64 first = queued(QStringLiteral("yt1.mp4"), 1, youTubeUrl(1)).id;
    const qint64 second = queued(QStringLiteral("yt2.mp4"), 0, youTubeUrl(2)).id;
    makeHolder();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(launcher->started.contains(first));
    EXPECT_FALSE(launcher->started.contains(second));
    ASSERT_TRUE(holder->pending().breakerHoldArmed);
    ASSERT_TRUE(clock->nextDue().has_value());
    // A range is checked because idle may have stepped the clock through short kicks after the
    // hold was armed. The upper bound also shows that this is the short half-open hold and not one
    // worked out from a cooldown.
    EXPECT_GT(clock->now().msecsTo(*clock->nextDue()), 4000);
    EXPECT_LE(clock->now().msecsTo(*clock->nextDue()), 5000);
}

TEST_F(QueueHolderBehaviourTest, StartNowStartsAPendingDownloadThatAutomaticDispatchNeverStarts)
{
    // Pending differs from queued here: a pass skips the row, so a later start can be due to
    // startNow alone.
    const qint64 pending = createWithStatus(DownloadStatus::pending, QStringLiteral("pending.mp4")).id;
    makeHolder();
    ASSERT_TRUE(settle([&] { return holder->state().downloads.size() == 1; }));
    ASSERT_TRUE(idle());
    EXPECT_TRUE(launcher->started.isEmpty()) << "automatic dispatch starts queued downloads only";

    awaitTask(holder->dispatch().startNow(pending));
    EXPECT_EQ(launcher->started, QList<qint64>{pending});
    EXPECT_EQ(read(pending).status, DownloadStatus::downloading);
    // Once the start has gone through, the request must leave the retained set, or a later pass
    // could take it up again.
    EXPECT_TRUE(holder->pending().retainedExplicitStarts.isEmpty());
}

// Covers three kinds of refusal: a finished row, a queued row that a daemon command has claimed,
// and an id with no row. None may start, and none may be retained for a later pass.
TEST_F(QueueHolderBehaviourTest, StartNowIgnoresWhatItMustNotStart)
{
    const qint64 completed = createWithStatus(DownloadStatus::completed, QStringLiteral("done.mp4")).id;
    const qint64 owned = createWithStatus(DownloadStatus::queued, QStringLiteral("owned.mp4")).id;
    awaitFuture(local->prepareDaemonOwnership(QStringLiteral("command-1"), owned));
    // With automatic starts off, the queued row cannot be started by a pass, so an entry in
    // started would have to come from startNow.
    setSettings([](SettingsState& s) { s.autoStartDownloads = false; });
    makeHolder();
    ASSERT_TRUE(settle([&] { return holder->state().downloads.size() == 2; }));
    awaitTask(holder->dispatch().startNow(completed));
    awaitTask(holder->dispatch().startNow(owned));
    awaitTask(holder->dispatch().startNow(987654));
    EXPECT_TRUE(launcher->started.isEmpty());
    EXPECT_TRUE(holder->pending().retainedExplicitStarts.isEmpty());
    EXPECT_EQ(read(owned).status, DownloadStatus::queued);
}

TEST_F(QueueHolderBehaviourTest, AStartNowWaitingForASlotStaysRetainedUntilItCanGoOrIsCancelled)
{
    setSettings([](SettingsState& s) {
        s.maxConcurrentDownloads = 1;
        s.autoStartDownloads = false;
    });
    // This row occupies the single slot from the beginning, so both requests below find no room.
    // The launcher never started it, which is why started can later be compared with exactly one
    // id.
    const qint64 running = createWithStatus(DownloadStatus::downloading, QStringLiteral("run.mp4")).id;
    const qint64 first = queued(QStringLiteral("first.mp4")).id;
    const qint64 second = queued(QStringLiteral("second.mp4")).id;
    makeHolder();
    ASSERT_TRUE(settle([&] { return holder->state().downloads.size() == 3; }));
    awaitTask(holder->dispatch().startNow(first));
    awaitTask(holder->dispatch().startNow(second));
    // Both requests are kept although neither could start. The comparison is between sets, so it
    // says nothing about their order.
    EXPECT_EQ(holder->pending().retainedExplicitStarts, (QSet<qint64>{first, second}));

    // Cancelling a waiting row must drop its request. Otherwise it would still be retained when
    // the slot frees up.
    awaitTask(repository->cancelDownload(second));
    ASSERT_TRUE(settle([&] { return holder->pending().retainedExplicitStarts == QSet<qint64>{first}; }));

    // Frees the slot. The first download then starts although automatic starts are off, because a
    // retained explicit request does not depend on that setting.
    setStatus(running, DownloadStatus::completed);
    ASSERT_TRUE(settle([&] { return launcher->started == QList<qint64>{first}; }));
    ASSERT_TRUE(settle([&] { return holder->pending().retainedExplicitStarts.isEmpty(); }));
}

TEST_F(QueueHolderBehaviourTest, StartFailuresAreSettledByTheirKind)
{
    // One row of the table: how the launcher misbehaves and what must be left in the database and
    // shown to the user. An empty storedError skips the message check, while an empty shownError
    // demands that no error is published at all.
    struct Case {
        const char* name;
        QString method;
        std::function<void(RecordingLauncher&)> arrange;
        DownloadStatus status;
        QString storedError;  // contained in the stored message
        std::optional<QString> shownError;  // after a start-now
    };
    // The first case leaves the launcher able to succeed, so its failure has to come from the
    // holder's own handling of the method. The fifth and sixth fail in the same way, through a
    // returned download error, and differ in the method: the replayable one stays queued, the
    // one-shot one is failed.
    const QList<Case> cases{
        {"a one-shot browser POST cannot be replayed", download_method::ytdlpPostOnce, [](RecordingLauncher&) {},
         DownloadStatus::failed, QStringLiteral("replay is disabled"), std::nullopt},
        {"a saved plan this version cannot read", download_method::ytdlp,
         [](RecordingLauncher& l) {
             // Thrown inside the prepare coroutine, so the holder meets it as an exception while
             // awaiting prepare, before there is a start to run.
             l.beforePrepare = [](const DownloadEntity&) { throw IncompatibleSavedPlanException(QStringLiteral("v9")); };
         },
         DownloadStatus::failed, QStringLiteral("Create the download again."),
         QStringLiteral("This download's saved settings can't be read by this app version. Create the download again.")},
        {"the browser sign-in timed out", download_method::ytdlp,
         [](RecordingLauncher& l) {
             l.beforePrepare = [](const DownloadEntity&) {
                 throw WebViewCookieSnapshotTimeoutException(QStringLiteral("snapshot timed out"));
             };
         },
         DownloadStatus::queued, QString(),
         QStringLiteral("Couldn't refresh the browser sign-in in time. Please try again.")},
        {"an invalid saved recipe", download_method::ytdlp,
         [](RecordingLauncher& l) {
             // Returned by the start and not thrown: prepare has succeeded by then, so this takes
             // the other failure path.
             l.failStart = [](qint64) {
                 return std::optional(AppException::download(QStringLiteral("The saved browser download recipe is invalid.")));
             };
         },
         DownloadStatus::failed, QStringLiteral("recipe is invalid"), std::nullopt},
        {"any other start failure leaves the record queued", download_method::ytdlp,
         [](RecordingLauncher& l) {
             l.failStart = [](qint64) { return std::optional(AppException::download(QStringLiteral("HTTP Error 503"))); };
         },
         DownloadStatus::queued, QString(), std::nullopt},
        {"a failed native one-shot POST fails its record", download_method::nativePostOnce,
         [](RecordingLauncher& l) {
             l.failStart = [](qint64) { return std::optional(AppException::download(QStringLiteral("HTTP Error 410"))); };
         },
         DownloadStatus::failed, QStringLiteral("HTTP Error 410"), std::nullopt},
    };
    // Keeps passes from starting the rows automatically, so that each outcome belongs to the
    // startNow call of its case.
    setSettings([](SettingsState& s) { s.autoStartDownloads = false; });
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The launcher is shared by all cases, so both hooks are cleared first. Without this, the
        // sign-in timeout set by the third case would still be thrown in the fourth, which sets
        // just failStart.
        launcher->beforePrepare = {};
        launcher->failStart = {};
        c.arrange(*launcher);
        const DownloadEntity d = create(c.method, QStringLiteral("case%1.mp4").arg(++n));
        setStatus(d.id, DownloadStatus::queued);
        // The holder is built once, after the first row exists, and serves the remaining cases
        // too. They therefore also check that an earlier failure leaves nothing behind that
        // disturbs the next start.
        if (!holder)
            makeHolder();
        // The holder learns of a row through its list, so the request waits until the queued
        // status has arrived there.
        ASSERT_TRUE(settle([&] { return holderSees(d.id, DownloadStatus::queued); }));
        QList<std::optional<QString>> shown;
        // The slot writes to shown by reference, so it must be disconnected before the loop body
        // ends and shown is destroyed.
        const auto spy = QObject::connect(holder.get(), &DownloadsNotifier::stateChanged, holder.get(),
                                          [&](const DownloadsState& state) {
                                              if (state.error)
                                                  shown << state.error;
                                          });
        awaitTask(holder->dispatch().startNow(d.id));
        QObject::disconnect(spy);
        const DownloadEntity after = read(d.id);
        EXPECT_EQ(after.status, c.status);
        if (!c.storedError.isEmpty()) {
            EXPECT_TRUE(after.errorMessage.value_or(QString()).contains(c.storedError))
                << after.errorMessage.value_or(QString()).toStdString();
        }
        if (c.shownError) {
            // Exactly one published state may carry the error. If a second state were published
            // with it still set, the list would have two entries and the check would fail.
            EXPECT_EQ(shown, QList<std::optional<QString>>{c.shownError});
        } else {
            EXPECT_TRUE(shown.isEmpty());
        }
        EXPECT_TRUE(holder->pending().dispatchesInFlight.isEmpty());
        // Whatever happened, the request is not kept for a record that can no longer start.
        if (c.status != DownloadStatus::queued) {
            // The request is dropped when the holder handles the changed row, which can come after
            // startNow has returned, hence the wait.
            ASSERT_TRUE(settle([&] { return !holder->pending().retainedExplicitStarts.contains(d.id); }));
        }
        // The third and fifth cases leave their row queued. Cancelling it keeps it from being
        // started while a later case runs.
        awaitTask(repository->cancelDownload(d.id));
    }
}

TEST_F(QueueHolderBehaviourTest, WifiOnlyHoldsTheQueueSilentlyUntilWifiIsBack)
{
    setSettings([](SettingsState& s) { s.wifiOnlyMode = true; });
    onWifi = false;
    const qint64 id = queued(QStringLiteral("a.mp4")).id;
    // Pending, so automatic dispatch would not touch it: it stands for the explicit request beside
    // the queued row.
    const qint64 asked = createWithStatus(DownloadStatus::pending, QStringLiteral("b.mp4")).id;
    makeHolder();
    ASSERT_TRUE(settle([&] { return holder->state().downloads.size() == 2; }));
    ASSERT_TRUE(idle());
    awaitTask(holder->dispatch().startNow(asked));
    ASSERT_TRUE(idle());
    EXPECT_TRUE(launcher->started.isEmpty());
    // Being off Wi-Fi is a reason to wait, not a failure, so even the explicit request must not
    // show an error.
    EXPECT_FALSE(holder->state().error.has_value());
    EXPECT_EQ(holder->pending().retainedExplicitStarts, QSet<qint64>{asked}) << "the request waits for Wi-Fi";

    // The flag is merely read by the probe and announces nothing. The settings change after it is
    // what makes the holder run a pass, and its limit of 4 leaves room for both rows.
    onWifi = true;
    setSettings([](SettingsState& s) { s.maxConcurrentDownloads = 4; });
    ASSERT_TRUE(idle());
    // The queued row was created first, so plain creation order would give the opposite result.
    EXPECT_EQ(launcher->started, (QList<qint64>{asked, id})) << "the explicit start goes first";
}

TEST_F(QueueHolderBehaviourTest, ConnectivityReturningRetriesWaitingDownloadsOnceAfterThreeSeconds)
{
    const qint64 waiting = createWithStatus(DownloadStatus::waitingForNetwork, QStringLiteral("w.mp4")).id;
    const qint64 replayed = createWithStatus(DownloadStatus::waitingForNetwork, QStringLiteral("r.mp4")).id;
    // The retry after a reconnect has to work with automatic starts off as well.
    setSettings([](SettingsState& s) { s.autoStartDownloads = false; });
    makeHolder();
    // The pass of the first list is over before the replay is registered: a pass would run this
    // replay (which, unlike a real one, does not register itself again) and so drop it.
    ASSERT_TRUE(idle());
    ASSERT_EQ(holder->state().downloads.size(), 2);
    holder->dispatch().queueRecoveryReplay(replayed, [] { return [](void) -> QCoro::Task<bool> { co_return false; }(); },
                                DownloadStatus::waitingForNetwork);

    // Each round drops and restores the connection, then moves 900 ms. Each return must restart
    // the 3 s wait, so after three rounds a single retry is still outstanding.
    for (int i = 0; i < 3; ++i) {
        network->notifyOnline(false);
        network->notifyOnline(true);
        network->notifyOnline(true);  // a repeated state is no change
        ASSERT_TRUE(idle());
        clock->advance(900ms);
    }
    EXPECT_EQ(read(waiting).status, DownloadStatus::waitingForNetwork) << "not before 3 s after the last return";
    // 900 ms of the last round plus 2200 ms make 3100 ms since the last return, just past the
    // delay.
    clock->advance(2200ms);
    ASSERT_TRUE(idle());
    // Three returns, one start: a count of 2 or 3 would mean that earlier timers had survived.
    EXPECT_EQ(launcher->started.count(waiting), 1);
    EXPECT_FALSE(launcher->started.contains(replayed)) << "a download with a pending replay is left to it";
    EXPECT_EQ(read(replayed).status, DownloadStatus::waitingForNetwork);
}

TEST_F(QueueHolderBehaviourTest, WifiOnlyIgnoresAReturnOfAnotherConnectionKind)
{
    const qint64 waiting = createWithStatus(DownloadStatus::waitingForNetwork, QStringLiteral("w.mp4")).id;
    setSettings([](SettingsState& s) { s.wifiOnlyMode = true; });
    // Set before the holder is built, so the return below is judged as a link that is not Wi-Fi.
    onWifi = false;
    makeHolder();
    ASSERT_TRUE(settle([&] { return holder->state().downloads.size() == 1; }));
    network->notifyOnline(false);
    network->notifyOnline(true);
    ASSERT_TRUE(idle());
    EXPECT_FALSE(holder->pending().networkRetryArmed);
    // Goes well past the 3 s delay, so a retry that was armed without showing in pending() would
    // still be caught.
    clock->advance(5s);
    ASSERT_TRUE(idle());
    EXPECT_EQ(read(waiting).status, DownloadStatus::waitingForNetwork);
}

TEST_F(QueueHolderBehaviourTest, WifiOnlyRetriesWaitingDownloadsWhenTheLinkMovesToWifiWithoutGoingOffline)
{
    const qint64 waiting = createWithStatus(DownloadStatus::waitingForNetwork, QStringLiteral("w.mp4")).id;
    setSettings([](SettingsState& s) { s.wifiOnlyMode = true; });
    makeHolder();
    ASSERT_TRUE(settle([&] { return holder->state().downloads.size() == 1; }));
    // The wired link is online but does not satisfy Wi-Fi-only mode, so it must not arm the retry.
    network->notifyConnection(true, false);  // a wired link
    ASSERT_TRUE(idle());
    EXPECT_FALSE(holder->pending().networkRetryArmed);

    // Online stays true throughout, so a holder that watched just for offline-to-online changes
    // would miss this move.
    network->notifyConnection(true, true);  // the same link moves to Wi-Fi
    ASSERT_TRUE(idle());
    EXPECT_TRUE(holder->pending().networkRetryArmed);
    clock->advance(3100ms);
    ASSERT_TRUE(idle());
    EXPECT_EQ(launcher->started.count(waiting), 1);
}

TEST_F(QueueHolderBehaviourTest, AProgressOnlyListPublishesNothingAndArmsNoPass)
{
    const qint64 id = createWithStatus(DownloadStatus::downloading, QStringLiteral("a.mp4")).id;
    // Gives the row progress before the holder's first list, so the later write changes numbers
    // the holder already knows and nothing else.
    awaitTask(repository->updateDownloadProgress(id, 100, 50, 1000));
    makeHolder();
    ASSERT_TRUE(settle([&] { return holder->state().downloads.size() == 1; }));
    ASSERT_TRUE(idle());
    QSignalSpy published(holder.get(), &DownloadsNotifier::stateChanged);
    awaitTask(repository->updateDownloadProgress(id, 500, 100, 1000));
    // Progress travels through the registry instead of the published state. Waiting for the 500
    // bytes to arrive there proves that the list was handled, so the zero publications below are
    // not just a matter of checking too early.
    ASSERT_TRUE(waitUntil([&] { return registry->snapshotFor(id) && registry->snapshotFor(id)->downloadedBytes == 500; }));
    EXPECT_EQ(published.size(), 0);
    EXPECT_FALSE(holder->pending().queueKickArmed);

    setStatus(id, DownloadStatus::paused);
    // Uses waitUntil and not settle: settle would step the fake clock to the kick and fire it
    // before the next line could see it armed.
    ASSERT_TRUE(waitUntil([&] { return published.size() == 1; }));
    EXPECT_TRUE(holder->pending().queueKickArmed);
}

TEST_F(QueueHolderBehaviourTest, AnAutomaticDispatchHoldDefersEveryPassUntilItEnds)
{
    makeHolder();
    // The return value is the number of holds already open, 0 and then 1. Holds nest, and passes
    // resume when the last one ends.
    EXPECT_EQ(holder->dispatch().beginAutomaticDispatchHold(), 0);
    EXPECT_EQ(holder->dispatch().beginAutomaticDispatchHold(), 1);
    const qint64 a = queued(QStringLiteral("a.mp4")).id;
    ASSERT_TRUE(settle([&] { return holder->state().downloads.size() == 1; }));
    ASSERT_TRUE(idle());
    // The hold stops explicit starts too, not just automatic ones.
    awaitTask(holder->dispatch().startNow(a));
    EXPECT_TRUE(launcher->started.isEmpty());
    // Ends one of two holds, so the count goes from 2 to 1 and nothing may start yet.
    holder->dispatch().endAutomaticDispatchHold();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(launcher->started.isEmpty());
    holder->dispatch().endAutomaticDispatchHold();
    // The 10 ms horizon is shorter than the ordinary kick, so the start has to follow the end of
    // the hold without that delay.
    ASSERT_TRUE(settle([&] { return launcher->started == QList<qint64>{a}; }, 10ms));
    holder->dispatch().endAutomaticDispatchHold();  // at zero: nothing
}

TEST_F(QueueHolderBehaviourTest, AfterDisposeNoTimerOrLateEventStartsAnything)
{
    const qint64 a = queued(QStringLiteral("a.mp4")).id;
    makeHolder();
    // The short horizon leaves the first kick unfired, so that dispose meets a timer that is
    // really armed.
    ASSERT_TRUE(settle([&] { return holder->state().downloads.size() == 1; }, 10ms));
    ASSERT_TRUE(holder->pending().queueKickArmed);
    holder->dispose();
    // Remembers how many ownership lookups were made. An unchanged count at the end shows that no
    // pass got that far, which is stronger than seeing no start.
    const int lookups = readControl->ownershipLookups;
    // Passes the moment when the kick would have fired. The lines after it try the other triggers:
    // a new row, a settings change, a reconnect and a direct call to processQueue.
    clock->advance(1s);
    queued(QStringLiteral("b.mp4"));
    setSettings([](SettingsState& s) { s.maxConcurrentDownloads = 5; });
    network->notifyOnline(false);
    network->notifyOnline(true);
    awaitTask(holder->dispatch().processQueue());
    // Passes the 3 s reconnect delay, in case the return above had armed a retry.
    clock->advance(10s);
    ASSERT_TRUE(idle());
    EXPECT_EQ(readControl->ownershipLookups, lookups);
    EXPECT_TRUE(launcher->started.isEmpty());
    EXPECT_EQ(read(a).status, DownloadStatus::queued);
}

TEST_F(QueueHolderBehaviourTest, AClosedWorkGateStopsPassesAndOpeningItRunsOne)
{
    const qint64 a = queued(QStringLiteral("a.mp4")).id;
    // Closed before the holder exists, so its very first pass already meets the closed gate.
    gate->setUpdateRequired(true);
    makeHolder();
    ASSERT_TRUE(settle([&] { return holder->state().downloads.size() == 1; }));
    ASSERT_TRUE(idle());
    EXPECT_TRUE(launcher->started.isEmpty());
    // Nothing else changes here, so the start shows that the holder listens to the gate and does
    // not wait for another event. The 10 ms horizon below rules out an ordinary kick.
    gate->setUpdateRequired(false);
    ASSERT_TRUE(settle([&] { return launcher->started == QList<qint64>{a}; }, 10ms));
}

TEST_F(QueueHolderBehaviourTest, PlaylistSessionOperations)
{
    makeHolder();
    const QString id = QStringLiteral("session-1");
    EXPECT_TRUE(holder->playlistSessions().startPlaylistSession(id, 4, QStringLiteral("batch_abc"), QStringLiteral("Batch")));
    // Counted before the second start is tried, so the one event belongs to the accepted batch.
    EXPECT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().first, QStringLiteral("batch_download_started"));
    EXPECT_EQ(events.first().second.value(QStringLiteral("total")).toInt(), 4);
    EXPECT_FALSE(holder->playlistSessions().startPlaylistSession(QStringLiteral("other"), 2, QStringLiteral("batch_x"), QStringLiteral("X")))
        << "one batch at a time";

    struct Step {
        const char* name;
        std::function<bool()> run;
        bool accepted;
    };
    // The steps run in order on the same session, and their sum is compared afterwards. The last
    // one uses a foreign id and must be refused without changing a counter.
    const QList<Step> steps{
        {"phase", [&] { return holder->playlistSessions().updatePlaylistPhase(id); }, true},
        {"completed", [&] { return holder->playlistSessions().incrementPlaylistCompleted(id); }, true},
        {"skipped", [&] { return holder->playlistSessions().incrementPlaylistSkipped(id); }, true},
        {"failed with its row", [&] { return holder->playlistSessions().incrementPlaylistFailed(id, 42); }, true},
        {"failed without a row", [&] { return holder->playlistSessions().incrementPlaylistFailed(id); }, true},
        {"another batch's id", [&] { return holder->playlistSessions().incrementPlaylistCompleted(QStringLiteral("other")); }, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.run(), s.accepted);
    }
    // Built from the session's own starting value plus the expected changes, so a stray change to
    // a compared field also fails the test. Both failures count, giving 2, but just the one that
    // named a row adds its id.
    PlaylistSession expected = PlaylistSession::begin(id, QStringLiteral("Batch"), QStringLiteral("batch_abc"), 4);
    expected.phase = PlaylistSessionPhase::queueing;
    expected.completed = 1;
    expected.skipped = 1;
    expected.failed = 2;
    expected.failureDownloadIds = {42};
    EXPECT_EQ(holder->state().activePlaylist, expected);

    // Cancelling makes the session inactive but leaves its phase as it was. Ending it is the
    // separate step that sets finished, and it works on a cancelled session too.
    holder->playlistSessions().cancelPlaylistSession(id);
    EXPECT_FALSE(holder->playlistSessions().isPlaylistSessionActive(id));
    EXPECT_EQ(holder->state().activePlaylist->phase, PlaylistSessionPhase::queueing);
    EXPECT_FALSE(holder->playlistSessions().incrementPlaylistCompleted(id)) << "an ended batch counts nothing";
    holder->playlistSessions().endPlaylistSession(id);
    EXPECT_EQ(holder->state().activePlaylist->phase, PlaylistSessionPhase::finished);
    EXPECT_TRUE(holder->playlistSessions().startPlaylistSession(QStringLiteral("session-2"), 1, QStringLiteral("batch_b"),
                                             QStringLiteral("Next")));
    EXPECT_EQ(holder->state().activePlaylist->id, QStringLiteral("session-2"));
}

// A listener that keeps a published state keeps the snapshot it was given: a later change
// publishes new records for the downloads it touched and shares every other record unchanged.
TEST_F(QueueHolderBehaviourTest, AKeptStateStaysItsSnapshotWhileLaterChangesShareTheUntouchedRecords)
{
    const qint64 changed = createWithStatus(DownloadStatus::paused, QStringLiteral("a.mp4")).id;
    const qint64 untouched = createWithStatus(DownloadStatus::paused, QStringLiteral("b.mp4")).id;
    // The row is set to queued below. With automatic starts on, the launcher would move it on to
    // downloading and the wait for queued could miss it.
    setSettings([](SettingsState& s) { s.autoStartDownloads = false; });
    makeHolder();
    ASSERT_TRUE(settle([&] { return holder->state().downloads.size() == 2; }));
    ASSERT_TRUE(idle());
    const DownloadsState kept = holder->state();
    // Returns the address of the record inside the given state, or null if the id is absent.
    // Comparing addresses is what tells a shared record from an equal copy.
    const auto record = [](const DownloadsState& state, qint64 id) -> const DownloadEntity* {
        for (const DownloadEntity& d : state.downloads)
            if (d.id == id)
                return &d;
        return nullptr;
    };

    awaitTask(repository->updateDownloadStatus(changed, DownloadStatus::queued));
    ASSERT_TRUE(settle([&] { return record(holder->state(), changed)->status == DownloadStatus::queued; }));
    EXPECT_EQ(record(kept, changed)->status, DownloadStatus::paused) << "the kept snapshot did not change";
    EXPECT_EQ(record(holder->state(), untouched), record(kept, untouched)) << "the untouched record is shared, not copied";
    EXPECT_NE(record(holder->state(), changed), record(kept, changed));
}

} // namespace

// Every pass asks again for the thumbnail a finished download still lacks, also when the pass is
// about another download: a first attempt that could not run is tried again.
TEST_F(QueueHolderBehaviourTest, EveryPassAsksAgainForTheThumbnailAFinishedDownloadStillLacks)
{
    // Switches the folder lookup from failing to working. The service's lambda holds it by
    // reference, so the service must not use it after this test body ends.
    bool folderReady = false;
    const QString folder = env.path("support/download_thumbnails");
    DownloadThumbnailService::Dependencies deps;
    deps.thumbnailDirectory = [&folderReady, folder]() -> QCoro::Task<QString> {
        if (!folderReady)
            throw std::runtime_error("the thumbnail folder cannot be made yet");
        QDir().mkpath(folder);
        co_return folder;
    };
    // Reports no ffmpeg, so the thumbnail has to come from the picture beside the video and not
    // from an extracted frame.
    deps.ffmpegPath = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    // Stores the path in the same database that read() looks at, which is how the test sees that a
    // thumbnail was made.
    deps.writeThumbnailPath = [this](qint64 id, std::optional<QString> path) -> QCoro::Task<> {
        QFuture<void> stored = local->updateLocalThumbnailPath(id, path);
        co_await stored;
    };
    // Has to be set before makeHolder, which copies the pointer into the holder's dependencies.
    thumbnails = std::make_shared<DownloadThumbnailService>(std::move(deps));
    setSettings([](SettingsState& s) { s.autoStartDownloads = false; });
    const DownloadEntity clip = createWithStatus(DownloadStatus::completed, QStringLiteral("clip.mp4"));
    // The picture yt-dlp wrote beside the video.
    QDir().mkpath(clip.savePath);
    QImage picture(32, 18, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // Has the same base name as clip.mp4 and lies in the same folder, so it can be matched to the
    // video.
    ASSERT_TRUE(picture.save(QDir(clip.savePath).filePath(QStringLiteral("clip.jpg")), "JPG"));
    const qint64 other = createWithStatus(DownloadStatus::paused, QStringLiteral("other.mp4")).id;
    makeHolder();
    ASSERT_TRUE(idle());
    // Confirms that the first attempt stored nothing. Otherwise the final check could pass without
    // a second attempt.
    ASSERT_TRUE(read(clip.id).localThumbnailPath.value_or(QString()).isEmpty());

    folderReady = true;
    // Changes the other row just to cause a new pass. The finished clip is not written to, so its
    // thumbnail can come only from the pass asking again.
    awaitTask(repository->updateDownloadStatus(other, DownloadStatus::queued));
    EXPECT_TRUE(settle([&] { return !read(clip.id).localThumbnailPath.value_or(QString()).isEmpty(); }));
    // The service is a fixture member and outlives this body, while folderReady does not, so it is
    // disposed while the flag still exists.
    thumbnails->dispose();
}
