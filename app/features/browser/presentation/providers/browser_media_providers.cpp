#include "features/browser/presentation/providers/browser_media_providers.h"

#include "core/network/shared_http_client_providers.h"
#include "features/browser/data/services/media_head_probe_service.h"

#include <memory>

namespace tarvo {

const Provider<MediaHeadProbeService> mediaHeadProbeServiceProvider{
    [](ProviderRef& ref) { return std::make_shared<MediaHeadProbeService>(ref.read(sharedHttpClientProvider)); },
    "mediaHeadProbeServiceProvider"};

const Provider<InterceptedMediaNotifier> interceptedMediaProvider{
    [](ProviderRef& ref) {
        std::weak_ptr<MediaHeadProbeService> probes = ref.readShared(mediaHeadProbeServiceProvider);
        return std::make_shared<InterceptedMediaNotifier>([probes](InterceptedMedia media) -> QCoro::Task<InterceptedMedia> {
            std::shared_ptr<MediaHeadProbeService> service = probes.lock();
            if (!service)
                co_return media;
            auto enriched = service->enrich(media);
            co_return co_await enriched;
        });
    },
    "interceptedMediaProvider"};

} // namespace tarvo
