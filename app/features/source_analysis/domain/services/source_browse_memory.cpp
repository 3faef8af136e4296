/*
 * Remembers what was browsed in each tab (pages, request cursors, first positions, viewport) and
 * keeps one selection across all tabs. Storing a page removes repeated entries, moves the viewport
 * to that page and then evicts old pages; cursors and first positions outlive the evicted pages.
 * Selection changes keep one pick per platform and id. A cleared selection can be brought back
 * until the next change to the picks, and the baseline set at the start decides whether the
 * selection is dirty.
 */
#include "features/source_analysis/domain/services/source_browse_memory.h"

#include "core/errors/general_errors.h"

#include <algorithm>

namespace tarvo {

namespace {

SourceSelectionKey memoryKeyOf(const SourceBrowseEntry& entry)
{
    return SourceSelectionKey{entry.platform, entry.id};
}

// Gives the tab's rank when the selection is sorted. Scopes that share a rank, such as streams and
// liveAlias, are mixed and ordered by position.
int memoryTabOrder(SourceInputScope scope)
{
    switch (scope) {
    case SourceInputScope::defaultScope:
    case SourceInputScope::videos:
        return 0;
    case SourceInputScope::shorts:
        return 1;
    case SourceInputScope::streams:
    case SourceInputScope::liveAlias:
        return 2;
    case SourceInputScope::playlists:
        return 3;
    }
    return 0;
}

} // namespace

bool SourceBrowseMemory::isSelectable(const SourceBrowseEntry& entry)
{
    return entry.kind == SourceEntryKind::media && entry.availability != SourceEntryAvailability::unavailable;
}

// Stores or replaces a page and makes it the tab's current one. The steps depend on each other:
// deduplicate() needs the updated first positions, and evict() needs the new viewport to spare the
// page just stored.
void SourceBrowseMemory::putPage(const SourcePage& page, const std::optional<QString>& cursor, SourceInputScope scope)
{
    TabMemory& tab = m_tabs[scope];
    tab.requestCursors.insert(page.pageNumber, cursor);
    // The list runs from least to most recently used; removing first keeps a page number from
    // appearing twice.
    tab.recency.removeAll(page.pageNumber);
    tab.recency.append(page.pageNumber);
    tab.pages.insert(page.pageNumber, page);
    // Keeps the lowest position seen for an entry, whatever order pages arrive in. If page 2
    // brought it at 40 and page 1 later has it at 12, 12 is recorded and the copy on page 2 goes.
    for (const SourceBrowseEntry& entry : page.entries) {
        const SourceSelectionKey key = memoryKeyOf(entry);
        const auto known = tab.firstPositions.constFind(key);
        if (known == tab.firstPositions.constEnd() || entry.position < *known)
            tab.firstPositions.insert(key, entry.position);
    }
    deduplicate(tab);
    // The scroll offset survives only when the page being viewed is stored again; another page
    // starts at the top.
    const double offset = tab.viewport.pageNumber == page.pageNumber ? tab.viewport.scrollOffset : 0.0;
    tab.viewport = SourceTabViewport{page.pageNumber, offset};
    evict(tab);
}

// Keeps an entry only where it stands at its lowest recorded position. As those positions outlive
// eviction, a later page stays without an entry even when the page that showed it first is no
// longer cached.
void SourceBrowseMemory::deduplicate(TabMemory& tab)
{
    QList<int> numbers = tab.pages.keys();
    std::sort(numbers.begin(), numbers.end());
    QSet<SourceSelectionKey> seen;
    // Pages are visited in ascending order, so if two copies claim the same position the lower
    // page keeps the entry.
    for (const int number : std::as_const(numbers)) {
        SourcePage& page = tab.pages[number];
        QList<SourceBrowseEntry> kept;
        for (const SourceBrowseEntry& entry : std::as_const(page.entries)) {
            const SourceSelectionKey key = memoryKeyOf(entry);
            if (tab.firstPositions.value(key) != entry.position || seen.contains(key))
                continue;
            seen.insert(key);
            kept.append(entry);
        }
        page.entries = kept;
    }
}

void SourceBrowseMemory::evict(TabMemory& tab)
{
    // Drops the least recently used page other than the one in view. Page map and recency list
    // hold the same numbers, so there is a victim whenever the map is over its limit.
    while (tab.pages.size() > kMaxPagesPerTab) {
        auto victim = std::find_if(tab.recency.begin(), tab.recency.end(),
                                   [&](int number) { return number != tab.viewport.pageNumber; });
        if (victim == tab.recency.end())
            victim = tab.recency.begin();
        // The page goes first because erasing from the list invalidates the iterator that names
        // it.
        tab.pages.remove(*victim);
        tab.recency.erase(victim);
    }
}

// Reading counts as use: the page moves to the recent end and is evicted later. An unknown tab is
// not created by asking.
std::optional<SourcePage> SourceBrowseMemory::page(SourceInputScope scope, int pageNumber)
{
    const auto tab = m_tabs.find(scope);
    if (tab == m_tabs.end() || !tab->second.pages.contains(pageNumber))
        return std::nullopt;
    tab->second.recency.removeAll(pageNumber);
    tab->second.recency.append(pageNumber);
    return tab->second.pages.value(pageNumber);
}

std::optional<QString> SourceBrowseMemory::requestCursor(SourceInputScope scope, int pageNumber) const
{
    const auto tab = m_tabs.find(scope);
    // An empty answer can mean that the page was requested without a cursor or not at all;
    // hasRecordedRequest() tells the two apart.
    return tab == m_tabs.end() ? std::nullopt : tab->second.requestCursors.value(pageNumber);
}

bool SourceBrowseMemory::hasRecordedRequest(SourceInputScope scope, int pageNumber) const
{
    const auto tab = m_tabs.find(scope);
    return tab != m_tabs.end() && tab->second.requestCursors.contains(pageNumber);
}

SourceTabViewport SourceBrowseMemory::viewport(SourceInputScope scope) const
{
    const auto tab = m_tabs.find(scope);
    return tab == m_tabs.end() ? SourceTabViewport{} : tab->second.viewport;
}

QList<int> SourceBrowseMemory::cachedPageNumbers(SourceInputScope scope) const
{
    const auto tab = m_tabs.find(scope);
    // Listed by use, least recent first, not by page number.
    return tab == m_tabs.end() ? QList<int>{} : tab->second.recency;
}

void SourceBrowseMemory::updateViewport(int pageNumber, SourceInputScope scope, double scrollOffset)
{
    // Both checks come before the tab is touched, so a refused call neither creates a tab nor
    // moves a viewport.
    if (pageNumber < 1)
        throw ArgumentError(QStringLiteral("pageNumber"), QStringLiteral("Must be at least 1"), QString::number(pageNumber));
    if (scrollOffset < 0)
        throw ArgumentError(QStringLiteral("scrollOffset"), QStringLiteral("Must not be negative"),
                            QString::number(scrollOffset));
    TabMemory& tab = m_tabs[scope];
    tab.viewport = SourceTabViewport{pageNumber, scrollOffset};
    evict(tab);
}

qsizetype SourceBrowseMemory::indexOf(const Selection& selection, const SourceSelectionKey& key)
{
    for (qsizetype i = 0; i < selection.size(); ++i)
        if (selection.at(i).key == key)
            return i;
    return -1;
}

// A pick whose key is already present is replaced in place, with the new scope and data; this
// keeps keys unique, which isDirty() relies on.
void SourceBrowseMemory::put(Selection& selection, ScopedSelection value)
{
    const qsizetype at = indexOf(selection, value.key);
    if (at >= 0)
        selection[at] = std::move(value);
    else
        selection.append(std::move(value));
}

void SourceBrowseMemory::establishInitialSelection(const QList<SourceSelectedEntry>& entries, SourceInputScope scope)
{
    m_selection.clear();
    for (const SourceSelectedEntry& entry : entries) {
        // An entry saved without a tab of its own is filed under the given scope; the entry itself
        // is stored unchanged.
        const SourceInputScope own = entry.scope == SourceInputScope::defaultScope ? scope : entry.scope;
        put(m_selection, ScopedSelection{entry.key, own, entry});
    }
    m_baselineKeys.clear();
    // Taken from the merged selection, not from the input, so duplicates in the input do not make
    // the sizes differ in isDirty().
    for (const ScopedSelection& picked : std::as_const(m_selection))
        m_baselineKeys.insert(picked.key);
    m_clearedSelection.reset();
}

// Checks nothing and leaves the undo copy alone; the callers do both. Deselecting an entry that is
// not picked has no effect.
void SourceBrowseMemory::select(const SourceBrowseEntry& entry, SourceInputScope scope, bool selected)
{
    const SourceSelectionKey key = memoryKeyOf(entry);
    if (selected) {
        put(m_selection, ScopedSelection{key, scope, SourceSelectedEntry::fromBrowseEntry(entry, scope)});
        return;
    }
    const qsizetype at = indexOf(m_selection, key);
    if (at >= 0)
        m_selection.removeAt(at);
}

void SourceBrowseMemory::setSelected(const SourceBrowseEntry& entry, SourceInputScope scope, bool selected)
{
    // Applies to deselecting as well; removeSelected() takes a bare key and has no such condition.
    if (!isSelectable(entry))
        throw ArgumentError(QStringLiteral("entry"), QStringLiteral("Only selectable media entries can be selected."));
    select(entry, scope, selected);
    m_clearedSelection.reset();
}

bool SourceBrowseMemory::removeSelected(const SourceSelectionKey& key)
{
    const qsizetype at = indexOf(m_selection, key);
    // An unknown key changes nothing, so a pending undo stays available.
    if (at < 0)
        return false;
    m_selection.removeAt(at);
    m_clearedSelection.reset();
    return true;
}

void SourceBrowseMemory::setPageSelected(const SourcePage& page, SourceInputScope scope, bool selected)
{
    // Entries that cannot be selected are passed over here, where setSelected() would throw.
    for (const SourceBrowseEntry& entry : page.entries)
        if (isSelectable(entry))
            select(entry, scope, selected);
    m_clearedSelection.reset();
}

void SourceBrowseMemory::clearSelection()
{
    // Clearing twice must not replace the undo copy with an empty selection.
    if (m_selection.isEmpty())
        return;
    m_clearedSelection = m_selection;
    m_selection.clear();
}

bool SourceBrowseMemory::undoClearSelection()
{
    if (!m_clearedSelection)
        return false;
    // Replaces the whole selection. No newer picks are lost, because the methods that change picks
    // drop the copy.
    m_selection = *m_clearedSelection;
    m_clearedSelection.reset();
    return true;
}

SourcePageSelectionState SourceBrowseMemory::selectionStateForPage(const SourcePage& page) const
{
    int selectable = 0;
    int picked = 0;
    for (const SourceBrowseEntry& entry : page.entries) {
        // Entries that cannot be selected do not count: with 10 entries, 2 of them unavailable and
        // the other 8 media entries picked, the page is "all".
        if (!isSelectable(entry))
            continue;
        ++selectable;
        if (isSelected(memoryKeyOf(entry)))
            ++picked;
    }
    if (selectable == 0 || picked == 0)
        return SourcePageSelectionState::none;
    return picked == selectable ? SourcePageSelectionState::all : SourcePageSelectionState::partial;
}

int SourceBrowseMemory::selectedCountForTab(SourceInputScope scope) const
{
    return int(std::count_if(m_selection.begin(), m_selection.end(),
                             [scope](const ScopedSelection& picked) { return picked.scope == scope; }));
}

int SourceBrowseMemory::loadedEntryCountForTab(SourceInputScope scope) const
{
    const auto tab = m_tabs.find(scope);
    // Counts distinct entries, including those of evicted pages: three pages of 30 with 5 repeats
    // give 85.
    return tab == m_tabs.end() ? 0 : int(tab->second.firstPositions.size());
}

SourceExplicitSelection SourceBrowseMemory::selection() const
{
    // Sorts a copy, so the stored picks keep their order. Tab comes first, then position, then
    // media id to settle equal positions.
    Selection sorted = m_selection;
    std::stable_sort(sorted.begin(), sorted.end(), [](const ScopedSelection& a, const ScopedSelection& b) {
        const int ta = memoryTabOrder(a.scope), tb = memoryTabOrder(b.scope);
        if (ta != tb)
            return ta < tb;
        if (a.entry.position != b.entry.position)
            return a.entry.position < b.entry.position;
        return a.key.mediaId < b.key.mediaId;
    });
    QList<SourceSelectedEntry> entries;
    entries.reserve(sorted.size());
    for (const ScopedSelection& picked : std::as_const(sorted))
        entries.append(picked.entry);
    return SourceExplicitSelection(entries);
}

bool SourceBrowseMemory::isDirty() const
{
    // Keys are unique on both sides, so equal sizes plus every pick found in the baseline mean the
    // same set. Order and scope are ignored; swapping one pick for another keeps the size but
    // fails the lookup below.
    if (m_selection.size() != m_baselineKeys.size())
        return true;
    for (const ScopedSelection& picked : m_selection)
        if (!m_baselineKeys.contains(picked.key))
            return true;
    return false;
}

} // namespace tarvo
