#pragma once

// The companion browser as the program runs it: the open coordinator's callbacks (the in-app
// browser, the installed companion browser, its launcher) and the update hand-off over the inbox.

#include <QCoroTask>
#include <QUrl>

namespace tarvo {

class ProviderContainer;

void bindBrowserCompanion(ProviderContainer& root);
// The in-page agent's catalog sources: a TikTok catalogue of their own and the program's yt-dlp.
void bindWebViewCatalogSources(ProviderContainer& root);
QCoro::Task<> handleBrowserUpdateInbox(ProviderContainer& container, QUrl uri);

} // namespace tarvo
