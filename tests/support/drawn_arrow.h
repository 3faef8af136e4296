#pragma once

#include "support/drawn_ink.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace tarvo::test {

inline QString shownText(const QWidget* widget)
{
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    return {};
}

inline bool isLoneArrow(const QString& text)
{
    return QStringList{QStringLiteral("›"), QStringLiteral("‹"), QStringLiteral("→"), QStringLiteral("←")}.contains(text);
}

// A label that shows a chevron icon rather than a character (it says so by its "readingArrow"
// property).
inline bool isArrowIcon(const QWidget* widget)
{
    auto* label = qobject_cast<const QLabel*>(widget);
    return label && label->property("readingArrow").toBool() && !label->pixmap().isNull();
}

// The first label or button at or under `root` whose whole text is one arrow, or that shows an
// arrow icon.
inline QWidget* loneArrow(QWidget* root)
{
    if (root == nullptr || isLoneArrow(shownText(root)) || isArrowIcon(root))
        return root;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (isLoneArrow(shownText(w)) || isArrowIcon(w))
            return w;
    return nullptr;
}

// Which way a chevron drawn as an icon points: its arms spread wide at the side it comes from.
inline Qt::ArrowType iconChevronPointing(const QImage& icon)
{
    auto spread = [&](int x) {
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < icon.height(); ++y)
            if (qAlpha(icon.pixel(x, y)) > 128) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        return top < 0 ? -1 : bottom - top;
    };
    int first = 0;
    while (first < icon.width() && spread(first) < 0)
        ++first;
    int last = icon.width() - 1;
    while (last > first && spread(last) < 0)
        --last;
    if (first >= last || spread(first) == spread(last))
        return Qt::NoArrow;
    return spread(first) > spread(last) ? Qt::RightArrow : Qt::LeftArrow;
}

inline void setShownText(QWidget* widget, const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(text);
}

// Which way a widget's lone arrow points as the widget itself draws it: the ink is what the
// widget draws with its text less what it draws without. A chevron's arms spread wide at the side
// it comes from and meet in a tip at the side it points to; an arrow's head, its tallest part,
// stands at the side it points to.
inline Qt::ArrowType drawnArrowPointing(QWidget* widget)
{
    if (isArrowIcon(widget))
        return iconChevronPointing(qobject_cast<QLabel*>(widget)->pixmap().toImage().convertToFormat(QImage::Format_ARGB32));
    const auto drawn = [widget] { return renderedInk(widget); };
    const QString text = shownText(widget);
    const bool chevron = text == QStringLiteral("›") || text == QStringLiteral("‹");
    const QImage with = drawn();
    setShownText(widget, QString());
    const QImage without = drawn();
    setShownText(widget, text);
    auto spread = [&](int x) {
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < with.height(); ++y)
            if (with.pixel(x, y) != without.pixel(x, y)) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        return top < 0 ? -1 : bottom - top;
    };
    int first = 0;
    while (first < with.width() && spread(first) < 0)
        ++first;
    int last = with.width() - 1;
    while (last > first && spread(last) < 0)
        --last;
    if (first >= last)
        return Qt::NoArrow;
    if (chevron) {
        if (spread(first) == spread(last))
            return Qt::NoArrow;
        return spread(first) > spread(last) ? Qt::RightArrow : Qt::LeftArrow;
    }
    int tallest = first;
    for (int x = first; x <= last; ++x)
        if (spread(x) > spread(tallest))
            tallest = x;
    return tallest - first > last - tallest ? Qt::RightArrow : Qt::LeftArrow;
}

} // namespace tarvo::test
