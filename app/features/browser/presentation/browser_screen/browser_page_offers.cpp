// What the browser screen offers beyond the page: the collection offer above it, the desktop's
// browser, the sign-ins screen and the download of an item picked in it.
#include "features/browser/presentation/browser_screen/browser_screen.h"

#include "core/auth/presentation/cookie_management_screen.h"
#include "core/l10n/l10n.h"
#include "core/navigation/full_page_navigator.h"
#include "core/navigation/pending_website_download_deep_link.h"
#include "core/services/backend_providers.h"
#include "core/services/web_view_environment_providers.h"
#include "core/widgets/app_snack_bar.h"
#include "features/browser/domain/address_bar.h"
#include "features/browser/presentation/widgets/contextual_suggestion_banner.h"

#include <QCoroTask>
#include <QDesktopServices>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace tarvo {

// Shows at most one banner: the old one goes before the new one is made, and no suggestion at all
// just takes it away.
void BrowserScreen::setSuggestion(std::optional<DownloadSuggestion> suggestion)
{
    // An equal suggestion keeps the banner that is already there instead of building it anew.
    if (m_suggestionBanner && suggestion && m_suggestionBanner->suggestion() == *suggestion)
        return;
    if (m_suggestionBanner) {
        // The banner leaves the layout now but is deleted from the event loop, so the slot is free
        // for the next one at once.
        m_suggestionSlot->removeWidget(m_suggestionBanner);
        m_suggestionBanner->deleteLater();
        m_suggestionBanner = nullptr;
    }
    if (!suggestion)
        return;
    QPointer<BrowserScreen> self(this);
    // Both callbacks of the banner go through this, so an offer that was taken up and one that was
    // not are remembered alike for the page.
    const auto handled = [self] {
        if (!self)
            return;
        if (self->m_pageUrl)
            self->m_handledSuggestionUrls.insert(*self->m_pageUrl);
        // The banner is still running its callback here, so its removal waits for the event loop.
        QTimer::singleShot(0, self.data(), [self] {
            if (self)
                self->setSuggestion(std::nullopt);
        });
    };
    const QString collection = suggestion->url;
    m_suggestionBanner = new ContextualSuggestionBanner(
        *suggestion,
        [self, handled, collection] {
            handled();
            if (!self)
                return;
            // The home screen's download flow takes the whole collection.
            QUrl uri(QStringLiteral("tarvo://download"));
            QUrlQuery query;
            // The address is encoded whole so that it stays a single value: "list?a=1&b=2" becomes
            // "list%3Fa%3D1%26b%3D2", and its "&" cannot begin another item of the outer query.
            query.addQueryItem(QStringLiteral("url"), QString::fromUtf8(QUrl::toPercentEncoding(collection)));
            uri.setQuery(query);
            self->m_container.read(pendingWebsiteDownloadDeepLinkProvider).publish(WebsiteDownloadDeepLinkRequest::fromUri(uri));
        },
        handled, this);
    m_suggestionSlot->addWidget(m_suggestionBanner);
}

void BrowserScreen::openExternalUrl(const QString& url)
{
    // Only web addresses reach the desktop's browser.
    if (!tryLaunchExternalBrowserPage(url, [](const QUrl& page) { return QDesktopServices::openUrl(page); }))
        AppSnackBar::error(this, l10n(QStringLiteral("browser.openExternalFailed")));
}

void BrowserScreen::openCookieManagement()
{
    auto* page = new CookieManagementScreen(m_container.read(webViewEnvironmentServiceProvider), nullptr,
                                            remoteConfigRefresh(m_container.readShared(remoteConfigCacheServiceProvider),
                                                                m_container.readShared(remoteConfigProvider)));
    // The page lies over the whole browser: its web views rest until the page closes.
    setShowingDialog(true);
    // Tied to the page's destruction, the web views wake however the page goes away. With the
    // screen as context, the connection ends if the screen goes first.
    connect(page, &QObject::destroyed, this, [this] { setShowingDialog(false); });
    m_container.read(fullPageNavigatorProvider).push(page);
}

QCoro::Task<bool> BrowserScreen::onBrowserDownloadTarget(BrowserDownloadTarget target)
{
    // Without a download handler the target counts as not started.
    if (!m_downloadTarget)
        co_return false;
    // The task is held in a local, so it stays alive for the whole wait.
    auto started = m_downloadTarget(std::move(target));
    co_return co_await started;
}

} // namespace tarvo
