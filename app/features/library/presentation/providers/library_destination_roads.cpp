/*
 * Connects the library's destination dialogs to the providers that hold settings, collections and
 * the chosen download collection. Services are packed into small structs of functions, so the
 * dialogs and the save-location flow work without the container itself. editLibrarySaveLocation()
 * runs the flow: it asks for a destination, then changes the preset's folder and the chosen
 * collection so that they don't contradict each other. The label functions read the same chosen
 * collection, and its change signal tells them when to refresh.
 */
#include "features/library/presentation/providers/library_destination_roads.h"

#include "core/providers/provider_container.h"
#include "features/downloads/presentation/providers/download_record_providers.h"
#include "features/library/presentation/library_destination_popover.h"
#include "features/library/presentation/providers/library_download_collection_choice.h"
#include "features/library/presentation/providers/library_explorer_state.h"
#include "features/library/presentation/library_root_confirmation.h"
#include "features/library/presentation/playlist_organization_dialog.h"
#include "features/library/presentation/providers/library_providers.h"
#include "features/library/presentation/providers/playlist_organization_suggestions.h"
#include "features/settings/presentation/providers/settings_providers.h"

#include <QPointer>
#include <QWidget>

namespace tarvo {

namespace {

// The functions share ownership of the settings notifier and read its state when called, so a
// setting changed after this point is still seen.
LibraryRootConfirmation libraryRootConfirmation(ProviderContainer& container)
{
    LibraryRootConfirmation confirmation;
    confirmation.roots = container.readShared(libraryRootServiceProvider);
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    confirmation.settings.downloadPath = [settings] { return settings->state().downloadPath; };
    // Both actions take the file out of the download folder, so both count as moving.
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

LibraryDestinationPopoverServices libraryDestinationPopoverServices(ProviderContainer& container)
{
    LibraryDestinationPopoverServices services;
    services.repository = container.readShared(libraryRepositoryProvider);
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    services.libraryRoot = [settings] { return settings->state().downloadPath; };
    // Only the container's address is kept, so the container must outlive these services.
    ProviderContainer* root = &container;
    services.confirmLibraryRoot = [root](QWidget* context) { return confirmLibraryRoot(*root, context); };
    return services;
}

// The latest collection list, for labels that are read synchronously.
struct LibraryCollectionsSnapshot {
    // Null until watchedCollections() fills it; until then collections() answers with an empty
    // list.
    std::unique_ptr<LibraryWatch> watch;
    QList<LibraryCollection> collections() const
    {
        return watch ? watch->currentAs<QList<LibraryCollection>>() : QList<LibraryCollection>{};
    }
};

// The snapshot owns the started watch, so the watch lives as long as something still holds the
// snapshot.
std::shared_ptr<LibraryCollectionsSnapshot> watchedCollections(ProviderContainer& container)
{
    auto snapshot = std::make_shared<LibraryCollectionsSnapshot>();
    snapshot->watch = container.read(libraryRepositoryProvider).watchCollections();
    snapshot->watch->start();
    return snapshot;
}

std::function<QString()> destinationLabelOf(ProviderContainer& container,
                                            const std::shared_ptr<LibraryCollectionsSnapshot>& collections)
{
    std::shared_ptr<LibraryDownloadCollectionChoice> chosen = container.readShared(downloadCollectionDestinationProvider);
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    // The label is worked out afresh on each call from the current folder, collection list and
    // choice; nothing is cached here.
    return [chosen, settings, collections] {
        return libraryDestinationLabel(settings->state().downloadPath, collections->collections(), chosen->collectionId());
    };
}

} // namespace

LibraryRootAccess libraryRootAccessOf(ProviderContainer& container)
{
    // Both functions below hold this shared pointer, which keeps the service alive for as long as
    // the returned access is in use.
    std::shared_ptr<LibraryRootService> roots = container.readShared(libraryRootServiceProvider);
    LibraryRootAccess access;
    access.confirmedRoot = [roots] { return roots->confirmedRoot(); };
    access.confirm = [roots](QString folder) { return roots->confirm(std::move(folder)); };
    return access;
}

QCoro::Task<bool> confirmLibraryRoot(ProviderContainer& container, QWidget* context, std::optional<QString> candidateRoot)
{
    return ensureLibraryRootConfirmed(context, libraryRootConfirmation(container), std::move(candidateRoot));
}

QCoro::Task<std::optional<LibraryDestinationChoice>>
chooseLibraryDestination(ProviderContainer& container, QWidget* context, bool usesComputerFolder,
                         std::optional<QString> selectedCollectionId, bool allowComputerFolder,
                         std::optional<QRect> anchorRect)
{
    return showLibraryDestinationDialog(context, libraryDestinationPopoverServices(container), usesComputerFolder,
                                        std::move(selectedCollectionId), allowComputerFolder, std::move(anchorRect));
}

// The parts are taken by value so that the coroutine owns its functions while it is suspended. The
// anchor is a QPointer because the widget can be destroyed during a wait, so it is tested again
// after the dialog and after the folder picker.
QCoro::Task<> editLibrarySaveLocation(LibrarySaveLocationParts parts, QPointer<QWidget> anchor)
{
    if (!anchor)
        co_return;
    // Read before anything is asked, as the value to compare with once the picker has finished. A
    // preset without this function counts as having no folder of its own.
    const std::optional<QString> ownBefore = parts.preset.saveLocation ? parts.preset.saveLocation() : std::nullopt;
    const bool usesComputerFolder = ownBefore && !ownBefore->trimmed().isEmpty();
    QCoro::Task<std::optional<LibraryDestinationChoice>> asking =
        parts.choose(anchor, usesComputerFolder, parts.chosen->collectionId());
    const std::optional<LibraryDestinationChoice> choice = co_await asking;
    // No choice means the question was dismissed, and nothing has been changed up to this point.
    if (!choice || !anchor)
        co_return;
    if (choice->type == LibraryDestinationChoiceType::computerFolder) {
        QCoro::Task<> picking = parts.pickComputerFolder(anchor);
        co_await picking;
        if (!anchor)
            co_return;
        // Only a new folder moves the downloads out of the library; the same folder again, or
        // none, leaves the collection as it was.
        const std::optional<QString> ownAfter = parts.preset.saveLocation ? parts.preset.saveLocation() : std::nullopt;
        // With "/a" before, "/a" or a blank text afterwards ends here, while "/b" goes on to clear
        // the collection.
        if (!ownAfter || ownAfter->trimmed().isEmpty() || ownAfter == ownBefore)
            co_return;
        parts.chosen->setCollectionId(std::nullopt);
        co_return;
    }
    // The Library Root or a collection: the preset's own folder would win over either, so it goes.
    if (parts.preset.clearSaveLocation) {
        // Awaited before the collection is set, so that listeners of the collection's change
        // signal run after the preset's folder has been dealt with.
        QCoro::Task<> clearing = parts.preset.clearSaveLocation();
        co_await clearing;
    }
    // Choosing the Library Root stores no id, which is how the rest of the code recognises the
    // root.
    parts.chosen->setCollectionId(choice->type == LibraryDestinationChoiceType::collection ? choice->collectionId
                                                                                           : std::nullopt);
}

std::function<void(QWidget*)> librarySaveLocationEditor(ProviderContainer& container,
                                                        std::function<QCoro::Task<>(QWidget*)> pickComputerFolder,
                                                        LibraryPresetLocation preset, QObject* context)
{
    // The returned editor keeps this address inside its choose function, so the container must
    // outlive the editor.
    ProviderContainer* root = &container;
    LibrarySaveLocationParts parts;
    parts.chosen = container.readShared(downloadCollectionDestinationProvider);
    parts.pickComputerFolder = std::move(pickComputerFolder);
    parts.preset = std::move(preset);
    parts.choose = [root](QWidget* anchor, bool usesComputerFolder, std::optional<QString> selected) {
        // The popover is placed by screen position, so the anchor's corner is mapped to global
        // coordinates. The anchor is used without a test because editLibrarySaveLocation() has
        // just made one.
        const QRect rect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
        return chooseLibraryDestination(*root, anchor, usesComputerFolder, std::move(selected), true, rect);
    };
    // Each call copies the parts into a new coroutine, so the editor can be used repeatedly. The
    // context only bounds the empty completion handler; destroying it does not stop an edit that
    // is under way.
    return [parts, context](QWidget* anchor) {
        QCoro::connect(editLibrarySaveLocation(parts, QPointer<QWidget>(anchor)), context, [] {});
    };
}

// Starts a collection watch of its own and gives no notice of changes, so the caller decides when
// to read the label again.
std::function<QString()> libraryDestinationLabelOf(ProviderContainer& container)
{
    return destinationLabelOf(container, watchedCollections(container));
}

std::function<QString()> libraryDestinationLabelSource(ProviderContainer& container, QObject* context,
                                                       std::function<void()> onChange)
{
    // One snapshot serves both the change signal and the label, so onChange and the text it leads
    // to rely on the same watch. The returned function is what keeps that watch alive: once its
    // last copy is gone, notices about collections stop, while those about the choice last as long
    // as the context.
    std::shared_ptr<LibraryCollectionsSnapshot> collections = watchedCollections(container);
    std::shared_ptr<LibraryDownloadCollectionChoice> chosen = container.readShared(downloadCollectionDestinationProvider);
    QObject::connect(chosen.get(), &LibraryDownloadCollectionChoice::changed, context, onChange);
    // A renamed or deleted collection changes the name shown.
    QObject::connect(collections->watch.get(), &LibraryWatch::changed, context, [onChange](const QVariant&) { onChange(); });
    return destinationLabelOf(container, collections);
}

LibraryPlaylistOrganization libraryPlaylistOrganization(ProviderContainer& container)
{
    PlaylistOrganizationServices services;
    services.library = container.readShared(libraryRepositoryProvider);
    services.downloads = container.readShared(userCollectionRepositoryProvider);
    std::shared_ptr<PlaylistOrganizationSuggestions> suggestions =
        container.readShared(playlistOrganizationSuggestionsProvider);
    // This lambda is not a coroutine itself: suggestions are switched off during the call, and the
    // task it returns has nothing left to do.
    services.disableSuggestions = [suggestions]() -> QCoro::Task<> {
        suggestions->setEnabled(false);
        return []() -> QCoro::Task<> { co_return; }();
    };
    // The services are captured by value, so the returned function can be called after this one
    // has ended.
    return [services](QWidget* context, qint64 alreadyDownloaded, QString title) {
        return showPlaylistOrganizationDialog(context, services, alreadyDownloaded, std::move(title));
    };
}

} // namespace tarvo
