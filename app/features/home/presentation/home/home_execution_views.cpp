/*
 * Opens an execution in the place that suits its state and carries out the actions of its menu,
 * calling out through the functions in m_services. The coroutines take the session by value, so it
 * stays valid while a dialog is open or a command runs. After a wait they check a QPointer to this
 * object, and mostly the screen too, before touching members, because either may have gone
 * meanwhile. Commands sent through run() are started and not waited for, while dialogs, playing
 * and opening a folder are awaited.
 */
#include "features/home/presentation/home/home_execution_views.h"

#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "features/player/presentation/providers/right_panel_notifier.h"
#include "core/utils/file_utils.h"
#include "features/home/domain/history/source_execution_item_view.h"

#include <algorithm>
#include <climits>

namespace tarvo {

// The screen is both the parent and a QPointer: this object is destroyed with it, and m_screen
// reads null as soon as the screen is gone.
HomeExecutionViews::HomeExecutionViews(QWidget* screen, HomeExecutionViewServices services)
    : QObject(screen), m_screen(screen), m_services(std::move(services))
{
}

// Picks the downloads whose playlist id equals the session's group id; those without a playlist id
// never match.
QList<DownloadEntity> HomeExecutionViews::downloadsForExecution(const PlaylistExecutionSession& session,
                                                               const DownloadList& downloads)
{
    const QString group = session.downloadGroupId();
    QList<DownloadEntity> out;
    for (const DownloadEntity& download : downloads)
        if (download.playlistId && *download.playlistId == group)
            out << download;
    // A missing index counts as INT_MAX and equal indexes fall back to the id. Index 2 with id 9,
    // no index with id 3 and index 2 with id 5 come out as ids 5, 9, 3.
    std::stable_sort(out.begin(), out.end(), [](const DownloadEntity& a, const DownloadEntity& b) {
        const int ia = a.playlistIndex.value_or(INT_MAX);
        const int ib = b.playlistIndex.value_or(INT_MAX);
        return ia != ib ? ia < ib : a.id < b.id;
    });
    return out;
}

// Filters the sorted list without reordering it, so playback follows the playlist. Both tests must
// pass: a completed image and a video still downloading are left out.
QList<DownloadEntity> HomeExecutionViews::playableDownloadsForExecution(const PlaylistExecutionSession& session,
                                                                       const DownloadList& downloads)
{
    QList<DownloadEntity> out;
    for (const DownloadEntity& download : downloadsForExecution(session, downloads))
        if (download.status == DownloadStatus::completed &&
            (FileUtils::isVideoFile(download.filename) || FileUtils::isAudioFile(download.filename)))
            out << download;
    return out;
}

// A collection path of only spaces counts as none. The fallback takes the first download in
// playlist order, not the first in the queue, so the folder does not depend on how the queue is
// sorted.
QString HomeExecutionViews::folderForExecution(const PlaylistExecutionSession& session, const DownloadList& downloads)
{
    const QString own = session.resolvedCollectionPath.value_or(QString()).trimmed();
    if (!own.isEmpty())
        return own;
    const QList<DownloadEntity> linked = downloadsForExecution(session, downloads);
    return linked.isEmpty() ? QString() : linked.first().savePath;
}

// Starts a command and returns without waiting for it. An unset command, or a screen that is gone,
// makes this a no-op, so callers need not check first.
void HomeExecutionViews::run(std::function<QCoro::Task<>(QString)> command, const QString& id)
{
    if (!command || !m_screen)
        return;
    QCoro::connect(command(id), this, [] {});
}

// Clears the shared selection, then lets sourceExecutionOpenTarget choose the place. The options
// choice and the right panel end the coroutine inside the switch; what leaves the switch goes on
// to the detail dialog, including a wanted options choice when that service is unset.
QCoro::Task<> HomeExecutionViews::openExecution(PlaylistExecutionSession session)
{
    if (m_services.clearSelection)
        m_services.clearSelection();
    QPointer<HomeExecutionViews> self(this);
    switch (sourceExecutionOpenTarget(session)) {
    case SourceExecutionOpenTarget::chooseOptions:
        if (m_services.chooseOptions) {
            QCoro::Task<> choosing = m_services.chooseOptions(session);
            co_await std::move(choosing);
            co_return;
        }
        break;
    case SourceExecutionOpenTarget::rightPanel:
        showSingleExecutionPanel(session);
        co_return;
    case SourceExecutionOpenTarget::executionDialog:
        break;
    }
    if (!m_services.openDetailDialog || !m_screen)
        co_return;
    QCoro::Task<> showing = m_services.openDetailDialog(m_screen, session);
    co_await std::move(showing);
    // Whatever was selected in the dialog is not the list's selection.
    if (self && m_screen && m_services.clearSelection)
        m_services.clearSelection();
}

void HomeExecutionViews::showSingleExecutionPanel(const PlaylistExecutionSession& session)
{
    if (!m_services.rightPanel)
        return;
    QPointer<HomeExecutionViews> self(this);
    const QString id = session.id;
    // Binds the execution's id to a command so that the panel can call it without arguments. The
    // checks run at each call and not when the panel is filled, since the panel may still hold the
    // action after this object or the screen has gone.
    auto slot = [self, id](std::function<QCoro::Task<>(QString)> command) -> std::function<QCoro::Task<>()> {
        return [self, id, command]() -> QCoro::Task<> {
            if (!self || !self->m_screen || !command)
                co_return;
            QCoro::Task<> running = command(id);
            co_await std::move(running);
        };
    };
    RightPanelExecutionActions actions;
    actions.onRetryForCurrentState = slot(m_services.retryForCurrentState);
    actions.onCancel = slot(m_services.cancel);
    // The panel's remove passes false for deleteFiles, so it drops the record and asks for no file
    // deletion. An unset service stays an empty function here: wrapped in the lambda it would pass
    // the check in slot and then throw std::bad_function_call when called.
    const auto remove = m_services.remove;
    actions.onRemove = slot(remove ? std::function<QCoro::Task<>(QString)>([remove](QString executionId) {
        return remove(std::move(executionId), false);
    })
                                   : std::function<QCoro::Task<>(QString)>());
    actions.onRetryFailedItems = slot(m_services.retryFailedItems);
    m_services.rightPanel->showExecutionDetail(session, std::move(actions));
}

// An execution that projects as a history item is cancelled at once. For others the summary is
// read, turned into counts and shown in a question; nothing is asked when the counts leave nothing
// to cancel.
QCoro::Task<> HomeExecutionViews::cancelWithConfirmation(PlaylistExecutionSession session)
{
    if (session.projectsAsHistoryItem()) {
        run(m_services.cancel, session.id);
        co_return;
    }
    QPointer<HomeExecutionViews> self(this);
    PlaylistExecutionCancellationSummary summary;
    if (m_services.cancellationSummary) {
        QCoro::Task<PlaylistExecutionCancellationSummary> reading = m_services.cancellationSummary(session.id);
        summary = co_await std::move(reading);
    }
    // Reading the summary may take a while, so this object and the screen are checked before the
    // dialog gets the screen as its context.
    if (!self || !m_screen)
        co_return;
    const PlaylistExecutionCancelCounts counts = playlistExecutionCancelCounts(session, summary);
    if (counts.nothingToCancel())
        co_return;
    // Stays false when no confirmation service is set, so without a way to ask, such an execution
    // is not cancelled.
    bool confirmed = false;
    if (m_services.confirmCancel) {
        QCoro::Task<bool> asking = m_services.confirmCancel(m_screen, counts);
        confirmed = co_await std::move(asking);
    }
    if (self && confirmed)
        run(m_services.cancel, session.id);
}

QCoro::Task<> HomeExecutionViews::handleAction(PlaylistExecutionSession session, PlaylistExecutionAction action)
{
    QPointer<HomeExecutionViews> self(this);
    // The downloads are read once, before the action is chosen; play and openFolder work on this
    // snapshot even if the queue changes while they run.
    const DownloadList downloads = m_services.downloads ? m_services.downloads() : DownloadList{};
    switch (action) {
    // This menu entry runs retryForCurrentState; the separate retryFailedItems command is used by
    // the right panel's actions.
    case PlaylistExecutionAction::retryFailed: run(m_services.retryForCurrentState, session.id); break;
    case PlaylistExecutionAction::pause: run(m_services.pause, session.id); break;
    case PlaylistExecutionAction::resume: run(m_services.resume, session.id); break;
    case PlaylistExecutionAction::play: {
        const QList<DownloadEntity> playable = playableDownloadsForExecution(session, downloads);
        if (playable.isEmpty() || !m_screen || !m_services.play)
            break;
        QCoro::Task<> playing = m_services.play(playable);
        co_await std::move(playing);
        break;
    }
    case PlaylistExecutionAction::openFolder: {
        const QString folder = folderForExecution(session, downloads);
        if (folder.isEmpty() || !m_services.openFolder)
            break;
        QCoro::Task<std::optional<QString>> opening = m_services.openFolder(folder);
        const std::optional<QString> failure = co_await std::move(opening);
        // A value in failure is the error text, so the notice appears only when opening failed and
        // there is still a screen to show it on.
        if (self && m_screen && failure && m_services.notify)
            m_services.notify(QStringLiteral("error"), l10n(QStringLiteral("downloads.failedToOpenLocation"),
                                                             {{QStringLiteral("error"), *failure}}));
        break;
    }
    case PlaylistExecutionAction::copyUrl:
        // The order of the conditions matters: the copy is made first, and the screen and notify
        // checks decide only whether its success is announced. A copy that returns false shows no
        // notice.
        if (m_services.copyUrl && m_services.copyUrl(session.sourceUrl) && m_screen && m_services.notify)
            m_services.notify(QStringLiteral("success"), l10n(QStringLiteral("downloads.urlCopied")));
        break;
    case PlaylistExecutionAction::openInBrowser:
        if (m_services.openInBrowser)
            m_services.openInBrowser(session.sourceUrl);
        break;
    case PlaylistExecutionAction::cancel: {
        QCoro::Task<> cancelling = cancelWithConfirmation(session);
        co_await std::move(cancelling);
        break;
    }
    // Removing just the record passes false for deleteFiles and asks no question, unlike the next
    // case.
    case PlaylistExecutionAction::removeRecord:
        if (m_services.remove && m_screen)
            QCoro::connect(m_services.remove(session.id, false), this, [] {});
        break;
    case PlaylistExecutionAction::deleteFilesAndRecord: {
        // Without a confirmation service the files are not deleted at all, since the question
        // could not be asked.
        if (!m_services.remove || !m_services.confirmDelete || !m_screen)
            break;
        QCoro::Task<bool> asking = m_services.confirmDelete(m_screen, l10n(QStringLiteral("playlistExecution.deleteQuestion")),
                                                             l10n(QStringLiteral("playlistExecution.deleteBody")),
                                                             l10n(QStringLiteral("common.delete")));
        const bool confirmed = co_await std::move(asking);
        // The object and the screen may have gone while the question was open, so both are checked
        // again; true then asks for the files to be deleted along with the record.
        if (self && confirmed && m_screen)
            QCoro::connect(m_services.remove(session.id, true), this, [] {});
        break;
    }
    }
}

} // namespace tarvo
