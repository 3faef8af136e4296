#pragma once

#include "features/library/presentation/providers/library_explorer_state.h"

#include <QHash>
#include <QSet>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeView;

namespace tarvo {

class KeyedTreeModel;

// The library screen's folder pane: the folder search and the new-folder command over the tree of
// the Library Root's folders (with their totals) and the system nodes. It is handed the folders to
// show and the explorer's state, whose chosen node and folder search it follows; what the user
// picks or asks for is a signal that the screen holding it answers.
class LibraryFolderTree : public QWidget {
    Q_OBJECT
public:
    LibraryFolderTree(std::shared_ptr<LibraryExplorerState> state, QWidget* parent);

    // The folders, their totals and the root's name; the rows follow at once.
    void showFolders(QList<LibraryCollection> collections, QHash<QString, qint64> totals, QString rootLabel);
    // Brings the rows in line with the folders, the search and the chosen node.
    void refresh();
    // Opens the rows as the user left them, with the way to the chosen folder and, during a search,
    // every match and the folders above it.
    void applyFolderFilter();
    // The user's own opening or closing of a node (its toggle, the arrow keys, a held drag).
    void toggleNode(const QString& nodeId);
    // Opens the node now, or keeps it open the next time the rows are built.
    void openNode(const QString& nodeId);
    void keepOpen(const QString& nodeId) { m_expanded.insert(nodeId); }
    bool isOpen(const QString& nodeId) const { return m_expanded.contains(nodeId); }
    // The folder's place among its listed siblings and how many they are; -1 when it is not listed.
    std::pair<qsizetype, qsizetype> listedSiblingPlace(const QString& collectionId) const;
    void retranslate();
    void retint();

    QTreeView* view() const { return m_tree; }
    KeyedTreeModel* model() const { return m_treeModel; }

Q_SIGNALS:
    // A node picked in the tree; `closePane` when the floating pane closes after it.
    void nodeChosen(const LibraryNodeSelection& selection, bool closePane);
    void newFolderRequested();
    // A right click on the tree, at this place of its viewport.
    void menuRequested(const QPoint& position);
    // A folder row's "more" button was pressed.
    void folderActionsRequested(const QString& collectionId, QToolButton* button);

private:
    std::optional<LibraryCollection> collection(const QString& id) const;
    // Each folder row's "more" button in the tree's last column.
    void placeFolderActionButtons();

    std::shared_ptr<LibraryExplorerState> m_state;
    QList<LibraryCollection> m_collections;
    QHash<QString, qint64> m_totals;
    QString m_rootLabel;
    // The nodes open as the user left them; the root is open at first.
    QSet<QString> m_expanded;
    // The folders a search lists: those whose name holds it and every folder above them.
    QSet<QString> m_treeMatching;
    bool m_rebuilding = false;
    QLineEdit* m_folderFilter = nullptr;
    QAction* m_folderFilterIcon = nullptr;
    QAction* m_folderFilterClear = nullptr;
    QPushButton* m_treeNewFolder = nullptr;
    QLabel* m_treeDepthHint = nullptr;
    QTreeView* m_tree = nullptr;
    KeyedTreeModel* m_treeModel = nullptr;
};

} // namespace tarvo
