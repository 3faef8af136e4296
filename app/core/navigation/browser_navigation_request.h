#pragma once

#include "core/navigation/navigation_notifier.h"
#include "core/providers/provider_container.h"
#include "core/providers/value_holder.h"

#include <QString>

#include <optional>

namespace tarvo {

// A request of another feature to show an address in the in-app browser; the sequence number
// tells one request from the next for the same address.
struct BrowserNavigationRequest {
    QString url;
    int sequence = 0;
    bool operator==(const BrowserNavigationRequest&) const = default;
};

// The address the browser opens when it is first mounted; "about:blank" once taken.
using BrowserInitialUrlHolder = ValueHolder<QString>;
using BrowserNavigationRequestHolder = ValueHolder<std::optional<BrowserNavigationRequest>>;

inline const Provider<BrowserInitialUrlHolder> browserInitialUrlProvider{
    [](ProviderRef&) { return std::make_shared<BrowserInitialUrlHolder>(QStringLiteral("about:blank")); }, "browserInitialUrlProvider"};
inline const Provider<BrowserNavigationRequestHolder> browserNavigationRequestProvider{
    [](ProviderRef&) { return std::make_shared<BrowserNavigationRequestHolder>(); }, "browserNavigationRequestProvider"};

// Opens the address in the in-app browser: the initial address and a new request first, then
// the shell switches to the browser, which loads it once it is shown.
inline void openInAppBrowser(ProviderContainer& root, const QString& url)
{
    root.read(browserInitialUrlProvider).set(url);
    BrowserNavigationRequestHolder& requests = root.read(browserNavigationRequestProvider);
    const int sequence = requests.value() ? requests.value()->sequence + 1 : 1;
    requests.set(BrowserNavigationRequest{url, sequence});
    root.read(navigationProvider).navigateToTab(destination::browser);
}

} // namespace tarvo
