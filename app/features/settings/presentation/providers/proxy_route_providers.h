#pragma once

#include "core/network/proxy_configuration.h"
#include "core/providers/provider_container.h"

namespace tarvo {

// The one rotation over the user's proxy list that every analysis, start, retry and browse of the
// window reads, so that consecutive operations of any feature take consecutive proxies. The
// rotation starts again only when the list changes; with an empty list the single proxy setting
// applies.
extern const Provider<ProxySnapshotResolver> proxySnapshotResolverProvider;

// The shared rotation as a resolver; it holds the rotation, so it may outlive the caller's frame.
ProxyResolver sharedProxyResolverOf(ProviderRef& ref);
ProxyResolver sharedProxyResolverOf(ProviderContainer& container);

} // namespace tarvo
