#pragma once

#include "features/youtube_playlist/domain/entities/playlist_execution_item.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_values.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace tarvo {

// How an execution's live item that already has its download goes on: the queue runs that
// download again (no retry attempt spent), else the item goes back to live watch.
struct LiveItemResumeServices {
    // Whether the queue took the deferred live download up again.
    std::function<QCoro::Task<bool>(qint64 downloadId)> resumeDownload;
    // Whether the item went back to live watch.
    std::function<QCoro::Task<bool>(qint64 downloadId)> returnToLiveWatch;
};

// The item's result when it is a live item with a download ("is_live"), else none: it is then
// prepared as any other item.
QCoro::Task<std::optional<PlaylistMaterializationResult>> resumeLiveExecutionItem(PlaylistExecutionItem item,
                                                                                  LiveItemResumeServices services);

} // namespace tarvo
