/*
 * Keeps the list of open tabs and the choice of the active one in step. The active tab is recorded
 * twice, in activeTabId and in each tab's isActive flag, and every method that changes it must
 * update both. Methods that take an id look it up through indexOf, and lookups hand out copies, so
 * a tab is changed only through the update methods here.
 */
#include "features/browser/domain/entities/browser_tabs.h"

#include <QUuid>

namespace tarvo {

namespace {

BrowserTab blankBrowserTab(const QString& title)
{
    BrowserTab tab;
    tab.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    tab.title = title;
    tab.isActive = true;
    tab.createdAt = QDateTime::currentDateTime();
    return tab;
}

} // namespace

BrowserTabState BrowserTabState::initial(const QString& newTabTitle)
{
    BrowserTabState state;
    const BrowserTab tab = blankBrowserTab(newTabTitle);
    state.tabs = {tab};
    state.activeTabId = tab.id;
    return state;
}

std::optional<BrowserTab> BrowserTabState::activeTab() const { return tab(activeTabId); }

std::optional<BrowserTab> BrowserTabState::tab(const QString& id) const
{
    const int index = indexOf(id);
    return index < 0 ? std::nullopt : std::optional<BrowserTab>(tabs[index]);
}

int BrowserTabState::indexOf(const QString& id) const
{
    for (int i = 0; i < tabs.size(); ++i)
        if (tabs[i].id == id)
            return i;
    return -1;
}

bool BrowserTabState::addTab(const QString& newTabTitle)
{
    if (tabs.size() >= kMaxTabs)
        return false;
    // The old flags are cleared before the append because the blank tab arrives with its own flag
    // already set.
    for (BrowserTab& tab : tabs)
        tab.isActive = false;
    const BrowserTab tab = blankBrowserTab(newTabTitle);
    tabs.append(tab);
    activeTabId = tab.id;
    return true;
}

void BrowserTabState::closeTab(const QString& id, const QString& newTabTitle)
{
    if (tabs.size() <= 1) {
        *this = initial(newTabTitle);
        return;
    }
    const int index = indexOf(id);
    if (index < 0)
        return;
    // Read before the removal, after which the index points at another tab or past the end.
    const bool wasActive = tabs[index].id == activeTabId;
    tabs.removeAt(index);
    if (!wasActive)
        return;
    // After the removal the same index holds the former right-hand neighbour. Closing index 1 of 3
    // activates index 1; closing index 2 of 3 leaves two tabs and activates index 1.
    const int next = index < tabs.size() ? index : int(tabs.size()) - 1;
    switchTo(tabs[next].id);
}

void BrowserTabState::switchTo(const QString& id)
{
    // Without this check an unknown id would clear the flag on every tab and leave activeTabId
    // pointing at none.
    if (indexOf(id) < 0)
        return;
    for (BrowserTab& tab : tabs)
        tab.isActive = tab.id == id;
    activeTabId = id;
}

void BrowserTabState::updateTabInfo(const QString& id, std::optional<QString> url, std::optional<QString> title)
{
    const int index = indexOf(id);
    if (index < 0)
        return;
    if (url)
        tabs[index].url = *url;
    if (title)
        tabs[index].title = *title;
}

void BrowserTabState::updateNavState(const QString& id, bool canGoBack, bool canGoForward)
{
    const int index = indexOf(id);
    if (index < 0)
        return;
    tabs[index].canGoBack = canGoBack;
    tabs[index].canGoForward = canGoForward;
}

} // namespace tarvo
