/*
 * Opens the dialogs that act on downloads and hands their answers back as plain values, so a
 * caller sees dates, ids, counts and titles instead of the dialogs' own result types. Each dialog
 * function is a coroutine that starts the dialog, suspends until it answers and passes an absent
 * answer on as nullopt. The one exception to the dialog pattern is a factory whose result lets any
 * object listen to the download list.
 */
#include "features/downloads/presentation/providers/download_dialogs.h"

#include "features/downloads/presentation/providers/downloads_notifier.h"
#include "features/downloads/presentation/widgets/add_to_playlist_dialog.h"
#include "features/downloads/presentation/widgets/lan_transfer_dialog.h"
#include "core/widgets/dialog_finished.h"
#include "features/downloads/presentation/widgets/note_editor_dialog.h"
#include "features/downloads/presentation/widgets/schedule_picker_dialog.h"

namespace tarvo {

// The returned function holds the notifier weakly, so keeping it around does not prolong the
// notifier's life. It makes no first call with the current list; the callback runs from the next
// state change on.
std::function<void(QObject* owner, std::function<void(const DownloadList&)> changed)>
followedDownloadsOf(std::weak_ptr<DownloadsNotifier> queue)
{
    return [queue](QObject* owner, std::function<void(const DownloadList&)> changed) {
        const std::shared_ptr<DownloadsNotifier> holder = queue.lock();
        if (!holder || !owner)
            return;
        // Owner is the connection's context: Qt drops the connection when owner or the notifier is
        // destroyed.
        QObject::connect(holder.get(), &DownloadsNotifier::stateChanged, owner,
                         [changed](const DownloadsState& state) { changed(state.downloads); });
    };
}

QCoro::Task<std::optional<QString>> askDownloadNote(QWidget* context, QString draft)
{
    QCoro::Task<std::optional<QString>> ask = NoteEditorDialog::show(context, std::move(draft));
    co_return co_await std::move(ask);
}

// Both parts of the choice arrive together or not at all.
QCoro::Task<std::optional<std::pair<QDateTime, RecurrenceRule>>> askDownloadSchedule(QWidget* context)
{
    QCoro::Task<std::optional<ScheduleChoice>> ask = SchedulePickerDialog::show(context);
    const std::optional<ScheduleChoice> choice = co_await std::move(ask);
    if (!choice)
        co_return std::nullopt;
    co_return std::make_pair(choice->dateTime, choice->recurrence);
}

// The pair is the number added first, then the playlist's title.
QCoro::Task<std::optional<std::pair<qint64, QString>>> addToUserPlaylist(QWidget* context, AddToPlaylistServices services,
                                                                         QList<qint64> downloadIds,
                                                                         QStringList mediaItemIds)
{
    QCoro::Task<std::optional<AddToPlaylistResult>> add =
        AddToPlaylistDialog::show(context, std::move(services), std::move(downloadIds), std::move(mediaItemIds));
    const std::optional<AddToPlaylistResult> result = co_await std::move(add);
    if (!result)
        co_return std::nullopt;
    co_return std::make_pair(result->addedCount, result->title);
}

QCoro::Task<std::optional<qint64>> addDownloadsToUserPlaylist(QWidget* context, AddToPlaylistServices services,
                                                              QString playlistId, QString playlistName,
                                                              DownloadList downloads)
{
    QCoro::Task<std::optional<qint64>> add = AddDownloadsToPlaylistDialog::show(
        context, std::move(services), std::move(playlistId), std::move(playlistName), std::move(downloads));
    co_return co_await std::move(add);
}

QCoro::Task<> showLanTransferDialog(QWidget* context, QList<qint64> downloadIds, std::shared_ptr<LanTransferService> service)
{
    // Without a service no dialog is built and the awaiting caller resumes at once.
    if (!service)
        co_return;
    // The finish code is dropped; callers learn just that the dialog is done.
    QCoro::Task<int> shown = openAndAwaitFinished(new LanTransferDialog(std::move(service), std::move(downloadIds), context));
    co_await shown;
}

} // namespace tarvo
