// The download services that need the whole application to be put together: the repository over
// every engine, the settings as the queue follows them, and the engine start of a record.
#include "core/binaries/binary_manager.h"
#include "core/binaries/binary_providers.h"
#include "core/database/app_database.h"
#include "core/errors/app_exception.h"
#include "features/downloads/data/datasources/download_engine_providers.h"
#include "features/downloads/data/datasources/download_local_data_source.h"
#include "features/downloads/data/datasources/file_integrity_service_impl.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_providers.h"
#include "features/downloads/data/repositories/download_repository_impl.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/settings/presentation/settings_providers.h"
#include "startup/gate_work_admission.h"

namespace tarvo {

namespace {

// Until the download start road is composed here, a record's engine run cannot be started; the
// queue reports the failure and leaves the record queued.
class UncomposedDownloadStarter : public DownloadStarter {
public:
    QCoro::Task<void> startDownload(qint64 downloadId) override
    {
        AppException::download(QStringLiteral("Starting download %1 is not available: no download engine is "
                                              "composed.")
                                   .arg(downloadId))
            .raise();
        co_return;
    }
};

// No gallery-dl run is ever under way in this process until the gallery run is composed.
class NoGalleryRuns : public GalleryDownloadRunner {
public:
    QCoro::Task<void> pauseGalleryDownload(qint64) override { co_return; }
    bool isRunning(qint64) const override { return false; }
};

} // namespace

const Provider<DownloadStarter> downloadStarterProvider{
    [](ProviderRef&) -> std::shared_ptr<DownloadStarter> { return std::make_shared<UncomposedDownloadStarter>(); },
    "downloadStarterProvider"};

const Provider<DownloadQueueSettings> downloadQueueSettingsProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<SettingsNotifier> settings = ref.readShared(settingsProvider);
        auto feed = std::make_shared<DownloadQueueSettings>(settings->state());
        QObject::connect(settings.get(), &SettingsNotifier::stateChanged, feed.get(),
                         [raw = feed.get()](const SettingsState& state) { raw->update(state); });
        return feed;
    },
    "downloadQueueSettingsProvider"};

const Provider<DownloadRepository> downloadRepositoryProvider{
    [](ProviderRef& ref) -> std::shared_ptr<DownloadRepository> {
        std::shared_ptr<BinaryManager> binaries = ref.readShared(binaryManagerProvider);
        DownloadRepositoryDependencies deps;
        deps.localDataSource = ref.readShared(downloadLocalDataSourceProvider);
        deps.ytDlp = ref.readShared(ytdlpDataSourceProvider);
        deps.native = ref.readShared(downloadNativeDataSourceProvider);
        deps.galleryDl = ref.readShared(galleryDlDataSourceProvider);
        deps.galleryRunner = std::make_shared<NoGalleryRuns>();
        deps.starter = ref.readShared(downloadStarterProvider);
        deps.fileIntegrity = std::make_shared<FileIntegrityServiceImpl>(
            [binaries](BinaryType type) { return binaries->getBinaryPath(type); });
        if (ref.read(daemonDirectEngineEnabledProvider))
            deps.daemon = ref.readShared(daemonDownloadOwnershipServiceProvider);
        deps.workAdmission = std::make_shared<GateWorkAdmission>(ref.readShared(processWorkAdmissionGateProvider));
        return std::make_shared<DownloadRepositoryImpl>(std::move(deps));
    },
    "downloadRepositoryProvider"};

} // namespace tarvo
