/*
 * Builds the menu as an ordered list: the status picks a branch, and facts about the download, the
 * file and the device add or drop single entries within it. The order of insertion is the order in
 * the result, so moving a line moves the entry. Nothing is stored between calls.
 */
#include "features/downloads/domain/rules/download_context_menu_service.h"

#include "core/utils/file_utils.h"

namespace tarvo {

QList<DownloadContextMenuAction> DownloadContextMenuService::enabledActions(const DownloadEntity& download,
                                                                           bool canSendToDevice, bool isFileMissing)
{
    using A = DownloadContextMenuAction;
    QList<A> actions;
    // Asked once, ahead of the switch, because several branches offer the entry; completed and
    // cancelled ones ignore the answer.
    const bool stopAndSave = download.canStopAndSaveLiveRecording();
    // Shared run of link entries, kept together so that the branches using it list them in the
    // same order.
    const QList<A> linkTail{A::copyUrl, A::openInBrowser, A::editNote};
    switch (download.status) {
    case DownloadStatus::pending:
    case DownloadStatus::queued:
        actions << A::startNow << A::scheduleFor << A::cancel << linkTail;
        break;
    case DownloadStatus::downloading:
        // A one-shot browser post gets no pause entry, just as it gets no redownload entry once
        // its file is missing.
        if (!download.isOneShotBrowserPost())
            actions << A::pause;
        if (stopAndSave)
            actions << A::stopAndSave;
        actions << A::cancel << linkTail;
        break;
    case DownloadStatus::postProcessing:
    case DownloadStatus::merging:
    case DownloadStatus::remuxing:
    case DownloadStatus::converting:
        if (stopAndSave)
            actions << A::stopAndSave;
        actions << A::cancel << linkTail;
        break;
    case DownloadStatus::paused:
        if (stopAndSave)
            actions << A::stopAndSave;
        if (download.canResume())
            actions << A::resume;
        actions << A::cancel << linkTail;
        break;
    case DownloadStatus::completed:
        // With the file gone, entries that need it, such as openFile or convert, are left out; the
        // break leaves the switch, not just this block.
        if (isFileMissing) {
            if (!download.isOneShotBrowserPost())
                actions << A::redownload;
            actions << linkTail << A::addToPlaylist << A::delete_;
            break;
        }
        actions << A::openFile << A::showInFolder;
        if (canSendToDevice)
            actions << A::sendToDevice;
        actions << A::playNext << A::addToQueue;
        // Decided from the file name alone; the file's content is not looked at here.
        if (FileUtils::isVideoFile(download.filename) || FileUtils::isAudioFile(download.filename))
            actions << A::convert;
        // Spelled out instead of using linkTail, because copyFilePath sits between openInBrowser
        // and editNote.
        actions << A::copyUrl << A::openInBrowser << A::copyFilePath << A::editNote << A::addToPlaylist << A::delete_;
        break;
    case DownloadStatus::failed:
        if (stopAndSave)
            actions << A::stopAndSave;
        if (download.canRetry())
            actions << A::retry;
        actions << A::reportError << linkTail << A::delete_;
        break;
    case DownloadStatus::cancelled:
        if (download.canRetry())
            actions << A::retry;
        actions << linkTail << A::delete_;
        break;
    case DownloadStatus::waitingForNetwork:
        if (stopAndSave)
            actions << A::stopAndSave;
        if (download.canRetry())
            actions << A::retry;
        actions << A::reportError << A::cancel << linkTail << A::delete_;
        break;
    }
    return actions;
}

} // namespace tarvo
