#pragma once

#include "features/library/domain/entities/library_collection.h"
#include "features/library/domain/entities/library_destination_choice.h"
#include "features/library/domain/repositories/library_repository.h"

#include <QCoroTask>
#include <QDialog>
#include <QHash>
#include <QMargins>
#include <QRect>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeView;

namespace tarvo {

class KeyedTreeModel;
class OneLineLabel;

struct LibraryDestinationPopoverServices {
    std::shared_ptr<LibraryRepository> repository;
    std::function<QString()> libraryRoot;
    // The root confirmation asked first; none: the root is taken as confirmed.
    std::function<QCoro::Task<bool>(QWidget* context)> confirmLibraryRoot;
    // The name of a new collection, trimmed; none when cancelled or blank. None given: a card on the
    // popover's own surface asks.
    std::function<std::optional<QString>(QWidget* parent, QString title)> askCollectionName;
};

// Where the popover stands in a window of the given size: centred without an anchor, else right
// edges aligned below the control, or above it when there is no room below.
QRect libraryDestinationPopoverGeometry(QSize window, QMargins insets, std::optional<QRect> anchor, int visibleRows,
                                        bool treeReady, bool allowComputerFolder);

// Where the parts of a tree row stand in the row's full width: the root row at level 0 spans it,
// a collection row at level depth + 1 is inset by depth x 20 + 28 at its start and 8 at its end.
// The arrow's 32 x 32 button sits at the start of the surface in a 32-wide slot, the folder and
// label after it; mirrored when the row reads right to left.
struct LibraryDestinationRowParts {
    QRect surface;
    QRect arrowButton;
    QRect arrowIcon;
    QRect content;
};
LibraryDestinationRowParts libraryDestinationRowParts(QRect row, int level, Qt::LayoutDirection direction);

// The Library Root and its collections as a tree, to pick where new downloads go.
class LibraryDestinationPopover : public QDialog {
    Q_OBJECT
public:
    LibraryDestinationPopover(LibraryDestinationPopoverServices services, QString rootPath,
                              std::optional<QRect> anchorRect, std::optional<QString> selectedCollectionId,
                              bool usesComputerFolder, bool allowComputerFolder, QWidget* parent = nullptr);

    std::optional<LibraryDestinationChoice> choice() const { return m_choice; }
    bool treeReady() const { return m_tree.has_value(); }
    QString breadcrumbText() const;
    QTreeView* treeView() const { return m_treeView; }
    QPushButton* newFolderButton() const { return m_newFolder; }

    QCoro::Task<> loadCollections();
    QCoro::Task<> createFolder();
    void choose(LibraryDestinationChoice choice);

Q_SIGNALS:
    void collectionsLoaded();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshTree();
    void placeInWindow();
    int visibleRowCount() const;
    void showScrollThumbForRows();
    QString rootLabel() const;

    LibraryDestinationPopoverServices m_services;
    QString m_rootPath;
    std::optional<QRect> m_anchor;
    std::optional<QString> m_selectedId;
    bool m_usesComputerFolder;
    bool m_allowComputerFolder;
    std::optional<LibraryDestinationChoice> m_choice;

    std::optional<QList<LibraryCollectionNode>> m_tree;
    QList<LibraryCollection> m_collections;
    QHash<QString, LibraryCollection> m_byId;
    QSet<QString> m_expanded;
    std::optional<QString> m_loadError;
    quint64 m_loadGeneration = 0;

    QStackedWidget* m_treeArea = nullptr;
    QTreeView* m_treeView = nullptr;
    KeyedTreeModel* m_treeModel = nullptr;
    QLabel* m_errorText = nullptr;
    OneLineLabel* m_breadcrumb = nullptr;
    QPushButton* m_newFolder = nullptr;
};

// Confirms the root, then opens the popover over the context's window; none when the root was not
// confirmed, the context went away or the popover closed without a choice.
QCoro::Task<std::optional<LibraryDestinationChoice>>
showLibraryDestinationDialog(QWidget* context, LibraryDestinationPopoverServices services, bool usesComputerFolder,
                             std::optional<QString> selectedCollectionId, bool allowComputerFolder = true,
                             std::optional<QRect> anchorRect = std::nullopt);

} // namespace tarvo
