#pragma once

#include "features/library/presentation/providers/library_explorer_state.h"

#include <QHash>
#include <QSet>
#include <QWidget>

#include <optional>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace tarvo {

class LibraryContentsCards;
class LibraryContentsDelegate;
class LibraryContentsModel;

// One page of the chosen node as the contents show it.
struct LibraryContentsPage {
    QList<LibraryMediaItem> items;
    // The node's own folders: listed before the files on the first page, outside a search, and
    // counted in the footer.
    QList<LibraryCollection> folders;
    QHash<QString, qint64> directCounts;
    bool loaded = false;
    std::optional<QString> error;
    // Whether the node's whole count is known yet, and that count.
    bool countLoaded = false;
    qint64 itemCount = 0;
    qint64 page = 0;
    bool searchActive = false;
};

// The library screen's contents: the chosen node's folders and files as a table or a grid, the
// placeholders of a page that loads, could not be read or is empty, the search strip and the footer
// with the count and the pager. It draws the page it is handed and marks the rows it is told; what
// the user does with a row is a signal that the screen holding it answers.
class LibraryContentsPane : public QWidget {
    Q_OBJECT
public:
    explicit LibraryContentsPane(QWidget* parent);

    void showPage(LibraryContentsPage page);
    // A compact table shows the kind and size under the name instead of in their columns.
    void setNarrow(bool narrow) { m_narrow = narrow; }
    bool rowsCompact() const { return m_rowsCompact; }
    void setGridView(bool grid);
    // The grid's cards share its width, each at most 240 wide (210 in a narrow window).
    void fitCards();
    bool rebuilding() const { return m_rebuilding; }

    QStringList selectedItemIds() const;
    // Both views show these items chosen, without it counting as the user's choice.
    void markSelected(const QStringList& mediaIds);
    void clearMarks();
    // What a drag that starts on this item carries: every chosen item, in the order chosen, when it
    // is one of them; else the item alone.
    QStringList draggedItemIds(const QString& pressedId) const;

    // The footer's count of the chosen files, and its colour in the theme in force.
    void showSelectedCount(qint64 selected);
    void retintSelectedCount(const QColor& primary);
    void tintPager(const QColor& ink);
    void retranslate();

    QTableView* rowsView() const { return m_table; }
    QListView* cardsView() const { return m_grid; }

Q_SIGNALS:
    // A press on a file, with the keys held.
    void itemPressed(const QString& mediaId, Qt::KeyboardModifiers modifiers);
    // A plain click on a file that is now the only one chosen.
    void itemClickedAlone(const QString& mediaId);
    void itemOpened(const QString& mediaId);
    void folderOpened(const QString& collectionId);
    // The chosen rows changed in a view.
    void selectionChanged(const QStringList& mediaIds);
    void menuRequested(const QPoint& position);
    // A file's actions, asked for from its button or its card, to be shown at this place.
    void fileActionsRequested(const QString& mediaId, const QPoint& globalPosition);
    void addFilesRequested();
    void clearSearchRequested();
    void previousPageRequested();
    void nextPageRequested();

private:
    // Draws the page handed last (again once a row's picture arrives).
    void rebuildContents();
    // The grid's viewport: the cards follow its width, and a card's file-actions glyph answers its press.
    bool gridViewportEvent(QEvent* event);
    void buildContentsTable(QWidget* box);
    void buildContentsGrid(QWidget* box);
    // What is (not) here and the way on, adding files or, in a search, clearing it.
    void buildEmptyState(QWidget* box);
    // What a click, a double click and a change of the chosen rows do, in the table and the grid.
    void wireContentsRows();
    // The count, the chosen files and the pager under the contents.
    QWidget* buildFooter(QWidget* box);
    // The count of the node, the chosen files and the pager.
    void refreshFooter();
    void fetchRowThumbnail(const QString& address);
    // Each item row's actions button in the table's last column.
    void placeFileActionButtons();
    void startItemDrag();

    LibraryContentsPage m_page;
    bool m_narrow = false;
    bool m_gridView = false;
    bool m_rebuilding = false;
    // Network pictures of the rows: those being fetched and those that could not be had.
    QSet<QString> m_thumbnailsFetching;
    QSet<QString> m_thumbnailsFailed;
    bool m_thumbnailRebuildPending = false;
    QStackedWidget* m_contentsStack = nullptr;
    LibraryContentsModel* m_contents = nullptr;
    LibraryContentsCards* m_cards = nullptr;
    LibraryContentsDelegate* m_rowDelegate = nullptr;
    LibraryContentsDelegate* m_cardDelegate = nullptr;
    // Whether the rows were last built for a compact table (two lines, no kind or size column).
    bool m_rowsCompact = false;
    QTableView* m_table = nullptr;
    QListView* m_grid = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_loadingRows = nullptr;
    QLabel* m_loadFailed = nullptr;
    QLabel* m_emptyText = nullptr;
    QPushButton* m_emptyAddFiles = nullptr;
    QPushButton* m_emptyClearSearch = nullptr;
    QLabel* m_searchStrip = nullptr;
    QLabel* m_pageLabel = nullptr;
    QLabel* m_itemCountLabel = nullptr;
    QLabel* m_footerSelected = nullptr;
    QToolButton* m_prevPage = nullptr;
    QToolButton* m_nextPage = nullptr;
};

} // namespace tarvo
