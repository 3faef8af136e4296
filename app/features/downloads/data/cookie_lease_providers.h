#pragma once

#include "core/providers/provider_container.h"
#include "core/utils/clock_provider.h"
#include "features/downloads/data/services/cookie_lease_files.h"
#include "core/auth/data/cookie_snapshot_providers.h"

namespace tarvo {

// The private folder of the cookie files lent to engine runs.
inline const Provider<CookieLeaseFolder> cookieLeaseDirectoryProvider{
    [](ProviderRef& ref) {
        std::shared_ptr<Clock> clock = ref.readShared(clockProvider);
        return std::make_shared<CookieLeaseFolder>(CookieLeaseFolder::defaultFolder(), [clock] { return clock->now(); });
    },
    "cookieLeaseDirectoryProvider"};

// The cookie file of a download link, written from the browser's sessions into the lease folder.
inline const Provider<CookieFilesForUrls> cookiesFileForUrlProvider{
    [](ProviderRef& ref) {
        return std::make_shared<CookieFilesForUrls>(ref.readShared(webViewCookieSnapshotServiceProvider),
                                                    ref.readShared(cookieLeaseDirectoryProvider));
    },
    "cookiesFileForUrlProvider"};

} // namespace tarvo
