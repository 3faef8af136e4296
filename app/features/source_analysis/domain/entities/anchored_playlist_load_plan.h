#pragma once

#include "features/source_analysis/domain/entities/source_browse_contract.h"

#include <QStringList>

namespace tarvo {

// Which page of 20 to open first for a playlist link that points at one of its videos, and
// whether the loaded page confirms that video at its position.
struct AnchoredPlaylistLoadPlan {
    std::optional<SourceAnchor> anchor;
    int pageNumber = 1;
    int firstPosition = 1;
    int lastPosition = 20;
    bool operator==(const AnchoredPlaylistLoadPlan&) const = default;

    static AnchoredPlaylistLoadPlan fromHint(const SourceInputHint& hint);
    // ids: the loaded page's entries in page order.
    PlaylistAnchorReconciliation reconcileLoadedIds(const QStringList& ids) const;
};

} // namespace tarvo
