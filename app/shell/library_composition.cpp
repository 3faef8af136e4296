#include "shell/library_composition.h"

#include "core/navigation/navigation_notifier.h"
#include "core/process/process_helper.h"
#include "core/storage/preferences_providers.h"
#include "core/utils/clock_provider.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/library/data/library_providers.h"
#include "features/library/presentation/library_screen.h"
#include "features/library/presentation/library_screen_providers.h"
#include "features/settings/presentation/settings_providers.h"

#include <QCoroTask>

namespace tarvo {

namespace {

// Opening an item goes to the system's default program until the player's port is joined here.
void openLibraryItemOnDesktop(QWidget*, const LibraryMediaItem& item)
{
    QCoro::Task<ProcessResult> opening = ProcessHelper::openFileWithSystem(item.fullPath());
    QCoro::connect(std::move(opening), qApp, [](const ProcessResult&) {});
}

} // namespace

QWidget* createLibraryDestination(ProviderContainer& container, int destination, QWidget* parent)
{
    std::shared_ptr<LibraryExplorerState> state = container.readShared(libraryExplorerStateProvider);
    const bool playlists = destination == destination::libraryPlaylists;
    state->setPage(0);
    state->setSelection(LibrarySystemSelection{playlists ? LibrarySystemNode::playlists : LibrarySystemNode::allFiles});

    LibraryScreenServices services;
    services.repository = container.readShared(libraryRepositoryProvider);
    services.roots = container.readShared(libraryRootServiceProvider);
    services.discovery = container.readShared(libraryDiscoveryServiceProvider);
    services.deletion = container.readShared(libraryFolderDeletionServiceProvider);
    services.importer = container.readShared(libraryImportServiceProvider);
    services.mover = container.readShared(libraryMediaMoveServiceProvider);
    services.metadata = container.readShared(libraryMediaMetadataServiceProvider);
    services.state = state;
    services.preferences = container.readShared(sharedPreferencesProvider);
    services.clock = container.readShared(clockProvider);
    std::shared_ptr<SettingsSelection<QString>> downloadPath = container.readShared(downloadPathProvider);
    services.libraryRoot = [downloadPath] { return downloadPath->value(); };
    services.onLibraryRootChanged = [downloadPath](QObject* context, std::function<void(QString)> onChange) {
        downloadPath->onChanged(context, [onChange](const QString& path) { onChange(path); });
    };
    services.openItem = openLibraryItemOnDesktop;
    services.revealItem = [](const LibraryMediaItem& item) {
        QCoro::Task<ProcessResult> revealing = ProcessHelper::revealInFileManager(item.fullPath(), item.path);
        QCoro::connect(std::move(revealing), qApp, [](const ProcessResult&) {});
    };
    std::shared_ptr<DownloadsNotifier> downloads = container.readShared(downloadsNotifierProvider);
    services.revalidateCompletedFiles = [downloads]() -> QCoro::Task<> { return downloads->revalidateCompletedFiles(); };
    return new LibraryScreen(std::move(services), playlists ? LibraryScreenMode::playlists : LibraryScreenMode::folders,
                             parent);
}

} // namespace tarvo
