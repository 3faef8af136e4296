#pragma once

#include "features/source_analysis/domain/entities/source_browse_contract.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tarvo {

// What is picked across the source's levels: the root's own picks and those kept from each child
// listing (a playlist or channel opened from a row), and what the last "Clear all" took away
// until a new pick makes it stale.
class SourcePickerSelection {
public:
    void setRoot(SourceExplicitSelection root) { m_root = std::move(root); }
    // Every pick once, in the order first picked: the root's, then each child's.
    SourceExplicitSelection combined() const;
    // What was kept from the child listing of that key, to pick again when it reopens.
    QList<SourceSelectedEntry> savedFor(const QString& childKey) const;
    bool hasSavedFor(const QString& childKey) const;
    // The child's picks kept on leaving it; none left forgets it.
    void saveChild(const QString& childKey, const SourceExplicitSelection& picked);
    // A pick taken out of the root and every child.
    void remove(const SourceSelectionKey& key);
    void clear();
    bool canUndo() const { return m_clearedRoot.has_value() && m_clearedChildren.has_value(); }
    void undo();
    // A new pick: what "Clear all" took can no longer come back.
    void forgetClear();

private:
    SourceExplicitSelection m_root;
    QList<std::pair<QString, SourceExplicitSelection>> m_savedChildren;
    std::optional<SourceExplicitSelection> m_clearedRoot;
    std::optional<QList<std::pair<QString, SourceExplicitSelection>>> m_clearedChildren;
};

} // namespace tarvo
