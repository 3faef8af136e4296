#pragma once

#include "features/downloads/domain/entities/download_call_context.h"
#include "features/downloads/domain/entities/download_config.h"
#include "features/downloads/domain/entities/download_start_result.h"
#include "features/downloads/domain/entities/gallery_dl_info.h"
#include "features/downloads/domain/entities/video_info.h"
#include "features/downloads/domain/entities/video_preview.h"
#include "features/settings/domain/entities/quality.h"
#include "features/source_execution/domain/entities/execution_commands.h"
#include "features/source_execution/domain/entities/execution_hero_choices.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_item.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_session.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_values.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace tarvo {

class ProviderContainer;

// What the screen that runs the executions lends their runtime.
struct ExecutionRuntimeHooks {
    // False once the screen cannot analyse any more (or is gone): a claimed item is then cancelled.
    std::function<bool()> canStart;
    // Whether the screen is still there; an item is cancelled once it went away.
    std::function<bool()> mounted;
    // Analyses, plans and starts one claimed item that is neither a live item with its download nor
    // a TikTok post, with the execution as organised (its own folder made) and the quick preview
    // the coordinator fetched of it (empty when that failed).
    std::function<QCoro::Task<PlaylistMaterializationResult>(PlaylistExecutionSession session, PlaylistExecutionItem item,
                                                             VideoPreview preview)>
        startItem;
    // Starts one output of a TikTok post with the quality chosen for it.
    std::function<QCoro::Task<DownloadStartResult>(VideoInfo info, Quality quality, DownloadConfig config,
                                                   std::optional<QString> basePathOverride, DownloadCallContext context,
                                                   std::optional<QString> proxyUrl)>
        startWithQuality;
    // The proxy of one TikTok post, taken from the shared rotation when its item begins.
    std::function<std::optional<QString>()> captureProxyUrl;
    // A TikTok post's catalogue read anew, and handed to the downloads so that they reuse it.
    std::function<QCoro::Task<GalleryDlInfo>(QString url, std::optional<QString> proxyUrl)> refreshTikTokCatalogue;
    std::function<void(QString url, GalleryDlInfo catalogue, std::optional<QString> proxyUrl)> rememberTikTokCatalogue;
    // May fail: the coordinator then prepares without a preview.
    std::function<QCoro::Task<VideoPreview>(QString url)> fetchPreview;
    // The settings' number of concurrent downloads.
    std::function<int()> maxConcurrentDownloads;
    // A one-click execution waits for the user's format choice; started, not awaited.
    std::function<void(QString executionId)> onAwaitingChoice;
    ExecutionHeroChoices heroChoices;
    // An info or warning line for the user (kind "info" or "warning").
    std::function<void(QString kind, QString text)> notify;
    // The download history's reload after a deletion, while a history is kept; none otherwise.
    std::function<std::function<QCoro::Task<>()>()> historyRefreshAfterDeletion;
};

// The executions' runtime over the application's execution stores, the library and the download
// queue, as a child of owner: it organises each execution's folder and player playlist, goes on
// with a live item's download, starts a TikTok post's outputs itself and every other item through
// the hooks, takes over the executions the start-up recovery and the live watch hand on, and
// follows every change of the queue. The commands reach it while it lives.
ExecutionCommands composeExecutionRuntime(ProviderContainer& container, ExecutionRuntimeHooks hooks, QObject& owner);

// Completes a task started without a waiter, logging what it threw under the label.
QCoro::Task<> runLoggedExecutionTask(QCoro::Task<> task, QString label);

} // namespace tarvo
