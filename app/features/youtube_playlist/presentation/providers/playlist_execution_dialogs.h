#pragma once

#include "features/downloads/domain/entities/download_list.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_session.h"
#include "features/youtube_playlist/domain/repositories/playlist_execution_repository.h"
#include "features/youtube_playlist/presentation/providers/execution_downloads_view.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class QWidget;

namespace tarvo {

namespace db {
class WatchQuery;
}

// What the execution detail dialog watches and hands to its host.
struct PlaylistExecutionDetailServices {
    std::shared_ptr<PlaylistExecutionRepository> repository;
    // The application's watch of every session; the dialog closes once its session is gone.
    db::WatchQuery* sessions = nullptr;
    // The queue's downloads now, and a way to hear of their changes (context, callback).
    std::function<DownloadList()> downloads;
    std::function<void(QObject* context, std::function<void()> changed)> onDownloadsChanged;
    std::function<void(PlaylistExecutionAction)> onAction;
    std::function<void(QString videoId)> onRetryItem;
    std::function<void()> onRetry;
    std::function<void()> onChangeDestination;
    // Home's selection, staged deletions and file-aware deletion; unset, the dialog keeps its own
    // selection and deletes only items that have no download left.
    ExecutionDownloadsViewFactory downloadsView;
};

// One execution in detail over the context: its header with the actions menu, the organisation
// banner while its folder cannot be made, its items one page at a time with the downloads each
// produced; completes when it closed.
QCoro::Task<> presentPlaylistExecutionDetail(QWidget* context, QString executionId, PlaylistExecutionDetailServices services);

// The confirmation before an execution is cancelled; true only when the user pressed the confirm
// button.
QCoro::Task<bool> confirmPlaylistExecutionCancel(QWidget* context, std::optional<int> remainingCount, int completedCount,
                                                 std::optional<int> totalCount, bool usePostWording);

} // namespace tarvo
