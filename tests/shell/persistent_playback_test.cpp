// The shell's side of the players that outlive their screen and of the desktop picture-in-picture
// window. The players, the playback core and the window are not part of the program yet: they are
// recording stand-ins here that keep the state a real one would (queue, surface, registry), and the
// right panel is the real one.
#include "core/desktop/keyboard_service.h"
#include <QPointer>
#include "core/theme/desktop_appearance.h"
#include "core/logging/app_logger.h"
#include "core/providers/provider_container.h"
#include "shell/app_scaffold.h"
#include "shell/home_screen_composition.h"
#include <QMainWindow>
#include "features/player/domain/rules/desktop_pip_seek.h"
#include "features/player/presentation/providers/right_panel_notifier.h"
#include "shell/desktop_pip_handoff.h"
#include "shell/persistent_playback.h"
#include "core/navigation/full_page_navigator.h"
#include "core/platform/mpv_player.h"
#include "core/widgets/video_output_controller.h"
#include "core/services/player_manager.h"
#include "core/storage/preferences_providers.h"
#include "core/storage/preferences_store.h"
#include "features/player/presentation/providers/player_providers.h"
#include "startup/player_screens_composition.h"
#include "support/test_media.h"
#include "support/test_paths.h"
#include <QAnimationDriver>
#include <QVariantAnimation>
#include "support/await.h"
#include "support/placeholder_home_page.h"
#include "support/temp_environment.h"

#include <QDirIterator>
#include <QFile>
#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using tarvo::test::awaitTask;
using tarvo::test::PlaceholderHomePage;

// Text of the error that FakePlayer::check throws once a player is disposed.
const QString kDisposed = QStringLiteral("Player has been disposed");

// Keeps a player's state in public fields, so a test can set or read it without going through the
// calls. The coroutines finish without suspending, and the ones that log write to a list shared
// with the core, which puts player and core events in one comparable order. That list is held by
// raw pointer and must outlive the player.
class FakePlayer final : public ShellMediaPlayer {
public:
    explicit FakePlayer(QString name, QStringList* log) : name(std::move(name)), m_log(log) {}

    QString name;
    qint64 position = 0;
    bool isPlaying = false;
    double vol = 100;
    double speed = 1;
    // The starting choices double as the fallback the tests look for: a player on which no audio
    // track was selected still answers "auto".
    QHash<TrackKind, TrackChoice> selected{{TrackKind::audio, {QStringLiteral("auto"), false}},
                                           {TrackKind::subtitle, {QStringLiteral("no"), false}}};
    QHash<TrackKind, QStringList> tracks;
    // Where a seek to the target lands.
    std::function<qint64(qint64)> landing = [](qint64 target) { return target; };
    // Counts the calls, wherever they land.
    int seeks = 0;
    QString opened;
    bool disposed = false;

    // The check comes before the log entry, so pausing a disposed player throws and leaves no
    // "pause" behind. The closing test depends on that absence.
    QCoro::Task<> pause() override
    {
        check();
        isPlaying = false;
        note(QStringLiteral("pause"));
        co_return;
    }
    QCoro::Task<> play() override
    {
        check();
        isPlaying = true;
        note(QStringLiteral("play"));
        co_return;
    }
    // The position becomes what landing returns, not the target itself. With a landing of t +
    // 1000, a seek to 95400 leaves the player at 96400 however often it is repeated.
    QCoro::Task<> seek(qint64 target) override
    {
        check();
        ++seeks;
        position = landing(target);
        co_return;
    }
    // Neither checks for disposal nor logs, so setting the volume does not show up in the
    // sequences the tests compare.
    QCoro::Task<> setVolume(double v) override
    {
        vol = v;
        co_return;
    }
    QCoro::Task<> setRate(double r) override
    {
        speed = r;
        co_return;
    }
    QCoro::Task<> open(QString path) override
    {
        check();
        opened = path;
        co_return;
    }
    QCoro::Task<> selectTrack(TrackKind kind, TrackChoice choice) override
    {
        selected[kind] = choice;
        co_return;
    }
    // Throws on a disposed player. FakeCore::saveResumePoint reads it while building its log
    // entry, so a disposed player leaves no resume point in the log.
    qint64 positionMs() const override
    {
        check();
        return position;
    }
    bool playing() const override { return isPlaying; }
    double volume() const override { return vol; }
    double rate() const override { return speed; }
    TrackChoice selectedTrack(TrackKind kind) const override
    {
        check();
        return selected.value(kind);
    }
    QStringList trackIds(TrackKind kind) const override { return tracks.value(kind); }
    bool isDisposed() const override { return disposed; }
    // Does not guard against a second call: disposing again logs "dispose" again. A player whose
    // flag a test set by hand therefore still shows when the core lets it go.
    void dispose() override
    {
        disposed = true;
        note(QStringLiteral("dispose"));
    }

private:
    // Stands at the head of the calls that must fail after disposal. The throw happens inside a
    // coroutine for the commands, so their caller meets it when awaiting, while the plain getters
    // throw directly.
    void check() const
    {
        if (disposed)
            throw std::runtime_error(kDisposed.toStdString());
    }
    void note(const QString& what) const { *m_log << name + QLatin1Char(' ') + what; }
    QStringList* m_log;
};

// Stores what it is told and logs the calls that matter for order. Setting an overlay does not
// claim a surface or move the queue here; when those change after an overlay signal, the code
// under test did it.
class FakeCore final : public PlaybackCore {
public:
    QStringList log;
    std::optional<MiniVideoPlayerState> video;
    std::optional<MiniPlayerState> audio;
    PlaybackSurfaceSession session;
    QList<DownloadEntity> queue;
    // Place of the current item in the queue. Tests also write it directly to play a user who
    // moves the queue, which leaves no "jump" entry in the log.
    int index = 0;
    PlaybackSurfaceRouteOutcome outcome = PlaybackSurfaceRouteOutcome::routed;
    bool routeThrows = false;
    // Held until finished, when set.
    std::optional<QFuture<void>> routeGate;
    QHash<QString, std::shared_ptr<ShellMediaPlayer>> registry;
    // Holds a share of each fake made by createPlayer, so a test can still read its state after
    // the shell has dropped it. Players from makePlayer are not listed.
    QList<std::shared_ptr<FakePlayer>> created;
    QHash<TrackKind, QStringList> newPlayerTracks;
    std::function<qint64(qint64)> newPlayerLanding = [](qint64 target) { return target; };
    // When set, makes the players that take over instead of the fakes.
    std::function<std::shared_ptr<ShellMediaPlayer>()> makePlayer;

    std::optional<MiniVideoPlayerState> videoOverlay() const override { return video; }
    // The state is stored before the signal goes out, so a listener that reads videoOverlay() sees
    // the new value. The signal is sent on each call, even for an equal state; assigning the video
    // field directly skips it.
    void setVideoOverlay(std::optional<MiniVideoPlayerState> state) override
    {
        video = std::move(state);
        Q_EMIT videoOverlayChanged();
    }
    std::optional<MiniPlayerState> audioOverlay() const override { return audio; }
    void setAudioOverlay(std::optional<MiniPlayerState> state) override
    {
        audio = std::move(state);
        Q_EMIT audioOverlayChanged();
    }
    PlaybackSurfaceSession surfaceSession() const override { return session; }
    void claimSurface(PlaybackSurfaceKind kind, const QString& ownerId) override
    {
        // A repeated claim by the present holder changes nothing. Claiming miniPlayer for "v"
        // twice raises the generation by one, not two.
        if (session.kind == kind && session.ownerId == ownerId)
            return;
        session = {kind, ownerId, session.generation + 1};
    }
    void releaseSurface(PlaybackSurfaceKind kind, const QString& ownerId) override
    {
        // Both kind and owner must match, so a late release by an earlier owner cannot take the
        // surface from whoever claimed it since.
        if (session.kind != kind || session.ownerId != ownerId)
            return;
        session = {PlaybackSurfaceKind::none, QString(), session.generation + 1};
    }
    std::optional<DownloadEntity> queueCurrent() const override
    {
        // Covers an empty queue as well as a place set outside it.
        if (index < 0 || index >= queue.size())
            return std::nullopt;
        return queue[index];
    }
    QList<qint64> queueIds() const override
    {
        QList<qint64> ids;
        for (const DownloadEntity& d : queue)
            ids << d.id;
        return ids;
    }
    std::optional<DownloadEntity> queueNext() override
    {
        // At the end the place stays put: with three items and index 2, 3 >= 3 gives nothing and
        // index remains 2. Otherwise the increment comes first, so the item returned is the new
        // current one.
        if (index + 1 >= queue.size())
            return std::nullopt;
        return queue[++index];
    }
    // Takes the place without a range check; queueCurrent answers with nothing if it lies outside
    // the queue.
    void queueJumpTo(int at) override
    {
        index = at;
        log << QStringLiteral("jump %1").arg(at);
    }
    QCoro::Task<PlaybackSurfaceRouteOutcome> routeToActiveOverlay(DownloadEntity item, bool restartIfSame) override
    {
        // Logged before the gate, so a route counts as asked for while it is still held back. The
        // boolean is written as a number, which gives entries such as "route 2 restart=1".
        log << QStringLiteral("route %1 restart=%2").arg(item.id).arg(restartIfSame);
        if (routeGate) {
            // The local copy lives in the coroutine's frame, so the wait does not depend on
            // routeGate, which a test may reset or replace.
            QFuture<void> gate = *routeGate;
            co_await gate;
        }
        // Thrown after the gate, so the failure reaches the caller while it awaits a route already
        // under way, with the queue already moved.
        if (routeThrows)
            throw std::runtime_error("the surface went away");
        co_return outcome;
    }
    void recordPlaybackEnd(qint64 downloadId) override { log << QStringLiteral("end %1").arg(downloadId); }
    void saveResumePoint(ShellMediaPlayer& player, const DownloadEntity& download) override
    {
        log << QStringLiteral("resume point %1 at %2").arg(download.id).arg(player.positionMs());
    }
    std::shared_ptr<ShellMediaPlayer> registeredPlayer(const QString& id) const override { return registry.value(id); }
    void registerPlayer(const QString& id, std::shared_ptr<ShellMediaPlayer> player) override
    {
        // Replaces whatever the id held without disposing it. Letting the earlier player go is
        // left to the code under test.
        registry.insert(id, std::move(player));
        log << QStringLiteral("register ") + id;
    }
    void unregisterPlayer(const QString& id, bool dispose) override
    {
        // The entry leaves the registry before the player is disposed, and an unknown id yields a
        // null pointer. The log line also comes first, so "unregister ..." precedes the player's
        // own "dispose" in the expected sequences.
        const std::shared_ptr<ShellMediaPlayer> player = registry.take(id);
        log << QStringLiteral("unregister %1%2").arg(id, dispose ? QStringLiteral(" and dispose") : QString());
        if (player && dispose)
            player->dispose();
    }
    std::shared_ptr<ShellMediaPlayer> createPlayer() override
    {
        // The custom maker bypasses the fakes' settings below.
        if (makePlayer)
            return makePlayer();
        auto player = std::make_shared<FakePlayer>(QStringLiteral("new%1").arg(created.size() + 1), &log);
        // Tracks and landing are copied into the player as it is made, so a test has to set them
        // on the core before the takeover begins; later changes do not reach players already
        // created.
        player->tracks = newPlayerTracks;
        player->landing = newPlayerLanding;
        created << player;
        return player;
    }
    bool hardwareDecodeEnabled() const override { return true; }
};

// Walks through the phases a session has: open goes from idle to starting and then active, or back
// to idle when it fails. Going from active to finishing is done by the tests, and completeTerminal
// returns it to idle.
class FakePipWindow final : public DesktopPipWindow {
public:
    DesktopPipSessionPhase current = DesktopPipSessionPhase::idle;
    QList<DesktopPipLaunchRequest> opened;
    QStringList completed;
    int restoreRequests = 0;
    bool openFails = false;
    // Held while starting, when set; a cancel ends it.
    std::shared_ptr<QPromise<void>> ready;
    bool cancelled = false;
    int sessions = 0;

    DesktopPipSessionPhase phase() const override { return current; }
    QString createSessionId() override { return QStringLiteral("session-%1").arg(++sessions); }
    // The request is recorded before any wait, so a start that fails still shows in opened.
    // Without a ready promise the coroutine does not suspend and the window is active at once.
    QCoro::Task<> open(DesktopPipLaunchRequest request) override
    {
        opened << request;
        current = DesktopPipSessionPhase::starting;
        if (ready) {
            QFuture<void> wait = ready->future();
            co_await wait;
        }
        // The phase returns to idle before either throw, so the caller's handler already sees a
        // window without a session. A cancel is tested first and wins over openFails, because the
        // caller must tell the two apart by the exception's type.
        if (cancelled || openFails) {
            current = DesktopPipSessionPhase::idle;
            if (cancelled)
                throw DesktopPipStartupCancelled();
            throw std::runtime_error("the window never reported ready");
        }
        current = DesktopPipSessionPhase::active;
    }
    QCoro::Task<> requestTerminal() override
    {
        // The same request means two things. While starting it cancels, and finishing the promise
        // wakes the suspended open, which then finds cancelled set. In the other phases it is
        // counted as a wish to restore, and the session goes on until the test ends it.
        if (current == DesktopPipSessionPhase::starting) {
            cancelled = true;
            if (ready)
                ready->finish();
        } else {
            ++restoreRequests;
        }
        co_return;
    }
    // Accepts any id and notes it, so a test can check that the right session was ended, and not
    // just that one was.
    void completeTerminal(const QString& sessionId) override
    {
        completed << sessionId;
        current = DesktopPipSessionPhase::idle;
    }
    // Keeps the terminal listener and drops the state listener. The tests that need playback
    // reports call handleDesktopPipState themselves.
    void setListeners(TerminalListener terminal, StateListener) override { onTerminal = std::move(terminal); }
    // The shell's handler of a session's end, as the window calls it.
    TerminalListener onTerminal;
};

// The id decides the name: item(1) has the path /media/videos/clip1.mp4, which the entry and
// return tests expect. No such file is needed as long as fake players open it.
DownloadEntity item(qint64 id)
{
    DownloadEntity d;
    d.id = id;
    d.filename = QStringLiteral("clip%1.mp4").arg(id);
    d.savePath = QStringLiteral("/media/videos");
    return d;
}

// Puts the real PersistentPlayback and right panel on top of the recording core. Tests drive it by
// publishing overlays or emitting player signals, then read the core's log and state.
class PlaybackHostTest : public tarvo::test::TempEnvTest {
protected:
    void SetUp() override
    {
        AppLogger::reset();
        core->queue = {item(1), item(2), item(3)};
        // The first hook tells the playback host whether the shell is mounted, the second carries
        // an overlay's item to the right panel. Both capture the fixture, so the host must not
        // outlive it.
        playback = std::make_unique<PersistentPlayback>(core, PersistentPlayback::Hooks{
                                                                  [this] { return mounted; },
                                                                  [this](const DownloadEntity& d) {
                                                                      syncVisibleRightPanelToPersistentPlayback(panel, d);
                                                                  }});
        // Has to run before a test shows an overlay, as the host learns of overlays through the
        // core's signals.
        playback->setupPlayerStateListeners();
    }

    std::shared_ptr<FakePlayer> player(const QString& name)
    {
        // Neither registered nor shown: the caller decides both, which lets a test build a player
        // that the registry does not know.
        auto p = std::make_shared<FakePlayer>(name, &core->log);
        return p;
    }
    MiniVideoPlayerState overlay(std::shared_ptr<FakePlayer> p, qint64 downloadId, const QString& playerId = QStringLiteral("v"))
    {
        // The id defaults to "v" for all video overlays, so successive players compete for one
        // registry entry, the situation the replacement tests need.
        MiniVideoPlayerState s;
        s.player = std::move(p);
        s.displayName = QStringLiteral("Clip %1").arg(downloadId);
        s.download = item(downloadId);
        s.playerId = playerId;
        return s;
    }
    // Shows a video overlay the way the playback core does: registered, then published.
    std::shared_ptr<FakePlayer> showVideo(const QString& name, qint64 downloadId)
    {
        auto p = player(name);
        // Written straight into the map, not through registerPlayer, so setting up an overlay
        // leaves no "register" entry in the log that a test later compares.
        core->registry.insert(videoOverlayRegistryId(QStringLiteral("v")), p);
        core->setVideoOverlay(overlay(p, downloadId));
        return p;
    }
    void turn()
    {
        // Several passes, because a handled event can post another: a finished future resumes a
        // coroutine, which may then queue a disposal. No real time is waited for.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    QString log() const
    {
        QString text;
        // Joins the log files found under the test's own root, hidden ones included. The directory
        // order is not fixed, so the tests ask whether a text occurs or how often, not where.
        QDirIterator logs(env.root(), {QStringLiteral("*.log")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (logs.hasNext()) {
            QFile file(logs.next());
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    // Members are destroyed in reverse order, so the playback host goes before the panel, the flag
    // and the core that its hooks and calls reach.
    std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
    RightPanelNotifier panel;
    bool mounted = true;
    std::unique_ptr<PersistentPlayback> playback;
};

TEST(PlaybackQueue, CompletionEdgesAndTheRollbackPlace)
{
    PlayerCompletionEdgeGate gate;
    QList<bool> accepted;
    // Counts changes to true, not true values: the second true repeats the first ending and is
    // refused, and the false in between arms the gate for the fourth.
    for (bool completed : {true, true, false, true})
        accepted << gate.accept(completed);
    EXPECT_EQ(accepted, (QList<bool>{true, false, false, true}));
    gate.reset();
    EXPECT_TRUE(gate.accept(true)) << "a reset lets the next true count";

    struct Case {
        const char* name;
        std::optional<qint64> current;
        QList<qint64> ids;
        std::optional<qint64> before;
        std::optional<int> expected;
    };
    // The first argument below is the item the queue tried to move to, here 2. A place is returned
    // when 2 is still current and the earlier item is still listed: in {5, 1, 2, 1} the earlier
    // item 1 gives place 1, not 3. With 3 current, the queue has moved since and must be left
    // alone.
    const std::vector<Case> cases = {
        {"back to the finished item", 2, {1, 2, 3}, 1, 0},
        {"its first place when it is listed twice", 2, {5, 1, 2, 1}, 1, 1},
        {"nothing was current before", 2, {1, 2, 3}, std::nullopt, std::nullopt},
        {"the queue moved on since", 3, {1, 2, 3}, 1, std::nullopt},
        {"the finished item left the queue", 2, {2, 3}, 1, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playbackQueueRollbackIndex(2, c.current, c.ids, c.before), c.expected) << c.name;
}

// An overlay owns the playback surface while it shows, moves the right panel's detail to its item
// (but never the quick start), and a player it replaced is disposed after the frame unless a newer
// player took its registry id; clearing the overlay lets the surface go.
TEST_F(PlaybackHostTest, OverlaysOwnTheSurfaceFollowThePanelAndLetReplacedPlayersGo)
{
    // Starts from an item that is in no overlay, so the change to item 1 can only come from
    // following the overlay.
    panel.showDetail(item(9));
    auto first = showVideo(QStringLiteral("p1"), 1);
    EXPECT_EQ(core->session.kind, PlaybackSurfaceKind::miniPlayer);
    EXPECT_EQ(core->session.ownerId, QStringLiteral("v"));
    EXPECT_EQ(panel.state().item->id, 1) << "the panel's detail follows the overlay";

    struct Case {
        const char* name;
        bool newerPlayerTakesTheId;
        bool disposed;
    };
    // The cases build on each other: the player shown in the first becomes the replaced one in the
    // second. They differ in whether the registry id already holds the newcomer when the overlay
    // changes.
    for (const Case& c : {Case{"the id still holds the replaced player", false, true},
                          Case{"a newer player holds the id", true, false}}) {
        SCOPED_TRACE(c.name);
        auto next = player(QStringLiteral("next"));
        if (c.newerPlayerTakesTheId)
            core->registry.insert(videoOverlayRegistryId(QStringLiteral("v")), next);
        core->setVideoOverlay(overlay(next, 2));
        // Disposal is put off, so what is still drawing the old player in this frame does not lose
        // it midway. The check right after the change pins that delay, and the one after turn()
        // pins the outcome.
        EXPECT_FALSE(first->disposed) << "not before the frame";
        turn();
        EXPECT_EQ(first->disposed, c.disposed);
        first = next;
        // The disposal in the first case also emptied the registry entry, so the current player is
        // put back as the next case's starting point.
        core->registry.insert(videoOverlayRegistryId(QStringLiteral("v")), first);
    }

    panel.showQuickStart();
    // Item 3 differs from the item shown before, so a panel that followed overlays blindly would
    // leave the quick start here.
    core->setVideoOverlay(overlay(first, 3));
    EXPECT_EQ(panel.state().mode, RightPanelMode::quickStart) << "the quick start stays";

    core->setVideoOverlay(std::nullopt);
    EXPECT_EQ(core->session.kind, PlaybackSurfaceKind::none);

    // The audio mini player claims and lets go of the same surface kind.
    MiniPlayerState audio{player(QStringLiteral("a1")), item(2), QStringLiteral("a")};
    core->setAudioOverlay(audio);
    EXPECT_EQ(core->session.ownerId, QStringLiteral("a"));
    core->setAudioOverlay(std::nullopt);
    EXPECT_EQ(core->session.kind, PlaybackSurfaceKind::none);
}

// An item that ends in an overlay records its end and plays the next one on the same surface, once
// per ending however often the player says so; a route that neither plays it nor was superseded
// puts the queue back on the finished item, unless the user moved the queue meanwhile.
TEST_F(PlaybackHostTest, AnEndedItemAdvancesTheQueueOnceOrGoesBack)
{
    using Outcome = PlaybackSurfaceRouteOutcome;
    struct Case {
        const char* name;
        Outcome outcome;
        bool throws;
        bool userJumps;
        // Zero selects a queue with the single item 1, for which no route may be asked; the other
        // value selects three items.
        int lastItem;
        int expectedIndex;
        QString logged;
    };
    // The queue moves from 0 to 1 before the route is known. Unavailable and thrown routes bring
    // it back to 0, while superseded keeps 1. After a jump to 2 the current item is 3, no longer
    // the 2 that was tried, so the rollback finds no place and the jump stands.
    const std::vector<Case> cases = {
        {"routed", Outcome::routed, false, false, 2, 1, {}},
        {"superseded", Outcome::superseded, false, false, 2, 1, {}},
        {"unavailable", Outcome::unavailable, false, false, 2, 0,
         QStringLiteral("Cannot advance video overlay queue on the active surface: clip2.mp4 outcome=unavailable")},
        {"unavailable after the user jumped", Outcome::unavailable, false, true, 2, 2, {}},
        {"a thrown route", Outcome::routed, true, false, 2, 0, QStringLiteral("Cannot advance video overlay playback queue")},
        {"no next item", Outcome::routed, false, false, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core->queue = c.lastItem == 0 ? QList<DownloadEntity>{item(1)} : QList<DownloadEntity>{item(1), item(2), item(3)};
        core->index = 0;
        core->outcome = c.outcome;
        core->routeThrows = c.throws;
        core->log.clear();
        QPromise<void> route;
        // The route stays pending until finish() below. That leaves room to look at the advancing
        // flag and to move the queue while the answer is still out.
        route.start();
        core->routeGate = route.future();
        auto p = showVideo(QStringLiteral("p"), 1);

        Q_EMIT p->completedChanged(true);
        // Repeats the same ending with no false in between. It must add neither a second end
        // record nor a second route, which the counts below check.
        Q_EMIT p->completedChanged(true);
        // With a single item there is nothing to route, so the advance may already be over at this
        // point.
        EXPECT_TRUE(playback->advancingVideo() || c.lastItem == 0);
        if (c.userJumps)
            core->index = 2;
        route.finish();
        // The waiting coroutine is resumed through the event loop, so the results can be read
        // after these passes and not straight after finish().
        turn();
        EXPECT_FALSE(playback->advancingVideo());
        EXPECT_EQ(core->index, c.expectedIndex);
        EXPECT_EQ(core->log.count(QStringLiteral("end 1")), 1) << core->log.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(core->log.filter(QStringLiteral("route")).size(), c.lastItem == 0 ? 0 : 1);
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(log().contains(c.logged)) << log().toStdString();
        }
        // Clears the surface so the next case starts without an overlay.
        core->setVideoOverlay(std::nullopt);
    }

    // A late ending of a player the overlay no longer shows moves nothing.
    core->routeGate.reset();
    core->queue = {item(1), item(2), item(3)};
    core->index = 0;
    core->log.clear();
    auto old = showVideo(QStringLiteral("old"), 1);
    // A copy of the state taken while the old player was shown. The next overlay has the same item
    // and the same player id, so the two states differ in their player alone, and the late ending
    // has to be told apart by that.
    MiniVideoPlayerState stale = *core->video;
    showVideo(QStringLiteral("new"), 1);
    awaitTask(playback->handleMiniVideoPlaybackCompleted(stale));
    EXPECT_EQ(core->index, 0);
    EXPECT_TRUE(core->log.filter(QStringLiteral("end")).isEmpty());
    // The audio mini player advances the same way.
    MiniPlayerState audio{player(QStringLiteral("a")), item(1), QStringLiteral("a")};
    // No gate is set any more and the last case left the outcome at routed, so this route answers
    // at once.
    core->setAudioOverlay(audio);
    Q_EMIT audio.player->completedChanged(true);
    turn();
    EXPECT_EQ(core->index, 1);
}

// Closing an overlay keeps its resume point, pauses, clears the state and only then lets the
// player go; a player that was already disposed is closed all the same.
TEST_F(PlaybackHostTest, ClosingAnOverlayKeepsItsPlaceAndLetsThePlayerGo)
{
    // In the second round positionMs() and pause() throw, so the resume point and the pause are
    // missing from the expected log. The unregister and dispose entries must come all the same, or
    // a dead player would keep its registry entry.
    for (bool alreadyDisposed : {false, true}) {
        SCOPED_TRACE(alreadyDisposed ? "disposed player" : "live player");
        core->log.clear();
        auto p = showVideo(QStringLiteral("p"), 2);
        p->position = 42'000;
        p->isPlaying = true;
        p->disposed = alreadyDisposed;
        EXPECT_TRUE(awaitTask(playback->closeMiniVideoPlayer(*core->video)));
        EXPECT_FALSE(core->video.has_value());
        EXPECT_FALSE(core->registry.contains(videoOverlayRegistryId(QStringLiteral("v"))));
        EXPECT_TRUE(p->disposed);
        const QStringList expected = alreadyDisposed
                                         ? QStringList{QStringLiteral("unregister pip_video_v and dispose"), QStringLiteral("p dispose")}
                                         : QStringList{QStringLiteral("resume point 2 at 42000"), QStringLiteral("p pause"),
                                                       QStringLiteral("unregister pip_video_v and dispose"),
                                                       QStringLiteral("p dispose")};
        // Compares the whole sequence, so the order counts too: the place is saved and the player
        // paused while it still answers, and disposal comes last.
        EXPECT_EQ(core->log, expected);
    }
    auto a = player(QStringLiteral("a"));
    core->registry.insert(audioOverlayRegistryId(QStringLiteral("a")), a);
    core->setAudioOverlay(MiniPlayerState{a, item(3), QStringLiteral("a")});
    awaitTask(playback->closeMiniAudioPlayer(*core->audio));
    EXPECT_FALSE(core->audio.has_value());
    EXPECT_TRUE(a->disposed);
}

class DesktopPipTest : public PlaybackHostTest {
protected:
    void SetUp() override
    {
        // The handoff built below takes a reference to the playback host, which the base set-up
        // creates.
        PlaybackHostTest::SetUp();
        DesktopPipHandoff::Hooks hooks;
        // Logs the call, so a test can compare when the main window is shown with when the new
        // player is registered.
        hooks.showMainWindow = [this]() -> QCoro::Task<> {
            core->log << QStringLiteral("show main window");
            co_return;
        };
        hooks.pushVideoPlayer = [this](VideoPlayerLaunch launch) { launches << launch; };
        // Returns at once, so the waits between repeated seeks cost the tests no time.
        hooks.seekWait = []() -> QCoro::Task<> { co_return; };
        pip = std::make_unique<DesktopPipHandoff>(*playback, window, hooks);
    }
    // A session that runs: the overlay carries its id, the window is active.
    std::shared_ptr<FakePlayer> enter(qint64 downloadId = 1)
    {
        // Leaves the host at 61500 ms and playing before the toggle, the values the launch request
        // has to carry. The window opens without a gate here, so the session is active when the
        // awaited toggle returns.
        auto p = showVideo(QStringLiteral("host"), downloadId);
        p->position = 61'500;
        p->isPlaying = true;
        awaitTask(pip->togglePip());
        return p;
    }

    std::shared_ptr<FakePipWindow> window = std::make_shared<FakePipWindow>();
    // Declared after the window and destroyed first. As a member of the derived fixture it also
    // goes before the playback host it refers to.
    std::unique_ptr<DesktopPipHandoff> pip;
    QList<VideoPlayerLaunch> launches;
};

TEST(DesktopPipSeek, SettlesWithinItsToleranceOrGivesUpAfterThreeSeeks)
{
    struct Case {
        const char* name;
        qint64 target;
        QList<qint64> landings;
        bool settled;
        int seeks;
    };
    // A landing 200 or 700 ms off the target counts as settled, one 1000 ms off does not. The last
    // case lists four landings for three allowed seeks, so a fourth seek would fail the count and
    // not run out of data.
    const std::vector<Case> cases = {
        {"a target of 0", 0, {}, true, 0},
        {"lands at once", 30'000, {30'200}, true, 1},
        {"lands on the second seek", 30'000, {12'000, 29'300}, true, 2},
        {"always a second off", 30'000, {31'000, 31'000, 31'000, 31'000}, false, 3},
    };
    for (const Case& c : cases) {
        int seeks = 0;
        qint64 position = 0;
        QList<qint64> landings = c.landings;
        const bool settled = awaitTask(settleDesktopPipSeek(
            [&] { return position; },
            [&](qint64) -> QCoro::Task<> {
                ++seeks;
                // Takes the next landing and ignores the target asked for, so the case alone
                // decides where the player ends up.
                position = landings.takeFirst();
                co_return;
            },
            c.target, [] () -> QCoro::Task<> { co_return; }));
        EXPECT_EQ(settled, c.settled) << c.name;
        EXPECT_EQ(seeks, c.seeks) << c.name;
    }
}

// Entering pauses the overlay's player and opens the window with its place; a start that fails or
// is cancelled (the shortcut again while it starts) gives the media back to the overlay, playing
// again when it was. Without an overlay the shortcut does nothing.
TEST_F(DesktopPipTest, EntryHandsTheMediaOverOrGivesItBack)
{
    // Runs before an overlay exists, so there is no media to hand over.
    awaitTask(pip->togglePip());
    EXPECT_TRUE(window->opened.isEmpty()) << "no overlay: nothing to enter with";

    auto p = enter();
    ASSERT_EQ(window->opened.size(), 1);
    const DesktopPipLaunchRequest request = window->opened.first();
    EXPECT_EQ(request.sourcePath, QStringLiteral("/media/videos/clip1.mp4"));
    EXPECT_EQ(request.positionMs, 61'500);
    // The request must be read from the player before it is paused, as the host is already stopped
    // when these checks run.
    EXPECT_TRUE(request.playing);
    EXPECT_EQ(request.audioTrackId, QStringLiteral("auto"));
    EXPECT_EQ(core->video->sessionId, request.sessionId);
    EXPECT_EQ(core->session.kind, PlaybackSurfaceKind::pictureInPicture);
    EXPECT_FALSE(p->isPlaying) << "the host player waits paused";
    EXPECT_FALSE(pip->entering());
    awaitTask(pip->togglePip());
    EXPECT_EQ(window->restoreRequests, 1) << "the shortcut during a session asks the window to restore";
    window->current = DesktopPipSessionPhase::idle;
    core->setVideoOverlay(std::nullopt);

    struct Case {
        const char* name;
        bool cancelled;
    };
    for (const Case& c : {Case{"a failed start", false}, Case{"a start cancelled by the shortcut", true}}) {
        SCOPED_TRACE(c.name);
        // Keeps open() in the starting phase until the test finishes the promise or cancels.
        window->ready = std::make_shared<QPromise<void>>();
        window->ready->start();
        window->cancelled = false;
        window->openFails = !c.cancelled;
        auto q = showVideo(QStringLiteral("q"), 2);
        q->isPlaying = true;
        // Not awaited here: the toggle stays suspended until the window answers, and the answer is
        // given further down by this same test.
        QCoro::Task<> entering = pip->togglePip();
        turn();
        EXPECT_TRUE(pip->entering());
        EXPECT_TRUE(core->video->sessionId.has_value());
        // The second toggle meets a window that is still starting, so it reaches requestTerminal,
        // which finishes the promise as a cancel. The other branch finishes it directly and lets
        // openFails decide.
        if (c.cancelled)
            awaitTask(pip->togglePip());
        else
            window->ready->finish();
        turn();
        EXPECT_FALSE(pip->entering());
        EXPECT_FALSE(core->video->sessionId.has_value());
        // The surface was claimed for picture-in-picture on entry and must be back with the
        // overlay, along with the cleared session id and the resumed playback.
        EXPECT_EQ(core->session.kind, PlaybackSurfaceKind::miniPlayer);
        EXPECT_TRUE(q->isPlaying);
        core->setVideoOverlay(std::nullopt);
    }
    // Both cases have run by now, so a count of one means that the cancelled start logged no
    // failure.
    EXPECT_EQ(log().count(QStringLiteral("Desktop PiP entry failed")), 1) << "a cancel is not a failure";
}

// The window's reports advance the queue once per ended item; a new session counts afresh.
TEST_F(DesktopPipTest, ReportsAdvanceTheQueueOncePerEndedItemAndSession)
{
    enter();
    const QString session = *core->video->sessionId;
    // Begins as not completed, so the first completed report below is a clear change from false to
    // true.
    DesktopPipPlaybackState report{session, 10'000, true, 80, 1, 20'000, false};
    pip->handleDesktopPipState(report);
    report.completed = true;
    pip->handleDesktopPipState(report);
    // The same completed report again: the window may keep sending it, and the queue must still
    // have moved just once, to index 1.
    pip->handleDesktopPipState(report);
    turn();
    EXPECT_EQ(core->index, 1);
    EXPECT_EQ(core->log.filter(QStringLiteral("route")), QStringList{QStringLiteral("route 2 restart=1")});

    // A new session's first completed report counts even without a false before it.
    core->video = core->video->copyWithDesktopPipSession(QStringLiteral("session-next"));
    // The report still says completed from the last item. Only its session id changes, so a
    // counter that did not start afresh per session would refuse it and leave the queue at 1.
    report.sessionId = QStringLiteral("session-next");
    pip->handleDesktopPipState(report);
    turn();
    EXPECT_EQ(core->index, 2);
    // A report of a session the overlay does not carry moves nothing.
    report.sessionId = QStringLiteral("other");
    // Set back so that a wrong advance would show as 1; the report itself is still a completed
    // one.
    core->index = 0;
    pip->handleDesktopPipState(report);
    turn();
    EXPECT_EQ(core->index, 0);
}

// The end of a session brings the media back into the overlay (paused, or playing after it is on
// the screen), into the full player, or closes it; a stale event or a failed return still ends the
// session, and a failed return leaves no overlay pointing to a dead session.
TEST_F(DesktopPipTest, TheEndOfASessionReturnsOrClosesTheMediaAndAlwaysEndsIt)
{
    using Action = DesktopPipExitAction;
    // Each case enters a session, ends it with the given action and looks at what became of the
    // overlay, the players and the window. The audio track is the one the host player has selected
    // at the end.
    struct Case {
        const char* name;
        Action action;
        bool playing;
        bool stale;
        bool seekNeverSettles;
        QString audioTrack;
    };
    const std::vector<Case> cases = {
        {"back to the overlay, paused", Action::restoreOverlay, false, false, false, QStringLiteral("2")},
        {"back to the overlay, playing; a track no longer listed", Action::restoreOverlay, true, false, false, QStringLiteral("9")},
        {"into the full player", Action::openPlayer, true, false, false, QStringLiteral("2")},
        {"closed", Action::close, false, false, false, QStringLiteral("2")},
        {"a stale event", Action::restoreOverlay, false, true, false, QStringLiteral("2")},
        {"a seek that never settles", Action::restoreOverlay, false, false, true, QStringLiteral("2")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core->created.clear();
        // The new player lists tracks "1" and "2". A host choice of "2" can be carried over, while
        // "9" cannot and has to fall back.
        core->newPlayerTracks = {{TrackKind::audio, {QStringLiteral("1"), QStringLiteral("2")}}};
        // Always landing 1000 ms late is outside what the seek accepts, so this variant uses up
        // the attempts and makes the return fail.
        core->newPlayerLanding = c.seekNeverSettles ? std::function<qint64(qint64)>([](qint64 t) { return t + 1000; })
                                                    : std::function<qint64(qint64)>([](qint64 t) { return t; });
        launches.clear();
        auto host = enter(1);
        // Cleared after the entry, so the order checks below see the return alone.
        core->log.clear();
        // Set after the window opened and absent from its report, so the new player can get this
        // choice only from the retained host.
        host->selected[TrackKind::audio] = {c.audioTrack, false};
        const QString session = *core->video->sessionId;
        // Without the overlay nothing carries the session's id any more, which makes the coming
        // event stale.
        if (c.stale)
            core->setVideoOverlay(std::nullopt);
        const DesktopPipPlaybackState last{session, 95'400, c.playing, 55, 1.5, 300'000, false};
        window->current = DesktopPipSessionPhase::finishing;
        awaitTask(pip->handleDesktopPipEvent(DesktopPipEvent{c.action, last}));

        // Checked before the cases part ways, since a session that is not completed would keep the
        // window from going idle.
        EXPECT_EQ(window->completed.last(), session) << "every path ends the session";
        EXPECT_EQ(window->current, DesktopPipSessionPhase::idle);
        if (c.stale) {
            EXPECT_TRUE(log().contains(QStringLiteral("Ignoring stale desktop PiP terminal event: session=") + session));
            EXPECT_TRUE(core->created.isEmpty());
            continue;
        }
        // The new player had already been made when the seek gave up, so it must be disposed, and
        // the overlay cleared because its session is over.
        if (c.seekNeverSettles) {
            EXPECT_TRUE(log().contains(QStringLiteral("Desktop PiP terminal handoff failed: session=") + session));
            EXPECT_FALSE(core->video.has_value()) << "no overlay is left on a dead session";
            ASSERT_EQ(core->created.size(), 1);
            EXPECT_TRUE(core->created.first()->disposed);
            continue;
        }
        const QString id = videoOverlayRegistryId(QStringLiteral("v"));
        if (c.action == Action::close) {
            EXPECT_FALSE(core->video.has_value());
            EXPECT_TRUE(host->disposed);
            // The entry is built from a player's position, and the host stood at 61500 when the
            // session began. The window's 95400 therefore has to reach the player before the
            // resume point is saved.
            EXPECT_TRUE(core->log.contains(QStringLiteral("resume point 1 at 95400"))) << "the place the window reached";
            continue;
        }
        EXPECT_TRUE(host->disposed) << "the retained host player is not reused";
        ASSERT_EQ(core->created.size(), 1);
        const std::shared_ptr<FakePlayer> fresh = core->created.first();
        EXPECT_EQ(fresh->opened, QStringLiteral("/media/videos/clip1.mp4"));
        EXPECT_EQ(fresh->position, 95'400);
        EXPECT_EQ(fresh->vol, 55);
        EXPECT_EQ(fresh->speed, 1.5);
        // The unlisted "9" ends as "auto", the choice a fake player starts with.
        EXPECT_EQ(fresh->selected[TrackKind::audio].id, c.audioTrack == QLatin1String("9") ? QStringLiteral("auto") : c.audioTrack);
        // The main window shows before the new player takes the overlay's place.
        ASSERT_TRUE(core->log.contains(QStringLiteral("show main window")));
        // indexOf gives -1 for an absent entry, which would pass on the left side; the assertion
        // above rules that out. A missing register entry on the right gives -1 too and fails the
        // comparison.
        EXPECT_LT(core->log.indexOf(QStringLiteral("show main window")), core->log.indexOf(QStringLiteral("register ") + id));
        if (c.action == Action::openPlayer) {
            EXPECT_FALSE(core->video.has_value());
            // The registry must give up the player without disposing it, because the launched
            // screen now holds the same one, still playing.
            EXPECT_FALSE(core->registry.contains(id)) << "the player passed to the screen";
            EXPECT_EQ(core->session.kind, PlaybackSurfaceKind::expanded);
            ASSERT_EQ(launches.size(), 1);
            EXPECT_EQ(launches.first().player, fresh);
            ASSERT_NE(launches.first().videoController, nullptr) << "the output made before the file opened goes with the player";
            EXPECT_EQ(launches.first().videoController->player(), fresh);
            EXPECT_EQ(launches.first().startPositionMs, 95'400);
            EXPECT_TRUE(launches.first().playing);
            EXPECT_FALSE(fresh->disposed);
        } else {
            ASSERT_TRUE(core->video.has_value());
            EXPECT_EQ(core->video->player, fresh);
            EXPECT_FALSE(core->video->sessionId.has_value());
            EXPECT_EQ(core->video->startPositionMs, 95'400);
            // The id has to point to the new player before the delayed disposal of the replaced
            // one runs; the check after turn() below relies on it.
            EXPECT_EQ(core->registry.value(id), fresh);
            EXPECT_EQ(core->session.kind, PlaybackSurfaceKind::miniPlayer);
            EXPECT_EQ(fresh->isPlaying, c.playing);
            turn();
            EXPECT_FALSE(fresh->disposed) << "the replacement's disposal after the frame spares the new player";
        }
        core->setVideoOverlay(std::nullopt);
    }
    EXPECT_FALSE(awaitTask(pip->prepareMainWindowForShow())) << "no system picture-in-picture here: the show is not delayed";
}

// In the window: the picture-in-picture key enters with the video overlay and, pressed again,
// asks the window to give the media back; the right panel's detail follows the overlay's item.
TEST_F(PlaybackHostTest, TheShellFollowsTheOverlaysAndThePictureInPictureKey)
{
    // The real shell builds its playback host and panel from this container, not from the
    // fixture's members. The home page is replaced by a placeholder, as the test needs nothing
    // from it.
    ProviderContainer container;
    container.overrideWith(homeDestinationFactoryProvider, [](ProviderRef&) {
        return std::make_shared<HomeDestinationFactory>(HomeDestinationFactory{
            [](ProviderContainer&, QWidget* parent) -> HomeDestination* { return new PlaceholderHomePage(parent); }});
    });
    QMainWindow window;
    window.resize(1280, 720);
    auto* shell = new AppScaffold(container, Brand::tarvo);
    window.setCentralWidget(shell);
    window.show();
    // A core of its own: the fixture's playback host already listens to the member core, and two
    // hosts reacting to the same overlay would blur who did what.
    auto core2 = std::make_shared<FakeCore>();
    core2->queue = {item(1), item(2)};
    auto pipWindow = std::make_shared<FakePipWindow>();
    shell->mountPlayback(core2, pipWindow);
    ASSERT_TRUE(KeyboardService::onTogglePip);

    // Calls the installed handler directly, without sending a key event through the window.
    KeyboardService::onTogglePip();
    turn();
    EXPECT_TRUE(pipWindow->opened.isEmpty()) << "no overlay: the key does nothing";

    auto& rightPanel = container.read(rightPanelProvider);
    rightPanel.showDetail(item(9));
    auto p = std::make_shared<FakePlayer>(QStringLiteral("p"), &core2->log);
    p->isPlaying = true;
    MiniVideoPlayerState state;
    state.player = p;
    state.download = item(2);
    state.playerId = QStringLiteral("v");
    core2->setVideoOverlay(state);
    EXPECT_EQ(rightPanel.state().item->id, 2);
    KeyboardService::onTogglePip();
    // The handler returns nothing to await, so the test runs the event loop until the window is
    // active, for 5 seconds at most.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pipWindow->current == DesktopPipSessionPhase::active; }, 5000));
    EXPECT_EQ(pipWindow->opened.size(), 1);
    EXPECT_FALSE(p->isPlaying);
    KeyboardService::onTogglePip();
    turn();
    EXPECT_EQ(pipWindow->restoreRequests, 1);

    // Deleted early to check that its handler is taken out. The handler is static and would
    // otherwise point to a shell that no longer exists.
    delete shell;
    EXPECT_FALSE(KeyboardService::onTogglePip) << "a gone shell leaves no key behind";
}

// Animation time that moves only when the test moves it.
class PipReturnAnimationClock : public QAnimationDriver {
public:
    qint64 elapsed() const override { return m_now; }
    // The first advance ticks at the unchanged time, which gives newly joined animations their
    // starting point. The second comes after the clock has moved, so step(100) carries them 100 ms
    // forward.
    void step(qint64 ms)
    {
        // Animations started meanwhile join the timer on the next pass of the event loop.
        QCoreApplication::processEvents();
        advance();
        m_now += ms;
        advance();
    }

private:
    qint64 m_now = 0;
};

int pipReturnColourDistance(QRgb a, QRgb b)
{
    // Sum of the three channel differences, from 0 to 765, without alpha. For (10, 20, 30) and
    // (13, 16, 30) it is 3 + 4 + 0 = 7, within the 12 that the checks below accept as the same
    // colour.
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The full player taken back from picture-in-picture grows out of the window's bottom-right
// corner, where the picture-in-picture window stood: on the way the shell still shows at the
// top-left while the player already covers the middle, and once the growth has run the player
// stands whole in its place with nothing left over it. Closed, it shrinks back to that corner.
TEST_F(PlaybackHostTest, TheFullPlayerTakenBackFromPictureInPictureGrowsFromTheCornerAndEndsWhole)
{
    // Animations must run here even where the system setting turns them off, or there would be no
    // halfway state to look at. The override sits in a shared instance and is taken back at the
    // end.
    DesktopAppearance::instance().setAnimationsDisabledOverride(false);
    ProviderContainer container;
    container.overrideWith(homeDestinationFactoryProvider, [](ProviderRef&) {
        return std::make_shared<HomeDestinationFactory>(HomeDestinationFactory{
            [](ProviderContainer&, QWidget* parent) -> HomeDestination* { return new PlaceholderHomePage(parent); }});
    });
    container.overrideWithValue(sharedPreferencesProvider, std::make_shared<PreferencesStore>(env.path(QStringLiteral("preferences.json"))));
    container.overrideWith(playerDownloadRepositoryProvider, [](ProviderRef&) { return std::shared_ptr<DownloadRecordUpdates>(); });
    container.overrideWithValue(playerManagerProvider, std::make_shared<PlayerManager>());
    const auto headless = [] { return std::make_shared<MpvPlayer>(MpvPlayerOptions{QStringLiteral("null"), QStringLiteral("null")}); };
    container.overrideWithValue(mediaPlayerFactoryProvider, std::make_shared<MediaPlayerFactory>(headless));
    container.overrideWithValue(playerScreensProvider, composePlayerScreens(container));
    QMainWindow window;
    window.resize(960, 540);
    auto* shell = new AppScaffold(container, Brand::tarvo);
    window.setCentralWidget(shell);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    auto core2 = std::make_shared<FakeCore>();
    // The player that takes over is a real one and opens the file, so this test needs a playable
    // clip. The host that waits during the session remains a fake.
    core2->makePlayer = headless;
    auto pipWindow = std::make_shared<FakePipWindow>();
    shell->mountPlayback(core2, pipWindow);
    ASSERT_TRUE(pipWindow->onTerminal);
    const QString folder = env.path(QStringLiteral("media"));
    QDir().mkpath(folder);
    // A generated test picture of 160 by 120 at 10 frames a second for 20 seconds, long enough for
    // the return at 4000 ms to lie inside it.
    const QString made = TestMedia::make(QStringLiteral("pip_return_20s.mp4"),
                                         {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                          QStringLiteral("testsrc=size=160x120:rate=10:duration=20"), QStringLiteral("-c:v"),
                                          QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast")});
    // Copied under the name that item(5) carries, since the source path is put together from the
    // folder and the file name.
    ASSERT_TRUE(QFile::copy(made, QDir(folder).filePath(QStringLiteral("clip5.mp4"))));
    DownloadEntity clip = item(5);
    clip.savePath = folder;
    clip.status = DownloadStatus::completed;
    auto host = std::make_shared<FakePlayer>(QStringLiteral("host"), &core2->log);
    MiniVideoPlayerState state;
    state.player = host;
    state.download = clip;
    state.displayName = clip.filename;
    state.playerId = QStringLiteral("v");
    core2->registry.insert(videoOverlayRegistryId(state.playerId), host);
    core2->setVideoOverlay(state);
    KeyboardService::onTogglePip();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pipWindow->current == DesktopPipSessionPhase::active; }, 5000));
    const QString session = *core2->video->sessionId;

    PipReturnAnimationClock clock;
    // From here until uninstall() animations move by step() alone, so a grab shows a known moment
    // however slow the machine is.
    clock.install();
    // The reference for the bare shell, taken before the player's page opens.
    const QImage shellBefore = window.grab().toImage();
    // Turns null when the page is deleted, which the closing part waits for and must survive.
    QPointer<QWidget> page;
    QObject::connect(&container.read(fullPageNavigatorProvider), &FullPageNavigator::pushRequested, &window,
                     [&page](QWidget* opened) { page = opened; });
    pipWindow->current = DesktopPipSessionPhase::finishing;
    awaitTask(pipWindow->onTerminal(DesktopPipEvent{DesktopPipExitAction::openPlayer,
                                                    DesktopPipPlaybackState{session, 4'000, false, 100, 1.0, 20'000, false}}));
    ASSERT_FALSE(page.isNull()) << "the full player opened";
    EXPECT_EQ(pipWindow->completed.last(), session);

    // A few pixels inside the page's top-left, the place the growth reaches last because it starts
    // at the bottom right.
    const QPoint corner = page->mapTo(&window, QPoint(4, 4));
    // Read on the page's own ground beside the picture: the picture's output draws apart from the
    // widgets, and a window's picture may or may not hold it.
    const QPoint middle = page->mapTo(&window, QPoint(page->width() - 40, page->height() * 45 / 100));
    // Far enough for the growth to have covered the middle, but short of its end.
    clock.step(100);
    const QImage halfway = window.grab().toImage();
    const QString shots = tarvo::test::buildDir() + QStringLiteral("/screenshots/shell");
    QDir().mkpath(shots);
    // Kept for looking at; no check reads the file.
    halfway.save(shots + QStringLiteral("/pip-return-growing.png"));
    // The page drawn by itself, in full size, tells which colours belong to the player at points
    // the growth has not reached yet.
    const QImage pageNow = page->grab().toImage();
    const qreal ratio = halfway.devicePixelRatio();
    // Points are in logical pixels and images in device pixels: at a ratio of 2 the point (4, 4)
    // reads pixel (8, 8).
    const auto at = [ratio](const QImage& image, QPoint p) { return image.pixel(int(p.x() * ratio), int(p.y() * ratio)); };
    const auto ownAt = [&](const QImage& image, QPoint inWindow) { return at(image, page->mapFrom(&window, inWindow)); };
    EXPECT_LE(pipReturnColourDistance(at(halfway, corner), at(shellBefore, corner)), 12) << "the top-left still shows the shell";
    // Compares two distances and sets no fixed limit, since the player may still be partly blended
    // with the shell at this moment.
    EXPECT_LT(pipReturnColourDistance(at(halfway, middle), ownAt(pageNow, middle)),
              pipReturnColourDistance(at(halfway, middle), at(shellBefore, middle)))
        << "the player already covers the middle of the way";
    // Gives the corner checks their meaning: if page and shell had the same colour there, the
    // earlier match with the shell would prove nothing.
    EXPECT_GT(pipReturnColourDistance(ownAt(pageNow, corner), at(shellBefore, corner)), 12) << "the player's own corner differs from the shell's";

    // Ten steps of 50 ms bring the total to 600 ms, past the end of the growth.
    for (int i = 0; i < 10; ++i)
        clock.step(50);
    const QImage ended = window.grab().toImage();
    const QImage pageEnded = page->grab().toImage();
    EXPECT_LE(pipReturnColourDistance(at(ended, corner), ownAt(pageEnded, corner)), 12) << "the player ends whole, to its corners";
    EXPECT_LE(pipReturnColourDistance(at(ended, middle), ownAt(pageEnded, middle)), 12);
    EXPECT_EQ(page->geometry(), page->parentWidget()->rect());
    const auto topmost = [&] {
        QWidget* top = nullptr;
        // Qt keeps child widgets in stacking order with the topmost last, so the last visible one
        // that overlaps the page is what lies over the others.
        for (QObject* child : page->parentWidget()->children())
            if (auto* w = qobject_cast<QWidget*>(child); w && w->isVisible() && w->geometry().intersects(page->geometry()))
                top = w;
        return top;
    };
    // What played the growth goes with the next pass of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return topmost() == page.data(); }, 5000))
        << "nothing stays over the player: " << qPrintable(topmost() ? topmost()->objectName() : QString());

    // Closed, it goes back the same way: the shell shows again at the top-left while the player
    // still covers the middle, and in the end the shell is all there is.
    const QImage lastOfPage = ended;
    // Closing the page by its key starts the way back. The picture of the finished page was taken
    // before, because the page may be gone once it is needed for comparison.
    QTest::keyClick(page.data(), Qt::Key_Escape);
    // A page that is hidden and one that is already deleted both count as closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.isNull() || !page->isVisible(); }, 20000));
    // The way back, held halfway through its 250 ms.
    QList<QVariantAnimation*> ways;
    // Picks the shrink out of the shell's animations by its running state and its length, leaving
    // out those that belong to the page itself.
    for (QVariantAnimation* way : shell->findChildren<QVariantAnimation*>())
        if (way->state() == QAbstractAnimation::Running && way->duration() == 250 &&
            (page.isNull() || !page->isAncestorOf(qobject_cast<QWidget*>(way->parent()))))
            ways << way;
    ASSERT_EQ(ways.size(), 1) << "one way back runs, over 250 ms";
    QPointer<QVariantAnimation> back(ways.first());
    // Paused first so that nothing else moves it, then set to 125 of its 250 ms. Setting the time
    // applies that moment at once, so the grab shows the middle of the way.
    back->pause();
    back->setCurrentTime(125);
    const QImage goingBack = window.grab().toImage();
    EXPECT_LE(pipReturnColourDistance(at(goingBack, corner), at(shellBefore, corner)), 12) << "the top-left shows the shell again";
    EXPECT_LT(pipReturnColourDistance(at(goingBack, middle), at(lastOfPage, middle)),
              pipReturnColourDistance(at(goingBack, middle), at(shellBefore, middle)))
        << "the player still covers the middle, fading";
    // Reaching the full duration stops the animation, and it may delete itself on stopping; the
    // guarded pointer covers that case in the wait below.
    back->setCurrentTime(back->duration());
    ASSERT_TRUE(QTest::qWaitFor([&] { return back.isNull() || back->state() == QAbstractAnimation::Stopped; }, 5000));
    // Plain event processing does not carry out pending deleteLater requests at this loop level.
    // Running them here removes what drew the shrink before the last grab.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QImage gone = window.grab().toImage();
    EXPECT_LE(pipReturnColourDistance(at(gone, middle), at(shellBefore, middle)), 12) << "the player is gone";

    // The clock is a local object, so animations must be back on the default driver before it is
    // destroyed.
    clock.uninstall();
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
    // Hiding is not enough: the page also has to be deleted in the end, which may take some passes
    // of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.isNull(); }, 20000));
}

} // namespace
