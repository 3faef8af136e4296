/*
 * Keeps the picks made at the root and in each child listing apart, and merges them into one
 * selection when the dialog needs the whole. Children are stored as a list of key and selection
 * pairs, so their order is steady and feeds straight into the merged order. Clearing sets a copy
 * of both parts aside, which undo puts back and a new pick is meant to discard. The state queries
 * below it combine the navigation stack, its latest snapshot and the probed root, and each copes
 * with those being absent.
 */
#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_state.h"

#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_widgets.h"

#include "core/utils/platform_detector.h"

#include <algorithm>

namespace tarvo {

namespace {

// Keeps the first position of a key and takes the later entry.
void pickerPut(QList<SourceSelectedEntry>& entries, const SourceSelectedEntry& entry)
{
    // With A and B listed, putting a newer A gives newer A, B; an unknown C goes to the end.
    for (SourceSelectedEntry& existing : entries)
        if (existing.key == entry.key) {
            existing = entry;
            return;
        }
    entries.append(entry);
}

} // namespace

QString sourcePickerChildKey(const SourceBrowseEntry& entry)
{
    // The kind is part of the key so that a collection and a publisher with the same id on one
    // site don't share picks.
    return videoPlatformName(entry.platform) + QLatin1Char(':') + pickerEntryKindName(entry.kind) + QLatin1Char(':') + entry.id;
}

SourceExplicitSelection SourcePickerSelection::combined() const
{
    QList<SourceSelectedEntry> entries;
    // The root goes in first, so an entry also picked in a child keeps its root position but shows
    // the child's version of it.
    for (const SourceSelectedEntry& entry : m_root.entries())
        pickerPut(entries, entry);
    for (const auto& [key, selection] : m_savedChildren)
        for (const SourceSelectedEntry& entry : selection.entries())
            pickerPut(entries, entry);
    return SourceExplicitSelection(entries);
}

QList<SourceSelectedEntry> SourcePickerSelection::savedFor(const QString& childKey) const
{
    // An unknown key gives an empty list. saveChild() keeps one pair per key, so there is at most
    // one match to take.
    QList<SourceSelectedEntry> saved;
    for (const auto& [key, selection] : std::as_const(m_savedChildren))
        if (key == childKey)
            saved = selection.entries();
    return saved;
}

bool SourcePickerSelection::hasSavedFor(const QString& childKey) const
{
    return std::any_of(m_savedChildren.begin(), m_savedChildren.end(),
                       [&](const auto& saved) { return saved.first == childKey && !saved.second.isEmpty(); });
}

void SourcePickerSelection::saveChild(const QString& childKey, const SourceExplicitSelection& picked)
{
    auto found = std::find_if(m_savedChildren.begin(), m_savedChildren.end(),
                              [&](const auto& saved) { return saved.first == childKey; });
    if (!picked.isEmpty()) {
        // Replacing in place keeps the child's position, and with it the order that combined()
        // returns.
        if (found != m_savedChildren.end())
            found->second = picked;
        else
            m_savedChildren.append({childKey, picked});
    } else if (found != m_savedChildren.end()) {
        m_savedChildren.erase(found);
    }
}

void SourcePickerSelection::remove(const SourceSelectionKey& key)
{
    QList<SourceSelectedEntry> root;
    for (const SourceSelectedEntry& entry : m_root.entries())
        if (entry.key != key)
            root.append(entry);
    m_root = SourceExplicitSelection(root);
    // Runs from the back because removeAt() shifts later items down: dropping index 2 leaves 1 and
    // 0 still valid for the next turns.
    for (qsizetype i = m_savedChildren.size() - 1; i >= 0; --i) {
        QList<SourceSelectedEntry> kept;
        for (const SourceSelectedEntry& entry : m_savedChildren.at(i).second.entries())
            if (entry.key != key)
                kept.append(entry);
        // A child left with no picks goes entirely, as in saveChild().
        if (kept.isEmpty())
            m_savedChildren.removeAt(i);
        else
            m_savedChildren[i].second = SourceExplicitSelection(kept);
    }
}

void SourcePickerSelection::clear()
{
    // Both copies must be taken before the emptying below. A further clear overwrites them, so one
    // step back is all there is.
    m_clearedRoot = m_root;
    m_clearedChildren = m_savedChildren;
    m_root = SourceExplicitSelection();
    m_savedChildren.clear();
}

void SourcePickerSelection::undo()
{
    if (!canUndo())
        return;
    // The copies replace the present picks and are not merged with them; dropping them afterwards
    // makes a second undo do nothing.
    m_root = *m_clearedRoot;
    m_savedChildren = *m_clearedChildren;
    forgetClear();
}

void SourcePickerSelection::forgetClear()
{
    m_clearedRoot.reset();
    m_clearedChildren.reset();
}

SourceBrowseSessionController* SourcePickerState::controller() const
{
    // The pointer is borrowed from the navigation stack, and is null without a stack or with
    // nothing opened on it.
    return navigation && navigation->depth() > 0 ? &navigation->current() : nullptr;
}

VideoPlatform SourcePickerState::rootPlatform() const
{
    // The probed root says which site the source is on (a short link's address may not); before
    // it is known, the address does.
    return rootResult && rootResult->platform != VideoPlatform::unknown ? rootResult->platform
                                                                        : PlatformDetector::detectPlatform(input);
}

bool SourcePickerState::isTikTokAuthorRoot() const
{
    return isAuthorRoot() && rootPlatform() == VideoPlatform::tiktok;
}

bool SourcePickerState::isMixedMediaAuthorRoot() const
{
    return isAuthorRoot() && (rootPlatform() == VideoPlatform::tiktok || rootPlatform() == VideoPlatform::instagram);
}

bool SourcePickerState::hasRetainedPageFailure() const
{
    // The result must still be there as well: a failed page with no earlier result has nothing to
    // keep on show.
    return snapshot && snapshot->current.status == SourceBrowseSessionStatus::failed
        && snapshot->current.failureScope == SourceBrowseFailureScope::page && snapshot->current.result.has_value();
}

SourceExplicitSelection SourcePickerState::countedSelection() const
{
    // Depth comes from the snapshot and the controller from the live stack, so both are checked
    // before the child's selection is read.
    if (depth() > 1 && controller())
        return controller()->selection();
    return combinedSelection();
}

} // namespace tarvo
