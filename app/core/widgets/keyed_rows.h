#pragma once

#include <QBoxLayout>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

namespace tarvo {

// The rows of a column, each under a key with the content it was made from. Handed the next list,
// it keeps the widget of every row whose key and content are unchanged, makes only the rows that
// are new or changed and drops those that went: a list of hundreds of rich rows keeps its widgets,
// the focus inside them and its scroll position when one of them changes.
// Content: what a row shows, compared with ==; everything the row's widget reads belongs in it.
template <typename Content>
class KeyedRows {
public:
    struct Row {
        QString key;
        Content content;
    };
    using Make = std::function<QWidget*(const Content&)>;

    // The rows take the column's first places, before whatever else it holds (a closing stretch),
    // in the widget the column lays out.
    explicit KeyedRows(QBoxLayout* column) : m_column(column) {}

    // Shows rows in their order. A key given twice keeps its first row only: two rows under one key
    // could never be told apart again.
    void apply(const QList<Row>& rows, const Make& make)
    {
        QHash<QString, Kept> next;
        next.reserve(rows.size());
        QList<QString> order;
        order.reserve(rows.size());
        for (const Row& row : rows) {
            if (next.contains(row.key))
                continue;
            const auto found = m_rows.find(row.key);
            if (found != m_rows.end() && found->widget && found->content == row.content) {
                next.insert(row.key, std::move(*found));
                m_rows.erase(found);
            } else {
                next.insert(row.key, Kept{make(row.content), row.content});
            }
            order << row.key;
        }
        // Whatever is left went away or was made anew.
        for (const Kept& gone : std::as_const(m_rows))
            retire(gone.widget);
        m_rows = std::move(next);
        m_order = std::move(order);
        QWidget* host = m_column->parentWidget();
        bool placed = false;
        for (int i = 0; i < m_order.size(); ++i) {
            QWidget* widget = m_rows.value(m_order[i]).widget;
            const QLayoutItem* there = m_column->itemAt(i);
            if (there && there->widget() == widget)
                continue;
            m_column->removeWidget(widget);
            if (host && widget->parentWidget() != host)
                widget->setParent(host);
            m_column->insertWidget(i, widget);
            widget->show();
            placed = true;
        }
        if (placed)
            followTabOrder();
    }

    // The shown row under key; none when no row has it.
    QWidget* widget(const QString& key) const { return m_rows.value(key).widget; }
    int count() const { return int(m_order.size()); }
    const QList<QString>& keys() const { return m_order; }

    // Drops every row, so that the next apply makes them all: for a change the contents do not
    // hold, such as the palette they were painted in.
    void clear()
    {
        for (const Kept& gone : std::as_const(m_rows))
            retire(gone.widget);
        m_rows.clear();
        m_order.clear();
    }

private:
    struct Kept {
        QPointer<QWidget> widget;
        Content content{};
    };

    // A row made or moved joins the focus chain at its end: Tab walks the rows as they are shown.
    void followTabOrder() const
    {
        QWidget* previous = nullptr;
        for (const QString& key : m_order)
            for (QWidget* stop : tabStops(m_rows.value(key).widget)) {
                if (previous)
                    QWidget::setTabOrder(previous, stop);
                previous = stop;
            }
    }

    // The outermost widgets of a row that Tab stops at; one with stops inside it moves with them.
    static QList<QWidget*> tabStops(QWidget* row)
    {
        QList<QWidget*> stops;
        if (row->focusPolicy() & Qt::TabFocus) {
            stops << row;
            return stops;
        }
        for (QObject* child : row->children())
            if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
                stops << tabStops(widget);
        return stops;
    }

    void retire(QWidget* widget)
    {
        if (!widget)
            return;
        m_column->removeWidget(widget);
        widget->hide();
        // Later: the row may be the sender of the signal that led here.
        widget->deleteLater();
    }

    QBoxLayout* m_column;
    QList<QString> m_order;
    QHash<QString, Kept> m_rows;
};

} // namespace tarvo
