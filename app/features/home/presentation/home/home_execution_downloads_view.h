#pragma once

#include "features/youtube_playlist/presentation/providers/execution_downloads_view.h"
#include "features/home/presentation/list/download_list_actions.h"

#include <functional>

namespace tarvo {

// Home's download pieces over an execution's downloads: the list's actions over the same queue
// with a selection of their own, so selecting in the dialog leaves the home list's selection alone.
class HomeExecutionDownloadsView : public ExecutionDownloadsView {
    Q_OBJECT
public:
    HomeExecutionDownloadsView(DownloadListQueue queue, QWidget* dialog);

    DownloadListActions& actions() { return *m_actions; }
    // Where a post's photos without a local thumbnail are sent to get one; none: nowhere.
    void setThumbnailBackfill(std::function<void(QList<DownloadEntity>)> ensure) { m_ensureThumbnails = std::move(ensure); }
    // The queue's downloads whose file is known to be missing, read whenever the cards, the post
    // view or the batch bar are brought up to date: actions that need a file leave them out.
    void setFileMissingIds(std::function<QSet<qint64>()> source) { m_fileMissing = std::move(source); }
    QSet<qint64> fileMissingIds() const { return m_fileMissing ? m_fileMissing() : QSet<qint64>{}; }

    QSet<qint64> selection() const override { return m_selection; }
    void setSelection(QSet<qint64> ids) override;
    QSet<qint64> pendingDeletionIds() const override { return m_actions->pendingDeletionIds(); }
    QCoro::Task<bool> deleteDownloads(QList<DownloadEntity> downloads, std::function<void(QSet<qint64>)> onAccepted,
                                      std::function<void()> onUndone) override;
    QWidget* makeCard(Card card, QWidget* parent) override;
    void updateCard(QWidget* card, QList<DownloadEntity> downloads, QSet<qint64> selection) override;
    QWidget* makePostView(QString postKey, std::optional<QString> title, QList<DownloadEntity> downloads,
                          QString backLabel, std::function<void()> onBack, QWidget* parent) override;
    void updatePostView(QWidget* view, std::optional<QString> title, QList<DownloadEntity> downloads) override;
    QWidget* makeBatchBar(std::function<void()> onDismiss, QWidget* parent) override;
    void updateBatchBar(QWidget* bar, QList<DownloadEntity> downloads, QSet<qint64> selection,
                        QWidget* trailingAction) override;

private:
    DownloadListActions* m_actions = nullptr;
    QSet<qint64> m_selection;
    std::function<void(QList<DownloadEntity>)> m_ensureThumbnails;
    std::function<QSet<qint64>()> m_fileMissing;
};

} // namespace tarvo
