#include "features/home/presentation/list/downloads_list_model.h"
#include "features/home/presentation/list/download_group_card.h"

#include "core/l10n/localization.h"
#include "features/downloads/domain/repositories/download_progress_source.h"
#include "features/home/presentation/list/download_display.h"
#include "features/home/presentation/list/download_list_grouping.h"
#include "features/home/presentation/list/download_row_painter.h"

#include <algorithm>
#include <vector>

namespace tarvo {

DownloadsListModel::DownloadsListModel(QObject* parent) : QAbstractListModel(parent) {}

int DownloadsListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_inTransit ? static_cast<int>(m_transit.size()) : static_cast<int>(m_items.size());
}

QVariant DownloadsListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return DownloadRowPainter::semanticsLabel(liveItem(row));
    case Qt::AccessibleDescriptionRole: {
        // A row's progress bar reads as its value: the percentage done, where the row shows one.
        const DownloadListItem item = liveItem(row);
        std::optional<double> value;
        if (const auto* single = std::get_if<SingleItem>(&item))
            value = determinateDownloadProgress(single->download());
        else if (const std::optional<GroupedItem> group = groupOfListItem(item); group && !(group->session && group->session->isActive))
            value = aggregateDeterminateDownloadProgress(group->downloads);
        if (!value)
            return {};
        return QString::number(downloadProgressPercent(*value)) + QLatin1Char('%');
    }
    case Qt::ToolTipRole:
        // Remote titles are plain text: Qt would render markup in a tooltip.
        return DownloadRowPainter::titleOf(liveItem(row)).toHtmlEscaped();
    case IdentityRole: return identityAt(row);
    case DownloadIdRole:
        if (const auto* single = std::get_if<SingleItem>(&itemAt(row)))
            return single->download().id;
        return {};
    case SelectedRole:
        if (const auto* single = std::get_if<SingleItem>(&itemAt(row)))
            return m_selected.contains(single->download().id);
        return false;
    case FocusedRole: return isFocusedRow(row);
    default: return {};
    }
}

namespace {

// The longest run of old rows that keep their relative order in the new list, by the new order:
// for each new row, whether it is such a kept old row. Patience sorting, O(n log n).
std::vector<bool> keptRowsInOrder(const std::vector<int>& oldRowOfNew)
{
    std::vector<int> tails;     // tails[k]: the new index ending the best chain of length k + 1
    std::vector<int> previous(oldRowOfNew.size(), -1);
    for (int i = 0; i < int(oldRowOfNew.size()); ++i) {
        const int old = oldRowOfNew[size_t(i)];
        if (old < 0)
            continue;
        const auto at = std::lower_bound(tails.begin(), tails.end(), old,
                                         [&](int newIndex, int value) { return oldRowOfNew[size_t(newIndex)] < value; });
        if (at != tails.begin())
            previous[size_t(i)] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> kept(oldRowOfNew.size(), false);
    for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[size_t(i)])
        kept[size_t(i)] = true;
    return kept;
}

// Runs of consecutive true flags, as [first, last] pairs.
QList<std::pair<int, int>> flaggedRuns(const std::vector<bool>& flags)
{
    QList<std::pair<int, int>> runs;
    for (int i = 0; i < int(flags.size()); ++i) {
        if (!flags[size_t(i)])
            continue;
        if (!runs.isEmpty() && runs.last().second == i - 1)
            runs.last().second = i;
        else
            runs.append({i, i});
    }
    return runs;
}

// Past this many runs of removed and inserted rows one reset is cheaper than the row signals.
constexpr int kMostRowRuns = 64;

} // namespace

void DownloadsListModel::setItems(const QList<DownloadListItem>& items)
{
    QList<DownloadListRowKey> keys;
    keys.reserve(items.size());
    for (const DownloadListItem& item : items)
        keys.append(downloadListItemKey(item));
    if (keys == m_keys) {
        // Same rows in the same order: repaint only those that changed, so that the scroll
        // position, the focus and the selection stay untouched.
        const QList<DownloadListItem> previous = std::exchange(m_items, items);
        reindex();
        emitChangedRuns(previous);
        return;
    }
    if (!m_items.isEmpty() && !items.isEmpty() && applyAsRowChanges(items, keys))
        return;
    beginResetModel();
    m_items = items;
    m_keys = keys;
    reindex();
    endResetModel();
}

bool DownloadsListModel::applyAsRowChanges(const QList<DownloadListItem>& items, const QList<DownloadListRowKey>& keys)
{
    // Where each new row stood before (-1 for a new one); a repeated identity is left to a reset.
    std::vector<int> oldRowOfNew(size_t(keys.size()), -1);
    QSet<DownloadListRowKey> seen;
    seen.reserve(keys.size());
    for (int i = 0; i < keys.size(); ++i) {
        const DownloadListRowKey& key = keys.at(i);
        if (seen.contains(key))
            return false;
        seen.insert(key);
        oldRowOfNew[size_t(i)] = rowOfKey(key);
    }
    // The rows that stay in order stay; a moved row leaves its old place and enters its new one.
    const std::vector<bool> keptNew = keptRowsInOrder(oldRowOfNew);
    std::vector<bool> removedOld(size_t(m_items.size()), true);
    std::vector<bool> insertedNew(size_t(items.size()), false);
    for (int i = 0; i < int(items.size()); ++i) {
        if (keptNew[size_t(i)])
            removedOld[size_t(oldRowOfNew[size_t(i)])] = false;
        else
            insertedNew[size_t(i)] = true;
    }
    const QList<std::pair<int, int>> removals = flaggedRuns(removedOld);
    const QList<std::pair<int, int>> insertions = flaggedRuns(insertedNew);
    // A new order keeps few rows in place: then it is one reset, not rows leaving and entering.
    const qsizetype kept = std::count(keptNew.begin(), keptNew.end(), true);
    if (removals.size() + insertions.size() > kMostRowRuns || kept * 2 < std::min(m_items.size(), items.size()))
        return false;
    // While the signals go out the rows are read through pointers, into the old list for the rows
    // that stay and into the new one for those that enter: moving a pointer is cheap, moving a
    // row's records is not.
    const QList<DownloadListItem> old = m_items;
    m_transit.clear();
    m_transit.reserve(size_t(std::max(old.size(), items.size())));
    for (const DownloadListItem& item : old)
        m_transit.push_back(&item);
    m_inTransit = true;
    // Bottom up, so that the rows of the runs still to go keep their numbers.
    for (qsizetype r = removals.size() - 1; r >= 0; --r) {
        const auto [first, last] = removals.at(r);
        beginRemoveRows({}, first, last);
        m_transit.erase(m_transit.begin() + first, m_transit.begin() + last + 1);
        m_keys.remove(first, last - first + 1);
        endRemoveRows();
    }
    // Top down: before a run enters at its new row, every row above it is already the new one.
    for (const auto& [first, last] : insertions) {
        beginInsertRows({}, first, last);
        for (int i = first; i <= last; ++i) {
            m_transit.insert(m_transit.begin() + i, &items.at(i));
            m_keys.insert(i, keys.at(i));
        }
        endInsertRows();
    }
    // The kept rows still point at their old values: repaint those that changed.
    const std::vector<const DownloadListItem*> previous = std::exchange(m_transit, {});
    m_inTransit = false;
    m_items = items;
    m_keys = keys;
    reindex();
    int first = -1;
    for (int i = 0; i <= m_items.size(); ++i) {
        const bool changed = i < m_items.size() && !insertedNew[size_t(i)] && !(m_items.at(i) == *previous[size_t(i)]);
        if (changed && first < 0)
            first = i;
        if (!changed && first >= 0) {
            Q_EMIT dataChanged(index(first), index(i - 1));
            first = -1;
        }
    }
    return true;
}

void DownloadsListModel::emitChangedRuns(const QList<DownloadListItem>& previous)
{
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
}

void DownloadsListModel::reindex()
{
    m_rowOfDownload.clear();
    m_rowOfText.clear();
    m_memberRows.clear();
    m_rowOfDownload.reserve(m_items.size());
    // Bottom up, so that the first row of an identity wins (a builder never repeats one).
    for (int i = int(m_items.size()) - 1; i >= 0; --i) {
        const DownloadListRowKey& key = m_keys.at(i);
        if (key.isDownload()) {
            m_rowOfDownload.insert(key.downloadId, i);
            continue;
        }
        m_rowOfText.insert(key.text, i);
        // By reference: copying every row's downloads would double the cost of a reset.
        const DownloadListItem& item = m_items.at(i);
        const QList<DownloadEntity>* members = nullptr;
        if (const auto* group = std::get_if<GroupedItem>(&item))
            members = &group->downloads;
        else if (const auto* session = std::get_if<PlaylistSessionItem>(&item))
            members = &session->downloads;
        else if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&item))
            members = &execution->downloads;
        if (members)
            for (const DownloadEntity& d : *members)
                m_memberRows.insert(d.id, i);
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
    DownloadListItem item = itemAt(row);
    if (!m_registry)
        return item;
    auto refresh = [this](QList<DownloadEntity>& downloads) {
        for (DownloadEntity& d : downloads)
            d = liveDownload(d);
    };
    if (auto* single = std::get_if<SingleItem>(&item))
        *single = SingleItem(liveDownload(single->download()));
    else if (auto* group = std::get_if<GroupedItem>(&item))
        refresh(group->downloads);
    else if (auto* session = std::get_if<PlaylistSessionItem>(&item))
        refresh(session->downloads);
    else if (auto* execution = std::get_if<PlaylistExecutionListItem>(&item))
        refresh(execution->downloads);
    return item;
}

void DownloadsListModel::setProgressRegistry(DownloadProgressSource* registry)
{
    if (m_registry == registry)
        return;
    if (m_registry)
        disconnect(m_registry, nullptr, this, nullptr);
    m_registry = registry;
    if (m_registry)
        connect(m_registry, &DownloadProgressSource::snapshotChanged, this, &DownloadsListModel::repaintDownload);
    repaintAll();
}

void DownloadsListModel::repaintDownload(qint64 downloadId)
{
    if (const int row = m_rowOfDownload.value(downloadId, -1); row >= 0)
        Q_EMIT dataChanged(index(row), index(row));
    const QList<int> rows = m_memberRows.values(downloadId);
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
    m_focusedKey = identity ? std::optional<DownloadListRowKey>(DownloadListRowKey::fromIdentity(*identity)) : std::nullopt;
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
    for (int row = 0; row < rowCount(); ++row)
        if (const auto* execution = std::get_if<PlaylistExecutionListItem>(&itemAt(row)); execution && execution->session->id == executionId)
            return row;
    return -1;
}

} // namespace tarvo
