/*
 * Gathers what the studio screen needs from the provider container into one options value. Shared
 * objects are read out once and stored, while services are wrapped in closures that ask them anew
 * on each call. Those closures hold their service by shared pointer, except the one over the
 * downloads, and none holds the container itself. The file choosers, the clock, the delete
 * question and the playback are not set here, so the screen's defaults stand for them.
 */
#include "features/converter/presentation/studio_screen/studio_screen.h"

#include "core/binaries/binary_providers.h"
#include "core/providers/provider_container.h"
#include "features/converter/data/conversion_engine_providers.h"
#include "features/converter/data/services/deep_filter_service.h"
#include "features/converter/data/services/rnnoise_model.h"
#include "features/converter/domain/usecases/probe_media_usecase.h"
#include "features/converter/presentation/providers/conversion_queue_provider.h"
#include "features/converter/presentation/providers/studio_output_dir_notifier.h"
#include "features/converter/presentation/providers/studio_presets_notifier.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/player/presentation/providers/player_screens.h"

#include <QDir>

namespace tarvo {

StudioScreen::Options studioScreenOptions(ProviderContainer& container)
{
    StudioScreen::Options options;
    // A reference into options, so what is set through it below is already in the value returned.
    StudioWorkspace::Dependencies& deps = options.workspace;
    deps.queue = container.readShared(conversionQueueProvider);
    std::shared_ptr<ProbeMediaUseCase> probe = container.readShared(probeMediaUseCaseProvider);
    // The path is copied into the coroutine's frame, but the captured pointer stays in the
    // closure, so the closure has to outlive the tasks it starts. The same holds for the other
    // coroutine closures here.
    deps.probe = [probe](QString path) -> QCoro::Task<std::optional<MediaInfo>> {
        QCoro::Task<Result<MediaInfo>> probing = probe->call(path);
        const Result<MediaInfo> result = co_await probing;
        if (const MediaInfo* info = result.dataOrNull())
            co_return *info;
        // A failed probe becomes none; its error is not passed on.
        co_return std::nullopt;
    };
    std::shared_ptr<RnnoiseModel> voiceModel = container.readShared(rnnoiseModelPathProvider);
    // Nothing is awaited; it is a coroutine only to fit the type the workspace expects.
    deps.voiceModel = [voiceModel]() -> QCoro::Task<std::optional<QString>> { co_return voiceModel->path(); };
    std::shared_ptr<DeepFilterService> deepFilter = container.readShared(deepFilterServiceProvider);
    deps.deepFilterPath = [deepFilter]() -> QCoro::Task<std::optional<QString>> {
        // Looked up on each call and not once at the start, so the answer is the service's current
        // one.
        QCoro::Task<std::optional<QString>> looking = deepFilter->existingPath();
        co_return co_await looking;
    };
    std::shared_ptr<BinaryManager> binaries = container.readShared(binaryManagerProvider);
    deps.ffmpegPath = [binaries]() -> QCoro::Task<std::optional<QString>> { co_return co_await binaries->getBinaryPath(BinaryType::ffmpeg); };
    deps.whisper = container.readShared(whisperServiceProvider);
    deps.outputDir = container.readShared(studioOutputDirProvider);
    deps.presets = container.readShared(studioPresetsProvider);
    deps.selection = container.readShared(studioSelectionProvider);
    deps.outputName = container.readShared(studioOutputNameProvider);
    deps.launchRequests = container.readShared(studioLaunchRequestProvider);
    // Held weakly, so the studio does not keep the downloads alive; once they are gone the list is
    // simply empty.
    std::weak_ptr<DownloadsNotifier> downloads = container.readShared(downloadsNotifierProvider);
    deps.homeFiles = [downloads] {
        QList<StudioHomeFile> files;
        const std::shared_ptr<DownloadsNotifier> notifier = downloads.lock();
        if (!notifier)
            return files;
        for (const DownloadEntity& download : notifier->state().downloads) {
            if (download.status != DownloadStatus::completed)
                continue;
            // Joins folder and name, so /videos and clip.mp4 give /videos/clip.mp4. Whether the
            // file still exists is not checked.
            const QString path = QDir(download.savePath).filePath(download.filename);
            const QString title = download.title.value_or(QString());
            // A missing title and an empty one both fall back to the file name.
            files << StudioHomeFile{path, title.isEmpty() ? download.filename : title};
        }
        return files;
    };
    options.player = container.readShared(playerScreensProvider);
    // One repository serves both the job logs and the input stills, and each closure shares its
    // ownership.
    std::shared_ptr<ConversionRepository> repository = container.readShared(conversionRepositoryProvider);
    options.jobLog = [repository](const QString& id) { return repository->getJobLog(id); };
    deps.inputStill = [repository](QString path) { return repository->getOrExtractInputThumbnail(std::move(path)); };
    options.librarySearch = container.readShared(studioSearchProvider);
    options.libraryFilter = container.readShared(studioStatusFilterProvider);
    options.libraryGroupBy = container.readShared(studioGroupByProvider);
    options.recentHidden = container.readShared(studioRecentHiddenProvider);
    return options;
}

} // namespace tarvo
