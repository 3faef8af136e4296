#pragma once

#include "core/process/process_helper.h"
#include "core/database/app_database.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "core/storage/preferences_store.h"
#include "core/utils/clock.h"
#include "features/library/data/services/library_discovery_service.h"
#include "features/library/data/services/library_folder_deletion_service.h"
#include "features/library/data/services/library_import_service.h"
#include "features/library/data/services/library_media_metadata_service.h"
#include "features/library/data/services/library_media_move_service.h"
#include "features/library/data/services/library_root_service.h"
#include "features/library/presentation/providers/library_explorer_state.h"

#include <QCoroTask>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpacerItem;
class QStackedWidget;
class QTableView;
class QToolButton;
class QTreeView;
class QHBoxLayout;
class QKeyEvent;
class QVBoxLayout;

namespace tarvo {

class KeyedTreeModel;
class LibraryCompactInspector;
class LibraryContentsCards;
class LibraryContentsDelegate;
class LibraryContentsModel;
class LibraryContentsPane;
class LibraryFolderTree;
class LibraryInspectorPane;
class LibraryRecovery;
class LibraryRootWatch;

enum class LibraryScreenMode { folders, playlists };

// The modal dialog naming a playlist made from a collection: the name (at most 120 characters, filled
// with the collection's) and how many files go in and are left out. It confirms only a name that is
// not blank, trimmed.
std::optional<QString> askLibraryPlaylistNameInDialog(QWidget* parent, const QString& collectionName, qint64 included,
                                                      qint64 skipped);

// The modal name dialog: one field of at most 120 characters with its counter, filled with `initial`,
// and the actions cancel and `actionLabel`. Confirming gives the trimmed text; a blank one gives none.
std::optional<QString> askLibraryNameInDialog(QWidget* parent, const QString& title, const QString& actionLabel,
                                              const QString& initial);

// The modal question of how a folder goes: Cancel, its contents to the parent, only when empty, or
// everything in it (in the error colours); none when cancelled.
std::optional<LibraryFolderDeleteMode> askLibraryDeleteModeInDialog(QWidget* parent, const QString& title,
                                                                    const QString& message);
// What the empty choice of a move stands for: a folder moved to the top of the library, or files
// taken out of every folder.
enum class LibraryMoveBase { libraryRoot, unsorted };
// The modal choice of where a folder or files go: each choice (an id, the empty one for `base`, and
// its name) a line of its own; the chosen id, none when dismissed.
std::optional<QString> askLibraryMoveTargetInDialog(QWidget* parent, const QString& title,
                                                    const QList<std::pair<QString, QString>>& choices,
                                                    LibraryMoveBase base = LibraryMoveBase::libraryRoot);

// The modal dialog asking for a tag: one field without a length limit, Return does nothing, and the
// actions cancel and add. It gives the text exactly as typed; none when cancelled.
std::optional<QString> askLibraryTagInDialog(QWidget* parent);

// The questions the screen asks the user; the defaults are modal dialogs, tests answer in place.
struct LibraryScreenPrompts {
    // A name typed for a collection, trimmed; none when cancelled or left blank.
    std::function<std::optional<QString>(QWidget*, QString title, QString actionLabel, QString initial)> askName;
    // A tag for a media item, as typed (blank when nothing was typed); none when cancelled.
    std::function<std::optional<QString>(QWidget*)> askTag;
    // A final question: Cancel or the confirming action `confirmLabel`.
    std::function<bool(QWidget*, QString title, QString message, QString confirmLabel)> confirm;
    // How a folder goes: its contents to the parent, only when empty, or with everything in it;
    // none when cancelled.
    std::function<std::optional<LibraryFolderDeleteMode>(QWidget*, QString title, QString message)> chooseDeleteMode;
    // A collection chosen as a move target (the empty text: `base`); none when cancelled.
    std::function<std::optional<QString>(QWidget*, QString title, QList<std::pair<QString, QString>> choices,
                                         LibraryMoveBase base)>
        chooseTarget;
    // Whether chosen files are copied into the library or moved out of where they are; none when
    // cancelled or dismissed.
    std::function<std::optional<LibraryImportMode>(QWidget*, QString title, QString message)> chooseImportMode;
    std::function<QStringList(QWidget*)> pickFiles;
    std::function<QString(QWidget*)> pickFolder;
    // One library media file that a missing item is pointed at; the empty text when cancelled.
    std::function<QString(QWidget*)> pickRelinkFile;
    // The name of a playlist made from a collection, trimmed and never blank; none when cancelled.
    std::function<std::optional<QString>(QWidget*, QString collectionName, qint64 included, qint64 skipped)>
        askPlaylistName;

    static LibraryScreenPrompts dialogs();
};

// What the library screen reaches outside the library; the shell fills it.
struct LibraryScreenServices {
    std::shared_ptr<LibraryRepository> repository;
    std::shared_ptr<LibraryRootService> roots;
    std::shared_ptr<LibraryDiscoveryService> discovery;
    std::shared_ptr<LibraryFolderDeletionService> deletion;
    std::shared_ptr<LibraryImportService> importer;
    std::shared_ptr<LibraryMediaMoveService> mover;
    std::shared_ptr<LibraryMediaMetadataService> metadata;
    std::shared_ptr<LibraryExplorerState> state;
    std::shared_ptr<PreferencesStore> preferences;
    std::shared_ptr<Clock> clock;
    // The Library Root (the settings' download folder) and its changes.
    std::function<QString()> libraryRoot;
    std::function<void(QObject* context, std::function<void(QString)>)> onLibraryRootChanged;
    // Points an item's file record at another file: the folder, name and size.
    std::function<QCoro::Task<>(QString mediaItemId, QString folder, QString filename, qint64 size)> relinkMedia;
    // The add-to-playlist dialog for media items: how many were added and where; none when dismissed.
    struct PlaylistAddition {
        qint64 addedCount = 0;
        QString title;
    };
    std::function<QCoro::Task<std::optional<PlaylistAddition>>(QWidget* context, QStringList mediaItemIds)>
        addToPlaylist;
    // The user playlists a collection's playable files become; without them the command is not offered.
    std::shared_ptr<UserCollectionRepository> playlists;
    std::shared_ptr<db::AppDatabase> database;
    // The tree's playlists node opens the playlist workspace.
    std::function<void()> openPlaylists;
    // Asks for the Library Root's confirmation before a write; none: only a confirmed root is written.
    std::function<QCoro::Task<bool>(QWidget* context)> confirmLibraryRoot;
    // Opens a folder in the desktop's file manager.
    std::function<QCoro::Task<ProcessResult>(QString folder)> openFolder;
    // Opens a file with the system's default program.
    std::function<QCoro::Task<ProcessResult>(QString path)> openFile;
    // Shows the item's file selected in the desktop's file manager.
    std::function<QCoro::Task<ProcessResult>(const LibraryMediaItem&)> revealItem;
    // Lets the downloads list check again which completed files are missing.
    std::function<QCoro::Task<>()> revalidateCompletedFiles;
    // The journal's replay: its unresolved count shows as a banner; refresh and retry run it again.
    std::shared_ptr<LibraryRecovery> recovery;
    LibraryScreenPrompts prompts = LibraryScreenPrompts::dialogs();
};

// The watch of the Library Root where the explorer is not shown (the library's playlists mode):
// the root is reconciled with the database when it opens and after each burst of changes on
// disk, as the explorer does, without reports.
class LibraryRootKeeper : public QObject {
    Q_OBJECT
public:
    LibraryRootKeeper(LibraryScreenServices services, QObject* parent);

    LibraryRootWatch* rootWatch() const { return m_watch; }
    int reconciliations() const { return m_reconciliations; }

Q_SIGNALS:
    void reconciled();

private:
    QCoro::Task<> watchRoot(QString root);
    QCoro::Task<> reconcile();

    LibraryScreenServices m_services;
    LibraryRootWatch* m_watch = nullptr;
    quint64 m_generation = 0;
    int m_reconciliations = 0;
};

// The media library explorer: the folder tree under the Library Root, a toolbar with breadcrumb,
// the contents of the selected node as a table or grid, and an inspector of one item. It watches
// the root on disk and brings the database in line after each burst of changes.
class LibraryScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDragExpandDelay{650};

    LibraryScreen(LibraryScreenServices services, LibraryScreenMode mode, QWidget* parent = nullptr);
    ~LibraryScreen() override;

    LibraryScreenMode mode() const { return m_mode; }
    LibraryNavigator& navigator() { return m_navigator; }
    const QList<LibraryCollection>& collections() const { return m_collections; }
    const QList<LibraryMediaItem>& items() const { return m_items; }
    qint64 itemCount() const { return m_itemCount; }
    LibraryExplorerLayout currentLayout() const { return m_layout; }
    QStringList selectedItemIds() const;
    std::optional<QString> inspectedItemId() const { return m_inspectedItemId; }
    bool gridView() const { return m_gridView; }
    LibraryRootWatch* rootWatch() const { return m_watch; }
    int reconciliations() const { return m_reconciliations; }
    double treeWidth() const { return m_treeWidth; }
    double inspectorWidth() const { return m_inspectorWidth; }
    // The unresolved file operations of the last replay of the journal.
    int unresolvedOperations() const { return m_unresolved; }

    // The commands, as the toolbar, menus and keys start them.
    QCoro::Task<> refreshLibrary();
    QCoro::Task<> reconcileLibrary(bool notify);
    QCoro::Task<bool> ensureWritableLibraryRoot();
    QCoro::Task<> createCollection(std::optional<QString> parentId);
    QCoro::Task<> renameCollection(QString collectionId);
    QCoro::Task<> deleteCollection(QString collectionId);
    // Under another parent (or the root); the folder itself and its descendants are not offered.
    QCoro::Task<> moveCollection(QString collectionId);
    // One place up (-1) or down (+1) among its siblings; nothing at either end.
    QCoro::Task<> reorderCollection(QString collectionId, int delta);
    QCoro::Task<> openCollectionFolder(QString collectionId);
    // A user playlist of the collection's own playable files that are on disk, in the present sort.
    QCoro::Task<> createPlaylistFromCollection(QString collectionId);
    QCoro::Task<> importMedia(bool folder, std::optional<QString> collectionId);
    QCoro::Task<> moveItems(QStringList mediaIds, std::optional<QString> targetCollectionId);
    QCoro::Task<> moveSelectedItems();
    // A press on an item chooses as the keys held say: Ctrl or Meta toggles it, Shift takes the
    // range from the anchor (replacing what is chosen, or adding to it with Ctrl too); a plain
    // press chooses it alone.
    void chooseItemByPress(const QString& mediaId, Qt::KeyboardModifiers modifiers);
    // Asks where these items go, once the library may be written, and moves them there.
    QCoro::Task<> moveItemsToAskedFolder(QStringList mediaIds);
    QCoro::Task<bool> relinkItem(QString mediaId);
    QCoro::Task<> addItemsToPlaylist(QStringList mediaIds);
    void openItem(const QString& mediaId);
    void revealItem(const QString& mediaId);
    QCoro::Task<> revealItemFile(LibraryMediaItem item);
    void copyItemPath(const QString& mediaId);
    void selectItems(const QStringList& mediaIds);
    // The whole page chosen: the first item is inspected but the inline inspector stays closed,
    // so a page of one item looks the same after Ctrl+A as a page of many.
    void selectAllItems();
    // The details of one item: the inline inspector where it fits beside the contents, else the
    // compact one over the screen.
    void revealItemDetails(const QString& mediaId);
    LibraryCompactInspector* compactInspector() const { return m_compactInspector; }
    void setGridView(bool grid);
    // What a drag that starts on this item carries: every chosen item, in the order chosen, when it
    // is one of them; else the item alone.
    QStringList draggedItemIds(const QString& pressedId) const;
    // A drag of media ids held over a tree node; the node opens after the delay.
    void dragOverNode(const QString& nodeId) { scheduleDragExpand(nodeId); }

Q_SIGNALS:
    // The items of the page arrived (tests wait for it).
    void itemsLoaded();
    void collectionsLoaded();
    void reconciled();
    void recoveryReported();
    // The check of a chosen folder's directory ended (tests wait for it).
    void collectionDirectoryChecked(const QString& collectionId);

protected:
    // The screen's own ground: the theme's base in light, its background in dark.
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildExplorer();
    QWidget* buildToolbar();
    LibraryContentsPane* buildContents();
    LibraryInspectorPane* buildInspector();
    void retranslate();
    void applyLayout();
    // The width the open compact inspector takes from the contents.
    int compactInspectorRoom() const;
    // The screen's padding on either side.
    int sidePadding() const;
    // Brings the folder tree in line with the collections, their totals and the chosen node.
    void refreshTree();
    void rebuildBreadcrumb();
    void rebuildContents();
    void retranslateToolbar();
    // The scope, filter and sort of the explorer's state, checked in the toolbar's menus.
    void showToolbarChoices();
    void toggleSearch();
    // The drawn glyphs take the colours of the theme in force.
    void retintToolbar();
    // Draws the banners, the footer's count of chosen files and the empty place's glyph in the tones
    // of the theme in force.
    void retintTones();
    void showViewToggle();
    void showSearchControls();
    void refreshToolbar();
    // The toolbar in a column that wide: the new-folder command at the width of its widest text in
    // any language, or an icon alone where that does not fit beside the other controls.
    void fitToolbar(int columnWidth);
    void refreshInspector();
    LibraryFolderTree* buildTreePane();
    // The folder row's menu, as its right click and its "more" button open it.
    void addCollectionActions(QMenu& menu, const QString& collectionId);
    // The tree's own keys on a folder row; false for a key the view handles itself.
    bool handleCollectionKey(QKeyEvent* key);
    void subscribeCollections();
    void subscribeItems();
    void restorePreferences();
    QCoro::Task<> watchLibraryRoot(QString root);
    QCoro::Task<> reconcileQuietly();
    QCoro::Task<> readRecovery(bool again);
    void dragPane(bool tree, int distance);
    void persistPaneWidths();
    QCoro::Task<> recreateCollectionDirectory(QString id);
    // The collection, once the root may be written; none when it is gone or writing is refused.
    QCoro::Task<std::optional<LibraryCollection>> writableCollection(QString collectionId);
    QCoro::Task<> checkCollectionDirectory(QString id);
    QCoro::Task<> reopenCollection(QString id);
    QCoro::Task<> openItemFolder(QString mediaId);
    QCoro::Task<> openItemFile(QString mediaId);
    void selectNode(const LibraryNodeSelection& selection, bool closePane);
    void clearSelection();
    // Both views show these items chosen, without it counting as the user's choice.
    void markSelected(const QStringList& mediaIds);
    void showError(const QString& message);
    void showCompactInspector(const QString& mediaId);
    void closeInspector();
    void showTreeMenu(const QPoint& position);
    void showContentsMenu(const QPoint& position);
    // The file actions of one item: open, show in folder, move, add to a playlist, details.
    void addFileActions(QMenu& menu, const QString& mediaId);
    void scheduleDragExpand(const QString& nodeId);
    std::optional<LibraryMediaItem> itemById(const QString& id) const;
    std::optional<LibraryCollection> collectionById(const QString& id) const;
    QList<LibraryCollection> childCollections() const;
    QString root() const;
    template <class T> QCoro::Task<std::optional<T>> runOperation(QCoro::Task<Result<T>> task);
    QCoro::Task<bool> runVoidOperation(QCoro::Task<Result<void>> task);

    LibraryScreenServices m_services;
    LibraryScreenMode m_mode;
    std::shared_ptr<LibraryExplorerState> m_state;
    LibraryNavigator m_navigator;
    LibraryRootWatch* m_watch = nullptr;
    quint64 m_watchGeneration = 0;
    int m_reconciliations = 0;

    QList<LibraryCollection> m_collections;
    QHash<QString, qint64> m_directCounts;
    QHash<QString, qint64> m_totals;
    QList<LibraryMediaItem> m_items;
    qint64 m_itemCount = 0;
    bool m_itemsLoaded = false;
    // The total of the node is counted apart from its page: until it is known the footer says so.
    bool m_countLoaded = false;
    std::optional<QString> m_itemsError;
    std::unique_ptr<LibraryWatch> m_collectionsWatch;
    std::unique_ptr<LibraryWatch> m_countsWatch;
    std::unique_ptr<LibraryWatch> m_itemsWatch;
    std::unique_ptr<LibraryWatch> m_countWatch;

    bool m_gridView = false;
    bool m_inspectorOpen = false;
    bool m_operationRunning = false;
    bool m_collectionsPaneOpen = false;
    double m_treeWidth = 280;
    double m_inspectorWidth = 320;
    std::optional<QString> m_inspectedItemId;
    // Where a Shift click's range starts: the item of the last plain or Ctrl click.
    std::optional<QString> m_selectionAnchorId;
    LibraryExplorerLayout m_layout;
    std::optional<bool> m_selectedFolderAvailable;

    QProgressBar* m_progress = nullptr;
    // The 8 px above each banner, there only while its banner shows.
    QList<std::pair<QWidget*, QSpacerItem*>> m_bannerGaps;
    QWidget* m_recoveryBanner = nullptr;
    QLabel* m_recoveryText = nullptr;
    QPushButton* m_recoveryRetry = nullptr;
    int m_unresolved = 0;
    QWidget* m_treeHandle = nullptr;
    QWidget* m_inspectorHandle = nullptr;
    QWidget* m_offlineBanner = nullptr;
    QLabel* m_offlineText = nullptr;
    QWidget* m_unavailableBanner = nullptr;
    QLabel* m_unavailableText = nullptr;
    QPushButton* m_recreateButton = nullptr;
    QWidget* m_mainRow = nullptr;
    LibraryFolderTree* m_treePane = nullptr;
    QWidget* m_scrim = nullptr;
    // The tree pane's view and rows, whose drops and keys the screen answers.
    QTreeView* m_tree = nullptr;
    KeyedTreeModel* m_treeModel = nullptr;
    QWidget* m_column = nullptr;
    QPushButton* m_foldersToggle = nullptr;
    QScrollArea* m_breadcrumbArea = nullptr;
    QWidget* m_breadcrumb = nullptr;
    QHBoxLayout* m_breadcrumbRow = nullptr;
    QLabel* m_selectionCount = nullptr;
    QHBoxLayout* m_commandRow = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_up = nullptr;
    QLineEdit* m_search = nullptr;
    // On a compact toolbar the search is a button until the user asks for the field.
    QToolButton* m_searchToggle = nullptr;
    QAction* m_closeSearch = nullptr;
    QAction* m_searchIcon = nullptr;
    bool m_searchVisible = false;
    QToolButton* m_scope = nullptr;
    QToolButton* m_refresh = nullptr;
    QToolButton* m_filter = nullptr;
    QToolButton* m_sort = nullptr;
    QToolButton* m_viewToggle = nullptr;
    QPushButton* m_newFolder = nullptr;
    QToolButton* m_add = nullptr;
    QToolButton* m_moveSelection = nullptr;
    QToolButton* m_addSelectionToPlaylist = nullptr;
    LibraryContentsPane* m_contentsPane = nullptr;
    // The pane's two views, whose keys the screen answers.
    QTableView* m_table = nullptr;
    QListView* m_grid = nullptr;
    LibraryInspectorPane* m_inspector = nullptr;
    LibraryCompactInspector* m_compactInspector = nullptr;
    std::unique_ptr<ScheduledCall> m_dragExpand;
    QString m_dragExpandId;
    bool m_refitQueued = false;
};

} // namespace tarvo
