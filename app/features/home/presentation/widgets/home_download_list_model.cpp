#include "features/home/presentation/widgets/home_download_list_model.h"

#include "core/l10n/localization.h"

#include <algorithm>
#include <cmath>

namespace tarvo {

int HomeDownloadListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_downloads.size());
}

QVariant HomeDownloadListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_downloads.size())
        return {};
    const DownloadEntity& download = m_downloads.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return lineFor(download);
    case Qt::ToolTipRole:
        // Remote texts stay plain: a title is never read as markup.
        return download.errorMessage.value_or(download.url).toHtmlEscaped();
    case Qt::UserRole:
        return download.id;
    default:
        return {};
    }
}

void HomeDownloadListModel::setDownloads(const QList<DownloadEntity>& downloads)
{
    if (downloads == m_downloads)
        return;
    // Same rows in the same order: repaint them in place so that the selection and the scroll
    // position survive a progress tick.
    bool sameRows = downloads.size() == m_downloads.size();
    for (qsizetype i = 0; sameRows && i < downloads.size(); ++i)
        sameRows = downloads.at(i).id == m_downloads.at(i).id;
    if (sameRows) {
        m_downloads = downloads;
        if (!m_downloads.isEmpty())
            Q_EMIT dataChanged(index(0), index(static_cast<int>(m_downloads.size()) - 1));
        return;
    }
    beginResetModel();
    m_downloads = downloads;
    endResetModel();
}

QString HomeDownloadListModel::lineFor(const DownloadEntity& download)
{
    // A finished download is whole even when its size was never reported.
    const int percent = download.status == DownloadStatus::completed
                            ? 100
                            : static_cast<int>(std::floor(std::clamp(download.progress(), 0.0, 1.0) * 100.0));
    const QString status = Localization::instance().tr(displayLabelKey(download.status));
    return QStringLiteral("%1 — %2 — %3%").arg(download.displayTitle(), status).arg(percent);
}

} // namespace tarvo
