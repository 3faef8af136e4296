#pragma once

#include <QAbstractItemModel>
#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace tarvo {

// One cell of a keyed tree's row: what it shows and how.
struct KeyedTreeCell {
    QString text;
    QString tip;
    // Colours left invalid leave the view's own.
    QColor foreground;
    QColor background;
    bool bold = false;

    bool operator==(const KeyedTreeCell& other) const = default;
};

// One row of a keyed tree with the rows below it, known among its siblings by its key.
struct KeyedTreeNode {
    QString key;
    QList<KeyedTreeCell> cells;
    // The first cell's icon; iconKey tells icons apart, as they cannot be compared themselves.
    QIcon icon;
    int iconKey = 0;
    QList<KeyedTreeNode> children;
};

// A tree of rows, each under a key among its siblings. Handed the next tree, it removes the rows
// that went, inserts the new ones, moves those that moved and changes those that changed, and
// leaves every other row as it was: a view keeps its open rows, its current row, its selection,
// its scroll position and a screen reader's place when one folder of hundreds comes or goes.
class KeyedTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // keyRole: the role under which the first column answers a row's key.
    KeyedTreeModel(int columns, int keyRole, QObject* parent = nullptr);
    ~KeyedTreeModel() override;

    // Brings the rows in line with these. A key given twice among siblings keeps its first row only:
    // two rows under one key could never be told apart again.
    void setNodes(const QList<KeyedTreeNode>& nodes);
    // The first column of the first row under this key, looked for from the top down; none when no
    // row has it.
    QModelIndex indexOfKey(const QString& key) const;
    int keyRole() const { return m_keyRole; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Row;
    Row* rowOf(const QModelIndex& index) const;
    QModelIndex indexOfRow(const Row* row, int column) const;
    void sync(Row* parent, const QModelIndex& parentIndex, const QList<KeyedTreeNode>& nodes);
    std::unique_ptr<Row> make(Row* parent, const KeyedTreeNode& node) const;

    int m_columns;
    int m_keyRole;
    std::unique_ptr<Row> m_top;
};

} // namespace tarvo
