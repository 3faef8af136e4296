/*
 * Opens the real video player screen in a test, with providers overridden so that nothing outside
 * the temporary folder and the cached clip is needed for its data. SetUp fills the container
 * first; videoDownload then places a clip and describes it as a completed download, and openVideo
 * builds a screen on that container and waits until it has loaded. Store, manager and container
 * are shared by the screens a test opens.
 */
#pragma once

#include "core/platform/mpv_player.h"
#include "core/providers/provider_container.h"
#include "core/services/player_manager.h"
#include "core/storage/preferences_providers.h"
#include "core/storage/preferences_store.h"
#include "features/player/presentation/providers/player_providers.h"
#include "features/player/presentation/screens/video_player_screen.h"
#include "support/temp_environment.h"
#include "support/test_media.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tarvo::test {

// The player's screens on a headless engine (no picture, no sound device) with a preferences file
// and a player registry of their own: a video download made from a file ffmpeg wrote.
inline QString longClip()
{
    // 100 s at 10 frames a second is 1000 frames, and a key frame at least every 10 frames gives a
    // seek a target at least once a second.
    return TestMedia::make(QStringLiteral("screens_100s.mp4"),
                           {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=160x120:rate=10:duration=100"),
                            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                            QStringLiteral("-g"), QStringLiteral("10")});
}

class PlayerScreenFixture : public TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        store = std::make_shared<PreferencesStore>(env.path(QStringLiteral("preferences.json")));
        container.overrideWithValue(sharedPreferencesProvider, store);
        // A null repository: the player has no place to write changes to the download's record.
        container.overrideWith(playerDownloadRepositoryProvider, [](ProviderRef&) { return std::shared_ptr<DownloadRecordUpdates>(); });
        container.overrideWithValue(playerManagerProvider, manager);
        // Headless engine: the screens' logic, not the picture (the program test draws it).
        container.overrideWithValue(mediaPlayerFactoryProvider, std::make_shared<MediaPlayerFactory>([] {
            return std::make_shared<MpvPlayer>(MpvPlayerOptions{QStringLiteral("null"), QStringLiteral("null")});
        }));
    }

    // The file is copied only when the name is not there yet, so two ids with the same name share
    // one file. Id 7 gets a URL ending in /v/7, and the size is the real file's.
    DownloadEntity videoDownload(qint64 id, const QString& name = QStringLiteral("Talk.mp4"))
    {
        const QString folder = env.path(QStringLiteral("media"));
        QDir().mkpath(folder);
        const QString target = QDir(folder).filePath(name);
        if (!QFileInfo::exists(target))
            QFile::copy(longClip(), target);
        DownloadEntity d = DownloadEntity::create(id, QStringLiteral("https://example.test/v/%1").arg(id), name, folder,
                                                  DownloadStatus::completed, QStringLiteral("youtube"), QDateTime::currentDateTime(),
                                                  QDateTime::currentDateTime());
        d.totalBytes = QFileInfo(target).size();
        return d;
    }

    // The caller owns the screen. The load wait is an EXPECT, so after 20 s without loading the
    // test is marked failed but still gets the screen back.
    std::unique_ptr<VideoPlayerScreen> openVideo(const DownloadEntity& d, bool autoPlay = false)
    {
        PlayerScreenLaunch launch;
        launch.download = d;
        launch.autoPlay = autoPlay;
        auto screen = std::make_unique<VideoPlayerScreen>(container, launch, PlayerScreenHooks{});
        screen->resize(640, 360);
        screen->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen->isLoaded(); }, 20000));
        return screen;
    }

    // Read from the container, not from the screen passed in, so it is the position of the shared
    // player state.
    qint64 position(const VideoPlayerScreen&) const { return container.read(playerPositionProvider).value().count(); }

    std::shared_ptr<PreferencesStore> store;
    // Members are destroyed in reverse order: the container goes first, while the manager and
    // store it was given still exist.
    std::shared_ptr<PlayerManager> manager = std::make_shared<PlayerManager>();
    // Mutable so that the const position() can read a provider.
    mutable ProviderContainer container;
};

} // namespace tarvo::test
