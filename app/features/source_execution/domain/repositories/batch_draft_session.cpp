/*
 * Works out what the entries of a batch draft add up to, from the single media a source may stand
 * for to the counts of the whole snapshot.
 */
#include "features/source_execution/domain/repositories/batch_draft_session.h"

namespace tarvo {

// A choice of exactly one entry with the preselected media's key still counts as direct; a
// different, larger or empty selection does not.
std::optional<BatchDraftMedia> BatchDraftEntry::directSelection() const
{
    if (!isSource() || !preselected)
        return std::nullopt;
    if (!resolution)
        return preselected;
    const SourceSelectionKey key{preselected->platform, preselected->canonicalMediaId};
    if (resolution->selection.size() == 1 && resolution->selection.first().key == key)
        return preselected;
    return std::nullopt;
}

// The direct test comes before the selection, so an unresolved source with a preselected video
// already counts as 1.
int BatchDraftEntry::readyItemCount() const
{
    if (!isSource())
        return canonicalMediaId.trimmed().isEmpty() ? 0 : 1;
    if (directSelection())
        return 1;
    return resolution ? int(resolution->selection.size()) : 0;
}

// Two ready direct media and a source with three picks give five items in two groups. The entries
// are moved into the snapshot only after they have been counted.
BatchDraftSessionSnapshot BatchDraftSessionSnapshot::of(QList<BatchDraftEntry> entries,
                                                        QHash<QString, BatchDraftEntryState> states, int duplicateCount,
                                                        bool dirty)
{
    BatchDraftSessionSnapshot snapshot;
    bool anyDirectReady = false;
    for (const BatchDraftEntry& entry : entries) {
        const int items = entry.readyItemCount();
        snapshot.readyItemCount += items;
        if (items == 0) {
            ++snapshot.skippedEntryCount;
            continue;
        }
        // A source standing for its one preselected video counts as that video.
        if (entry.isSource() && !entry.directSelection())
            ++snapshot.executionGroupCount;
        else
            anyDirectReady = true;
    }
    if (anyDirectReady)
        ++snapshot.executionGroupCount;
    snapshot.canAccept = snapshot.readyItemCount > 0;
    snapshot.entries = std::move(entries);
    snapshot.states = std::move(states);
    snapshot.duplicateCount = duplicateCount;
    snapshot.dirty = dirty;
    return snapshot;
}

} // namespace tarvo
