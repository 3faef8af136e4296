// The browser screen's tab views: which tab's web view runs, which page is shown, and the views'
// going when their tab goes.
#include "features/browser/presentation/browser_screen/browser_screen.h"

#include "core/services/app_web_view_controller.h"
#include "features/browser/presentation/browser_screen/browser_addresses.h"
#include "features/browser/presentation/providers/browser_media_providers.h"
#include "features/browser/presentation/providers/browser_tab_providers.h"

#include <QBoxLayout>
#include <QStackedWidget>

namespace tarvo {

// Gives the id of the one tab whose web view may run, or nothing while the screen is inactive, a
// dialog covers it, or the active tab has no real page. Nothing makes syncControllerVisibility
// pause every view.
std::optional<QString> BrowserScreen::visibleControllerId() const
{
    const std::optional<BrowserTab> active = m_tabs.activeTab();
    if (!active || !m_active || m_showingDialog)
        return std::nullopt;
    const QString url = active->url.trimmed();
    if (url.isEmpty() || url == u"about:blank")
        return std::nullopt;
    return active->id;
}

void BrowserScreen::syncControllerVisibility()
{
    const std::optional<QString> visible = visibleControllerId();
    for (const QString& id : m_controllerOrder) {
        AppWebViewController* controller = m_controllers.value(id);
        if (!controller)
            continue;
        // At most one id can match, so resuming one view pauses the others in the same pass.
        if (visible && *visible == id)
            controller->resume();
        else
            controller->pause();
    }
    showActivePage();
}

void BrowserScreen::showActivePage()
{
    const std::optional<BrowserTab> active = m_tabs.activeTab();
    // A tab whose view is not made yet yields null here and falls back to the new tab page, as a
    // blank address does.
    QWidget* view = active ? m_views.value(active->id) : nullptr;
    const bool blank = !active || shownAddress(active->url).isEmpty();
    m_pages->setCurrentWidget(view && !blank ? view : m_newTabPage);
}

void BrowserScreen::setShowingDialog(bool showing)
{
    m_showingDialog = showing;
    syncControllerVisibility();
}

void BrowserScreen::removeController(const QString& tabId)
{
    // Every map forgets the tab before its objects go, so a later sync cannot reach a dying
    // controller. Deletion waits for the event loop, since this may run inside one of their own
    // signals.
    m_mainFrameTargets.remove(tabId);
    AppWebViewController* controller = m_controllers.take(tabId);
    m_controllerOrder.removeAll(tabId);
    if (QWidget* view = m_views.take(tabId)) {
        m_pages->removeWidget(view);
        view->deleteLater();
    }
    if (controller)
        controller->deleteLater();
}

void BrowserScreen::addBottomBar(QWidget* bar)
{
    if (auto* column = qobject_cast<QBoxLayout*>(layout()))
        column->addWidget(bar);
}

void BrowserScreen::setPageUrl(std::optional<QString> url)
{
    // Copied first, because the move on the next line empties the argument.
    m_pageUrl = url;
    m_container.read(browserPageUrlProvider).set(std::move(url));
}

} // namespace tarvo
