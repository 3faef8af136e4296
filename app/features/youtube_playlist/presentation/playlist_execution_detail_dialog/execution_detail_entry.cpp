#include "features/youtube_playlist/presentation/providers/playlist_execution_dialogs.h"

#include "features/youtube_playlist/presentation/playlist_execution_detail_dialog/playlist_execution_detail_dialog.h"

namespace tarvo {

// The providers' entry to the dialog, defined in the dialog's folder so that the providers need not
// include the dialog.
QCoro::Task<> presentPlaylistExecutionDetail(QWidget* context, QString executionId, PlaylistExecutionDetailServices services)
{
    return PlaylistExecutionDetailDialog::present(context, std::move(executionId), std::move(services));
}

} // namespace tarvo
