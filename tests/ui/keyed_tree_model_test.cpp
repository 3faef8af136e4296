// The keyed tree: each refresh changes only the rows that differ, in steps any view can follow.
#include "core/widgets/keyed_tree_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

constexpr int kKeyRole = Qt::UserRole + 1;

// A tree written as "a(b,c),d": each key shows as its own text.
QList<KeyedTreeNode> parseTree(const QString& text, int& at)
{
    QList<KeyedTreeNode> nodes;
    while (at < text.size() && text[at] != QLatin1Char(')')) {
        KeyedTreeNode node;
        while (at < text.size() && !QStringLiteral("(),").contains(text[at]))
            node.key += text[at++];
        node.cells = {KeyedTreeCell{node.key, {}, {}, {}, false}, KeyedTreeCell{}};
        if (at < text.size() && text[at] == QLatin1Char('(')) {
            ++at;
            node.children = parseTree(text, at);
            ++at;
        }
        nodes << node;
        if (at < text.size() && text[at] == QLatin1Char(','))
            ++at;
    }
    return nodes;
}

QList<KeyedTreeNode> tree(const QString& text)
{
    int at = 0;
    return parseTree(text, at);
}

QString written(const QAbstractItemModel& model, const QModelIndex& parent = {})
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        QString text = index.data(kKeyRole).toString();
        if (model.rowCount(index) > 0)
            text += QLatin1Char('(') + written(model, index) + QLatin1Char(')');
        rows << text;
    }
    return rows.join(QLatin1Char(','));
}

// What the model tester finds wrong with the model's signals or answers.
QStringList g_complaints;

void collectComplaints(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QByteArray(context.category).startsWith("qt.modeltest"))
        g_complaints << message;
}

} // namespace

TEST(KeyedTreeModel, EachRefreshEndsInTheTreeGivenThroughRowChangesAViewFollows)
{
    const struct {
        const char* next;
        const char* shown;
    } steps[] = {
        {"a(b,c),d", "a(b,c),d"},
        // Added at either end and between, below and at the top.
        {"x,a(b,y,c(z)),d,w", "x,a(b,y,c(z)),d,w"},
        // Reordered among siblings, one taken away with the rows below it.
        {"w,d,a(c(z),y,b)", "w,d,a(c(z),y,b)"},
        // A key twice among siblings keeps its first row; under other parents it is another row.
        {"w,w(q),d(b),a(c(z),b)", "w,d(b),a(c(z),b)"},
        // A row moved under another parent, and everything gone.
        {"d(b,z),a(c)", "d(b,z),a(c)"},
        {"", ""},
    };
    g_complaints.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectComplaints);
    KeyedTreeModel model(2, kKeyRole);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    for (const auto& step : steps) {
        model.setNodes(tree(QString::fromLatin1(step.next)));
        EXPECT_EQ(written(model), QString::fromLatin1(step.shown)) << step.next;
        EXPECT_EQ(g_complaints, QStringList()) << step.next;
        g_complaints.clear();
    }
    qInstallMessageHandler(previous);
}

TEST(KeyedTreeModel, RowsThatStayKeepTheirPlaceInTheViewAndOnlyChangedOnesAreSaidToChange)
{
    KeyedTreeModel model(2, kKeyRole);
    QTreeView view;
    view.setModel(&model);
    model.setNodes(tree(QStringLiteral("a(b(c),d),e")));
    const QModelIndex a = model.indexOfKey(QStringLiteral("a"));
    const QModelIndex b = model.indexOfKey(QStringLiteral("b"));
    view.expand(a);
    view.expand(b);
    view.setCurrentIndex(model.indexOfKey(QStringLiteral("c")));
    const QPersistentModelIndex c(model.indexOfKey(QStringLiteral("c")));

    // The same tree again says nothing at all.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy laidOut(&model, &QAbstractItemModel::layoutChanged);
    model.setNodes(tree(QStringLiteral("a(b(c),d),e")));
    EXPECT_EQ(changed.size() + inserted.size() + removed.size() + moved.size() + reset.size() + laidOut.size(), 0);

    // b moves behind a new sibling and changes its text: it stays open, its row below stays current.
    QList<KeyedTreeNode> next = tree(QStringLiteral("e,a(d,f,b(c))"));
    next[1].children[2].cells[1].text = QStringLiteral("7");
    model.setNodes(next);
    EXPECT_EQ(written(model), QStringLiteral("e,a(d,f,b(c))"));
    EXPECT_TRUE(view.isExpanded(model.indexOfKey(QStringLiteral("a"))));
    EXPECT_TRUE(view.isExpanded(model.indexOfKey(QStringLiteral("b"))));
    ASSERT_TRUE(c.isValid());
    EXPECT_EQ(view.currentIndex(), QModelIndex(c));
    EXPECT_EQ(model.indexOfKey(QStringLiteral("b")).siblingAtColumn(1).data().toString(), QStringLiteral("7"));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.front().at(0).toModelIndex(), model.indexOfKey(QStringLiteral("b")));
    EXPECT_EQ(reset.size() + laidOut.size(), 0);
}
