/*
 * Builds the library's services for the provider container and keeps the journal replay to one run
 * at a time. The factories fetch what they depend on through ref.readShared, so the repository,
 * the root service and the file services work on the same datasource. Values that can change
 * later, such as the open media, the chosen collection and the download path, go in as callbacks
 * and are read at the moment of use. LibraryRecovery sends both report and rerun through replay,
 * which guards itself with m_running, stores the result in m_last and announces it with
 * reportChanged.
 */
#include "features/library/presentation/providers/library_providers.h"

#include "core/binaries/binary_providers.h"
#include "core/binaries/binary_type.h"
#include "core/config/brand_config.h"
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
#include "features/library/domain/repositories/library_start_gate.h"

#include "features/settings/presentation/providers/settings_providers.h"

#include <QCoroSignal>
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
        // The holder is captured, not the function inside it, so a function assigned after the
        // repository was built is found on the next call.
        auto currentMedia = ref.readShared(libraryCurrentMediaProvider);
        return std::make_shared<LibraryRepositoryImpl>(
            ref.readShared(libraryLocalDatasourceProvider),
            std::make_shared<LibraryFileUsagePolicy>([currentMedia]() -> std::optional<QString> {
                // Calling an empty std::function throws std::bad_function_call, so an unbound
                // holder answers with no path instead.
                return *currentMedia ? (*currentMedia)() : std::nullopt;
            }));
    },
    "libraryRepositoryProvider"};

const Provider<LibraryRootService> libraryRootServiceProvider{
    [](ProviderRef& ref) {
        // The lambda shares ownership of the gate and asks for the lease only when the root
        // service calls it, not while the service is built.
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
        // The choice object is captured rather than its current id, so each call gives the
        // collection chosen at that time.
        std::shared_ptr<LibraryDownloadCollectionChoice> chosen = ref.readShared(downloadCollectionDestinationProvider);
        return std::make_shared<LibraryDownloadDestinations>(ref.readShared(libraryRootServiceProvider),
                                                             ref.readShared(libraryRepositoryProvider),
                                                             [chosen] { return chosen->collectionId(); });
    },
    "libraryDownloadDestinationsProvider"};

const Provider<LibraryStartGate> libraryStartGateProvider{
    [](ProviderRef& ref) -> std::shared_ptr<LibraryStartGate> {
        // The provider then yields a null pointer, which its readers have to test for.
        if (!BrandConfig::current().keepsLibrary())
            return nullptr;
        return std::make_shared<LibraryStartGate>(ref.readShared(libraryRootServiceProvider),
                                                  ref.readShared(libraryDownloadDestinationsProvider));
    },
    "libraryStartGateProvider"};

const Provider<LibraryFileOperationRecoveryService> libraryRecoveryServiceProvider{
    [](ProviderRef& ref) {
        // This policy is made without the current-media callback that the repository's policy
        // gets, so building the recovery needs neither the holder nor the repository.
        return std::make_shared<LibraryFileOperationRecoveryService>(ref.readShared(libraryLocalDatasourceProvider),
                                                                     std::make_shared<LibraryFileUsagePolicy>());
    },
    "libraryRecoveryServiceProvider"};

LibraryRecovery::LibraryRecovery(Replay replay, QObject* parent) : QObject(parent), m_replay(std::move(replay)) {}

// Answers from m_last while nothing runs. Otherwise it goes through replay; one that threw has
// left m_last empty, so the next ask tries again.
QCoro::Task<LibraryRecoveryReport> LibraryRecovery::report()
{
    if (m_last && !m_running)
        co_return *m_last;
    QCoro::Task<LibraryRecoveryReport> replaying = replay();
    co_return co_await replaying;
}

QCoro::Task<LibraryRecoveryReport> LibraryRecovery::rerun()
{
    // During a run there is nothing to forget, as m_last was already empty when that run began.
    // last() stays empty until the new report is stored.
    if (!m_running)
        m_last.reset();
    QCoro::Task<LibraryRecoveryReport> replaying = replay();
    co_return co_await replaying;
}

QCoro::Task<LibraryRecoveryReport> LibraryRecovery::replay()
{
    // Test and set have no co_await between them, so two callers on the object's thread cannot
    // both start m_replay. The later one takes its report from the argument of reportChanged.
    if (m_running) {
        const LibraryRecoveryReport shared = co_await qCoro(this, &LibraryRecovery::reportChanged);
        co_return shared;
    }
    m_running = true;
    LibraryRecoveryReport report;
    try {
        QCoro::Task<LibraryRecoveryReport> replaying = m_replay ? m_replay() : []() -> QCoro::Task<LibraryRecoveryReport> {
            co_return LibraryRecoveryReport{};
        }();
        report = co_await replaying;
    } catch (...) {
        // Without this reset every later call would wait for a run that no longer exists.
        m_running = false;
        throw;
    }
    // Both fields are settled before the signal because slots on the same thread run inside the
    // emit: one that calls report() there gets m_last at once, while with m_running still set it
    // would wait for a further signal.
    m_running = false;
    m_last = report;
    Q_EMIT reportChanged(report);
    co_return report;
}

// For an unconfirmed root, and so while a change of root is pending, the journal stays untouched.
const Provider<LibraryRecovery> libraryRecoveryProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<SettingsSelection<QString>> downloadPath = ref.readShared(downloadPathProvider);
        std::shared_ptr<LibraryRootService> roots = ref.readShared(libraryRootServiceProvider);
        std::shared_ptr<LibraryFileOperationRecoveryService> recovery = ref.readShared(libraryRecoveryServiceProvider);
        return std::make_shared<LibraryRecovery>([downloadPath, roots, recovery]() -> QCoro::Task<LibraryRecoveryReport> {
            // Read anew for each replay, so a rerun follows a changed download path; the copy
            // keeps the path that is confirmed and the path that is recovered the same across the
            // awaits.
            const QString root = downloadPath->value();
            QCoro::Task<bool> confirming = roots->isConfirmed(root);
            // The empty report returned here is kept in m_last like any other, so once the root is
            // confirmed it takes rerun, not report, to reach the journal.
            if (!co_await confirming)
                co_return LibraryRecoveryReport{};
            QCoro::Task<LibraryRecoveryReport> recovering = recovery->recover(root);
            co_return co_await recovering;
        });
    },
    "libraryRecoveryProvider"};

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
            // Only the file name is swapped: /opt/tools/ffmpeg gives /opt/tools/ plus the ffprobe
            // name. Whether that file exists is not checked here.
            co_return QFileInfo(*ffmpeg).dir().filePath(ffprobeExecutableName());
        };
        return std::make_shared<LibraryMediaMetadataService>(ref.readShared(libraryLocalDatasourceProvider), locate);
    },
    "libraryMediaMetadataServiceProvider"};

const Provider<LibraryRecoveryGate> libraryRecoveryGateProvider{
    [](ProviderRef&) { return std::make_shared<LibraryRecoveryGate>(); }, "libraryRecoveryGateProvider"};

const Provider<LibraryDiscoveryService> libraryDiscoveryServiceProvider{
    [](ProviderRef& ref) {
        // The gate comes from its provider because holding it elsewhere affects discovery only if
        // both have the same instance.
        return std::make_shared<LibraryDiscoveryService>(ref.readShared(libraryLocalDatasourceProvider),
                                                         ref.readShared(libraryRecoveryGateProvider));
    },
    "libraryDiscoveryServiceProvider"};

const Provider<LibraryImportService> libraryImportServiceProvider{
    [](ProviderRef& ref) { return std::make_shared<LibraryImportService>(ref.readShared(libraryRepositoryProvider)); },
    "libraryImportServiceProvider"};

} // namespace tarvo
