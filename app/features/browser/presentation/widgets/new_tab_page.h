#pragma once

#include <QWidget>

#include <functional>

class QAction;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvo {

class BrowserBookmarkService;

// What a blank tab shows: the brand's start page with a search box (the quick-access layout for
// Pelkin) and a grid of the platform shortcuts and the user's bookmarks, with an add tile.
class NewTabPage : public QWidget {
    Q_OBJECT
public:
    using Navigate = std::function<void(const QString& text)>;
    // Loads the search of a query with the selected engine.
    using WebSearch = std::function<void(const QString& query)>;

    NewTabPage(BrowserBookmarkService& bookmarks, Navigate onNavigate, QWidget* parent, WebSearch onWebSearch = {});

    // The selected engine's name, in the search box's hint and on its chip.
    void setSearchEngineLabel(const QString& label);
    // What the search box does with its text: a bare host name opens, anything else is searched.
    void submitSearch();

    // Asks for a name and an http(s) address and stores the bookmark; anything else is refused.
    void showAddBookmarkDialog();
    QLineEdit* searchField() const { return m_search; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuildGrid();
    void placeEngineChip();
    // The icons and washes in the current theme's colours.
    void paintThemed();

    BrowserBookmarkService& m_bookmarks;
    Navigate m_onNavigate;
    WebSearch m_onWebSearch;
    QLineEdit* m_search = nullptr;
    QLabel* m_engineChip = nullptr;
    QAction* m_searchIcon = nullptr;
    QLabel* m_sectionMark = nullptr;
    QWidget* m_grid = nullptr;
    QGridLayout* m_tiles = nullptr;
    QPushButton* m_addButton = nullptr;
    bool m_wideTiles = false;
};

} // namespace tarvo
