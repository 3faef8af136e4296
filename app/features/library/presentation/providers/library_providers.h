#pragma once

#include "core/binaries/binary_providers.h"
#include "core/binaries/binary_type.h"
#include "core/database/app_database.h"
#include "core/providers/provider_container.h"
#include "features/library/data/datasources/library_local_datasource.h"
#include "features/library/data/repositories/library_repository_impl.h"
#include "features/library/data/services/library_file_operation_recovery_service.h"
#include "features/library/data/services/library_discovery_service.h"
#include "features/library/data/services/library_download_collection_choice.h"
#include "features/library/data/services/library_download_destinations.h"
#include "features/library/data/services/library_file_usage_policy.h"
#include "features/library/data/services/library_folder_deletion_service.h"
#include "features/library/data/services/library_import_service.h"
#include "features/library/data/services/library_media_metadata_service.h"
#include "features/library/data/services/library_media_move_service.h"
#include "features/library/data/services/library_root_service.h"

#include <QDir>
#include <QFileInfo>

namespace tarvo {

inline const Provider<LibraryLocalDatasource> libraryLocalDatasourceProvider{
    [](ProviderRef& ref) { return std::make_shared<LibraryLocalDatasource>(ref.readShared(db::databaseProvider)); },
    "libraryLocalDatasourceProvider"};

// The path of the media the player has open; the composition root binds it to the playback core
// once there is one, and until then nothing counts as open.
inline const Provider<LibraryFileUsagePolicy::CurrentMedia> libraryCurrentMediaProvider{
    [](ProviderRef&) { return std::make_shared<LibraryFileUsagePolicy::CurrentMedia>(); },
    "libraryCurrentMediaProvider"};

inline const Provider<LibraryRepository> libraryRepositoryProvider{
    [](ProviderRef& ref) -> std::shared_ptr<LibraryRepository> {
        auto currentMedia = ref.readShared(libraryCurrentMediaProvider);
        return std::make_shared<LibraryRepositoryImpl>(
            ref.readShared(libraryLocalDatasourceProvider),
            std::make_shared<LibraryFileUsagePolicy>([currentMedia]() -> std::optional<QString> {
                return *currentMedia ? (*currentMedia)() : std::nullopt;
            }));
    },
    "libraryRepositoryProvider"};

// A root change holds the gate's install lease, so no download, conversion or update runs meanwhile.
inline const Provider<LibraryRootService> libraryRootServiceProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<ProcessWorkAdmissionGate> gate = ref.readShared(processWorkAdmissionGateProvider);
        return std::make_shared<LibraryRootService>(ref.readShared(libraryLocalDatasourceProvider),
                                                    [gate] { return gate->tryAcquireInstall(); });
    },
    "libraryRootServiceProvider"};

inline const Provider<LibraryDownloadCollectionChoice> downloadCollectionDestinationProvider{
    [](ProviderRef&) { return std::make_shared<LibraryDownloadCollectionChoice>(); },
    "downloadCollectionDestinationProvider"};

inline const Provider<LibraryDownloadDestinations> libraryDownloadDestinationsProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<LibraryDownloadCollectionChoice> chosen = ref.readShared(downloadCollectionDestinationProvider);
        return std::make_shared<LibraryDownloadDestinations>(ref.readShared(libraryRootServiceProvider),
                                                             ref.readShared(libraryRepositoryProvider),
                                                             [chosen] { return chosen->collectionId(); });
    },
    "libraryDownloadDestinationsProvider"};

// The recovery reads no player: at start-up nothing plays yet.
inline const Provider<LibraryFileOperationRecoveryService> libraryRecoveryServiceProvider{
    [](ProviderRef& ref) {
        return std::make_shared<LibraryFileOperationRecoveryService>(ref.readShared(libraryLocalDatasourceProvider),
                                                                     std::make_shared<LibraryFileUsagePolicy>());
    },
    "libraryRecoveryServiceProvider"};

inline const Provider<LibraryFolderDeletionService> libraryFolderDeletionServiceProvider{
    [](ProviderRef& ref) {
        return std::make_shared<LibraryFolderDeletionService>(ref.readShared(libraryLocalDatasourceProvider),
                                                              ref.readShared(libraryRepositoryProvider));
    },
    "libraryFolderDeletionServiceProvider"};

inline const Provider<LibraryMediaMoveService> libraryMediaMoveServiceProvider{
    [](ProviderRef& ref) {
        return std::make_shared<LibraryMediaMoveService>(ref.readShared(libraryLocalDatasourceProvider),
                                                         ref.readShared(libraryRepositoryProvider));
    },
    "libraryMediaMoveServiceProvider"};

// ffprobe is the one beside the ffmpeg the tool manager uses.
inline const Provider<LibraryMediaMetadataService> libraryMediaMetadataServiceProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<BinaryManager> binaries = ref.readShared(binaryManagerProvider);
        auto locate = [binaries]() -> QCoro::Task<std::optional<QString>> {
            QCoro::Task<std::optional<QString>> finding = binaries->getBinaryPath(BinaryType::ffmpeg);
            const std::optional<QString> ffmpeg = co_await finding;
            if (!ffmpeg)
                co_return std::nullopt;
            co_return QFileInfo(*ffmpeg).dir().filePath(ffprobeExecutableName());
        };
        return std::make_shared<LibraryMediaMetadataService>(ref.readShared(libraryLocalDatasourceProvider), locate);
    },
    "libraryMediaMetadataServiceProvider"};

// Held by the program's start until the journal is replayed.
inline const Provider<LibraryRecoveryGate> libraryRecoveryGateProvider{
    [](ProviderRef&) { return std::make_shared<LibraryRecoveryGate>(); }, "libraryRecoveryGateProvider"};

inline const Provider<LibraryDiscoveryService> libraryDiscoveryServiceProvider{
    [](ProviderRef& ref) {
        return std::make_shared<LibraryDiscoveryService>(ref.readShared(libraryLocalDatasourceProvider),
                                                         ref.readShared(libraryRecoveryGateProvider));
    },
    "libraryDiscoveryServiceProvider"};

inline const Provider<LibraryImportService> libraryImportServiceProvider{
    [](ProviderRef& ref) { return std::make_shared<LibraryImportService>(ref.readShared(libraryRepositoryProvider)); },
    "libraryImportServiceProvider"};

} // namespace tarvo
