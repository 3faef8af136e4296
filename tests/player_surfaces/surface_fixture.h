#pragma once
// A container with the player feature's providers over a preferences file in a temporary folder,
// players on the real engine without picture or sound, and completed downloads of ffmpeg-made clips.
#include "core/l10n/localization.h"
#include "core/platform/mpv_player.h"
#include "core/providers/provider_container.h"
#include "core/storage/preferences_providers.h"
#include "core/storage/preferences_store.h"
#include "features/player/presentation/playback_core_impl.h"
#include "features/player/presentation/providers/player_providers.h"
#include "support/await.h"
#include "support/temp_environment.h"
#include "support/test_media.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tarvo::test {

class SurfaceTest : public TempEnvTest {
protected:
    SurfaceTest()
    {
        Localization::instance().load(QStringLiteral("en"));
        container.overrideWithValue(sharedPreferencesProvider, std::make_shared<PreferencesStore>(env.path(QStringLiteral("prefs.json"))));
        container.overrideWithValue(playerDownloadRepositoryProvider, std::shared_ptr<DownloadRecordUpdates>());
        container.overrideWithValue(playerManagerProvider, registry);
        container.overrideWithValue(mediaPlayerFactoryProvider, std::make_shared<MediaPlayerFactory>([] {
            return std::make_shared<MpvPlayer>(MpvPlayerOptions{QStringLiteral("null"), QStringLiteral("null")});
        }));
    }
    ~SurfaceTest() override
    {
        // What the surfaces left for after the frame runs while their container is there.
        QCoreApplication::processEvents();
        registry->disposeAll();
    }

    // A completed download of a copy of the clip in the test's folder.
    DownloadEntity completed(qint64 id, const QString& clip, const QString& name)
    {
        const QString folder = env.path(QStringLiteral("media"));
        QDir().mkpath(folder);
        QFile::copy(clip, QDir(folder).filePath(name));
        DownloadEntity d = DownloadEntity::create(id, QStringLiteral("https://example.test/v/%1").arg(id), name, folder,
                                                  DownloadStatus::completed, QStringLiteral("youtube"), QDateTime::currentDateTime(),
                                                  QDateTime::currentDateTime());
        return d;
    }

    std::shared_ptr<MpvPlayer> openedPlayer(const DownloadEntity& d)
    {
        auto player = std::make_shared<MpvPlayer>(MpvPlayerOptions{QStringLiteral("null"), QStringLiteral("null")});
        awaitTask(player->open(QDir(d.savePath).filePath(d.filename)));
        return player;
    }

    // The audio mini player plays the download on a player of its own.
    std::shared_ptr<MpvPlayer> showAudioMini(const DownloadEntity& d)
    {
        auto player = openedPlayer(d);
        registry->registerPlayer(audioOverlayRegistryId(QString::number(d.id)), player);
        MiniPlayerState state;
        state.player = player;
        state.download = d;
        state.playerId = QString::number(d.id);
        container.read(miniPlayerStateProvider).set(state);
        container.read(playbackSurfaceSessionProvider).claim(PlaybackSurfaceKind::miniPlayer, state.playerId);
        return player;
    }

    ProviderContainer container;
    std::shared_ptr<PlayerManager> registry = std::make_shared<PlayerManager>();
};

// Runs a task and keeps its answer for the test to read once it is there.
template <class T>
std::shared_ptr<std::optional<T>> startTask(QCoro::Task<T> task, QObject* context)
{
    auto out = std::make_shared<std::optional<T>>();
    QCoro::connect(std::move(task), context, [out](T value) { *out = value; });
    return out;
}

} // namespace tarvo::test
