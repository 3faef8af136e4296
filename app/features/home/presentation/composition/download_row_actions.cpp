/*
 * Builds the handler behind a row action. The action is resolved to a DownloadListActions member
 * once, when the handler is made; each call then creates its own actions object, runs that member
 * and disposes of the object when the task ends. The queue is held weakly, so a kept handler does
 * not prolong its life.
 */
#include "features/home/presentation/providers/download_row_actions.h"

#include "features/downloads/presentation/providers/downloads_notifier.h"
#include "features/home/presentation/list/download_list_actions.h"
#include "features/home/presentation/providers/home_download_list_composition.h"

namespace tarvo {

namespace {

using DownloadRowMember = QCoro::Task<> (DownloadListActions::*)(DownloadEntity);

DownloadRowMember downloadRowMemberOf(DownloadRowAction action)
{
    switch (action) {
    case DownloadRowAction::open:
        return &DownloadListActions::openDownload;
    case DownloadRowAction::reveal:
        return &DownloadListActions::openFileLocation;
    case DownloadRowAction::copyUrl:
        return &DownloadListActions::copyDownloadUrl;
    case DownloadRowAction::remove:
        return &DownloadListActions::deleteDownload;
    }
    return &DownloadListActions::openDownload;
}

} // namespace

std::function<void(QWidget* context, DownloadEntity download)>
downloadRowAction(std::weak_ptr<DownloadsNotifier> queue, DownloadRowAction action, DownloadRowQueueReach reach)
{
    const DownloadRowMember member = downloadRowMemberOf(action);
    return [queue, member, reach](QWidget* context, DownloadEntity download) {
        DownloadListQueue parts;
        // The full set of queue handles needs a live holder; if it has expired, the call does
        // nothing.
        if (reach == DownloadRowQueueReach::wholeQueue) {
            const std::shared_ptr<DownloadsNotifier> holder = queue.lock();
            if (!holder)
                return;
            parts = homeDownloadListQueue(holder);
        } else {
            // Only the snapshot is filled, so the other queue handles stay unset.
            parts.snapshot = queue;
        }
        auto* actions = new DownloadListActions(std::move(parts), context);
        // The member is a coroutine running on this object, so deletion has to wait for its task
        // to finish.
        QCoro::connect((actions->*member)(std::move(download)), actions, [actions] { actions->deleteLater(); });
    };
}

} // namespace tarvo
