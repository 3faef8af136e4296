/*
 * Serves the library's contents as a six-column table and offers the same rows to a card view
 * through a proxy. Callers hand over finished rows, and setRows() edits the present list into the
 * new one step by step, announcing each step to the views. A row's identity is its kind and id,
 * and its remaining fields may change in place. Drags carry the ids of media items as lines of
 * text.
 */
#include "features/library/presentation/library_contents_model.h"

#include "features/library/presentation/library_screen_shared.h"

#include <QMimeData>

namespace tarvo {

using namespace library_screen;

namespace {

// The kind is part of the identity, so a folder and a media item with equal ids are two rows.
bool sameRow(const LibraryContentsRow& a, const LibraryContentsRow& b) { return a.kind == b.kind && a.id == b.id; }

} // namespace

QVariant LibraryContentsModel::data(const QModelIndex& index, int role) const
{
    // The check also bounds the column, which is used below to index the fixed six-element arrays.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const LibraryContentsRow& row = m_rows.at(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole: return row.shown.at(column);
    // An empty text means that the drawn one will do, and the invalid variant lets the card proxy
    // tell the two cases apart.
    case Qt::AccessibleTextRole: return row.spoken.at(column).isEmpty() ? QVariant() : QVariant(row.spoken.at(column));
    case Qt::DecorationRole: return column == 0 ? QVariant(row.icon) : QVariant();
    case Qt::ToolTipRole: return column == 0 && !row.tip.isEmpty() ? QVariant(row.tip) : QVariant();
    case kKindRole: return row.kind;
    case kNodeRole: return row.id;
    default: return {};
    }
}

QVariant LibraryContentsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags LibraryContentsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
}

QStringList LibraryContentsModel::mimeTypes() const { return {kMediaIdsMime}; }

QMimeData* LibraryContentsModel::mimeData(const QModelIndexList& indexes) const
{
    // Only files travel; a folder in the selection is moved by its own command.
    QStringList ids;
    for (const QModelIndex& index : indexes) {
        // Selecting a whole row yields one index per column; taking column 0 counts each item
        // once.
        if (index.column() == 0 && index.data(kKindRole).toInt() == kItemRow)
            ids << index.data(kNodeRole).toString();
    }
    // With no mime data the view starts no drag.
    if (ids.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setData(kMediaIdsMime, ids.join(QLatin1Char('\n')).toUtf8());
    return data;
}

void LibraryContentsModel::setHeaderLabels(const QStringList& labels)
{
    // Equal labels raise no signal, so a repeated call costs the views no repaint.
    if (labels == m_headers)
        return;
    m_headers = labels;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

void LibraryContentsModel::setRows(const QList<LibraryContentsRow>& rows)
{
    QSet<std::pair<int, QString>> wanted;
    for (const LibraryContentsRow& row : rows)
        wanted.insert({row.kind, row.id});
    // The rows gone, from the bottom up, a run of neighbours at a time.
    for (int end = int(m_rows.size()) - 1; end >= 0; --end) {
        if (wanted.contains({m_rows.at(end).kind, m_rows.at(end).id}))
            continue;
        int first = end;
        while (first > 0 && !wanted.contains({m_rows.at(first - 1).kind, m_rows.at(first - 1).id}))
            --first;
        beginRemoveRows({}, first, end);
        m_rows.remove(first, end - first + 1);
        endRemoveRows();
        // The loop's own step then goes on to the row above the removed run.
        end = first;
    }
    // A row that stays takes what it shows now, told only where that changed.
    const auto refresh = [this](int at, const LibraryContentsRow& row) {
        if (m_rows.at(at) == row)
            return;
        m_rows[at] = row;
        Q_EMIT dataChanged(index(at, 0), index(at, kColumns - 1));
    };
    // Rows before this position already match the new list. With A B C D to become A D E B: C is
    // removed above, D moves to position 1, E is inserted at 2, and B then stands right at 3.
    for (int at = 0; at < rows.size(); ++at) {
        const LibraryContentsRow& row = rows.at(at);
        if (at < m_rows.size() && sameRow(m_rows.at(at), row)) {
            refresh(at, row);
            continue;
        }
        int from = -1;
        for (int later = at + 1; later < m_rows.size(); ++later) {
            if (sameRow(m_rows.at(later), row)) {
                from = later;
                break;
            }
        }
        if (from < 0) {
            beginInsertRows({}, at, at);
            m_rows.insert(at, row);
            endInsertRows();
            continue;
        }
        // The row comes from further down, so it moves up and the position itself is the
        // destination beginMoveRows() expects.
        beginMoveRows({}, from, from, {}, at);
        m_rows.move(from, at);
        endMoveRows();
        refresh(at, row);
    }
    // What is left over stood twice in the old rows.
    if (m_rows.size() > rows.size()) {
        beginRemoveRows({}, int(rows.size()), int(m_rows.size()) - 1);
        m_rows.resize(rows.size());
        endRemoveRows();
    }
}

QVariant LibraryContentsCards::data(const QModelIndex& index, int role) const
{
    // The text without layout marks is preferred; the drawn text serves where the two are the
    // same.
    if (role == Qt::DisplayRole) {
        const QVariant plain = QIdentityProxyModel::data(index, Qt::AccessibleTextRole);
        return plain.isValid() ? plain : QIdentityProxyModel::data(index, role);
    }
    if (role == Qt::ToolTipRole)
        return {};
    return QIdentityProxyModel::data(index, role);
}

} // namespace tarvo
