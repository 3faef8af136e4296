// The libmpv player headless (no video or audio output) on media that ffmpeg makes.
#include "core/platform/mpv_player.h"
#include "player/player_test_media.h"
#include "support/await.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using tarvo::test::awaitTask;

// The "null" outputs discard picture and sound, so the tests need neither a display nor a sound
// device.
std::shared_ptr<MpvPlayer> headlessPlayer()
{
    return std::make_shared<MpvPlayer>(MpvPlayerOptions{QStringLiteral("null"), QStringLiteral("null")});
}

// Runs a task to its end and returns the text of the exception it threw, whatever the error was.
// The task is moved in because a QCoro task cannot be copied.
QString disposedError(QCoro::Task<> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    // Reached when the task succeeded. The marker matches no real message, so a command that
    // should have failed shows up in the comparison.
    return QStringLiteral("<no error>");
}

// Walks one player through a whole session. State that the engine reports by events is polled with
// a time limit instead of being read right after the command.
TEST(MpvPlayer, OpensPausedListsTracksAndChaptersSeeksPlaysAndCompletes)
{
    const QString file = test::playerTracksMkv();
    ASSERT_FALSE(file.isEmpty());
    auto player = headlessPlayer();
    awaitTask(player->open(file));
    EXPECT_FALSE(player->playing());
    // The load can finish before the duration and the track list have arrived, so both are waited
    // for before anything is counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->durationMs() > 0 && player->tracks(TrackKind::subtitle).size() == 2; }, 10000));
    EXPECT_NEAR(player->durationMs(), 4000, 150);
    EXPECT_EQ(player->tracks(TrackKind::audio).size(), 2);
    EXPECT_EQ(player->tracks(TrackKind::video).size(), 1);
    EXPECT_EQ(player->tracks(TrackKind::audio).at(1).language, QStringLiteral("fra"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->chapters().size() == 2; }, 5000));
    EXPECT_EQ(player->chapters().at(0).title, QStringLiteral("Opening"));
    EXPECT_NEAR(player->chapters().at(1).startSeconds, 2.0, 0.01);
    // The size is known once the first picture is decoded, which may come after the load.
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->videoWidth() > 0 && player->videoHeight() > 0; }, 10000));
    EXPECT_EQ(player->videoWidth(), 160);
    EXPECT_EQ(player->videoHeight(), 120);

    // mpv numbers the tracks of each kind from 1, so id "2" is the audio track at index 1 above.
    // The id "no" is mpv's way of switching a kind off.
    awaitTask(player->selectTrack(TrackKind::audio, TrackChoice{QStringLiteral("2"), false}));
    awaitTask(player->selectTrack(TrackKind::subtitle, TrackChoice{QStringLiteral("no"), false}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->selectedTrack(TrackKind::audio).id == QLatin1String("2"); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->selectedTrack(TrackKind::subtitle).id == QLatin1String("no"); }, 5000));

    // The player is still paused here, and the check after the wait makes sure that a seek does
    // not start it.
    awaitTask(player->seek(2500));
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(player->positionMs() - 2500) < 200; }, 5000)) << player->positionMs();
    EXPECT_FALSE(player->playing());

    // The spies are set up before play, or the first change to "playing" would be missed.
    QSignalSpy playing(player.get(), &ShellMediaPlayer::playingChanged);
    QSignalSpy completed(player.get(), &ShellMediaPlayer::completedChanged);
    awaitTask(player->setVolume(40));
    // About 1.5 s of the 4 s file remain after the seek, so at double speed the end comes in under
    // a second of playing time, far inside the wait.
    awaitTask(player->setRate(2.0));
    awaitTask(player->play());
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->completed(); }, 15000))
        << "at " << player->positionMs() << " ms; the engine's eof-reached: "
        << player->engineProperty(QStringLiteral("eof-reached")).toStdString();
    // Reaching the end also clears the playing state; completed and playing must not both be true
    // here.
    EXPECT_FALSE(player->playing());
    // Only the first and last signals are fixed. Changes in between are allowed, so the count is a
    // lower bound.
    ASSERT_GE(playing.size(), 2);
    EXPECT_TRUE(playing.first().first().toBool());
    EXPECT_FALSE(playing.last().first().toBool());
    ASSERT_GE(completed.size(), 1);
    EXPECT_TRUE(completed.last().first().toBool());
    // Volume and rate were set while paused and must outlast both the start and the end of
    // playback.
    EXPECT_DOUBLE_EQ(player->volume(), 40);
    EXPECT_DOUBLE_EQ(player->rate(), 2.0);
}

// Adds an outside subtitle file to a video that already has two subtitle tracks, and checks its
// title, its external mark and the selection that is reported.
TEST(MpvPlayer, AChosenSubtitleFileIsListedUnderTheTitleItWasChosenWith)
{
    const QString file = test::playerTracksMkv();
    ASSERT_FALSE(file.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A name with spaces and several dots, as people name their subtitle files.
    const QString subtitle = dir.filePath(QStringLiteral("Talk (old).ja.srt"));
    QFile out(subtitle);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("1\n00:00:00,000 --> 00:00:03,000\nHello\n\n");
    // Closing flushes the text to disk, so the player finds a complete file when it opens it.
    out.close();
    auto player = headlessPlayer();
    awaitTask(player->open(file));
    // The two embedded tracks have to be listed first; only then is the third entry, at index 2,
    // surely the added file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->tracks(TrackKind::subtitle).size() == 2; }, 10000));
    // The second field marks the id as a path instead of a track number, and the third is the
    // title to list it under.
    awaitTask(player->selectTrack(TrackKind::subtitle, TrackChoice{subtitle, true, QStringLiteral("Chosen title")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->tracks(TrackKind::subtitle).size() == 3; }, 10000));
    const MediaTrack added = player->tracks(TrackKind::subtitle).at(2);
    EXPECT_TRUE(added.external);
    EXPECT_EQ(added.title, QStringLiteral("Chosen title"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->selectedTrack(TrackKind::subtitle).isUri; }, 5000));
    // The selection is reported as the absolute path it was chosen with, not as the number the
    // engine gives the new track, so a caller can match it with its own choice.
    EXPECT_EQ(player->selectedTrack(TrackKind::subtitle).id, QFileInfo(subtitle).absoluteFilePath());
}

// The cover counts as a video track but holds a single picture, so this checks that the end is
// still reported when the sound runs out.
TEST(MpvPlayer, AnAudioFileWithACoverPlaysToItsEnd)
{
    const QString file = test::playerCoverM4a();
    ASSERT_FALSE(file.isEmpty());
    auto player = headlessPlayer();
    awaitTask(player->open(file));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player->tracks(TrackKind::audio).isEmpty(); }, 5000));
    EXPECT_EQ(player->tracks(TrackKind::video).size(), 1); // the cover
    // Four times the normal speed shortens the wait for the end.
    awaitTask(player->setRate(4.0));
    awaitTask(player->play());
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->completed(); }, 15000));
}

// The failure has to come out of the open task itself, not as a state change later on. Just the
// start of the message is compared, so that a reason may follow the path.
TEST(MpvPlayer, AFileThatCannotBeOpenedFailsTheOpen)
{
    auto player = headlessPlayer();
    const QString error = disposedError(player->open(QStringLiteral("/nonexistent/folder/clip.mp4")));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot open /nonexistent/folder/clip.mp4"))) << error.toStdString();
}

// After dispose the commands fail through their tasks with one fixed text. PlayerSafety recognises
// an error by these words, and the registry drops a player whose pause fails with them, so the
// wording is part of the contract.
TEST(MpvPlayer, AfterDisposeEveryCommandSaysThePlayerHasBeenDisposed)
{
    auto player = headlessPlayer();
    awaitTask(player->open(test::playerCoverM4a()));
    player->dispose();
    // Read with no wait in between, so dispose must have taken effect by the time it returns.
    EXPECT_TRUE(player->isDisposed());
    const QString expected = QStringLiteral("Player has been disposed");
    EXPECT_EQ(disposedError(player->play()), expected);
    EXPECT_EQ(disposedError(player->pause()), expected);
    EXPECT_EQ(disposedError(player->seek(1000)), expected);
    EXPECT_EQ(disposedError(player->open(test::playerCoverM4a())), expected);
    EXPECT_EQ(disposedError(player->setEngineProperty(QStringLiteral("hwdec"), QStringLiteral("no"))), expected);
    // The position is a plain getter with no task to carry an error, so it throws directly.
    EXPECT_THROW(player->positionMs(), std::runtime_error);
    player->dispose(); // twice is harmless
}

// No file is opened: engine properties can be set on an idle player. The value is read back from
// the engine after each change.
TEST(MpvPlayer, TheDecoderChoiceIsAnEngineProperty)
{
    auto player = headlessPlayer();
    awaitTask(player->setEngineProperty(QStringLiteral("hwdec"), QStringLiteral("auto-safe")));
    EXPECT_EQ(player->engineProperty(QStringLiteral("hwdec")), QStringLiteral("auto-safe"));
    awaitTask(player->setEngineProperty(QStringLiteral("hwdec"), QStringLiteral("no")));
    EXPECT_EQ(player->engineProperty(QStringLiteral("hwdec")), QStringLiteral("no"));
    // An unknown property must fail the task; if it were ignored, a mistyped name would go
    // unnoticed.
    EXPECT_NE(disposedError(player->setEngineProperty(QStringLiteral("no-such-property"), QStringLiteral("1"))), QStringLiteral("<no error>"));
}

} // namespace
