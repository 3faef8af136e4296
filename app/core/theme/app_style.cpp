#include "core/theme/app_style.h"

#include "core/theme/app_theme.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTabBar>

namespace tarvo {

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const
{
    if (hint == SH_ToolTip_WakeUpDelay)
        return AppTheme::installed().tooltipDelayMs;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == PM_ScrollBarExtent)
        return qRound(AppTheme::installed().scrollbarThickness);
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void AppStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    const bool clickable = (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget)
                            || qobject_cast<QTabBar*>(widget) || qobject_cast<QAbstractSlider*>(widget))
                           && !qobject_cast<QScrollBar*>(widget);
    if (clickable && !widget->testAttribute(Qt::WA_SetCursor))
        widget->setCursor(Qt::PointingHandCursor);
}

} // namespace tarvo
