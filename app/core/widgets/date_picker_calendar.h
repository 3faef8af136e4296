#pragma once

#include "core/theme/app_theme.h"

#include <QCalendarWidget>
#include <QPainter>

#include <algorithm>

namespace tarvo {

// The date picker's month grid. Today keeps a thin accent ring, in the shape of the theme's
// buttons, until it is the selected day; the high-contrast themes leave the grid to the toolkit.
class DatePickerCalendar : public QCalendarWidget {
public:
    using QCalendarWidget::QCalendarWidget;

    // Whether the day is drawn with the ring.
    bool ringsDay(QDate date) const
    {
        return !AppTheme::installed().highContrast && date == QDate::currentDate() && date != selectedDate();
    }

protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override
    {
        QCalendarWidget::paintCell(painter, rect, date);
        if (!ringsDay(date))
            return;
        const AppThemeData theme = AppTheme::installed();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(QColor::fromRgba(theme.roles.accent), 1));
        painter->setBrush(Qt::NoBrush);
        const qreal radius = std::min<qreal>(theme.buttonRadius, std::min(rect.width(), rect.height()) / 2.0);
        painter->drawRoundedRect(QRectF(rect).adjusted(1.5, 1.5, -1.5, -1.5), radius, radius);
        painter->restore();
    }
};

} // namespace tarvo
