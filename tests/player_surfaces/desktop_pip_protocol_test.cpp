// The picture-in-picture contract as tables: the records' JSON, the session's transitions, the
// display choice and placement, and the teardown wait with recorded steps.
#include "features/player/presentation/surfaces/desktop_pip_protocol.h"
#include "support/await.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

// One request goes out to JSON and back; the later blocks each alter that map or that request, so
// a change to the values set here shifts their expectations too.
TEST(DesktopPipProtocol, TheRecordsTravelAsMapsWithTheirDefaultsAndTypes)
{
    DesktopPipLaunchRequest request;
    request.sessionId = QStringLiteral("s-1");
    request.sourcePath = QStringLiteral("/media/Clip #1 100%.mp4");
    request.filename = QStringLiteral("Clip #1 100%.mp4");
    // The conversion drops the part below a millisecond instead of rounding: 1234900 microseconds
    // is 1234.9 ms and becomes 1234, not 1235.
    request.positionMs = desktopPipWholeMs(1234900us);
    request.playing = true;
    request.volume = 55.5;
    request.rate = 1.25;
    request.hardwareDecodeEnabled = false;
    request.audioTrackId = QStringLiteral("2");
    request.subtitleTrackId = QStringLiteral("/subs/a.srt");
    request.subtitleTrackIsUri = true;
    const QJsonObject map = desktopPipLaunchRequestToJson(request);
    EXPECT_EQ(map.value(QStringLiteral("positionMs")).toInteger(), 1234);
    // Eleven fields are set above and audioTrackIsUri keeps its default; the count of 12 has room
    // for that flag, so a field at its default is still written.
    EXPECT_EQ(map.keys().size(), 12);
    const DesktopPipLaunchRequest back = desktopPipLaunchRequestFromJson(map);
    // The comparison is made on the JSON, so a field lost in reading shows up as its default, such
    // as a volume of 100 where 55.5 went out.
    EXPECT_EQ(desktopPipLaunchRequestToJson(back), map);

    // A missing key is no error: each one takes its default, and the source path alone is enough
    // to read a request.
    const DesktopPipLaunchRequest sparse = desktopPipLaunchRequestFromJson(QJsonObject{{QStringLiteral("sourcePath"), QStringLiteral("/a.mp4")}});
    EXPECT_TRUE(sparse.sessionId.isEmpty());
    EXPECT_EQ(sparse.positionMs, 0);
    EXPECT_FALSE(sparse.playing);
    EXPECT_EQ(sparse.volume, 100);
    EXPECT_EQ(sparse.rate, 1);
    EXPECT_FALSE(sparse.hardwareDecodeEnabled);
    EXPECT_EQ(sparse.audioTrackId, QStringLiteral("auto"));
    EXPECT_EQ(sparse.subtitleTrackId, QStringLiteral("no"));
    EXPECT_FALSE(sparse.audioTrackIsUri || sparse.subtitleTrackIsUri);

    // A key that is present with the wrong type throws and does not fall back to the default. A
    // fraction is refused for the whole milliseconds, and the number 1 does not pass for true.
    const std::pair<const char*, QJsonValue> wrong[] = {{"positionMs", 12.5},       {"positionMs", QStringLiteral("12")}, {"playing", 1},
                                                       {"volume", QStringLiteral("9")}, {"sessionId", 7}};
    for (const auto& [key, value] : wrong) {
        QJsonObject bad = map;
        bad.insert(QLatin1String(key), value);
        EXPECT_THROW(desktopPipLaunchRequestFromJson(bad), DesktopPipFormatError) << key;
    }
    // The number check is looser in this direction: a whole 80 is accepted for the fractional
    // volume, while 12.5 was refused for positionMs.
    QJsonObject integral = map;
    integral.insert(QStringLiteral("volume"), 80);
    EXPECT_EQ(desktopPipLaunchRequestFromJson(integral).volume, 80.0);

    // Only the position and the playing flag are replaced; the volume and the path come over from
    // the request.
    const DesktopPipLaunchRequest moved = desktopPipLaunchRequestCopyWith(request, 5000, false);
    EXPECT_EQ(moved.positionMs, 5000);
    EXPECT_FALSE(moved.playing);
    EXPECT_EQ(moved.volume, 55.5);
    EXPECT_EQ(moved.sourcePath, request.sourcePath);

    // The values are matched to the members by position, so reordering members of the same type
    // would still compile and silently swap them.
    DesktopPipPlaybackState state{QStringLiteral("s-1"), 61500, true, 100, 1, 120000, false};
    EXPECT_EQ(desktopPipPlaybackStateFromJson(desktopPipPlaybackStateToJson(state)).positionMs, 61500);
    EXPECT_EQ(desktopPipPlaybackStateToJson(state).keys().size(), 7);

    // The centre travels as a nested object with its own x. Without a centre the key is left out
    // altogether, which a reader can test with contains.
    const QJsonObject argument = desktopPipLaunchArgument(request, QPointF(640, 400));
    EXPECT_EQ(argument.value(QStringLiteral("windowType")).toString(), QStringLiteral("picture_in_picture"));
    EXPECT_EQ(argument.value(QStringLiteral("hostWindowCenter")).toObject().value(QStringLiteral("x")).toDouble(), 640);
    EXPECT_FALSE(desktopPipLaunchArgument(request, std::nullopt).contains(QStringLiteral("hostWindowCenter")));
    EXPECT_EQ(desktopPipExitMethod(DesktopPipExitAction::restoreOverlay), QStringLiteral("pipRestore"));
    EXPECT_EQ(desktopPipExitMethod(DesktopPipExitAction::openPlayer), QStringLiteral("pipOpenPlayer"));
    EXPECT_EQ(desktopPipExitMethod(DesktopPipExitAction::close), QStringLiteral("pipClose"));
}

// The steps share one coordinator, so each row starts in the phase the row before it left;
// inserting or moving a row changes what the following ones test. A refused call returns false and
// leaves the phase alone.
TEST(DesktopPipProtocol, OneSessionAtATimeAndOnlyItsOwnMessagesCount)
{
    DesktopPipSessionCoordinator session;
    const DesktopPipPlaybackState mine{QStringLiteral("a"), 1000, true, 100, 1, 5000, false};
    const DesktopPipPlaybackState other{QStringLiteral("b"), 1000, true, 100, 1, 5000, false};
    const DesktopPipPlaybackState anonymous{QString(), 1000, true, 100, 1, 5000, false};
    using P = DesktopPipSessionPhase;
    struct Step {
        const char* name;
        std::function<bool()> run;
        bool effect;
        P phase;
    };
    // Cancelling a start leads to finishing, not straight to idle, so finish with the same id is
    // still needed before another session can begin.
    const Step steps[] = {
        {"update while idle", [&] { return session.update(mine); }, false, P::idle},
        {"begin without id", [&] { return session.begin(QString()); }, false, P::idle},
        {"begin", [&] { return session.begin(QStringLiteral("a")); }, true, P::starting},
        {"begin again", [&] { return session.begin(QStringLiteral("b")); }, false, P::starting},
        {"ready of another", [&] { return session.markReady(other); }, false, P::starting},
        {"ready without id", [&] { return session.markReady(anonymous); }, false, P::starting},
        {"terminal before ready", [&] { return session.beginFinish(mine); }, false, P::starting},
        {"ready", [&] { return session.markReady(mine); }, true, P::active},
        {"cancel once active", [&] { return session.cancelStart(QStringLiteral("a")); }, false, P::active},
        {"state", [&] { return session.update(mine); }, true, P::active},
        {"state of another", [&] { return session.update(other); }, false, P::active},
        {"terminal", [&] { return session.beginFinish(mine); }, true, P::finishing},
        {"state while finishing", [&] { return session.update(mine); }, false, P::finishing},
        {"finish of another", [&] { return session.finish(QStringLiteral("b")); }, false, P::finishing},
        {"finish", [&] { return session.finish(QStringLiteral("a")); }, true, P::idle},
        {"begin after finish", [&] { return session.begin(QStringLiteral("c")); }, true, P::starting},
        {"cancel the start", [&] { return session.cancelStart(QStringLiteral("c")); }, true, P::finishing},
        {"finish the cancelled", [&] { return session.finish(QStringLiteral("c")); }, true, P::idle},
    };
    // The step has to run in a statement of its own before the phase is read, since the phase
    // checked is the one it leaves behind.
    for (const Step& s : steps) {
        EXPECT_EQ(s.run(), s.effect) << s.name;
        EXPECT_EQ(session.phase(), s.phase) << s.name;
    }
    // The last finish clears the id and the state as well as the phase, so nothing of session "c"
    // is carried into the next one.
    EXPECT_FALSE(session.sessionId());
    EXPECT_FALSE(session.lastState());
}

TEST(DesktopPipProtocol, PlacementRatiosSnapshotsAndTheQuitState)
{
    const QList<QRectF> areas = {QRectF(0, 0, 1920, 1040), QRectF(1920, 0, 1280, 1024)};
    struct Case {
        QPointF point;
        QRectF expected;
    };
    // The shared edge at x = 1920 belongs to the right-hand area, while 1919.5 is still in the
    // left one. A point outside both takes the nearer area: 5000 goes right and -900 goes left.
    for (const Case& c : {Case{{100, 100}, areas[0]}, Case{{1920, 10}, areas[1]}, Case{{1919.5, 10}, areas[0]},
                          Case{{5000, 500}, areas[1]}, Case{{-900, 500}, areas[0]}})
        EXPECT_EQ(selectDesktopPipDisplayArea(c.point, areas), c.expected) << c.point.x();
    // With no areas the result is an empty rectangle, not a failure.
    EXPECT_EQ(selectDesktopPipDisplayArea({1, 1}, {}), QRectF(0, 0, 0, 0));
    // The corner lies 416 from the right edge (1920 - 1504) and 241 from the bottom (1040 - 799).
    EXPECT_EQ(desktopPipBottomRightPosition(QRectF(0, 0, 1920, 1040)), QPointF(1504, 799));

    // A length of zero, infinity or NaN gives 0, so no unusable ratio comes out; past the end it
    // is capped, 500 / 200 = 2.5 becoming 1.
    EXPECT_EQ(desktopPipSeekRatio(50, 0), 0);
    EXPECT_EQ(desktopPipSeekRatio(50, std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(desktopPipSeekRatio(50, std::nan("")), 0);
    EXPECT_EQ(desktopPipSeekRatio(500, 200), 1);
    EXPECT_EQ(desktopPipSeekRatio(50, 200), 0.25);
    // The second argument wins only when the flag is true and the value is above zero; a 0 there
    // gives way to the third argument, as a false flag does.
    EXPECT_EQ(desktopPipSnapshotPosition(true, 60000, 59000), 60000);
    EXPECT_EQ(desktopPipSnapshotPosition(true, 0, 59000), 59000);
    EXPECT_EQ(desktopPipSnapshotPosition(false, 60000, 30000), 30000);

    // A reply is preferred only if its id matches the current session; otherwise the last state is
    // used, under the same condition. With no session, or no state that matches, there is nothing
    // to return.
    const DesktopPipPlaybackState last{QStringLiteral("a"), 1000, true, 100, 1, 5000, false};
    const DesktopPipPlaybackState reply{QStringLiteral("a"), 2000, false, 100, 1, 5000, false};
    const DesktopPipPlaybackState stale{QStringLiteral("old"), 3000, false, 100, 1, 5000, false};
    EXPECT_EQ(selectDesktopPipQuitState(last, reply, QStringLiteral("a"))->positionMs, 2000);
    EXPECT_EQ(selectDesktopPipQuitState(last, stale, QStringLiteral("a"))->positionMs, 1000);
    EXPECT_FALSE(selectDesktopPipQuitState(last, reply, std::nullopt));
    EXPECT_FALSE(selectDesktopPipQuitState(stale, std::nullopt, QStringLiteral("a")));
}

TEST(DesktopPipProtocol, TheTeardownWaitPollsInShortStepsWithinItsBudget)
{
    // Time is simulated: each wait is recorded and moves the clock on by its step, so the test
    // runs without sleeping. The clock has to advance here, because the wait measures its budget
    // by it.
    qint64 now = 0;
    QList<qint64> waits;
    auto wait = [&](std::chrono::milliseconds step) -> QCoro::Task<> {
        waits << step.count();
        now += step.count();
        co_return;
    };
    // A child that is already gone is noticed before the first wait, which also leaves the clock
    // at 0 for the next call.
    EXPECT_TRUE(awaitTask(waitForDesktopPipChildTeardown([] { return false; }, wait, [&] { return now; })));
    EXPECT_TRUE(waits.isEmpty());
    // A child that never goes away uses up the budget and yields false. Thirty waits of at most 25
    // ms can only add up to 750 if each is exactly 25.
    EXPECT_FALSE(awaitTask(waitForDesktopPipChildTeardown([] { return true; }, wait, [&] { return now; })));
    EXPECT_EQ(now, 750);
    EXPECT_EQ(waits.size(), 30);
    EXPECT_TRUE(std::all_of(waits.begin(), waits.end(), [](qint64 w) { return w <= 25; }));
}

} // namespace
