#pragma once

#include <QWidget>

#include <functional>

class QGridLayout;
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

    NewTabPage(BrowserBookmarkService& bookmarks, Navigate onNavigate, QWidget* parent);

    // Asks for a name and an http(s) address and stores the bookmark; anything else is refused.
    void showAddBookmarkDialog();
    QLineEdit* searchField() const { return m_search; }

private:
    void rebuildGrid();

    BrowserBookmarkService& m_bookmarks;
    Navigate m_onNavigate;
    QLineEdit* m_search = nullptr;
    QWidget* m_grid = nullptr;
    QGridLayout* m_tiles = nullptr;
    QPushButton* m_addButton = nullptr;
    bool m_wideTiles = false;
};

} // namespace tarvo
