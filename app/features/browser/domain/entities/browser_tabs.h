#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

struct BrowserTab {
    QString id;
    QString url = QStringLiteral("about:blank");
    QString title;
    bool isActive = false;
    bool isPrivate = false;
    bool canGoBack = false;
    bool canGoForward = false;
    QDateTime createdAt;

    bool operator==(const BrowserTab& other) const { return id == other.id; }
};

// The open tabs, left to right, and the active one. Tabs are not stored: every run starts with
// one blank tab.
struct BrowserTabState {
    static constexpr int kMaxTabs = 10;

    QList<BrowserTab> tabs;
    QString activeTabId;

    // One blank tab titled newTabTitle.
    static BrowserTabState initial(const QString& newTabTitle);

    std::optional<BrowserTab> activeTab() const;
    std::optional<BrowserTab> tab(const QString& id) const;
    int indexOf(const QString& id) const;

    // A blank tab at the right end, made active; false (nothing changes) at the limit.
    bool addTab(const QString& newTabTitle);
    // The active tab after closing its neighbour: the right-hand one, else the new rightmost.
    // Closing the only tab leaves a fresh blank one. An unknown id changes nothing.
    void closeTab(const QString& id, const QString& newTabTitle);
    void switchTo(const QString& id);
    // A field left none keeps its value.
    void updateTabInfo(const QString& id, std::optional<QString> url, std::optional<QString> title);
    void updateNavState(const QString& id, bool canGoBack, bool canGoForward);
};

} // namespace tarvo
