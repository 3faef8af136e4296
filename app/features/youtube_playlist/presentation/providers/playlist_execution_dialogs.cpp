/*
 * Passes the cancel question on to the actions menu's confirmation with its arguments unchanged,
 * so callers of this header need not include that menu.
 */
#include "features/youtube_playlist/presentation/providers/playlist_execution_dialogs.h"

#include "features/youtube_playlist/presentation/playlist_execution_actions_menu.h"

namespace tarvo {

QCoro::Task<bool> confirmPlaylistExecutionCancel(QWidget* context, std::optional<int> remainingCount, int completedCount,
                                                 std::optional<int> totalCount, bool usePostWording)
{
    return showPlaylistExecutionCancelConfirmation(context, remainingCount, completedCount, totalCount, usePostWording);
}

} // namespace tarvo
