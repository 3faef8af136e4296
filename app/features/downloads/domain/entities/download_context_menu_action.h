/*
 * Lists the actions of a download card's menu and ties each one to a stable name and a text key.
 * The name table is the base: name() looks an action up in it, and titleKey() builds its usual key
 * from that name. A new action therefore needs an enumerator, a table row with the array size
 * raised, and a text under the resulting key.
 */
#pragma once

#include "core/utils/enum_names.h"

namespace tarvo {

// The entries a download card's context menu can offer, in their declaration order.
enum class DownloadContextMenuAction {
    openFile,
    showInFolder,
    shareFile,
    sendToDevice,
    pause,
    resume,
    stopAndSave,
    startNow,
    cancel,
    retry,
    copyUrl,
    openInBrowser,
    copyFilePath,
    editNote,
    // The underscore is there because delete is a C++ keyword; the table maps it to plain
    // "delete", so its text key is "contextMenu.delete".
    delete_,
    playNext,
    addToQueue,
    watchNow,
    scheduleFor,
    redownload,
    convert,
    reportError,
    addToPlaylist,
};

// The size is written out by hand: a row too many does not compile, while a size larger than the
// rows leaves empty entries at the end.
inline constexpr std::array<EnumName<DownloadContextMenuAction>, 23> kDownloadContextMenuActionNames{{
    {DownloadContextMenuAction::openFile, "openFile"},
    {DownloadContextMenuAction::showInFolder, "showInFolder"},
    {DownloadContextMenuAction::shareFile, "shareFile"},
    {DownloadContextMenuAction::sendToDevice, "sendToDevice"},
    {DownloadContextMenuAction::pause, "pause"},
    {DownloadContextMenuAction::resume, "resume"},
    {DownloadContextMenuAction::stopAndSave, "stopAndSave"},
    {DownloadContextMenuAction::startNow, "startNow"},
    {DownloadContextMenuAction::cancel, "cancel"},
    {DownloadContextMenuAction::retry, "retry"},
    {DownloadContextMenuAction::copyUrl, "copyUrl"},
    {DownloadContextMenuAction::openInBrowser, "openInBrowser"},
    {DownloadContextMenuAction::copyFilePath, "copyFilePath"},
    {DownloadContextMenuAction::editNote, "editNote"},
    {DownloadContextMenuAction::delete_, "delete"},
    {DownloadContextMenuAction::playNext, "playNext"},
    {DownloadContextMenuAction::addToQueue, "addToQueue"},
    {DownloadContextMenuAction::watchNow, "watchNow"},
    {DownloadContextMenuAction::scheduleFor, "scheduleFor"},
    {DownloadContextMenuAction::redownload, "redownload"},
    {DownloadContextMenuAction::convert, "convert"},
    {DownloadContextMenuAction::reportError, "reportError"},
    {DownloadContextMenuAction::addToPlaylist, "addToPlaylist"},
}};

inline QString name(DownloadContextMenuAction action) { return enumName(kDownloadContextMenuActionNames, action); }

// The text key of an entry: "contextMenu." and its name, except where it has a key of its own.
inline QString titleKey(DownloadContextMenuAction action)
{
    switch (action) {
    case DownloadContextMenuAction::playNext: return QStringLiteral("playbackQueue.playNext");
    case DownloadContextMenuAction::addToQueue: return QStringLiteral("playbackQueue.addToQueue");
    case DownloadContextMenuAction::redownload: return QStringLiteral("downloads.redownload");
    case DownloadContextMenuAction::addToPlaylist: return QStringLiteral("playlist.rowMenu.addTo");
    // Every action without a case above lands here, so pause gives "contextMenu.pause"; the
    // compiler does not point out a new action that needs a key of its own.
    default: return QStringLiteral("contextMenu.") + name(action);
    }
}

} // namespace tarvo
