/*
 * Keeps what the library explorer shows and turns it into repository queries, with helpers for
 * preferences, paging, the collection tree, labels and pane layout. LibraryNavigator changes the
 * node and page held in LibraryExplorerState, whose setters signal that the query has changed.
 * itemsWatch() and countWatch() then build the page query and its count from the same state, so a
 * change to the cases of one must be made in the other. The tree helpers accept flat collection
 * lists and stop at parent loops.
 */
#include "features/library/presentation/providers/library_explorer_state.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <functional>

namespace tarvo {

// Missing values fall back to defaults, and an unrecognised sort name becomes modifiedNewest.
// Widths are limited here on reading, so a stored tree width of 500 comes back as 420.
LibraryExplorerPreferences readLibraryExplorerPreferences(const PreferencesStore& store)
{
    LibraryExplorerPreferences out;
    out.gridView = store.getBool(kLibraryGridViewKey).value_or(false);
    if (const std::optional<QString> sort = store.getString(kLibrarySortKey))
        out.sort = librarySortFromName(*sort).value_or(LibrarySort::modifiedNewest);
    out.treeWidth = std::clamp(store.getDouble(kLibraryTreeWidthKey).value_or(280.0), 220.0, 420.0);
    out.inspectorWidth = std::clamp(store.getDouble(kLibraryInspectorWidthKey).value_or(320.0), 280.0, 480.0);
    out.lastCollectionId = store.getString(kLibraryLastCollectionKey);
    return out;
}

void saveLibrarySort(PreferencesStore& store, LibrarySort sort) { store.setString(kLibrarySortKey, libraryEnumName(sort)); }
void saveLibraryViewMode(PreferencesStore& store, bool gridView) { store.setBool(kLibraryGridViewKey, gridView); }
void saveLibraryLastCollection(PreferencesStore& store, const QString& collectionId)
{
    store.setString(kLibraryLastCollectionKey, collectionId);
}
// Stores the widths as given; the limits are applied when they are read back.
void saveLibraryPaneWidths(PreferencesStore& store, double treeWidth, double inspectorWidth)
{
    store.setDouble(kLibraryTreeWidthKey, treeWidth);
    store.setDouble(kLibraryInspectorWidthKey, inspectorWidth);
}

qint64 clampLibraryPageToItemCount(qint64 page, qint64 count)
{
    if (count <= 0)
        return 0;
    // Pages count from 0. If a page held 100 items, 250 items would allow pages 0 to 2 and page 7
    // would become 2. Subtracting 1 first keeps 200 items from gaining an empty third page.
    return std::clamp<qint64>(page, 0, (count - 1) / kLibraryPageSize);
}

// Gives the number of pages and whether another page follows. Without a total the page count stays
// unknown, and a full page is taken as a sign that more may follow.
LibraryPager libraryPager(qint64 page, qint64 itemsOnPage, std::optional<qint64> total)
{
    if (!total)
        return {std::nullopt, itemsOnPage == kLibraryPageSize};
    // An empty list still counts as one page. With 100 items to a page, a total of 250 gives 249 /
    // 100 + 1 = 3.
    const qint64 pages = *total <= 0 ? 1 : (*total - 1) / kLibraryPageSize + 1;
    return {pages, (page + 1) * kLibraryPageSize < *total};
}

namespace {

// Groups ids by parent in list order. Collections without a parent appear under no key.
QHash<QString, QList<QString>> libraryChildIds(const QList<LibraryCollection>& collections)
{
    QHash<QString, QList<QString>> children;
    for (const LibraryCollection& c : collections) {
        if (c.parentId)
            children[*c.parentId] << c.id;
    }
    return children;
}

} // namespace

// Walks down from the root with a stack, the root itself coming first. If A holds B and C, the
// result is A, C, B, because the last id pushed is taken first.
QList<QString> libraryCollectionSubtreeIds(const QList<LibraryCollection>& collections, const QString& rootId)
{
    const QHash<QString, QList<QString>> children = libraryChildIds(collections);
    QList<QString> stack{rootId};
    QSet<QString> visited;
    QList<QString> out;
    while (!stack.isEmpty()) {
        const QString id = stack.takeLast();
        // Keeps a parent loop from running forever and an id from being listed twice.
        if (visited.contains(id))
            continue;
        visited.insert(id);
        out << id;
        stack << children.value(id);
    }
    return out;
}

// Adds the counts of nested collections to each collection's own. With 2 items in A, 3 in its
// child B and 1 in B's child C, the totals are C 1, B 4 and A 6.
QHash<QString, qint64> libraryCollectionTotals(const QList<LibraryCollection>& collections,
                                               const QHash<QString, qint64>& directCounts)
{
    const QHash<QString, QList<QString>> children = libraryChildIds(collections);
    QHash<QString, qint64> totals;
    std::function<qint64(const QString&, QSet<QString>&)> totalFor = [&](const QString& id, QSet<QString>& visiting) {
        // Finished totals are reused, so a subtree already summed for a parent is not walked again
        // when the loop below reaches its members.
        if (const auto known = totals.constFind(id); known != totals.constEnd())
            return *known;
        // The id is already being summed further up, so the parents form a loop; answering with
        // the direct count ends the recursion.
        if (visiting.contains(id))
            return directCounts.value(id, 0);
        visiting.insert(id);
        qint64 total = directCounts.value(id, 0);
        for (const QString& child : children.value(id))
            total += totalFor(child, visiting);
        visiting.remove(id);
        totals.insert(id, total);
        return total;
    };
    for (const LibraryCollection& c : collections) {
        QSet<QString> visiting;
        totalFor(c.id, visiting);
    }
    return totals;
}

// Takes the last folder name of a path with either kind of slash: "D:\Media\Videos\" becomes
// "D:/Media/Videos/" and then "Videos". A bare "/" has no name left after trimming, so it is
// returned as "/".
QString libraryRootLabel(const QString& path)
{
    static const QRegularExpression slashes(QStringLiteral("/+"));
    QString normalised = path;
    normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
    normalised.replace(slashes, QStringLiteral("/"));
    QString trimmed = normalised;
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QString last = trimmed.section(QLatin1Char('/'), -1);
    return last.isEmpty() ? normalised : last;
}

// An id that is no longer in the list, such as that of a deleted collection, falls back to the
// root's label.
QString libraryDestinationLabel(const QString& root, const QList<LibraryCollection>& collections,
                                const std::optional<QString>& collectionId)
{
    if (collectionId) {
        for (const LibraryCollection& c : collections)
            if (c.id == *collectionId)
                return c.name;
    }
    return libraryRootLabel(root);
}

QList<LibraryBreadcrumbSegment> libraryBreadcrumbSegments(const QList<LibraryCollection>& collections,
                                                          const LibraryNodeSelection& selection,
                                                          const QString& rootLabel, const QString& libraryLabel,
                                                          const std::function<QString(LibrarySystemNode)>& systemLabel)
{
    const LibraryNodeSelection all = LibrarySystemSelection{LibrarySystemNode::allFiles};
    if (const auto* system = std::get_if<LibrarySystemSelection>(&selection)) {
        if (system->node == LibrarySystemNode::allFiles)
            return {{rootLabel, all}};
        return {{rootLabel, all}, {systemLabel(system->node), selection}};
    }
    // The pointers refer to elements of the caller's list, which stays unchanged during this call.
    QHash<QString, const LibraryCollection*> byId;
    for (const LibraryCollection& c : collections)
        byId.insert(c.id, &c);
    QList<LibraryBreadcrumbSegment> chain;
    std::optional<QString> current = std::get<LibraryCollectionSelection>(selection).collectionId;
    QSet<QString> seen;
    // Climbs from the selected collection to its topmost parent, prepending so that the outermost
    // comes first. A parent missing from the list or met before ends the climb.
    while (current && byId.contains(*current) && !seen.contains(*current)) {
        seen.insert(*current);
        const LibraryCollection* c = byId.value(*current);
        chain.prepend({c->name, LibraryCollectionSelection{c->id}});
        current = c->parentId;
    }
    chain.prepend({libraryLabel, all});
    return chain;
}

QList<int> libraryBreadcrumbShownPositions(int segmentCount)
{
    // The -1 marks the gap: 7 segments give 0, -1, 5, 6, leaving out positions 1 to 4, while 5
    // segments are still shown in full.
    if (segmentCount > 5)
        return {0, -1, segmentCount - 2, segmentCount - 1};
    QList<int> out;
    for (int i = 0; i < segmentCount; ++i)
        out << i;
    return out;
}

// With panes of 280 and 320, the inspector fits from 280 + 320 + 712 = 1312. At 1400 with it open,
// the content gets 1400 - 286 - 326 = 788, which is not narrow but does call for the compact
// toolbar.
LibraryExplorerLayout libraryExplorerLayout(double availableWidth, double treeWidth, double inspectorWidth,
                                            bool inspectorOpen, bool hasInspectedItem)
{
    LibraryExplorerLayout out;
    out.compact = availableWidth < 1040;
    out.inspectorFits = !out.compact && availableWidth >= treeWidth + inspectorWidth + 712;
    out.showInspector = out.inspectorFits && inspectorOpen && hasInspectedItem;
    // Each pane shown costs its width plus 6. In compact mode the tree takes nothing from the
    // content.
    out.contentWidth = availableWidth - (out.compact ? 0 : treeWidth + 6) - (out.showInspector ? inspectorWidth + 6 : 0);
    out.narrowContent = out.contentWidth < 760;
    out.compactToolbar = out.contentWidth < 900;
    return out;
}

double libraryScreenSidePadding(double screenWidth) { return screenWidth < 1200 ? 16 : 28; }

// ---- shared state

void LibraryExplorerState::setSelection(const LibraryNodeSelection& value)
{
    // Signals even when the node is the same, unlike setPage(), which ignores an unchanged value.
    m_selection = value;
    Q_EMIT queryChanged();
}

void LibraryExplorerState::setPage(qint64 value)
{
    if (m_page == value)
        return;
    m_page = value;
    Q_EMIT queryChanged();
}

void LibraryExplorerState::setSort(LibrarySort value)
{
    // The page stays as it is here and in the filter, search and scope setters below, so returning
    // to the first page takes a separate setPage(0).
    m_sort = value;
    Q_EMIT queryChanged();
}

void LibraryExplorerState::setFilter(LibraryMediaFilter value)
{
    m_filter = value;
    Q_EMIT queryChanged();
}

void LibraryExplorerState::setSearch(const QString& value)
{
    m_search = value;
    Q_EMIT queryChanged();
}

void LibraryExplorerState::setScope(LibrarySearchScope value)
{
    m_scope = value;
    Q_EMIT queryChanged();
}

void LibraryExplorerState::setFolderSearch(const QString& value)
{
    m_folderSearch = value;
    // Has a signal of its own because this text plays no part in the item and count queries.
    Q_EMIT folderSearchChanged();
}

void LibraryExplorerState::setStorageOffline(bool value)
{
    if (m_storageOffline == value)
        return;
    m_storageOffline = value;
    Q_EMIT storageOfflineChanged(value);
}

// Picks the query in order of precedence: a search over all folders ignores the selected node,
// then a collection is handled, then the system nodes. The search text is trimmed, so blanks alone
// do not count as searching.
std::unique_ptr<LibraryWatch> LibraryExplorerState::itemsWatch(LibraryRepository& repository,
                                                               const QList<LibraryCollection>& collections) const
{
    const qint64 offset = m_page * kLibraryPageSize;
    const QString search = m_search.trimmed();
    const bool searching = !search.isEmpty();
    if (searching && m_scope == LibrarySearchScope::allFolders)
        return repository.watchAllFiles(kLibraryPageSize, m_filter, offset, search, m_sort);
    if (const auto* collection = std::get_if<LibraryCollectionSelection>(&m_selection)) {
        // A search inside a collection covers its nested collections too; without one, only the
        // collection's own id is queried.
        if (searching)
            return repository.watchCollectionTreeItems(libraryCollectionSubtreeIds(collections, collection->collectionId),
                                                       kLibraryPageSize, m_filter, offset, search, m_sort);
        return repository.watchCollectionItems(collection->collectionId, kLibraryPageSize, m_filter, offset, QString(),
                                               m_sort);
    }
    switch (std::get<LibrarySystemSelection>(m_selection).node) {
    case LibrarySystemNode::recent: return repository.watchRecent(kLibraryPageSize, m_filter, offset, search, m_sort);
    case LibrarySystemNode::unsorted:
        return repository.watchUnsorted(kLibraryPageSize, m_filter, offset, search, m_sort);
    case LibrarySystemNode::allFiles:
    case LibrarySystemNode::playlists: break;
    }
    // For allFiles and playlists, a search looks through all files, while plain browsing lists the
    // unsorted ones.
    if (searching)
        return repository.watchAllFiles(kLibraryPageSize, m_filter, offset, search, m_sort);
    return repository.watchUnsorted(kLibraryPageSize, m_filter, offset, QString(), m_sort);
}

// Must follow the same cases as itemsWatch(), or the total would belong to a different list than
// the page shown.
std::unique_ptr<LibraryWatch> LibraryExplorerState::countWatch(LibraryRepository& repository,
                                                               const QList<LibraryCollection>& collections) const
{
    const QString search = m_search.trimmed();
    const bool searching = !search.isEmpty();
    LibraryMediaCountScope scope;
    // The scope is passed on untouched here, with no collection or system node set to narrow the
    // count.
    if (searching && m_scope == LibrarySearchScope::allFolders)
        return repository.watchMediaCount(m_filter, search, scope);
    if (const auto* collection = std::get_if<LibraryCollectionSelection>(&m_selection)) {
        if (searching)
            scope.collectionIds = libraryCollectionSubtreeIds(collections, collection->collectionId);
        else
            scope.collectionId = collection->collectionId;
        return repository.watchMediaCount(m_filter, searching ? search : QString(), scope);
    }
    switch (std::get<LibrarySystemSelection>(m_selection).node) {
    case LibrarySystemNode::recent: scope.recent = true; break;
    case LibrarySystemNode::unsorted: scope.unsorted = true; break;
    case LibrarySystemNode::allFiles:
    // Matches the end of itemsWatch(): unsorted files while browsing, no such limit while
    // searching.
    case LibrarySystemNode::playlists: scope.unsorted = !searching; break;
    }
    return repository.watchMediaCount(m_filter, search, scope);
}

// ---- navigation

void LibraryNavigator::selectNode(const LibraryNodeSelection& selection)
{
    const LibraryNodeSelection current = m_state.selection();
    // Selecting the current node again adds no history entry, so going back doesn't seem to do
    // nothing.
    if (!(current == selection))
        m_history << current;
    // The page is reset first so that the signal from setSelection() finds the new node at page 0.
    // Coming from a later page, setPage() sends a signal of its own while the old node is still
    // selected.
    m_state.setPage(0);
    m_state.setSelection(selection);
}

void LibraryNavigator::navigateWithoutHistory(const LibraryNodeSelection& selection)
{
    m_state.setPage(0);
    m_state.setSelection(selection);
}

bool LibraryNavigator::goBack()
{
    if (m_history.isEmpty())
        return false;
    // Bypasses selectNode(), which would put the node being left back on the history and make two
    // nodes alternate. After A, B, C, going back gives B, then A, then false.
    navigateWithoutHistory(m_history.takeLast());
    return true;
}

bool LibraryNavigator::canGoUp() const
{
    const LibraryNodeSelection current = m_state.selection();
    if (const auto* system = std::get_if<LibrarySystemSelection>(&current))
        return system->node != LibrarySystemNode::allFiles;
    // A collection can be left upwards even without a parent, since allFiles lies above it.
    return true;
}

void LibraryNavigator::goUp(const QList<LibraryCollection>& collections)
{
    if (const std::optional<LibraryNodeSelection> target = upTarget(collections))
        selectNode(*target);
}

// Gives the parent of a nested collection, and allFiles for a top-level one, one not in the list,
// or another system node. Only allFiles itself has no target.
std::optional<LibraryNodeSelection> LibraryNavigator::upTarget(const QList<LibraryCollection>& collections) const
{
    const LibraryNodeSelection current = m_state.selection();
    if (const auto* collection = std::get_if<LibraryCollectionSelection>(&current)) {
        for (const LibraryCollection& c : collections) {
            if (c.id == collection->collectionId && c.parentId)
                return LibraryCollectionSelection{*c.parentId};
        }
        return LibrarySystemSelection{LibrarySystemNode::allFiles};
    }
    if (canGoUp())
        return LibrarySystemSelection{LibrarySystemNode::allFiles};
    return std::nullopt;
}

} // namespace tarvo
