#include "features/downloads/data/cookie_lease_providers.h"

#include "core/auth/data/cookie_snapshot_providers.h"

namespace tarvo {

const Provider<CookieFilesForUrls> cookiesFileForUrlProvider{
    [](ProviderRef& ref) -> std::shared_ptr<CookieFilesForUrls> {
        return std::make_shared<LeasedCookieFiles>(ref.readShared(webViewCookieSnapshotServiceProvider),
                                                   ref.readShared(cookieLeaseDirectoryProvider));
    },
    "cookiesFileForUrlProvider"};

} // namespace tarvo
