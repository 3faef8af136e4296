#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/recurrence_rule.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace tarvo {

// A studio tool a finished file can be opened with: the studio's name of it, its text and icon.
struct DownloadStudioTool {
    QString tool;
    QString label;
    QString icon;
    bool operator==(const DownloadStudioTool&) const = default;
};

// What the row and tile menus reach beyond the queue: the dialogs of other screens and the
// neighbours (player, studio, browser, support, transfer). An entry whose service is not set is
// left out of the menus, so nothing is offered that would do nothing.
struct DownloadItemMenuServices {
    // The note editor: the text to store, or none when dismissed.
    std::function<QCoro::Task<std::optional<QString>>(QWidget*, QString draft)> askNote;
    // The schedule picker: when and how often, or none when dismissed.
    std::function<QCoro::Task<std::optional<std::pair<QDateTime, RecurrenceRule>>>(QWidget*)> askSchedule;
    // The add-to-playlist dialog: how many were added and the playlist's title, or none.
    std::function<QCoro::Task<std::optional<std::pair<qint64, QString>>>(QWidget*, QList<qint64>)> addToPlaylist;
    std::function<void(DownloadEntity)> playNext;
    std::function<void(DownloadEntity)> addToQueue;
    // The player's screens for a finished video, song or picture, given the list it was opened from.
    std::function<QCoro::Task<>(DownloadEntity, QList<DownloadEntity> siblings)> openPlayer;
    // What opening a group reaches: the play queue replaced by its media (from the first), the
    // full video or audio screen for one of them, and the image viewer paging through its images.
    std::function<void(QList<DownloadEntity>)> replacePlayQueue;
    // The play queue set to the list a download was chosen from, at its place, without playing.
    std::function<void(QList<DownloadEntity>, int startIndex)> seedPlayQueue;
    // Hands the download to the mini player or picture-in-picture window already open; whether one
    // took it (or a newer request did).
    std::function<QCoro::Task<bool>(DownloadEntity)> routeToActiveOverlay;
    std::function<QCoro::Task<>(DownloadEntity, bool video)> openPlayerScreen;
    std::function<void(DownloadEntity start, QList<DownloadEntity> images)> openImageViewer;
    // Opens the converter on the file.
    std::function<void(QString path)> convert;
    // The studio's tools for a file name, in the studio's order (none for a file it cannot
    // take), and opening the studio on a file with one of them.
    std::function<QList<DownloadStudioTool>(QString fileName)> studioTools;
    std::function<void(QString path, QString tool)> launchStudioTool;
    std::function<void(DownloadEntity)> reportError;
    // The program's browser (the open coordinator); unset, no page opens.
    std::function<void(QString url)> openInBrowser;
    // The same, awaited: a page that could not be opened throws, so the caller can say so.
    std::function<QCoro::Task<>(QString url)> openSourcePage;
    // A failed YouTube download's page opens in the browser's recovery flow.
    std::function<void(DownloadEntity)> youtubeBrowserRecovery;
    // Sending to another device over the window, until its window closes; unset while no
    // transfer service exists.
    std::function<QCoro::Task<>(QWidget*, QList<qint64>)> sendToDevice;
};

} // namespace tarvo
