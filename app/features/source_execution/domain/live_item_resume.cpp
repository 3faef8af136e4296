/*
 * Continues a live item that already has a download by asking two services in turn and stopping at
 * the first yes: the queue gives queued, the live watch gives deferred, and two refusals give
 * failed. An exception from either service goes to the awaiter, so a throwing queue call never
 * reaches the live watch.
 */
#include "features/source_execution/domain/live_item_resume.h"

namespace tarvo {

QCoro::Task<std::optional<PlaylistMaterializationResult>> resumeLiveExecutionItem(PlaylistExecutionItem item,
                                                                                  LiveItemResumeServices services)
{
    // A missing live status compares as empty text and leaves here too.
    if (!item.downloadId || item.liveStatus.value_or(QString()) != QLatin1String("is_live"))
        co_return std::nullopt;
    const qint64 id = *item.downloadId;
    PlaylistMaterializationResult result;
    if (services.resumeDownload) {
        QCoro::Task<bool> resuming = services.resumeDownload(id);
        if (co_await std::move(resuming)) {
            result.outcome = PlaylistMaterializationOutcome::queued;
            result.downloadIds = {id};
            co_return result;
        }
    }
    bool watched = false;
    // An unset service counts as a refusal.
    if (services.returnToLiveWatch) {
        QCoro::Task<bool> returning = services.returnToLiveWatch(id);
        watched = co_await std::move(returning);
    }
    if (watched) {
        result.outcome = PlaylistMaterializationOutcome::deferred;
        co_return result;
    }
    result.outcome = PlaylistMaterializationOutcome::failed;
    result.errorMessage = QStringLiteral("live_download_resume_failed");
    co_return result;
}

} // namespace tarvo
