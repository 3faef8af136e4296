#include "features/youtube_playlist/presentation/providers/playlist_execution_dialogs.h"

#include "features/youtube_playlist/presentation/playlist_execution_actions_menu.h"
#include "features/youtube_playlist/presentation/playlist_execution_detail_dialog.h"

namespace tarvo {

QCoro::Task<> presentPlaylistExecutionDetail(QWidget* context, QString executionId, PlaylistExecutionDetailServices services)
{
    return PlaylistExecutionDetailDialog::present(context, std::move(executionId), std::move(services));
}

QCoro::Task<bool> confirmPlaylistExecutionCancel(QWidget* context, std::optional<int> remainingCount, int completedCount,
                                                 std::optional<int> totalCount, bool usePostWording)
{
    return showPlaylistExecutionCancelConfirmation(context, remainingCount, completedCount, totalCount, usePostWording);
}

} // namespace tarvo
