#include "features/downloads/data/datasources/yt_dlp_data_source_providers.h"

#include "core/binaries/binary_providers.h"
#include "core/services/backend_providers.h"
#include "core/services/circuit_breaker_service.h"
#include "core/services/user_agent_service.h"
#include "features/downloads/data/datasources/native_youtube_data_source.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_impl.h"

namespace tarvo {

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
        return std::make_shared<YtDlpDataSourceImpl>(std::move(deps));
    },
    "ytdlpDataSourceProvider"};

} // namespace tarvo
