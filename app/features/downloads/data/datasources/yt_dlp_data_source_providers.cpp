#include "features/downloads/data/datasources/yt_dlp_data_source_providers.h"

#include "core/binaries/binary_providers.h"
#include "core/services/backend_providers.h"
#include "core/services/circuit_breaker_service.h"
#include "core/services/remote_config_service.h"
#include "features/downloads/data/datasources/download_recovery_providers.h"
#include "core/services/user_agent_service.h"
#include "features/downloads/data/datasources/native_youtube_data_source.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_impl.h"

namespace tarvo {

std::optional<YouTubeAttemptPolicy> youTubePolicyFromRemoteConfig(const QList<RemoteConfigResponse>& entries,
                                                                  bool fresh, const QString& ytDlpVersion)
{
    const RemoteConfigResponse* found = nullptr;
    for (const RemoteConfigResponse& entry : entries) {
        if (entry.key != QLatin1String(YouTubeAttemptPolicy::kRemoteConfigKey))
            continue;
        if (found)
            return std::nullopt; // two answers: neither is trusted
        found = &entry;
    }
    if (!found)
        return std::nullopt;
    return YouTubeAttemptPolicy::tryFromRemoteJson(fresh ? YouTubePolicySource::remoteFresh : YouTubePolicySource::remoteStale,
                                                   found->value, ytDlpVersion);
}

const Provider<NativeYouTubeEngine> nativeYouTubeEngineProvider{
    [](ProviderRef&) -> std::shared_ptr<NativeYouTubeEngine> { return std::make_shared<NativeYouTubeDataSource>(); },
    "nativeYouTubeEngineProvider"};

const Provider<YtDlpDataSource> ytdlpDataSourceProvider{
    [](ProviderRef& ref) -> std::shared_ptr<YtDlpDataSource> {
        YtDlpDataSourceDependencies deps;
        deps.tools = YtDlpTools::fromBinaryManager(ref.readShared(binaryManagerProvider));
        deps.circuitBreaker = ref.readShared(circuitBreakerProvider);
        deps.nativeYouTube = ref.readShared(nativeYouTubeEngineProvider);
        deps.userAgents = ref.readShared(userAgentServiceProvider);
        ProviderContainer* container = &ref.container();
        // The analytics service is created at the first event, not with the engine.
        deps.analytics = [container](QString event, QVariantMap properties) {
            container->read(analyticsServiceProvider).track(event, properties);
        };
        deps.remotePolicyLoader = [container](QString version) -> QCoro::Task<std::optional<YouTubeAttemptPolicy>> {
            const RemoteConfigCacheRead cached = container->read(remoteConfigCacheServiceProvider).loadCachedAndRefreshIfStale();
            co_return youTubePolicyFromRemoteConfig(cached.entries, cached.fresh, version);
        };
        deps.httpRecovery = ref.readShared(youTubeHttpRecoveryProvider);
        return std::make_shared<YtDlpDataSourceImpl>(std::move(deps));
    },
    "ytdlpDataSourceProvider"};

} // namespace tarvo
