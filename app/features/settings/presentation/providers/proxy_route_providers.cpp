#include "features/settings/presentation/providers/proxy_route_providers.h"

#include "features/settings/presentation/providers/settings_providers.h"

namespace tarvo {

const Provider<ProxySnapshotResolver> proxySnapshotResolverProvider{
    [](ProviderRef& ref) {
        std::weak_ptr<SettingsNotifier> settings = ref.readShared(settingsProvider);
        return std::make_shared<ProxySnapshotResolver>([settings] {
            const std::shared_ptr<SettingsNotifier> notifier = settings.lock();
            if (!notifier)
                return ProxySettings{};
            const SettingsState& state = notifier->state();
            return ProxySettings{state.proxyList, state.proxyUrl.value_or(QString())};
        });
    },
    "proxySnapshotResolverProvider"};

namespace {

ProxyResolver resolverOver(std::shared_ptr<ProxySnapshotResolver> rotation)
{
    return [rotation] { return (*rotation)(); };
}

} // namespace

ProxyResolver sharedProxyResolverOf(ProviderRef& ref)
{
    return resolverOver(ref.readShared(proxySnapshotResolverProvider));
}

ProxyResolver sharedProxyResolverOf(ProviderContainer& container)
{
    return resolverOver(container.readShared(proxySnapshotResolverProvider));
}

} // namespace tarvo
