#include "features/settings/presentation/providers/browser_cookie_arguments.h"

#include "core/providers/provider_container.h"
#include "features/settings/data/browser_cookie_import_service.h"

namespace tarvo {

BrowserCookieArguments browserCookieArgumentsOf(ProviderContainer& container)
{
    const BrowserCookieImportService& service = container.read(browserCookieImportServiceProvider);
    BrowserCookieArguments arguments;
    arguments.chosen = service.cookiesFromBrowserArg();
    if (const auto fallback = service.suggestFallbackBrowser())
        arguments.fallback = cookiesArgument(*fallback);
    for (BrowserType browser : service.suggestFallbackBrowserChain())
        arguments.fallbackChain.append(cookiesArgument(browser));
    return arguments;
}

std::optional<QString> keptBrowserCookieArgumentOf(ProviderContainer& container)
{
    return container.read(cookiesFromBrowserProvider);
}

QList<std::pair<QString, QString>> installedCookieBrowsersOf(ProviderContainer& container)
{
    QList<std::pair<QString, QString>> found;
    for (BrowserType browser : container.read(browserCookieImportServiceProvider).detectInstalled())
        found.append({cookiesArgument(browser), browserDisplayName(browser)});
    return found;
}

QCoro::Task<> chooseCookieBrowser(ProviderContainer& container, QString argument)
{
    const std::shared_ptr<BrowserCookieImportService> cookies = container.readShared(browserCookieImportServiceProvider);
    QCoro::Task<bool> storing = cookies->setSelectedBrowser(browserTypeFromString(argument));
    co_await std::move(storing);
    container.invalidate(cookiesFromBrowserProvider);
}

} // namespace tarvo
