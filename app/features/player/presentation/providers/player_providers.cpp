/*
 * Wires the player's data services together, each provider building its service from the providers
 * it depends on. Trimming forms a chain: the use case takes the ffmpeg datasource, which in turn
 * asks the binary manager for the program's path.
 */
#include "features/player/presentation/providers/player_providers.h"

#include "core/binaries/binary_type.h"
#include "features/player/data/ffmpeg_datasource.h"
#include "features/player/data/player_prefs_service.h"
#include "features/player/data/trim_video_use_case.h"
#include "features/player/data/watch_progress_service.h"
#include "features/player/domain/services/playback_queue_service.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tarvo {

const Provider<PlayerPrefsService> playerPrefsServiceProvider{
    [](ProviderRef& ref) { return std::make_shared<PlayerPrefsService>(ref.readShared(sharedPreferencesProvider)); },
    "playerPrefsServiceProvider"};

// Building this also builds playerDownloadRepositoryProvider, which throws until a real repository
// is bound to it.
const Provider<WatchProgressService> watchProgressServiceProvider{
    [](ProviderRef& ref) {
        return std::make_shared<WatchProgressService>(ref.readShared(sharedPreferencesProvider),
                                                      ref.readShared(playerDownloadRepositoryProvider));
    },
    "watchProgressServiceProvider"};

const Provider<FFmpegDatasource> ffmpegDatasourceProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<BinaryManager> binaries = ref.readShared(binaryManagerProvider);
        // The datasource gets a way to look the path up, not a path, so no lookup happens while
        // the provider is built. The lambda shares ownership of the manager. Its captures live in
        // the lambda object and not in the coroutine's frame, so binaries is used before the first
        // wait and not after it.
        return std::make_shared<FFmpegDatasource>([binaries]() -> QCoro::Task<std::optional<QString>> {
            QCoro::Task<std::optional<QString>> finding = binaries->getBinaryPath(BinaryType::ffmpeg);
            co_return co_await finding;
        });
    },
    "ffmpegDatasourceProvider"};

const Provider<TrimVideoUseCase> trimVideoUseCaseProvider{
    [](ProviderRef& ref) { return std::make_shared<TrimVideoUseCase>(ref.readShared(ffmpegDatasourceProvider)); },
    "trimVideoUseCaseProvider"};

const Provider<PlaybackQueueService> playbackQueueServiceProvider{
    [](ProviderRef&) { return std::make_shared<PlaybackQueueService>(); }, "playbackQueueServiceProvider"};

} // namespace tarvo
