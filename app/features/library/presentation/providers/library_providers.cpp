#include "features/library/presentation/providers/library_providers.h"

#include "core/binaries/binary_providers.h"
#include "core/binaries/binary_type.h"
#include "core/database/app_database.h"
#include "core/services/process_work_admission_gate.h"
#include "features/library/data/datasources/library_local_datasource.h"
#include "features/library/data/repositories/library_repository_impl.h"
#include "features/library/data/services/library_discovery_service.h"
#include "features/library/data/services/library_file_operation_recovery_service.h"
#include "features/library/data/services/library_file_usage_policy.h"
#include "features/library/data/services/library_folder_deletion_service.h"
#include "features/library/data/services/library_import_service.h"
#include "features/library/data/services/library_media_metadata_service.h"
#include "features/library/data/services/library_media_move_service.h"
#include "features/library/data/services/library_recovery_gate.h"
#include "features/library/data/services/library_root_service.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>

namespace tarvo {

const Provider<LibraryLocalDatasource> libraryLocalDatasourceProvider{
    [](ProviderRef& ref) { return std::make_shared<LibraryLocalDatasource>(ref.readShared(db::databaseProvider)); },
    "libraryLocalDatasourceProvider"};

const Provider<LibraryFileUsagePolicy::CurrentMedia> libraryCurrentMediaProvider{
    [](ProviderRef&) { return std::make_shared<LibraryFileUsagePolicy::CurrentMedia>(); },
    "libraryCurrentMediaProvider"};

const Provider<LibraryRepository> libraryRepositoryProvider{
    [](ProviderRef& ref) -> std::shared_ptr<LibraryRepository> {
        auto currentMedia = ref.readShared(libraryCurrentMediaProvider);
        return std::make_shared<LibraryRepositoryImpl>(
            ref.readShared(libraryLocalDatasourceProvider),
            std::make_shared<LibraryFileUsagePolicy>([currentMedia]() -> std::optional<QString> {
                return *currentMedia ? (*currentMedia)() : std::nullopt;
            }));
    },
    "libraryRepositoryProvider"};

const Provider<LibraryRootService> libraryRootServiceProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<ProcessWorkAdmissionGate> gate = ref.readShared(processWorkAdmissionGateProvider);
        return std::make_shared<LibraryRootService>(ref.readShared(libraryLocalDatasourceProvider),
                                                    [gate] { return gate->tryAcquireInstall(); });
    },
    "libraryRootServiceProvider"};

const Provider<LibraryRootReader> libraryRootReaderProvider{
    [](ProviderRef& ref) -> std::shared_ptr<LibraryRootReader> { return ref.readShared(libraryRootServiceProvider); },
    "libraryRootReaderProvider"};

const Provider<LibraryDownloadDestinations> libraryDownloadDestinationsProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<LibraryDownloadCollectionChoice> chosen = ref.readShared(downloadCollectionDestinationProvider);
        return std::make_shared<LibraryDownloadDestinations>(ref.readShared(libraryRootServiceProvider),
                                                             ref.readShared(libraryRepositoryProvider),
                                                             [chosen] { return chosen->collectionId(); });
    },
    "libraryDownloadDestinationsProvider"};

const Provider<LibraryFileOperationRecoveryService> libraryRecoveryServiceProvider{
    [](ProviderRef& ref) {
        return std::make_shared<LibraryFileOperationRecoveryService>(ref.readShared(libraryLocalDatasourceProvider),
                                                                     std::make_shared<LibraryFileUsagePolicy>());
    },
    "libraryRecoveryServiceProvider"};

const Provider<LibraryFolderDeletionService> libraryFolderDeletionServiceProvider{
    [](ProviderRef& ref) {
        return std::make_shared<LibraryFolderDeletionService>(ref.readShared(libraryLocalDatasourceProvider),
                                                              ref.readShared(libraryRepositoryProvider));
    },
    "libraryFolderDeletionServiceProvider"};

const Provider<LibraryMediaMoveService> libraryMediaMoveServiceProvider{
    [](ProviderRef& ref) {
        return std::make_shared<LibraryMediaMoveService>(ref.readShared(libraryLocalDatasourceProvider),
                                                         ref.readShared(libraryRepositoryProvider));
    },
    "libraryMediaMoveServiceProvider"};

const Provider<LibraryMediaMetadataService> libraryMediaMetadataServiceProvider{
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

const Provider<LibraryRecoveryGate> libraryRecoveryGateProvider{
    [](ProviderRef&) { return std::make_shared<LibraryRecoveryGate>(); }, "libraryRecoveryGateProvider"};

const Provider<LibraryDiscoveryService> libraryDiscoveryServiceProvider{
    [](ProviderRef& ref) {
        return std::make_shared<LibraryDiscoveryService>(ref.readShared(libraryLocalDatasourceProvider),
                                                         ref.readShared(libraryRecoveryGateProvider));
    },
    "libraryDiscoveryServiceProvider"};

const Provider<LibraryImportService> libraryImportServiceProvider{
    [](ProviderRef& ref) { return std::make_shared<LibraryImportService>(ref.readShared(libraryRepositoryProvider)); },
    "libraryImportServiceProvider"};

} // namespace tarvo
