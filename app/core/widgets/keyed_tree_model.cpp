/*
 * Holds a tree of rows as a Qt item model and, when handed a new tree, changes the held rows in
 * place instead of resetting. setNodes starts sync at the hidden top row; sync drops, inserts,
 * moves and refreshes the children of one row and then goes down into those it kept, while make
 * builds new branches whole. An index carries the address of its Row, so rows are held by pointer
 * and keep that address when their siblings shift.
 */
#include "core/widgets/keyed_tree_model.h"

#include <QBrush>
#include <QFont>
#include <QSet>

#include <algorithm>

namespace tarvo {

namespace {

// The nodes in their order with each key once: the first node under a key stands for it, since two
// rows under one key could never be told apart again.
QList<const KeyedTreeNode*> firstOfEachKey(const QList<KeyedTreeNode>& nodes)
{
    QSet<QString> seen;
    QList<const KeyedTreeNode*> order;
    for (const KeyedTreeNode& node : nodes) {
        if (seen.contains(node.key))
            continue;
        seen.insert(node.key);
        order << &node;
    }
    return order;
}

} // namespace

// One held row. It owns the rows below it, so erasing it from its parent's children deletes its
// whole branch; parent only points back.
struct KeyedTreeModel::Row {
    QString key;
    QList<KeyedTreeCell> cells;
    QIcon icon;
    int iconKey = 0;
    Row* parent = nullptr;
    // Its place among its siblings, kept up to date with every change of their order.
    int row = 0;
    std::vector<std::unique_ptr<Row>> children;

    // Looks at the row alone, as sync compares the rows below one by one. A different picture
    // under the same iconKey counts as unchanged, so the old icon stays.
    bool shows(const KeyedTreeNode& node) const
    {
        return cells == node.cells && iconKey == node.iconKey && icon.isNull() == node.icon.isNull();
    }
    // Leaves key and children alone: the key is set once in make, and the children are brought in
    // line by sync.
    void take(const KeyedTreeNode& node)
    {
        cells = node.cells;
        icon = node.icon;
        iconKey = node.iconKey;
    }
    void renumber()
    {
        for (int i = 0; i < int(children.size()); ++i)
            children[size_t(i)]->row = i;
    }
};

KeyedTreeModel::KeyedTreeModel(int columns, int keyRole, QObject* parent)
    : QAbstractItemModel(parent), m_columns(columns), m_keyRole(keyRole), m_top(std::make_unique<Row>())
{
}

KeyedTreeModel::~KeyedTreeModel() = default;

void KeyedTreeModel::setNodes(const QList<KeyedTreeNode>& nodes) { sync(m_top.get(), QModelIndex(), nodes); }

// Needs no begin or end calls of its own: the branch hangs on no shown row until sync inserts it,
// and the one insertion of its top row covers everything below.
std::unique_ptr<KeyedTreeModel::Row> KeyedTreeModel::make(Row* parent, const KeyedTreeNode& node) const
{
    auto row = std::make_unique<Row>();
    row->key = node.key;
    row->take(node);
    row->parent = parent;
    for (const KeyedTreeNode* child : firstOfEachKey(node.children))
        row->children.push_back(make(row.get(), *child));
    row->renumber();
    return row;
}

// Held A B C D and wanted C A E: D and then B are removed, leaving A C; C is found at 1 and moved
// to 0, A is then in place at 1, and E is inserted at 2.
void KeyedTreeModel::sync(Row* parent, const QModelIndex& parentIndex, const QList<KeyedTreeNode>& nodes)
{
    const QList<const KeyedTreeNode*> order = firstOfEachKey(nodes);
    QSet<QString> wanted;
    for (const KeyedTreeNode* node : order)
        wanted.insert(node->key);
    auto& children = parent->children;
    // From the end, so that the places of the rows still to be looked at stay as they were.
    for (int r = int(children.size()) - 1; r >= 0; --r) {
        if (wanted.contains(children[size_t(r)]->key))
            continue;
        beginRemoveRows(parentIndex, r, r);
        children.erase(children.begin() + r);
        // Must come before endRemoveRows: views ask for indexes in answer to it, and indexOfRow
        // reads the position from the row.
        parent->renumber();
        endRemoveRows();
    }
    for (int i = 0; i < int(order.size()); ++i) {
        const KeyedTreeNode& node = *order[i];
        if (i >= int(children.size()) || children[size_t(i)]->key != node.key) {
            // The children before i already match the wanted order, so the search starts at i.
            const auto found = std::find_if(children.begin() + std::min<qsizetype>(i, qsizetype(children.size())),
                                            children.end(), [&](const auto& row) { return row->key == node.key; });
            if (found == children.end()) {
                beginInsertRows(parentIndex, i, i);
                children.insert(children.begin() + i, make(parent, node));
                parent->renumber();
                endInsertRows();
                continue;
            }
            // A row that moved takes its rows below it along, open or not.
            const int from = int(found - children.begin());
            // from is greater than i here, since the row at i has another key. Qt refuses a move
            // of a row onto its own place.
            beginMoveRows(parentIndex, from, from, parentIndex, i);
            std::unique_ptr<Row> moving = std::move(*found);
            children.erase(found);
            // Only the pointer changes its slot. The Row stays at its address, so persistent
            // indexes that Qt carries through the move still lead to it.
            children.insert(children.begin() + i, std::move(moving));
            parent->renumber();
            endMoveRows();
        }
        Row* row = children[size_t(i)].get();
        if (!row->shows(node)) {
            row->take(node);
            Q_EMIT dataChanged(indexOfRow(row, 0), indexOfRow(row, m_columns - 1));
        }
        // Done for unchanged rows too, as a difference may lie only further down. The index is
        // made afresh because the row may just have moved.
        sync(row, indexOfRow(row, 0), node.children);
    }
}

// Walks depth first with a stack, pushing children from last to first so that the first is popped
// next. With A holding C, followed by B, the order is A, C, B. Keys are unique only among
// siblings, so the same key may also stand in another branch.
QModelIndex KeyedTreeModel::indexOfKey(const QString& key) const
{
    std::vector<const Row*> waiting{m_top.get()};
    while (!waiting.empty()) {
        const Row* row = waiting.back();
        waiting.pop_back();
        if (row != m_top.get() && row->key == key)
            return indexOfRow(row, 0);
        for (auto it = row->children.rbegin(); it != row->children.rend(); ++it)
            waiting.push_back(it->get());
    }
    return {};
}

KeyedTreeModel::Row* KeyedTreeModel::rowOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Row*>(index.internalPointer()) : m_top.get();
}

QModelIndex KeyedTreeModel::indexOfRow(const Row* row, int column) const
{
    // The top row and the invalid index stand for each other, here and in rowOf, so the parent of
    // a first-level row comes out invalid, as Qt expects.
    if (!row || row == m_top.get())
        return {};
    return createIndex(row->row, column, const_cast<Row*>(row));
}

QModelIndex KeyedTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const Row* above = rowOf(parent);
    // Only the first column has rows below it; rowCount keeps the same rule.
    if (row < 0 || column < 0 || column >= m_columns || row >= int(above->children.size()) ||
        (parent.isValid() && parent.column() != 0))
        return {};
    return indexOfRow(above->children[size_t(row)].get(), column);
}

QModelIndex KeyedTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    return indexOfRow(rowOf(child)->parent, 0);
}

int KeyedTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(rowOf(parent)->children.size());
}

int KeyedTreeModel::columnCount(const QModelIndex&) const { return m_columns; }

QVariant KeyedTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Row* row = rowOf(index);
    // Key and icon are answered before the cells are looked at, so a row without cells still gives
    // both.
    if (role == m_keyRole)
        return index.column() == 0 ? QVariant(row->key) : QVariant();
    if (role == Qt::DecorationRole)
        return index.column() == 0 && !row->icon.isNull() ? QVariant(row->icon) : QVariant();
    // A row may bring fewer cells than the model has columns; the rest stay blank.
    if (index.column() >= row->cells.size())
        return {};
    const KeyedTreeCell& cell = row->cells.at(index.column());
    switch (role) {
    case Qt::DisplayRole: return cell.text;
    case Qt::ToolTipRole: return cell.tip.isEmpty() ? QVariant() : QVariant(cell.tip);
    case Qt::ForegroundRole: return cell.foreground.isValid() ? QVariant(QBrush(cell.foreground)) : QVariant();
    case Qt::BackgroundRole: return cell.background.isValid() ? QVariant(QBrush(cell.background)) : QVariant();
    case Qt::FontRole: {
        if (!cell.bold)
            return {};
        // Only the weight: the view's own font gives the rest.
        QFont font;
        font.setWeight(QFont::DemiBold);
        return font;
    }
    default: return {};
    }
}

Qt::ItemFlags KeyedTreeModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

} // namespace tarvo
