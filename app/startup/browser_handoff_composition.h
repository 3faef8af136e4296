#pragma once

// The companion browser's download hand-off as the program runs it: the inbox handler over the
// application's database, the secure store's session vault and the shared start use case.

#include <QCoroTask>
#include <QUrl>

namespace tarvo {

class ProviderContainer;
struct BrowserDownloadMaterializerDependencies;

QCoro::Task<> handleBrowserDownloadInbox(ProviderContainer& container, QUrl uri);
// What the hand-off's materialiser starts with; the browser's YouTube recovery uses it too.
BrowserDownloadMaterializerDependencies browserHandoffMaterializerDependencies(ProviderContainer& container);

// Start-up's purge of both vaults, before any container exists: each vault made for it alone over
// the platform's secure store and the system clock.
QCoro::Task<> purgeExpiredBrowserVaultsAtStart();

} // namespace tarvo
