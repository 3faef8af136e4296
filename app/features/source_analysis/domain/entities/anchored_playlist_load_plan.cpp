/*
 * Works out which playlist page holds the linked video, then checks the loaded ids against that
 * expectation.
 */
#include "features/source_analysis/domain/entities/anchored_playlist_load_plan.h"

namespace tarvo {

AnchoredPlaylistLoadPlan AnchoredPlaylistLoadPlan::fromHint(const SourceInputHint& hint)
{
    AnchoredPlaylistLoadPlan plan;
    plan.anchor = hint.anchor;
    // A missing index or one below 1 leaves the plan on page 1, with the anchor still set.
    if (hint.anchor && hint.anchor->index && *hint.anchor->index >= 1) {
        const int size = SourceBrowseRequest::kPageSize;
        // Indexes count from 1: with 20 per page, 45 gives 44 / 20 + 1 = page 3, positions 41 to
        // 60, and 20 stays on page 1.
        plan.pageNumber = (*hint.anchor->index - 1) / size + 1;
        plan.firstPosition = (plan.pageNumber - 1) * size + 1;
        plan.lastPosition = plan.firstPosition + size - 1;
    }
    return plan;
}

PlaylistAnchorReconciliation AnchoredPlaylistLoadPlan::reconcileLoadedIds(const QStringList& ids) const
{
    if (!anchor)
        return PlaylistAnchorReconciliation::unanchored;
    if (!anchor->index)
        return PlaylistAnchorReconciliation::pinnedAnchorRequired;
    // Index 45 on a page starting at 41 is offset 4; a short page or a different id there means
    // the index is not trusted.
    const qsizetype offset = qsizetype(*anchor->index) - firstPosition;
    if (offset >= 0 && offset < ids.size() && ids.at(offset) == anchor->videoId)
        return PlaylistAnchorReconciliation::trustedIndex;
    return PlaylistAnchorReconciliation::pinnedAnchorRequired;
}

} // namespace tarvo
