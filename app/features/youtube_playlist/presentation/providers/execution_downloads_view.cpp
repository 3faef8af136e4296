/*
 * Supplies the do-nothing defaults for the optional widgets of ExecutionDownloadsView: the make
 * functions return null, so a caller must check before placing the widget, and the update
 * functions ignore their arguments.
 */
#include "features/youtube_playlist/presentation/providers/execution_downloads_view.h"

namespace tarvo {

QWidget* ExecutionDownloadsView::makeCard(Card, QWidget*) { return nullptr; }

void ExecutionDownloadsView::updateCard(QWidget*, QList<DownloadEntity>, QSet<qint64>) {}

QWidget* ExecutionDownloadsView::makePostView(QString, std::optional<QString>, QList<DownloadEntity>, QString,
                                              std::function<void()>, QWidget*)
{
    return nullptr;
}

void ExecutionDownloadsView::updatePostView(QWidget*, std::optional<QString>, QList<DownloadEntity>) {}

QWidget* ExecutionDownloadsView::makeBatchBar(std::function<void()>, QWidget*) { return nullptr; }

void ExecutionDownloadsView::updateBatchBar(QWidget*, QList<DownloadEntity>, QSet<qint64>, QWidget*) {}

} // namespace tarvo
