#include "shell/home_download_list_composition.h"

#include "core/providers/provider_container.h"
#include "features/downloads/domain/repositories/cookie_files_for_urls.h"
#include "features/downloads/presentation/providers/download_dialogs.h"
#include "features/downloads/presentation/providers/download_record_providers.h"
#include "features/home/presentation/providers/download_item_menu_services.h"
#include "features/home/presentation/providers/home_data_providers.h"
#include "shell/subsystem_slots.h"

namespace tarvo {

namespace {

// The dialogs the row menus open, over the entries of other subsystems that the composition root
// bound (downloadMenuEntriesProvider); an unbound entry stays out of the menus.
void fillMenuEntries(ProviderContainer& container, DownloadItemMenuServices& menu)
{
    menu = container.read(downloadMenuEntriesProvider);
    menu.askNote = askDownloadNote;
    menu.askSchedule = askDownloadSchedule;
    std::shared_ptr<UserCollectionRepository> repository = container.readShared(userCollectionRepositoryProvider);
    menu.addToPlaylist = [repository](QWidget* context, QList<qint64> ids) {
        AddToPlaylistServices services;
        services.repository = repository;
        return addToUserPlaylist(context, std::move(services), std::move(ids));
    };
}

} // namespace

HomeDownloadListHooks homeDownloadListHooksOf(ProviderContainer& container)
{
    HomeDownloadListHooks hooks;
    ProviderContainer* root = &container;
    hooks.menuEntries = [root](DownloadItemMenuServices& menu) { fillMenuEntries(*root, menu); };
    std::weak_ptr<CookieFilesForUrls> cookieFiles = container.readShared(cookiesFileForUrlProvider);
    hooks.invalidateCookiesFile = [cookieFiles](QString url) {
        if (const auto files = cookieFiles.lock())
            files->invalidate(url);
    };
    hooks.historyQuery = [root]() -> DownloadHistoryQuerySource& { return root->read(downloadHistoryQueryProvider); };
    return hooks;
}

} // namespace tarvo
