#pragma once

#include "core/l10n/bidi_text.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

namespace tarvo {

// A lone arrow glyph keeps its drawn shape in a right-to-left line, so an arrow that means "on"
// or "back" is chosen by the reading direction instead of written into the text.
enum class ReadingArrow {
    chevronOn,   // a row that opens more, a breadcrumb step, the next page
    chevronBack, // the previous page, a way back
    arrowOn,     // from one value to the next
    arrowBack,   // a way back
};

inline QString readingArrow(ReadingArrow arrow, Qt::LayoutDirection direction)
{
    const bool rightToLeft = direction == Qt::RightToLeft;
    switch (arrow) {
    case ReadingArrow::chevronOn: return rightToLeft ? QStringLiteral("‹") : QStringLiteral("›");
    case ReadingArrow::chevronBack: return rightToLeft ? QStringLiteral("›") : QStringLiteral("‹");
    case ReadingArrow::arrowOn: return rightToLeft ? QStringLiteral("←") : QStringLiteral("→");
    case ReadingArrow::arrowBack: return rightToLeft ? QStringLiteral("→") : QStringLiteral("←");
    }
    return {};
}

// One value on to the next as the application reads them ("12 MB → 4 MB", "0:00 → 0:05"): each
// value one left-to-right run, so that a size keeps its number before its unit, and the arrow
// pointing the reading way, so that in Arabic it points from the first value to the second.
inline QString readingStep(const QString& from, const QString& to)
{
    return leftToRightRun(from) + QLatin1Char(' ') + readingArrow(ReadingArrow::arrowOn, QGuiApplication::layoutDirection()) +
           QLatin1Char(' ') + leftToRightRun(to);
}

namespace detail {

// Lives as the widget's child, so it goes with the widget.
class ReadingDirectionWatch : public QObject {
public:
    ReadingDirectionWatch(QWidget* widget, std::function<void()> point) : QObject(widget), m_point(std::move(point))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutDirectionChange)
            m_point();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_point;
};

} // namespace detail

// Runs `point` now and again whenever the widget's reading direction turns while it lives: a
// widget built before its parent or the language turned must not keep the arrow of the old way.
inline void onReadingDirection(QWidget* widget, std::function<void()> point)
{
    point();
    new detail::ReadingDirectionWatch(widget, std::move(point));
}

// The widget's whole text is the arrow.
inline void showReadingArrow(QLabel* label, ReadingArrow arrow)
{
    onReadingDirection(label, [label, arrow] { label->setText(readingArrow(arrow, label->layoutDirection())); });
}

inline void showReadingArrow(QAbstractButton* button, ReadingArrow arrow)
{
    onReadingDirection(button, [button, arrow] { button->setText(readingArrow(arrow, button->layoutDirection())); });
}

} // namespace tarvo
