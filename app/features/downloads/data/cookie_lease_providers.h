#pragma once

#include "core/providers/provider_container.h"
#include "core/utils/clock_provider.h"
#include "features/downloads/data/services/cookie_lease_files.h"
#include "features/downloads/domain/repositories/cookie_files_for_urls.h"

namespace tarvo {

// The private folder of the cookie files lent to engine runs.
inline const Provider<CookieLeaseFolder> cookieLeaseDirectoryProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<Clock> clock = ref.readShared(clockProvider);
        return std::make_shared<CookieLeaseFolder>(CookieLeaseFolder::defaultFolder(), [clock] { return clock->now(); });
    },
    "cookieLeaseDirectoryProvider"};

} // namespace tarvo
