#pragma once

#include "core/theme/app_theme.h"

#include <QCalendarWidget>
#include <QPainter>

#include <algorithm>

namespace tarvo {

// The date picker's month grid. The selected day is filled in the shape of the theme's buttons,
// and today keeps a thin accent ring in that shape until it is the selected day; the high-contrast
// themes leave the grid to the toolkit.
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
        const AppThemeData theme = AppTheme::installed();
        const qreal radius = std::min<qreal>(theme.buttonRadius, std::min(rect.width(), rect.height()) / 2.0);
        if (!theme.highContrast && date == selectedDate()) {
            // The toolkit would fill the whole square cell.
            painter->save();
            painter->fillRect(rect, QColor::fromRgba(theme.roles.surface1));
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor::fromRgba(theme.roles.selectionBg));
            painter->drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), radius, radius);
            painter->setPen(QColor::fromRgba(theme.roles.onSelectionBg));
            painter->drawText(rect, Qt::AlignCenter, locale().toString(date.day()));
            painter->restore();
            return;
        }
        QCalendarWidget::paintCell(painter, rect, date);
        if (!ringsDay(date))
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(QColor::fromRgba(theme.roles.accent), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(rect).adjusted(1.5, 1.5, -1.5, -1.5), radius, radius);
        painter->restore();
    }
};

} // namespace tarvo
