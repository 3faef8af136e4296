#pragma once

#include "features/downloads/domain/entities/download_list.h"
#include "features/downloads/domain/entities/recurrence_rule.h"
#include "features/downloads/domain/repositories/download_repository.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QObject;
class QWidget;

namespace tarvo {

class DownloadsNotifier;
class LanTransferService;

struct AddToPlaylistServices {
    std::shared_ptr<UserCollectionRepository> repository;
    // Adds library media items to a user playlist and answers how many were new; needed only
    // for media items.
    std::function<QCoro::Task<Result<qint64>>(QStringList mediaItemIds, QString playlistId)> addMediaItems;
    // Every list of user playlists is read again.
    std::function<void()> playlistsChanged;
    // The downloads as they change while a picker of downloads is open: given the picker (which
    // ends the following when it goes) and what to do with each new list. None keeps the list
    // the picker opened with.
    std::function<void(QObject* owner, std::function<void(const DownloadList&)> changed)> followDownloads;
};

// The following of the queue's download list for a picker (none once the queue is gone).
std::function<void(QObject* owner, std::function<void(const DownloadList&)> changed)>
followedDownloadsOf(std::weak_ptr<DownloadsNotifier> queue);

// The dialogs of one download that the menus of other screens open over the given window; each
// answers none when the user cancels.

// The download's edited note (untrimmed, possibly empty); it is not stored here.
QCoro::Task<std::optional<QString>> askDownloadNote(QWidget* context, QString draft);

// When a waiting download starts and whether it repeats; never a time that has passed.
QCoro::Task<std::optional<std::pair<QDateTime, RecurrenceRule>>> askDownloadSchedule(QWidget* context);

// Puts downloads (or library media items) into one of the user's playlists or a new one: how many
// were added and the playlist's title. Nothing, and no dialog, when both lists are empty.
QCoro::Task<std::optional<std::pair<qint64, QString>>> addToUserPlaylist(QWidget* context, AddToPlaylistServices services,
                                                                         QList<qint64> downloadIds,
                                                                         QStringList mediaItemIds = {});

// Picks which of the downloads go into the named playlist: how many were added.
QCoro::Task<std::optional<qint64>> addDownloadsToUserPlaylist(QWidget* context, AddToPlaylistServices services,
                                                              QString playlistId, QString playlistName,
                                                              DownloadList downloads);

// Sends the downloads to another device through the service, in a window that shows the session
// until the user closes it; nothing without a service.
QCoro::Task<> showLanTransferDialog(QWidget* context, QList<qint64> downloadIds, std::shared_ptr<LanTransferService> service);

} // namespace tarvo
