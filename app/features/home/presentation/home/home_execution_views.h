#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/youtube_playlist/domain/entities/playlist_execution_submission.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class RightPanelNotifier;

// What the home screen's execution views reach: the runtime's commands, the dialogs the
// execution feature shows, and the neighbours that play, reveal, copy and browse. An unset
// command does nothing.
struct HomeExecutionViewServices {
    std::function<QCoro::Task<>(QString executionId)> retryForCurrentState;
    std::function<QCoro::Task<>(QString executionId)> retryFailedItems;
    std::function<QCoro::Task<>(QString executionId)> pause;
    std::function<QCoro::Task<>(QString executionId)> resume;
    std::function<QCoro::Task<>(QString executionId)> cancel;
    std::function<QCoro::Task<>(QString executionId, bool deleteFiles)> remove;
    std::function<QCoro::Task<PlaylistExecutionCancellationSummary>(QString executionId)> cancellationSummary;
    // The cancel confirmation; true only when the user confirmed.
    std::function<QCoro::Task<bool>(QWidget* context, PlaylistExecutionCancelCounts counts)> confirmCancel;
    // The yes-or-no question before files are deleted.
    std::function<QCoro::Task<bool>(QWidget* context, QString title, QString body, QString confirm)> confirmDelete;
    // The execution detail dialog; completes when it closed.
    std::function<QCoro::Task<>(QWidget* context, PlaylistExecutionSession session)> openDetailDialog;
    // The hero format choice of an execution waiting for it; unset: such executions open the dialog.
    std::function<QCoro::Task<>(PlaylistExecutionSession session)> chooseOptions;
    std::shared_ptr<RightPanelNotifier> rightPanel;
    // The queue's downloads now.
    std::function<DownloadList()> downloads;
    // Plays the list as the play queue, from its first entry.
    std::function<QCoro::Task<>(QList<DownloadEntity> queue)> play;
    // An empty answer: opened; else the failure's text.
    std::function<QCoro::Task<std::optional<QString>>(QString folder)> openFolder;
    std::function<bool(QString url)> copyUrl;
    std::function<void(QString url)> openInBrowser;
    // Empties the shared selection of download ids.
    std::function<void()> clearSelection;
    std::function<void(QString kind, QString text)> notify;
};

// The home screen's side of executions: where one opens (the hero choice, the right panel or the
// detail dialog) and what each of its menu's actions does, with the confirmations they need.
class HomeExecutionViews : public QObject {
    Q_OBJECT
public:
    HomeExecutionViews(QWidget* screen, HomeExecutionViewServices services);

    QCoro::Task<> openExecution(PlaylistExecutionSession session);
    QCoro::Task<> handleAction(PlaylistExecutionSession session, PlaylistExecutionAction action);
    void showSingleExecutionPanel(const PlaylistExecutionSession& session);
    void setDetailDialog(std::function<QCoro::Task<>(QWidget*, PlaylistExecutionSession)> open)
    {
        m_services.openDetailDialog = std::move(open);
    }

    // The queue's downloads of the execution by playlist index (none last), then id.
    static QList<DownloadEntity> downloadsForExecution(const PlaylistExecutionSession& session, const DownloadList& downloads);
    // Of those, the finished video and audio files.
    static QList<DownloadEntity> playableDownloadsForExecution(const PlaylistExecutionSession& session,
                                                               const DownloadList& downloads);
    // The execution's own folder, else its first download's save folder; empty when neither.
    static QString folderForExecution(const PlaylistExecutionSession& session, const DownloadList& downloads);

private:
    QCoro::Task<> cancelWithConfirmation(PlaylistExecutionSession session);
    void run(std::function<QCoro::Task<>(QString)> command, const QString& id);

    QPointer<QWidget> m_screen;
    HomeExecutionViewServices m_services;
};

} // namespace tarvo
