#pragma once

#include <QList>
#include <QSize>
#include <QWidget>

#include <functional>

class QAction;
class QFrame;
class QGraphicsDropShadowEffect;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVariantAnimation;

namespace tarvo {

class BrowserBookmarkService;
struct BookmarkGridItem;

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

    // Asks for an http(s) address and stores the bookmark under its host; anything else is refused.
    void showAddBookmarkDialog();
    QLineEdit* searchField() const { return m_search; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildGrid();
    void fillGrid(QGridLayout* grid, const QList<BookmarkGridItem>& items, bool addTile);
    void measureGrid();
    // The field, its border and its icon as the focus and the theme are now.
    void paintSearch();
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
    QWidget* m_content = nullptr;
    QList<QLabel*> m_headings;
    QLabel* m_subtitle = nullptr;
    QGraphicsDropShadowEffect* m_searchGlow = nullptr;
    QVariantAnimation* m_glowFade = nullptr;
    // The hero's bookmarks, or Pelkin's quick access.
    QWidget* m_grid = nullptr;
    QGridLayout* m_tiles = nullptr;
    // Pelkin's own bookmarks below its quick access, or the invitation when there are none.
    QFrame* m_divider = nullptr;
    QWidget* m_bookmarkGrid = nullptr;
    QGridLayout* m_bookmarkTiles = nullptr;
    QWidget* m_emptyBookmarks = nullptr;
    QLabel* m_emptyMark = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QPushButton* m_emptyAdd = nullptr;
    QPushButton* m_addButton = nullptr;
    bool m_hero = true;
    bool m_wideTiles = false;
    bool m_repainting = false;
    bool m_regridQueued = false;
    int m_gridColumns = 1;
    QSize m_tileSize;
};

} // namespace tarvo
