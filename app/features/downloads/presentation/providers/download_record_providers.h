#pragma once

#include "core/providers/provider_container.h"
#include "features/downloads/domain/repositories/download_repository.h"

namespace tarvo {

// Composed at the root (app/startup), which sees the settings holder and every engine. Callers
// read the part of it they use from the providers below; a test that overrides this one overrides
// them all.
extern const Provider<DownloadRepository> downloadRepositoryProvider;

inline const Provider<DownloadRecords> downloadRecordsProvider{
    [](ProviderRef& ref) -> std::shared_ptr<DownloadRecords> { return ref.readShared(downloadRepositoryProvider); },
    "downloadRecordsProvider"};
inline const Provider<DownloadRecordUpdates> downloadRecordUpdatesProvider{
    [](ProviderRef& ref) -> std::shared_ptr<DownloadRecordUpdates> { return ref.readShared(downloadRepositoryProvider); },
    "downloadRecordUpdatesProvider"};
inline const Provider<UserCollectionRepository> userCollectionRepositoryProvider{
    [](ProviderRef& ref) -> std::shared_ptr<UserCollectionRepository> {
        return ref.readShared(downloadRepositoryProvider);
    },
    "userCollectionRepositoryProvider"};
inline const Provider<DownloadEngineControl> downloadEngineControlProvider{
    [](ProviderRef& ref) -> std::shared_ptr<DownloadEngineControl> { return ref.readShared(downloadRepositoryProvider); },
    "downloadEngineControlProvider"};

} // namespace tarvo
