#pragma once

#include "core/network/shared_http_client.h"
#include "core/providers/provider_container.h"

namespace tarvo {

// The process-wide HTTP client of the root container. It lives for the whole process, so the
// container only lends it.
inline const Provider<SharedHttpClient> sharedHttpClientProvider{
    [](ProviderRef&) { return std::shared_ptr<SharedHttpClient>(&SharedHttpClient::instance(), [](SharedHttpClient*) {}); },
    "sharedHttpClientProvider"};

} // namespace tarvo
