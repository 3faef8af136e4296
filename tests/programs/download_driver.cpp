// Starts one yt-dlp download the way the program does, headless, and keeps running until it is
// killed: tests kill it mid-transfer and check what the next start of the program makes of the
// record it left behind.
// Arguments: <native library> <database file> <save folder> <media URL> <yt-dlp> <ffmpeg> <data root>
#include "bridge/native_contained_process_gateway.h"
#include "bridge/native_lib.h"
#include "bridge/native_library.h"
#include "core/database/app_database.h"
#include "core/services/circuit_breaker_service.h"
#include "core/storage/app_paths.h"
#include "features/downloads/data/datasources/file_integrity_service_impl.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_impl.h"
#include "features/downloads/data/repositories/download_repository_impl.h"
#include "features/downloads/domain/usecases/start_download_use_case.h"

#include <QCoreApplication>

#include <cstdio>

using namespace tarvo;

namespace {

struct Driver {
    std::unique_ptr<db::AppDatabase> database;
    std::shared_ptr<DownloadRepositoryImpl> repository;
    std::unique_ptr<StartDownloadUseCase> useCase;
};

QCoro::Task<void> run(QStringList args, Driver& driver)
{
    std::shared_ptr<NativeExternalLibrary> library = NativeExternalLibrary::open(args[1]);
    co_await NativeLib::instance().init(library);
    driver.database = std::make_unique<db::AppDatabase>(db::AppDatabase::Options{.path = args[2]});
    auto local = std::make_shared<DownloadLocalDataSource>(*driver.database);
    YtDlpDataSourceDependencies deps;
    deps.tools = YtDlpTools::fixed(args[5], args[6], QStringLiteral("2023.03.04"));
    deps.circuitBreaker = std::make_shared<CircuitBreakerService>();
    deps.processGateway = std::make_shared<NativeContainedProcessGateway>();
    auto engine = std::make_shared<YtDlpDataSourceImpl>(std::move(deps));
    const QString ffmpeg = args[6];
    auto integrity = std::make_shared<FileIntegrityServiceImpl>(
        [ffmpeg](BinaryType) -> QCoro::Task<std::optional<QString>> { co_return ffmpeg; });
    DownloadRepositoryDependencies repositoryDeps;
    repositoryDeps.localDataSource = local;
    repositoryDeps.ytDlp = engine;
    repositoryDeps.fileIntegrity = integrity;
    driver.repository = std::make_shared<DownloadRepositoryImpl>(std::move(repositoryDeps));
    StartDownloadDependencies startDeps;
    startDeps.repository = driver.repository;
    startDeps.ytDlp = engine;
    startDeps.fileIntegrity = integrity;
    driver.useCase = std::make_unique<StartDownloadUseCase>(std::move(startDeps));

    StartDownloadRequest request;
    request.videoInfo.url = args[4];
    request.videoInfo.title = QStringLiteral("Interrupted clip");
    request.quality = Quality{.qualityText = QStringLiteral("Best Available"), .encryptedUrl = QStringLiteral("ytdlp:best:mp4")};
    request.savePath = args[3];
    const Result<DownloadEntity> started = co_await driver.useCase->call(request);
    if (started.isFailure()) {
        std::printf("failed %s\n", qPrintable(started.exceptionOrNull()->message()));
        std::fflush(stdout);
        QCoreApplication::exit(1);
        co_return;
    }
    std::printf("started %lld\n", static_cast<long long>(started.dataOrNull()->id));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 8)
        return 2;
    // The program's data folders (workspaces among them) are the test's, as for a program the
    // test starts again.
    AppPaths::overrideRoot(args[7]);
    Driver driver;
    QCoro::Task<void> started = run(args, driver);
    Q_UNUSED(started);
    return app.exec();
}
