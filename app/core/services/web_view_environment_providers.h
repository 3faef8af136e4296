#pragma once

#include "core/providers/provider_container.h"
#include "core/services/web_view_environment_service.h"

namespace tarvo {

// The shared web-view profile of the root container. It lives for the whole process, so the
// container only lends it; tests override it with a service on their own folder.
inline const Provider<WebViewEnvironmentService> webViewEnvironmentServiceProvider{
    [](ProviderRef&) {
        return std::shared_ptr<WebViewEnvironmentService>(&WebViewEnvironmentService::instance(),
                                                          [](WebViewEnvironmentService*) {});
    },
    "webViewEnvironmentServiceProvider"};

} // namespace tarvo
