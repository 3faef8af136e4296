#include "features/home/presentation/list/downloads_list_model.h"

#include "core/l10n/localization.h"
#include "features/downloads/domain/services/download_progress_registry.h"
#include "features/home/presentation/list/download_display.h"
#include "features/home/presentation/list/download_row_painter.h"

namespace tarvo {

DownloadsListModel::DownloadsListModel(QObject* parent) : QAbstractListModel(parent) {}

int DownloadsListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

QVariant DownloadsListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return DownloadRowPainter::semanticsLabel(liveItem(row));
    case Qt::ToolTipRole:
        // Remote titles are plain text: Qt would render markup in a tooltip.
        return DownloadRowPainter::titleOf(liveItem(row)).toHtmlEscaped();
    case IdentityRole: return m_identities.at(row);
    case DownloadIdRole:
        if (const auto* single = std::get_if<SingleItem>(&m_items.at(row)))
            return single->download.id;
        return {};
    case SelectedRole:
        if (const auto* single = std::get_if<SingleItem>(&m_items.at(row)))
            return m_selected.contains(single->download.id);
        return false;
    case FocusedRole: return m_focused && *m_focused == m_identities.at(row);
    default: return {};
    }
}

void DownloadsListModel::setItems(const QList<DownloadListItem>& items)
{
    QStringList identities;
    identities.reserve(items.size());
    for (const DownloadListItem& item : items)
        identities.append(downloadListItemIdentity(item));
    if (identities == m_identities) {
        // Same rows in the same order: repaint only those that changed, so that the scroll
        // position, the focus and the selection stay untouched.
        const QList<DownloadListItem> previous = std::exchange(m_items, items);
        reindex();
        int first = -1;
        for (int i = 0; i <= m_items.size(); ++i) {
            const bool changed = i < m_items.size() && !(m_items.at(i) == previous.at(i));
            if (changed && first < 0)
                first = i;
            if (!changed && first >= 0) {
                Q_EMIT dataChanged(index(first), index(i - 1));
                first = -1;
            }
        }
        return;
    }
    beginResetModel();
    m_items = items;
    m_identities = identities;
    reindex();
    endResetModel();
}

void DownloadsListModel::reindex()
{
    m_rowByIdentity.clear();
    m_rowsByDownload.clear();
    m_rowByIdentity.reserve(m_items.size());
    for (int i = 0; i < m_items.size(); ++i) {
        // The first row of an identity wins; a builder never repeats one.
        if (!m_rowByIdentity.contains(m_identities.at(i)))
            m_rowByIdentity.insert(m_identities.at(i), i);
        // By reference: copying every row's downloads would double the cost of a reset.
        const DownloadListItem& item = m_items.at(i);
        if (const auto* single = std::get_if<SingleItem>(&item)) {
            m_rowsByDownload.insert(single->download.id, i);
            continue;
        }
        const QList<DownloadEntity>* members = nullptr;
        if (const auto* group = std::get_if<GroupedItem>(&item))
            members = &group->downloads;
        else if (const auto* session = std::get_if<PlaylistSessionItem>(&item))
            members = &session->downloads;
        else if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item))
            members = &execution->downloads;
        if (members)
            for (const DownloadEntity& d : *members)
                m_rowsByDownload.insert(d.id, i);
    }
}

DownloadEntity DownloadsListModel::liveDownload(const DownloadEntity& download) const
{
    if (!m_registry)
        return download;
    const std::optional<DownloadProgressSnapshot> snapshot = m_registry->snapshotFor(download.id);
    if (!snapshot)
        return download;
    DownloadEntity live = download;
    live.downloadedBytes = snapshot->downloadedBytes;
    live.totalBytes = snapshot->totalBytes;
    live.speed = snapshot->speed;
    return live;
}

DownloadListItem DownloadsListModel::liveItem(int row) const
{
    DownloadListItem item = m_items.at(row);
    if (!m_registry)
        return item;
    auto refresh = [this](QList<DownloadEntity>& downloads) {
        for (DownloadEntity& d : downloads)
            d = liveDownload(d);
    };
    if (auto* single = std::get_if<SingleItem>(&item))
        single->download = liveDownload(single->download);
    else if (auto* group = std::get_if<GroupedItem>(&item))
        refresh(group->downloads);
    else if (auto* session = std::get_if<PlaylistSessionItem>(&item))
        refresh(session->downloads);
    else if (auto* execution = std::get_if<PlaylistExecutionListItem>(&item))
        refresh(execution->downloads);
    return item;
}

void DownloadsListModel::setProgressRegistry(DownloadProgressRegistry* registry)
{
    if (m_registry == registry)
        return;
    if (m_registry)
        disconnect(m_registry, nullptr, this, nullptr);
    m_registry = registry;
    if (m_registry)
        connect(m_registry, &DownloadProgressRegistry::snapshotChanged, this, &DownloadsListModel::repaintDownload);
    repaintAll();
}

void DownloadsListModel::repaintDownload(qint64 downloadId)
{
    const QList<int> rows = m_rowsByDownload.values(downloadId);
    for (int row : rows)
        Q_EMIT dataChanged(index(row), index(row));
}

void DownloadsListModel::repaintAll()
{
    if (!m_items.isEmpty())
        Q_EMIT dataChanged(index(0), index(static_cast<int>(m_items.size()) - 1));
}

void DownloadsListModel::setFileMissingIds(const QSet<qint64>& ids)
{
    if (ids == m_fileMissing)
        return;
    const QSet<qint64> changed = (ids - m_fileMissing) + (m_fileMissing - ids);
    m_fileMissing = ids;
    for (qint64 id : changed)
        repaintDownload(id);
}

void DownloadsListModel::setSelectedIds(const QSet<qint64>& ids)
{
    if (ids == m_selected)
        return;
    const bool modeChanged = ids.isEmpty() != m_selected.isEmpty();
    const QSet<qint64> changed = (ids - m_selected) + (m_selected - ids);
    m_selected = ids;
    // Entering or leaving selection mode changes every row's layout.
    if (modeChanged)
        repaintAll();
    else
        for (qint64 id : changed)
            repaintDownload(id);
    Q_EMIT selectionChanged(m_selected);
}

void DownloadsListModel::setFocusedIdentity(const std::optional<QString>& identity)
{
    if (identity == m_focused)
        return;
    const std::optional<QString> previous = std::exchange(m_focused, identity);
    for (const std::optional<QString>& id : {previous, m_focused}) {
        const int row = id ? rowOfIdentity(*id) : -1;
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row));
    }
    Q_EMIT focusedIdentityChanged(m_focused);
}

void DownloadsListModel::setExecutionSigningIn(const QString& executionId, bool signingIn)
{
    const bool changed = signingIn ? !m_signingIn.contains(executionId) : m_signingIn.contains(executionId);
    if (!changed)
        return;
    if (signingIn)
        m_signingIn.insert(executionId);
    else
        m_signingIn.remove(executionId);
    const int row = rowOfExecution(executionId);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row));
}

int DownloadsListModel::rowOfExecution(const QString& executionId) const
{
    for (int row = 0; row < m_items.size(); ++row)
        if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&m_items[row]); execution && execution->session.id == executionId)
            return row;
    return -1;
}

} // namespace tarvo
