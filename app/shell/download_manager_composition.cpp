/*
 * Gathers what the home download manager needs from other subsystems into one set of hooks, read
 * from the container when the hooks are built.
 */
#include "shell/download_manager_composition.h"

#include "core/providers/provider_container.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/downloads/presentation/providers/download_record_providers.h"
#include "features/downloads/presentation/providers/download_dialogs.h"
#include "shell/subsystem_slots.h"

namespace tarvo {

HomeDownloadManagerHooks homeDownloadManagerHooksOf(ProviderContainer& container)
{
    HomeDownloadManagerHooks hooks;
    hooks.watchProgress = container.read(watchProgressProvider).fractions;
    std::shared_ptr<UserCollectionRepository> repository = container.readShared(userCollectionRepositoryProvider);
    // Held weakly, so the stored hook does not keep the notifier alive, while the repository
    // beside it is held strongly and stays usable as long as the hook.
    std::weak_ptr<DownloadsNotifier> queueForDialog = container.readShared(downloadsNotifierProvider);
    hooks.addDownloadsToPlaylist = [repository, queueForDialog](QWidget* context, QString playlistId, QString title,
                                                                std::function<void()> playlistsChanged) {
        AddToPlaylistServices services;
        services.repository = repository;
        services.playlistsChanged = std::move(playlistsChanged);
        services.followDownloads = followedDownloadsOf(queueForDialog);
        // Locked at each call, so the dialog gets the queue as it stands then, or an empty list
        // once the notifier is gone.
        const auto queue = queueForDialog.lock();
        return addDownloadsToUserPlaylist(context, services, playlistId, title, queue ? queue->state().downloads : DownloadList{});
    };
    return hooks;
}

} // namespace tarvo
