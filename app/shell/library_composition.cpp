/*
 * Builds the library destinations and two settings hooks from services read out of the provider
 * container. createLibraryDestination fills one LibraryScreenServices, sets the opening node on
 * the shared explorer state, then hands the services either to a LibraryScreen or, for playlists,
 * to a LibraryRootKeeper attached to the widget from createPlaylistWorkspace. Some callbacks hold
 * shared pointers to what they use; others hold a plain pointer to the container and look
 * providers up when called, so the container has to outlive the widgets and callables made here.
 */
#include "shell/library_composition.h"

#include "core/navigation/navigation_notifier.h"
#include "features/player/presentation/providers/player_screens.h"
#include "core/database/queries/media_identity_queries.h"
#include "core/database/queries/user_playlist_queries.h"
#include "features/downloads/presentation/providers/download_dialogs.h"
#include "features/library/presentation/playlist_workspace/playlist_library_workspace.h"
#include "features/player/presentation/providers/player_providers.h"
#include "core/process/process_helper.h"
#include "core/storage/preferences_providers.h"
#include "core/utils/clock_provider.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/library/presentation/providers/library_destination_roads.h"
#include "features/library/presentation/providers/library_providers.h"
#include "features/library/presentation/library_screen/library_screen.h"
#include "features/library/presentation/providers/library_screen_providers.h"
#include "features/library/presentation/providers/playlist_organization_suggestions.h"
#include "features/settings/presentation/providers/settings_hooks.h"
#include "features/settings/presentation/providers/settings_providers.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

namespace tarvo {

namespace {

// The settings switch of the playlist organisation offer.
class PlaylistSuggestionsSetting : public SettingsToggleBinding {
public:
    explicit PlaylistSuggestionsSetting(std::shared_ptr<PlaylistOrganizationSuggestions> suggestions)
        : m_suggestions(std::move(suggestions))
    {
    }
    // Asks the shared suggestions object on each call and keeps no copy, so a change made
    // elsewhere shows at the next read.
    bool value() const override { return m_suggestions->enabled(); }
    QCoro::Task<void> setValue(bool value) override
    {
        // QCoro tasks start running when called, so the switch is already set by the time the
        // caller gets the task back.
        m_suggestions->setEnabled(value);
        // Makes the function a coroutine; without it there would be no task to return.
        co_return;
    }

private:
    std::shared_ptr<PlaylistOrganizationSuggestions> m_suggestions;
};

} // namespace

std::function<QCoro::Task<bool>(QWidget*, QString)> libraryDownloadFolderConfirmation(ProviderContainer& container)
{
    // The callable outlives this function, so it captures a plain pointer rather than the
    // reference parameter; the container must still exist whenever it is called.
    ProviderContainer* root = &container;
    return [root](QWidget* context, QString folder) { return confirmLibraryRoot(*root, context, std::move(folder)); };
}

std::shared_ptr<SettingsToggleBinding> playlistSuggestionsSetting(ProviderContainer& container)
{
    return std::make_shared<PlaylistSuggestionsSetting>(container.readShared(playlistOrganizationSuggestionsProvider));
}

// Fills the playlist workspace's services and names the widget. Called for the playlists
// destination, after the selection has been set on the explorer state.
QWidget* createPlaylistWorkspace(ProviderContainer& container, QWidget* parent)
{
    PlaylistWorkspaceServices services;
    services.database = container.readShared(db::databaseProvider);
    services.downloads = container.readShared(downloadRecordsProvider);
    // Despite the variable's name this is the user collection repository: it serves as
    // services.playlists and as the add dialog's repository, while services.downloads holds the
    // download records.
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
        // Without player screens the caller still gets a task to await, one that has already
        // finished. The lambda called here captures nothing, so its coroutine depends on no
        // closure.
        if (!screens)
            return []() -> QCoro::Task<> { co_return; }();
        OpenPlayerOptions options;
        options.seedQueue = false;
        options.preferRightPanelPlayback = true;
        return screens->openPlayerForDownload(std::move(download), std::move(options));
    };
    // Held weakly so that the workspace's callback does not keep the notifier alive. Once it is
    // gone, lock() gives null and the dialog starts from an empty download list.
    std::weak_ptr<DownloadsNotifier> queue = container.readShared(downloadsNotifierProvider);
    services.addMedia = [downloads, queue](QWidget* context, QString playlistId, QString title) {
        AddToPlaylistServices dialog;
        dialog.repository = downloads;
        dialog.followDownloads = followedDownloadsOf(queue);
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
    // The explorer state is shared through the container, so the selection and page set on it
    // below are what the new widget finds when it is constructed.
    std::shared_ptr<LibraryExplorerState> state = container.readShared(libraryExplorerStateProvider);
    // The parameter has the same name as the scope before "::"; lookup there ignores variables, so
    // the right-hand side still names the constant.
    const bool playlists = destination == destination::libraryPlaylists;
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
    // Reads the setting at each call instead of capturing the path, so a root changed later is
    // picked up without rebuilding the screen.
    services.libraryRoot = [downloadPath] { return downloadPath->value(); };
    services.onLibraryRootChanged = [downloadPath](QObject* context, std::function<void(QString)> onChange) {
        downloadPath->onChanged(context, [onChange](const QString& path) { onChange(path); });
    };
    services.openFile = [](QString path) { return ProcessHelper::openFileWithSystem(std::move(path)); };
    services.openFolder = [](QString folder) { return ProcessHelper::openDirectoryInFileManager(std::move(folder)); };
    ProviderContainer* root = &container;
    // Unlike the settings' picker above, no folder is passed along here.
    services.confirmLibraryRoot = [root](QWidget* context) { return confirmLibraryRoot(*root, context); };
    services.revealItem = [](const LibraryMediaItem& item) {
        return ProcessHelper::revealInFileManager(item.fullPath(), item.path);
    };
    // This capture is a strong one, unlike the weak pointer in createPlaylistWorkspace: the
    // notifier lives at least as long as the services that hold the callback.
    std::shared_ptr<DownloadsNotifier> downloads = container.readShared(downloadsNotifierProvider);
    services.revalidateCompletedFiles = [downloads]() -> QCoro::Task<> { return downloads->files().revalidateCompletedFiles(); };
    std::shared_ptr<db::AppDatabase> database = container.readShared(db::databaseProvider);
    services.relinkMedia = [database](QString mediaItemId, QString folder, QString filename, qint64 size) -> QCoro::Task<> {
        // The inner lambda captures nothing and takes all it needs as parameters. Parameters are
        // copied or moved into the coroutine frame, while captures stay in the closure; this way
        // the database and the strings last until the write ends, even if the services are
        // destroyed meanwhile.
        return [](std::shared_ptr<db::AppDatabase> db, QString id, QString path, QString name, qint64 bytes) -> QCoro::Task<> {
            QFuture<void> writing = db::relinkMediaAsset(*db, id, path, name, bytes);
            co_await writing;
        }(database, std::move(mediaItemId), std::move(folder), std::move(filename), size);
    };
    std::shared_ptr<UserCollectionRepository> playlistWrites = container.readShared(userCollectionRepositoryProvider);
    services.addToPlaylist = [playlistWrites, database](QWidget* context, QStringList mediaItemIds) {
        // Same pattern as relinkMedia: everything comes in as a parameter of the coroutine. The
        // widget comes as a QPointer, which turns null if the widget is deleted.
        return [](QPointer<QWidget> context, std::shared_ptr<UserCollectionRepository> downloads,
                  std::shared_ptr<db::AppDatabase> db,
                  QStringList ids) -> QCoro::Task<std::optional<LibraryScreenServices::PlaylistAddition>> {
            AddToPlaylistServices dialog;
            dialog.repository = downloads;
            dialog.addMediaItems = [db](QStringList items, QString playlistId) -> QCoro::Task<Result<qint64>> {
                return [](std::shared_ptr<db::AppDatabase> db, QStringList items,
                          QString playlistId) -> QCoro::Task<Result<qint64>> {
                    // A failed write becomes a failure Result here, so the dialog gets a value in
                    // either case and no exception comes through its callback.
                    try {
                        QFuture<qint64> adding = db::addMediaItemsToUserPlaylist(*db, items, playlistId);
                        const qint64 added = co_await adding;
                        co_return Result<qint64>::success(added);
                    } catch (...) {
                        co_return Result<qint64>::failure(currentExceptionValue());
                    }
                }(db, std::move(items), std::move(playlistId));
            };
            // With no widget to show the dialog over, the answer is the same as for a dialog that
            // ends without a result: nullopt.
            if (!context)
                co_return std::nullopt;
            QCoro::Task<std::optional<std::pair<qint64, QString>>> showing = addToUserPlaylist(context, dialog, {}, ids);
            const std::optional<std::pair<qint64, QString>> result = co_await showing;
            if (!result)
                co_return std::nullopt;
            // Repackages the dialog's pair in order: first the qint64, then the string.
            co_return LibraryScreenServices::PlaylistAddition{result->first, result->second};
        }(QPointer<QWidget>(context), playlistWrites, database, std::move(mediaItemIds));
    };
    services.playlists = playlistWrites;
    services.database = database;
    services.openPlaylists = [root] { root->read(navigationProvider).navigateToTab(destination::libraryPlaylists); };
    services.recovery = container.readShared(libraryRecoveryProvider);
    // The playlists destination shows only the playlist workspace; the root is still watched and
    // reconciled while it is shown.
    if (playlists) {
        // Set before the workspace is built, so the shared state already names the playlists node
        // when the widget is constructed.
        state->setSelection(LibrarySystemSelection{LibrarySystemNode::playlists});
        QWidget* workspace = createPlaylistWorkspace(container, parent);
        // The keeper takes over the filled services, and its pointer is not kept here; it is tied
        // to the workspace passed as its second argument. The two branches each move the services
        // once, so nothing may use them after this line.
        new LibraryRootKeeper(std::move(services), workspace);
        return workspace;
    }
    // The state may still hold the page and node of an earlier visit; both are reset so that the
    // folders destination opens on the first page of all files.
    state->setPage(0);
    state->setSelection(LibrarySystemSelection{LibrarySystemNode::allFiles});
    return new LibraryScreen(std::move(services), LibraryScreenMode::folders, parent);
}

} // namespace tarvo
