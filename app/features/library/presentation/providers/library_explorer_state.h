#pragma once

#include "core/storage/preferences_store.h"
#include "features/library/domain/entities/library_collection.h"
#include "features/library/domain/entities/library_media_item.h"
#include "features/library/domain/repositories/library_repository.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tarvo {

inline const QString kLibrarySortKey = QStringLiteral("pelkin_library_sort_v1");
inline const QString kLibraryGridViewKey = QStringLiteral("pelkin_library_grid_view_v1");
inline const QString kLibraryTreeWidthKey = QStringLiteral("pelkin_library_tree_width_v1");
inline const QString kLibraryInspectorWidthKey = QStringLiteral("pelkin_library_inspector_width_v1");
inline const QString kLibraryLastCollectionKey = QStringLiteral("pelkin_library_last_collection_v1");

struct LibraryExplorerPreferences {
    bool gridView = false;
    LibrarySort sort = LibrarySort::modifiedNewest;
    double treeWidth = 280;
    double inspectorWidth = 320;
    std::optional<QString> lastCollectionId;
    bool operator==(const LibraryExplorerPreferences&) const = default;
};

// The explorer's keys in the preferences store, with their defaults and clamps applied on reading.
LibraryExplorerPreferences readLibraryExplorerPreferences(const PreferencesStore& store);
void saveLibrarySort(PreferencesStore& store, LibrarySort sort);
void saveLibraryViewMode(PreferencesStore& store, bool gridView);
void saveLibraryLastCollection(PreferencesStore& store, const QString& collectionId);
void saveLibraryPaneWidths(PreferencesStore& store, double treeWidth, double inspectorWidth);

inline constexpr qint64 kLibraryPageSize = 200;
qint64 clampLibraryPageToItemCount(qint64 page, qint64 count);
// What the footer's pager offers on a page (zero-based) holding that many items: the number of
// pages and whether a next one exists, from the total count once it is known, else from a full page.
struct LibraryPager {
    std::optional<qint64> pages;
    bool hasNext = false;
    bool operator==(const LibraryPager&) const = default;
};
LibraryPager libraryPager(qint64 page, qint64 itemsOnPage, std::optional<qint64> total);
// The collection and every collection below it, each once, the root first; cycles end the walk.
QList<QString> libraryCollectionSubtreeIds(const QList<LibraryCollection>& collections, const QString& rootId);
// Per collection: the media directly in it and in everything below it.
QHash<QString, qint64> libraryCollectionTotals(const QList<LibraryCollection>& collections,
                                               const QHash<QString, qint64>& directCounts);
// The last component of the root path, slashes normalised; the path itself when that is empty.
QString libraryRootLabel(const QString& path);
// The label of where new downloads go: the chosen collection's name, else (none chosen, or a
// collection that is gone) the Library Root folder's name.
QString libraryDestinationLabel(const QString& root, const QList<LibraryCollection>& collections,
                                const std::optional<QString>& collectionId);

struct LibraryBreadcrumbSegment {
    QString label;
    LibraryNodeSelection selection;
    bool operator==(const LibraryBreadcrumbSegment&) const = default;
};
// systemLabel gives the label of a system node other than all files; libraryLabel heads a
// collection's chain.
QList<LibraryBreadcrumbSegment> libraryBreadcrumbSegments(const QList<LibraryCollection>& collections,
                                                          const LibraryNodeSelection& selection,
                                                          const QString& rootLabel, const QString& libraryLabel,
                                                          const std::function<QString(LibrarySystemNode)>& systemLabel);
// The positions of the segments shown; -1 stands for the overflow entry.
QList<int> libraryBreadcrumbShownPositions(int segmentCount);

// Where each pane goes for an available width.
struct LibraryExplorerLayout {
    bool compact = false;
    bool inspectorFits = false;
    bool showInspector = false;
    double contentWidth = 0;
    bool narrowContent = false;
    bool compactToolbar = false;
    bool operator==(const LibraryExplorerLayout&) const = default;
};
LibraryExplorerLayout libraryExplorerLayout(double availableWidth, double treeWidth, double inspectorWidth,
                                            bool inspectorOpen, bool hasInspectedItem);
double libraryScreenSidePadding(double screenWidth);

// The explorer's state shared by every library screen and dialog; it outlives the screen.
class LibraryExplorerState : public QObject {
    Q_OBJECT
public:
    const LibraryNodeSelection& selection() const { return m_selection; }
    qint64 page() const { return m_page; }
    LibrarySort sort() const { return m_sort; }
    LibraryMediaFilter filter() const { return m_filter; }
    QString search() const { return m_search; }
    bool searchActive() const { return !m_search.trimmed().isEmpty(); }
    LibrarySearchScope scope() const { return m_scope; }
    QString folderSearch() const { return m_folderSearch; }
    bool storageOffline() const { return m_storageOffline; }

    void setSelection(const LibraryNodeSelection& value);
    void setPage(qint64 value);
    void setSort(LibrarySort value);
    void setFilter(LibraryMediaFilter value);
    void setSearch(const QString& value);
    void setScope(LibrarySearchScope value);
    void setFolderSearch(const QString& value);
    void setStorageOffline(bool value);

    // The live page of media and the total for the state, given the latest collection list.
    std::unique_ptr<LibraryWatch> itemsWatch(LibraryRepository& repository,
                                             const QList<LibraryCollection>& collections) const;
    std::unique_ptr<LibraryWatch> countWatch(LibraryRepository& repository,
                                             const QList<LibraryCollection>& collections) const;

Q_SIGNALS:
    // The media query changed (node, page, sort, filter, search or scope).
    void queryChanged();
    void folderSearchChanged();
    void storageOfflineChanged(bool offline);

private:
    LibraryNodeSelection m_selection = LibrarySystemSelection{LibrarySystemNode::allFiles};
    qint64 m_page = 0;
    LibrarySort m_sort = LibrarySort::modifiedNewest;
    LibraryMediaFilter m_filter = LibraryMediaFilter::all;
    QString m_search;
    LibrarySearchScope m_scope = LibrarySearchScope::currentFolder;
    QString m_folderSearch;
    bool m_storageOffline = false;
};

// Tree navigation with its history of earlier selections, newest last.
class LibraryNavigator {
public:
    explicit LibraryNavigator(LibraryExplorerState& state) : m_state(state) {}

    // Records the current node unless it is the same; returns whether a collection was selected.
    void selectNode(const LibraryNodeSelection& selection);
    void navigateWithoutHistory(const LibraryNodeSelection& selection);
    bool goBack();
    void goUp(const QList<LibraryCollection>& collections);
    // Where Up leads: a collection's parent (all files for a top-level one or one not in the list),
    // all files from another system node; none from all files.
    std::optional<LibraryNodeSelection> upTarget(const QList<LibraryCollection>& collections) const;
    bool canGoBack() const { return !m_history.isEmpty(); }
    bool canGoUp() const;
    const QList<LibraryNodeSelection>& history() const { return m_history; }

private:
    LibraryExplorerState& m_state;
    QList<LibraryNodeSelection> m_history;
};

} // namespace tarvo
