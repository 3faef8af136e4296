/*
 * Joins the batch import and the playlist batch to the library: where a batch's downloads are
 * collected, and how a playlist is organized. Both functions fill a set of callbacks over shared
 * providers, so choices and settings are read at the moment of the call.
 */
#include "features/home/presentation/providers/home_library_composition.h"

#include "core/logging/app_logger.h"
#include "core/providers/provider_container.h"
#include "features/home/presentation/header/mixed_batch_import_dialog.h"
#include "features/home/presentation/home/home_playlist_batch.h"
#include "features/library/presentation/providers/library_destination_roads.h"
#include "features/library/presentation/providers/library_providers.h"
#include "features/library/presentation/providers/playlist_organization_suggestions.h"
#include "features/settings/presentation/providers/settings_providers.h"

namespace tarvo {

namespace {

// Failure is only logged: the collection then remains in the library and the caller is not told.
// The arguments are owned by the coroutine, since the discarding may finish after the caller has
// returned.
QCoro::Task<> discardBatchCollection(std::shared_ptr<LibraryRepository> library, QString collectionId, QString root)
{
    QCoro::Task<Result<void>> discarding = library->discardProvisionalCollection(std::move(collectionId), std::move(root));
    const Result<void> discarded = co_await discarding;
    if (const Exception* failure = discarded.exceptionOrNull())
        appLogger().warning(QStringLiteral("[Batch] The batch's new collection stays: ") + failure->message());
}

} // namespace

// Reader and setter share one choice object, so an id set through one is what the other returns
// next; no id means no collection is chosen.
void bindLibraryBatchDestination(ProviderContainer& container, MixedBatchServices& services)
{
    std::shared_ptr<LibraryDownloadCollectionChoice> chosen = container.readShared(downloadCollectionDestinationProvider);
    services.collectionDestination = [chosen] { return chosen->collectionId(); };
    services.setCollectionDestination = [chosen](std::optional<QString> id) { chosen->setCollectionId(std::move(id)); };
    services.collectionDestinationLabel = libraryDestinationLabelOf(container);
    // Kept as a plain pointer, so the container must outlive the services.
    ProviderContainer* root = &container;
    services.chooseLibraryDestination = [root](QWidget* context, bool computerFolderNow,
                                               std::optional<QString> collection) {
        return chooseLibraryDestination(*root, context, computerFolderNow, std::move(collection));
    };
}

// Its callbacks share ownership of the suggestions, the library and the settings.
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
        // Takes the download folder as it stands when the discarding is asked for, not when the
        // batch began.
        return discardBatchCollection(library, std::move(collectionId), settings->state().downloadPath);
    };
    return organization;
}

} // namespace tarvo
