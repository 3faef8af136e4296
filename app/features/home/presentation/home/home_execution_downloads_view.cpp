#include "features/home/presentation/home/home_execution_downloads_view.h"

#include <QPointer>

#include <memory>

namespace tarvo {

HomeExecutionDownloadsView::HomeExecutionDownloadsView(DownloadListQueue queue, QWidget* dialog)
    : ExecutionDownloadsView(dialog), m_actions(new DownloadListActions(std::move(queue), dialog))
{
    // The dialog warns of the items a deletion kept; the queue's count of downloads would repeat it.
    m_actions->setReportsPartialDeletion(false);
    connect(m_actions, &DownloadListActions::pendingDeletionIdsChanged, this, &ExecutionDownloadsView::changed);
}

void HomeExecutionDownloadsView::setSelection(QSet<qint64> ids)
{
    if (ids == m_selection)
        return;
    m_selection = std::move(ids);
    Q_EMIT changed();
}

QCoro::Task<bool> HomeExecutionDownloadsView::deleteDownloads(QList<DownloadEntity> downloads,
                                                              std::function<void(QSet<qint64>)> onAccepted,
                                                              std::function<void()> onUndone)
{
    QList<qint64> requested;
    for (const DownloadEntity& download : std::as_const(downloads))
        requested << download.id;
    // Exactly one ending per deletion: the queue's answer for these ids, or the undo.
    auto ended = std::make_shared<bool>(false);
    auto finished = std::make_shared<QMetaObject::Connection>();
    *finished = connect(m_actions, &DownloadListActions::deletionFinished, this,
                        [ended, finished, requested, onAccepted](const QList<qint64>& ids, const QSet<qint64>& removed) {
                            if (*ended || ids != requested)
                                return;
                            *ended = true;
                            QObject::disconnect(*finished);
                            if (onAccepted)
                                onAccepted(removed);
                        });
    auto undone = [ended, finished, onUndone] {
        if (*ended)
            return;
        *ended = true;
        QObject::disconnect(*finished);
        if (onUndone)
            onUndone();
    };
    QPointer<HomeExecutionDownloadsView> self(this);
    QCoro::Task<bool> deleting = m_actions->deleteDownloadsWithFileAwareness(downloads, undone);
    const bool asked = co_await std::move(deleting);
    if (!asked) {
        *ended = true;
        QObject::disconnect(*finished);
    }
    co_return asked;
}

} // namespace tarvo
