#include "startup/source_execution_composition.h"
#include "startup/source_execution_notices_composition.h"

#include "core/providers/provider_container.h"
#include "core/services/process_work_admission_gate.h"
#include "core/services/source_execution_due_work.h"
#include "core/update/source_execution_activity.h"
#include "core/utils/clock_provider.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_providers.h"
#include "features/downloads/domain/repositories/yt_dlp_data_source.h"
#include "core/database/app_database.h"
#include "features/source_execution/data/source_execution_repository.h"
#include "features/source_execution/presentation/providers/source_execution_providers.h"
#include "features/source_execution/data/source_execution_runtime.h"
#include "features/source_execution/presentation/providers/source_execution_runtime_providers.h"
#include "features/source_execution/domain/yt_dlp_live_metadata_probe.h"

namespace tarvo {

void bindSourceExecutions(ProviderContainer& container)
{
    container.overrideWith(sourceExecutionRepositoryProvider, [](ProviderRef& ref) {
        const std::shared_ptr<Clock> clock = ref.readShared(clockProvider);
        ProviderContainer* root = &ref.container();
        // Read when a workspace is removed, so that the engine is not built for the repository.
        auto discard = [root](qint64 downloadId, QString tempDir) -> QCoro::Task<bool> {
            const std::shared_ptr<YtDlpDataSource> ytDlp = root->readShared(ytdlpDataSourceProvider);
            QCoro::Task<bool> discarding = ytDlp->discardTempDownload(downloadId, tempDir);
            co_return co_await discarding;
        };
        return std::make_shared<SourceExecutionRepository>(ref.readShared(db::databaseProvider),
                                                           [clock] { return clock->now(); }, discard);
    });
    container.overrideWith(sourceExecutionActivityProvider, [](ProviderRef& ref) -> std::shared_ptr<SourceExecutionActivity> {
        return ref.readShared(sourceExecutionRepositoryProvider);
    });
    container.overrideWith(sourceExecutionDueWorkProvider, [](ProviderRef& ref) -> std::shared_ptr<SourceExecutionDueWork> {
        ProviderContainer* root = &ref.container();
        SourceExecutionRuntime::Dependencies deps;
        deps.repository = ref.readShared(sourceExecutionRepositoryProvider);
        deps.probe = std::make_shared<YtDlpLiveMetadataProbe>([root](QString url, int timeoutSecs) -> QCoro::Task<YtDlpVideoInfo> {
            const std::shared_ptr<YtDlpDataSource> ytDlp = root->readShared(ytdlpDataSourceProvider);
            YtDlpExtractOptions options;
            options.timeoutSecs = timeoutSecs;
            QCoro::Task<YtDlpVideoInfo> extracting = ytDlp->extractInfo(url, options);
            co_return co_await extracting;
        });
        deps.gate = ref.readShared(processWorkAdmissionGateProvider);
        deps.preparationPermits = ref.readShared(sourcePreparationPermitPoolProvider);
        deps.liveProbePermits = ref.readShared(sourceLiveProbePermitPoolProvider);
        const std::shared_ptr<Clock> clock = ref.readShared(clockProvider);
        deps.now = [clock] { return clock->now(); };
        deps.publishNotifications = sourceExecutionNoticePublisher(ref);
        return std::make_shared<SourceExecutionRuntime>(std::move(deps));
    });
}

std::function<QCoro::Task<bool>(qint64)> sourceExecutionLiveRequeue(ProviderContainer& container)
{
    ProviderContainer* root = &container;
    return [root](qint64 downloadId) -> QCoro::Task<bool> {
        const std::shared_ptr<SourceExecutionRepository> repository = root->readShared(sourceExecutionRepositoryProvider);
        const QDateTime now = root->read(clockProvider).now();
        QCoro::Task<bool> requeueing = repository->requeueLiveStartupDeferred(downloadId, now);
        co_return co_await requeueing;
    };
}

} // namespace tarvo
