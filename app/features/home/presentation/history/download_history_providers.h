#pragma once

#include "core/database/app_database.h"
#include "core/providers/provider_container.h"
#include "core/utils/clock_provider.h"
#include "features/home/data/history/download_history_repository_impl.h"
#include "features/home/presentation/history/download_history_controller.h"

namespace tarvo {

inline const Provider<DownloadHistoryRepository> downloadHistoryRepositoryProvider{
    [](ProviderRef& ref) -> std::shared_ptr<DownloadHistoryRepository> {
        return std::make_shared<DownloadHistoryRepositoryImpl>(ref.read(db::databaseProvider),
                                                               ref.readShared(clockProvider));
    },
    "downloadHistoryRepositoryProvider"};

// The controller follows the repository's revisions from its creation on; the home screen feeds
// it queries (updateQuery, the first one undebounced) and where the user is (setInteractionContext).
inline const Provider<DownloadHistoryController> downloadHistoryControllerProvider{
    [](ProviderRef& ref) {
        DownloadHistoryRepository& repository = ref.read(downloadHistoryRepositoryProvider);
        auto controller = std::make_shared<DownloadHistoryController>(repository, ref.readShared(clockProvider));
        controller->followRevisions(repository.watchRevision());
        return controller;
    },
    "downloadHistoryControllerProvider"};

// The refresh a deletion awaits once it removed records: none here. A view that shows history rows
// in a scope of its own (the playlist execution detail dialog) overrides it with its own refresh.
using DownloadHistoryDeletionCallback = std::function<QCoro::Task<>()>;
inline const Provider<DownloadHistoryDeletionCallback> downloadHistoryDeletionCallbackProvider{
    [](ProviderRef&) { return std::shared_ptr<DownloadHistoryDeletionCallback>(); },
    "downloadHistoryDeletionCallbackProvider"};

} // namespace tarvo
