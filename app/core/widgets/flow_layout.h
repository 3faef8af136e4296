#pragma once

#include <QLayout>
#include <QStyle>
#include <QList>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace tarvo {

// A layout that places its items one after another in the reading direction and wraps them onto
// new lines when the width runs out.
class FlowLayout : public QLayout {
public:
    FlowLayout(QWidget* parent, int spacing, int lineSpacing = -1)
        : QLayout(parent), m_gap(spacing), m_lineGap(lineSpacing < 0 ? spacing : lineSpacing)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~FlowLayout() override
    {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem* item) override { m_items << item; }
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override { return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    // One line of every item: what the layout asks for when the room is there.
    QSize sizeHint() const override
    {
        int width = 0;
        int height = 0;
        for (QLayoutItem* item : m_items) {
            const QSize hint = item->sizeHint();
            width += hint.width() + (width > 0 ? m_gap : 0);
            height = std::max(height, hint.height());
        }
        return {width, height};
    }
    QSize minimumSize() const override
    {
        QSize size;
        for (QLayoutItem* item : m_items)
            size = size.expandedTo(item->minimumSize());
        return size;
    }
    // Each line in the middle of the width instead of at its start.
    void setCentredLines(bool centred) { m_centred = centred; invalidate(); }
    // Each line at the end of the width (its right in a left-to-right screen).
    void setTrailingLines(bool trailing) { m_trailing = trailing; invalidate(); }
    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        place(rect, true);
    }

private:
    int place(const QRect& rect, bool apply) const
    {
        const Qt::LayoutDirection direction = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
        int x = rect.x();
        int y = rect.y();
        int lineHeight = 0;
        QList<std::pair<QLayoutItem*, QRect>> line;
        const auto finishLine = [&] {
            // The free room of the line, split on both sides when centred.
            const int room = line.isEmpty() ? 0 : rect.right() + 1 - line.last().second.right() - 1;
            const int shift = m_trailing ? room : m_centred ? room / 2 : 0;
            if (apply)
                for (const auto& [placed, box] : line)
                    placed->setGeometry(QStyle::visualRect(direction, rect, box.translated(std::max(0, shift), 0)));
            line.clear();
        };
        for (QLayoutItem* item : m_items) {
            const QSize hint = item->sizeHint();
            if (x + hint.width() > rect.right() + 1 && lineHeight > 0) {
                finishLine();
                x = rect.x();
                y += lineHeight + m_lineGap;
                lineHeight = 0;
            }
            line.append({item, QRect(QPoint(x, y), hint)});
            x += hint.width() + m_gap;
            lineHeight = std::max(lineHeight, hint.height());
        }
        finishLine();
        return y + lineHeight - rect.y();
    }
    QList<QLayoutItem*> m_items;
    int m_gap;
    int m_lineGap;
    bool m_centred = false;
    bool m_trailing = false;
};

} // namespace tarvo
