#include "shell/library_composition.h"

#include "core/navigation/navigation_notifier.h"
#include "features/player/presentation/providers/player_screens.h"
#include "core/database/queries/media_identity_queries.h"
#include "core/database/queries/user_playlist_queries.h"
#include "features/downloads/presentation/providers/download_dialogs.h"
#include "features/library/presentation/playlist_library_workspace.h"
#include "features/library/presentation/playlist_organization_dialog.h"
#include "features/player/presentation/providers/player_providers.h"
#include "core/process/process_helper.h"
#include "core/storage/preferences_providers.h"
#include "core/utils/clock_provider.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/library/presentation/providers/library_providers.h"
#include "features/library/presentation/library_root_confirmation.h"
#include "features/library/presentation/library_screen.h"
#include "features/library/presentation/providers/library_screen_providers.h"
#include "features/home/presentation/header/mixed_batch_import_dialog.h"
#include "features/home/presentation/home/home_playlist_batch.h"
#include "core/logging/app_logger.h"
#include "features/library/presentation/library_destination_popover.h"
#include "features/library/presentation/providers/playlist_organization_suggestions.h"
#include "features/settings/presentation/providers/settings_hooks.h"
#include "features/settings/presentation/providers/settings_providers.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

namespace tarvo {

LibraryRootConfirmation libraryRootConfirmation(ProviderContainer& container)
{
    LibraryRootConfirmation confirmation;
    confirmation.roots = container.readShared(libraryRootServiceProvider);
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    confirmation.settings.downloadPath = [settings] { return settings->state().downloadPath; };
    confirmation.settings.postDownloadMovesFiles = [settings] {
        const PostDownloadAction action = settings->state().postDownloadAction;
        return action == PostDownloadAction::moveToFolder || action == PostDownloadAction::deleteAfterMove;
    };
    confirmation.settings.stopPostDownloadMoves = [settings]() -> QCoro::Task<> {
        return settings->updatePostDownloadAction(PostDownloadAction::none);
    };
    confirmation.settings.updateDownloadPath = [settings](QString path) -> QCoro::Task<> {
        return settings->updateDownloadPath(std::move(path));
    };
    return confirmation;
}

namespace {

// The settings switch of the playlist organisation offer.
class PlaylistSuggestionsSetting : public SettingsToggleBinding {
public:
    explicit PlaylistSuggestionsSetting(std::shared_ptr<PlaylistOrganizationSuggestions> suggestions)
        : m_suggestions(std::move(suggestions))
    {
    }
    bool value() const override { return m_suggestions->enabled(); }
    QCoro::Task<void> setValue(bool value) override
    {
        m_suggestions->setEnabled(value);
        co_return;
    }

private:
    std::shared_ptr<PlaylistOrganizationSuggestions> m_suggestions;
};

// The latest collection list, for labels that are read synchronously.
struct LibraryCollectionsSnapshot {
    std::unique_ptr<LibraryWatch> watch;
    QList<LibraryCollection> collections() const
    {
        return watch ? watch->currentAs<QList<LibraryCollection>>() : QList<LibraryCollection>{};
    }
};

std::shared_ptr<LibraryCollectionsSnapshot> watchedCollections(ProviderContainer& container)
{
    auto snapshot = std::make_shared<LibraryCollectionsSnapshot>();
    snapshot->watch = container.read(libraryRepositoryProvider).watchCollections();
    snapshot->watch->start();
    return snapshot;
}

} // namespace

LibraryDestinationPopoverServices libraryDestinationPopoverServices(ProviderContainer& container)
{
    LibraryDestinationPopoverServices services;
    services.repository = container.readShared(libraryRepositoryProvider);
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    services.libraryRoot = [settings] { return settings->state().downloadPath; };
    ProviderContainer* root = &container;
    services.confirmLibraryRoot = [root](QWidget* context) {
        return ensureLibraryRootConfirmed(context, libraryRootConfirmation(*root));
    };
    return services;
}

namespace {

QCoro::Task<> editLibrarySaveLocation(ProviderContainer* root, std::shared_ptr<LibraryDownloadCollectionChoice> chosen,
                                      std::function<QCoro::Task<>(QWidget*)> pickComputerFolder,
                                      QPointer<QWidget> anchor)
{
    if (!anchor)
        co_return;
    const QRect rect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    QCoro::Task<std::optional<LibraryDestinationChoice>> asking =
        showLibraryDestinationDialog(anchor, libraryDestinationPopoverServices(*root), false, chosen->collectionId(), true,
                                     rect);
    const std::optional<LibraryDestinationChoice> choice = co_await asking;
    if (!choice || !anchor)
        co_return;
    if (choice->type == LibraryDestinationChoiceType::computerFolder) {
        QCoro::Task<> picking = pickComputerFolder(anchor);
        co_await picking;
        co_return;
    }
    chosen->setCollectionId(choice->type == LibraryDestinationChoiceType::collection ? choice->collectionId
                                                                                      : std::nullopt);
}

} // namespace

std::function<void(QWidget*)> librarySaveLocationEditor(ProviderContainer& container,
                                                        std::function<QCoro::Task<>(QWidget*)> pickComputerFolder,
                                                        QObject* context)
{
    ProviderContainer* root = &container;
    std::shared_ptr<LibraryDownloadCollectionChoice> chosen = container.readShared(downloadCollectionDestinationProvider);
    return [root, chosen, pickComputerFolder, context](QWidget* anchor) {
        QCoro::connect(editLibrarySaveLocation(root, chosen, pickComputerFolder, QPointer<QWidget>(anchor)), context,
                       [] {});
    };
}

namespace {

std::function<QString()> destinationLabelOf(ProviderContainer& container,
                                            const std::shared_ptr<LibraryCollectionsSnapshot>& collections)
{
    std::shared_ptr<LibraryDownloadCollectionChoice> chosen = container.readShared(downloadCollectionDestinationProvider);
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    return [chosen, settings, collections] {
        return libraryDestinationLabel(settings->state().downloadPath, collections->collections(), chosen->collectionId());
    };
}

} // namespace

std::function<QString()> libraryDestinationLabelSource(ProviderContainer& container, QObject* context,
                                                       std::function<void()> onChange)
{
    std::shared_ptr<LibraryCollectionsSnapshot> collections = watchedCollections(container);
    std::shared_ptr<LibraryDownloadCollectionChoice> chosen = container.readShared(downloadCollectionDestinationProvider);
    QObject::connect(chosen.get(), &LibraryDownloadCollectionChoice::changed, context, onChange);
    // A renamed or deleted collection changes the name shown.
    QObject::connect(collections->watch.get(), &LibraryWatch::changed, context, [onChange](const QVariant&) { onChange(); });
    return destinationLabelOf(container, collections);
}

void bindLibraryBatchDestination(ProviderContainer& container, MixedBatchServices& services)
{
    std::shared_ptr<LibraryDownloadCollectionChoice> chosen = container.readShared(downloadCollectionDestinationProvider);
    services.collectionDestination = [chosen] { return chosen->collectionId(); };
    services.setCollectionDestination = [chosen](std::optional<QString> id) { chosen->setCollectionId(std::move(id)); };
    services.collectionDestinationLabel = destinationLabelOf(container, watchedCollections(container));
    ProviderContainer* root = &container;
    services.chooseLibraryDestination = [root](QWidget* context, bool computerFolderNow,
                                               std::optional<QString> collection) {
        return showLibraryDestinationDialog(context, libraryDestinationPopoverServices(*root), computerFolderNow,
                                            std::move(collection));
    };
}

std::function<QCoro::Task<bool>(QWidget*, QString)> libraryDownloadFolderConfirmation(ProviderContainer& container)
{
    ProviderContainer* root = &container;
    return [root](QWidget* context, QString folder) {
        return ensureLibraryRootConfirmed(context, libraryRootConfirmation(*root), std::move(folder));
    };
}

std::shared_ptr<SettingsToggleBinding> playlistSuggestionsSetting(ProviderContainer& container)
{
    return std::make_shared<PlaylistSuggestionsSetting>(container.readShared(playlistOrganizationSuggestionsProvider));
}

std::function<QCoro::Task<std::shared_ptr<LibraryOrganizationScope>>(QWidget*, qint64, QString)>
libraryPlaylistOrganization(ProviderContainer& container)
{
    PlaylistOrganizationServices services;
    services.library = container.readShared(libraryRepositoryProvider);
    services.downloads = container.readShared(userCollectionRepositoryProvider);
    std::shared_ptr<PlaylistOrganizationSuggestions> suggestions =
        container.readShared(playlistOrganizationSuggestionsProvider);
    services.disableSuggestions = [suggestions]() -> QCoro::Task<> {
        suggestions->setEnabled(false);
        return []() -> QCoro::Task<> { co_return; }();
    };
    return [services](QWidget* context, qint64 alreadyDownloaded, QString title) {
        return showPlaylistOrganizationDialog(context, services, alreadyDownloaded, std::move(title));
    };
}

namespace {

QCoro::Task<> discardBatchCollection(std::shared_ptr<LibraryRepository> library, QString collectionId, QString root)
{
    QCoro::Task<Result<void>> discarding = library->discardProvisionalCollection(std::move(collectionId), std::move(root));
    const Result<void> discarded = co_await discarding;
    if (const Exception* failure = discarded.exceptionOrNull())
        appLogger().warning(QStringLiteral("[Batch] The batch's new collection stays: ") + failure->message());
}

} // namespace

HomeBatchOrganization libraryBatchOrganization(ProviderContainer& container)
{
    HomeBatchOrganization organization;
    std::shared_ptr<PlaylistOrganizationSuggestions> suggestions =
        container.readShared(playlistOrganizationSuggestionsProvider);
    organization.suggestionsEnabled = [suggestions] { return suggestions->enabled(); };
    organization.ask = libraryPlaylistOrganization(container);
    std::shared_ptr<LibraryRepository> library = container.readShared(libraryRepositoryProvider);
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    organization.discardProvisionalCollection = [library, settings](QString collectionId) {
        return discardBatchCollection(library, std::move(collectionId), settings->state().downloadPath);
    };
    return organization;
}

QWidget* createPlaylistWorkspace(ProviderContainer& container, QWidget* parent)
{
    PlaylistWorkspaceServices services;
    services.database = container.readShared(db::databaseProvider);
    services.downloads = container.readShared(downloadRecordsProvider);
    std::shared_ptr<UserCollectionRepository> downloads = container.readShared(userCollectionRepositoryProvider);
    services.playlists = downloads;
    services.clock = container.readShared(clockProvider);
    ProviderContainer* root = &container;
    services.setQueue = [root](QList<DownloadEntity> queue, int start) {
        root->read(playbackQueueProvider).setQueue(std::move(queue), start);
    };
    // The workspace has set the queue; the player prefers the right panel.
    services.openPlayer = [root](DownloadEntity download) -> QCoro::Task<> {
        const std::shared_ptr<PlayerScreens> screens = root->readShared(playerScreensProvider);
        if (!screens)
            return []() -> QCoro::Task<> { co_return; }();
        OpenPlayerOptions options;
        options.seedQueue = false;
        options.preferRightPanelPlayback = true;
        return screens->openPlayerForDownload(std::move(download), std::move(options));
    };
    std::weak_ptr<DownloadsNotifier> queue = container.readShared(downloadsNotifierProvider);
    services.addMedia = [downloads, queue](QWidget* context, QString playlistId, QString title) {
        AddToPlaylistServices dialog;
        dialog.repository = downloads;
        const auto list = queue.lock();
        return addDownloadsToUserPlaylist(context, dialog, std::move(playlistId), std::move(title),
                                                  list ? list->state().downloads : DownloadList{});
    };
    auto* workspace = new PlaylistLibraryWorkspace(std::move(services), parent);
    workspace->setObjectName(QStringLiteral("library-screen-playlists"));
    return workspace;
}

QWidget* createLibraryDestination(ProviderContainer& container, int destination, QWidget* parent)
{
    std::shared_ptr<LibraryExplorerState> state = container.readShared(libraryExplorerStateProvider);
    const bool playlists = destination == destination::libraryPlaylists;
    // The playlists destination shows only the playlist workspace.
    if (playlists) {
        state->setSelection(LibrarySystemSelection{LibrarySystemNode::playlists});
        return createPlaylistWorkspace(container, parent);
    }
    state->setPage(0);
    state->setSelection(LibrarySystemSelection{LibrarySystemNode::allFiles});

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
    services.openFile = [](QString path) { return ProcessHelper::openFileWithSystem(std::move(path)); };
    ProviderContainer* root = &container;
    services.confirmLibraryRoot = [root](QWidget* context) {
        return ensureLibraryRootConfirmed(context, libraryRootConfirmation(*root));
    };
    services.revealItem = [](const LibraryMediaItem& item) {
        QCoro::Task<ProcessResult> revealing = ProcessHelper::revealInFileManager(item.fullPath(), item.path);
        QCoro::connect(std::move(revealing), qApp, [](const ProcessResult&) {});
    };
    std::shared_ptr<DownloadsNotifier> downloads = container.readShared(downloadsNotifierProvider);
    services.revalidateCompletedFiles = [downloads]() -> QCoro::Task<> { return downloads->files().revalidateCompletedFiles(); };
    std::shared_ptr<db::AppDatabase> database = container.readShared(db::databaseProvider);
    services.relinkMedia = [database](QString mediaItemId, QString folder, QString filename, qint64 size) -> QCoro::Task<> {
        return [](std::shared_ptr<db::AppDatabase> db, QString id, QString path, QString name, qint64 bytes) -> QCoro::Task<> {
            QFuture<void> writing = db::relinkMediaAsset(*db, id, path, name, bytes);
            co_await writing;
        }(database, std::move(mediaItemId), std::move(folder), std::move(filename), size);
    };
    std::shared_ptr<UserCollectionRepository> playlistWrites = container.readShared(userCollectionRepositoryProvider);
    services.addToPlaylist = [playlistWrites, database](QWidget* context, QStringList mediaItemIds) {
        return [](QPointer<QWidget> context, std::shared_ptr<UserCollectionRepository> downloads,
                  std::shared_ptr<db::AppDatabase> db,
                  QStringList ids) -> QCoro::Task<std::optional<LibraryScreenServices::PlaylistAddition>> {
            AddToPlaylistServices dialog;
            dialog.repository = downloads;
            dialog.addMediaItems = [db](QStringList items, QString playlistId) -> QCoro::Task<Result<qint64>> {
                return [](std::shared_ptr<db::AppDatabase> db, QStringList items,
                          QString playlistId) -> QCoro::Task<Result<qint64>> {
                    try {
                        QFuture<qint64> adding = db::addMediaItemsToUserPlaylist(*db, items, playlistId);
                        const qint64 added = co_await adding;
                        co_return Result<qint64>::success(added);
                    } catch (...) {
                        co_return Result<qint64>::failure(currentExceptionValue());
                    }
                }(db, std::move(items), std::move(playlistId));
            };
            if (!context)
                co_return std::nullopt;
            QCoro::Task<std::optional<std::pair<qint64, QString>>> showing = addToUserPlaylist(context, dialog, {}, ids);
            const std::optional<std::pair<qint64, QString>> result = co_await showing;
            if (!result)
                co_return std::nullopt;
            co_return LibraryScreenServices::PlaylistAddition{result->first, result->second};
        }(QPointer<QWidget>(context), playlistWrites, database, std::move(mediaItemIds));
    };
    services.openPlaylists = [root] { root->read(navigationProvider).navigateToTab(destination::libraryPlaylists); };
    return new LibraryScreen(std::move(services), LibraryScreenMode::folders, parent);
}

} // namespace tarvo
