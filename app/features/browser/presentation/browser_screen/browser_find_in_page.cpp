/*
 * Searches the active tab's page by running scripts in it and shows the match counts in the find
 * bar. A search remembers its controller and takes a new generation number; next and previous
 * reuse both, and the asynchronous answers pass through acceptsFindResult before they change the
 * index or the total. Closing the bar or resetting for another page raises the generation, so
 * answers still under way are dropped.
 */
#include "features/browser/presentation/browser_screen/browser_screen.h"

#include "core/services/app_web_view_controller.h"
#include "features/browser/presentation/widgets/find_in_page_bar.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace tarvo {

void BrowserScreen::toggleFindBar()
{
    if (m_findVisible) {
        closeFindBar();
        return;
    }
    m_findVisible = true;
    m_findBar->slideIn();
    QPointer<FindInPageBar> bar(m_findBar);
    // Focus waits for the next turn of the event loop, after slideIn has returned; the guarded
    // pointer covers a bar deleted in between.
    QTimer::singleShot(0, this, [bar] {
        if (bar)
            bar->field()->setFocus(Qt::ShortcutFocusReason);
    });
    Q_EMIT findChanged();
}

void BrowserScreen::closeFindBar()
{
    // The searched page is the one to clear, even when another tab is active by now; without a
    // search the active tab gets the script.
    AppWebViewController* controller = m_findController ? m_findController.data() : controllerFor(m_tabs.activeTabId);
    ++m_findGeneration;
    m_findController = nullptr;
    if (controller)
        controller->runJavaScript(m_find.generateClearScript());
    m_findVisible = false;
    m_findIndex = 0;
    m_findTotal = 0;
    m_findBar->clear();
    m_findBar->setCounts(0, 0);
    m_findBar->hide();
    Q_EMIT findChanged();
}

bool BrowserScreen::acceptsFindResult(AppWebViewController* controller, quint64 generation) const
{
    // Typing "a" and then "ab" gives, say, generations 1 and 2, so a late answer for 1 is dropped.
    // The controller must also still exist, be the one searched and belong to the active tab.
    return generation == m_findGeneration && controller && controller == m_findController.data() &&
           controller == controllerFor(m_tabs.activeTabId);
}

void BrowserScreen::onFindSearch(const QString& query)
{
    AppWebViewController* controller = controllerFor(m_tabs.activeTabId);
    if (!controller)
        return;
    const quint64 generation = ++m_findGeneration;
    m_findController = controller;
    if (query.isEmpty()) {
        controller->runJavaScript(m_find.generateClearScript());
        m_findIndex = 0;
        m_findTotal = 0;
        m_findBar->setCounts(0, 0);
        Q_EMIT findChanged();
        return;
    }
    QPointer<BrowserScreen> self(this);
    QPointer<AppWebViewController> asked(controller);
    // Read from a world of the program's own: the page cannot wrap the DOM calls or forge the count.
    controller->runIsolatedJavaScriptReturningResult(m_find.generateFindScript(query), [self, asked, generation](QVariant answer) {
        if (!self || !self->acceptsFindResult(asked.data(), generation))
            return;
        self->m_findTotal = FindInPageService::readCount(answer);
        // A fresh search selects nothing: 5 matches show as setCounts(0, 5) until the first next
        // or previous.
        self->m_findIndex = 0;
        self->m_findBar->setCounts(0, self->m_findTotal);
        Q_EMIT self->findChanged();
    });
}

void BrowserScreen::moveFind(bool forward)
{
    AppWebViewController* controller = controllerFor(m_tabs.activeTabId);
    if (m_findTotal <= 0 || !controller || controller != m_findController.data())
        return;
    // A move takes no new number, so a later search, close or reset cancels its answer, but
    // another move does not.
    const quint64 generation = m_findGeneration;
    QPointer<BrowserScreen> self(this);
    QPointer<AppWebViewController> asked(controller);
    controller->runIsolatedJavaScriptReturningResult(m_find.generateNavigateScript(m_findIndex, forward, m_findTotal),
                                                     [self, asked, generation](QVariant answer) {
                                                         if (!self || !self->acceptsFindResult(asked.data(), generation))
                                                             return;
                                                         self->m_findIndex = FindInPageService::readCount(answer);
                                                         self->m_findBar->setCounts(self->m_findIndex, self->m_findTotal);
                                                         Q_EMIT self->findChanged();
                                                     });
}

void BrowserScreen::onFindNext() { moveFind(true); }

void BrowserScreen::onFindPrevious() { moveFind(false); }

// Clears as closing does but leaves the bar's visibility alone, and only a page that was searched
// gets the clear script.
void BrowserScreen::resetFindForPageChange()
{
    AppWebViewController* controller = m_findController.data();
    ++m_findGeneration;
    m_findController = nullptr;
    if (controller)
        controller->runJavaScript(m_find.generateClearScript());
    m_findBar->clear();
    m_findIndex = 0;
    m_findTotal = 0;
    m_findBar->setCounts(0, 0);
    Q_EMIT findChanged();
}

} // namespace tarvo
