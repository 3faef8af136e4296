#include "shell/home_download_list_composition.h"

#include "core/providers/provider_container.h"
#include "features/downloads/data/cookie_lease_providers.h"
#include "features/downloads/presentation/widgets/add_to_playlist_dialog.h"
#include "features/downloads/presentation/widgets/note_editor_dialog.h"
#include "features/downloads/presentation/widgets/schedule_picker_dialog.h"
#include "features/home/presentation/list/download_list_actions.h"
#include "shell/home_data_providers.h"
#include "shell/subsystem_slots.h"

namespace tarvo {

namespace {

// The dialogs the row menus open, over the entries of other subsystems that the composition root
// bound (downloadMenuEntriesProvider); an unbound entry stays out of the menus.
void fillMenuEntries(ProviderContainer& container, DownloadItemMenuServices& menu)
{
    menu = container.read(downloadMenuEntriesProvider);
    menu.askNote = [](QWidget* context, QString draft) { return NoteEditorDialog::show(context, draft); };
    menu.askSchedule = [](QWidget* context) -> QCoro::Task<std::optional<std::pair<QDateTime, RecurrenceRule>>> {
        QCoro::Task<std::optional<ScheduleChoice>> ask = SchedulePickerDialog::show(context);
        const std::optional<ScheduleChoice> choice = co_await ask;
        if (!choice)
            co_return std::nullopt;
        co_return std::make_pair(choice->dateTime, choice->recurrence);
    };
    std::shared_ptr<UserCollectionRepository> repository = container.readShared(userCollectionRepositoryProvider);
    menu.addToPlaylist = [repository](QWidget* context, QList<qint64> ids)
        -> QCoro::Task<std::optional<std::pair<qint64, QString>>> {
        AddToPlaylistServices services;
        services.repository = repository;
        QCoro::Task<std::optional<AddToPlaylistResult>> add = AddToPlaylistDialog::show(context, services, ids);
        const std::optional<AddToPlaylistResult> result = co_await add;
        if (!result)
            co_return std::nullopt;
        co_return std::make_pair(result->addedCount, result->title);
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
