#include "features/browser/presentation/providers/browser_media_providers.h"

#include "core/network/shared_http_client_providers.h"
#include "features/browser/data/services/media_head_probe_service.h"

#include <memory>

namespace tarvo {

const Provider<MediaHeadProbeService> mediaHeadProbeServiceProvider{
    [](ProviderRef& ref) { return std::make_shared<MediaHeadProbeService>(ref.read(sharedHttpClientProvider)); },
    "mediaHeadProbeServiceProvider"};

namespace {

QCoro::Task<HeadProbeLanding> browserLandingThrough(std::weak_ptr<MediaHeadProbeService> probes, QString url,
                                                    std::optional<QString> pageUrl)
{
    const std::shared_ptr<MediaHeadProbeService> service = probes.lock();
    if (!service)
        co_return HeadProbeLanding{.url = url};
    QCoro::Task<HeadProbeLanding> following = service->land(std::move(url), std::move(pageUrl));
    co_return co_await following;
}

} // namespace

std::function<QCoro::Task<HeadProbeLanding>(QString url, std::optional<QString> pageUrl)> browserTargetLandingOf(
    ProviderContainer& container)
{
    std::weak_ptr<MediaHeadProbeService> probes = container.readShared(mediaHeadProbeServiceProvider);
    return [probes](QString url, std::optional<QString> pageUrl) {
        return browserLandingThrough(probes, std::move(url), std::move(pageUrl));
    };
}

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
