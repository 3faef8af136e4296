#pragma once

#include "features/source_analysis/domain/entities/source_browse_contract.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <map>
#include <optional>

namespace tarvo {

// Where the user was on one tab: the page shown and how far it was scrolled.
struct SourceTabViewport {
    int pageNumber = 1;
    double scrollOffset = 0.0;
    bool operator==(const SourceTabViewport&) const = default;
};

// The tri-state of a page's check box.
enum class SourcePageSelectionState { none, partial, all };

// What one level of browsing remembers: per tab up to five loaded pages with the cursor each was
// asked with and the tab's viewport, and the picks of the whole level with an undo of the last
// clear. A media is listed at most once across a tab's pages, where it was first seen.
class SourceBrowseMemory {
public:
    static constexpr int kMaxPagesPerTab = 5;

    void putPage(const SourcePage& page, const std::optional<QString>& cursor, SourceInputScope scope);
    std::optional<SourcePage> page(SourceInputScope scope, int pageNumber);
    std::optional<QString> requestCursor(SourceInputScope scope, int pageNumber) const;
    bool hasRecordedRequest(SourceInputScope scope, int pageNumber) const;
    SourceTabViewport viewport(SourceInputScope scope) const;
    // Throws ArgumentError for a page below 1 or a negative offset.
    void updateViewport(int pageNumber, SourceInputScope scope, double scrollOffset);
    // Cached page numbers of a tab, least recently used first.
    QList<int> cachedPageNumbers(SourceInputScope scope) const;

    void establishInitialSelection(const QList<SourceSelectedEntry>& entries, SourceInputScope scope);
    // Throws ArgumentError for an entry that cannot be picked.
    void setSelected(const SourceBrowseEntry& entry, SourceInputScope scope, bool selected);
    bool removeSelected(const SourceSelectionKey& key);
    void setPageSelected(const SourcePage& page, SourceInputScope scope, bool selected);
    void clearSelection();
    bool undoClearSelection();
    SourcePageSelectionState selectionStateForPage(const SourcePage& page) const;
    int selectedCountForTab(SourceInputScope scope) const;
    int loadedEntryCountForTab(SourceInputScope scope) const;

    SourceExplicitSelection selection() const;
    int selectedCount() const { return int(m_selection.size()); }
    bool isSelected(const SourceSelectionKey& key) const { return indexOf(m_selection, key) >= 0; }
    bool isDirty() const;

    static bool isSelectable(const SourceBrowseEntry& entry);

private:
    struct TabMemory {
        QList<int> recency; // least recently used first
        QHash<int, SourcePage> pages;
        QHash<int, std::optional<QString>> requestCursors;
        QHash<SourceSelectionKey, int> firstPositions;
        SourceTabViewport viewport;
    };
    struct ScopedSelection {
        SourceSelectionKey key;
        SourceInputScope scope = SourceInputScope::defaultScope;
        SourceSelectedEntry entry;
    };
    using Selection = QList<ScopedSelection>;

    static qsizetype indexOf(const Selection& selection, const SourceSelectionKey& key);
    static void put(Selection& selection, ScopedSelection value);
    void select(const SourceBrowseEntry& entry, SourceInputScope scope, bool selected);
    void deduplicate(TabMemory& tab);
    void evict(TabMemory& tab);

    std::map<SourceInputScope, TabMemory> m_tabs;
    Selection m_selection;
    QSet<SourceSelectionKey> m_baselineKeys;
    std::optional<Selection> m_clearedSelection;
};

} // namespace tarvo
