#include "core/theme/app_style.h"

#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QSlider>
#include <QStyleOption>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTabBar>

namespace tarvo {

namespace {

// A style sheet draws a slider's sub-page left of the handle whatever the reading direction, so a
// right-to-left slider, whose minimum sits at the right, would fill the part above its value. The
// slider is told which side its value grows from, and the sheet fills that side.
bool sliderFillsFromRight(const QSlider* slider)
{
    return slider->orientation() == Qt::Horizontal
           && (slider->layoutDirection() == Qt::RightToLeft) != slider->invertedAppearance();
}

class SliderFillSideWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutDirectionChange) {
            auto* slider = static_cast<QSlider*>(watched);
            if (slider->property("fillsFromRight").toBool() != sliderFillsFromRight(slider)) {
                slider->setProperty("fillsFromRight", sliderFillsFromRight(slider));
                slider->style()->unpolish(slider);
                slider->style()->polish(slider);
                slider->update();
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

SliderFillSideWatch* sliderFillSideWatch()
{
    static auto* watch = new SliderFillSideWatch(qApp);
    return watch;
}

} // namespace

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

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const AppThemeData theme = AppTheme::installed();
    const AppSemanticColors& r = theme.roles;
    const bool enabled = option->state & State_Enabled;
    const bool on = option->state & (State_On | State_NoChange);
    WidgetStates states;
    if (!enabled)
        states |= WidgetState::disabled;
    if (on)
        states |= WidgetState::selected;
    // Selected and enabled takes the accent; anything else keeps the outline only.
    const std::optional<QRgb> fill = AppTheme::whenEnabledAndSelected(r.accent, states);
    const QColor outline = QColor::fromRgba(!enabled ? r.textMuted : fill ? *fill : (theme.highContrast ? r.borderStrong : r.textSecondary));
    const double width = theme.highContrast ? 2.0 : 1.5;
    const QRectF box = QRectF(option->rect).adjusted(width / 2 + 1, width / 2 + 1, -width / 2 - 1, -width / 2 - 1);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (element == PE_IndicatorCheckBox) {
        painter->setPen(QPen(outline, width));
        painter->setBrush(fill ? QColor::fromRgba(*fill) : QColor(Qt::transparent));
        painter->drawRoundedRect(box, AppRadius::checkbox, AppRadius::checkbox);
        if (on) {
            QPen mark(QColor::fromRgba(AppTheme::whenEnabledAndSelected(r.onAccent, states).value_or(r.textMuted)), 2);
            mark.setCapStyle(Qt::RoundCap);
            mark.setJoinStyle(Qt::RoundJoin);
            painter->setPen(mark);
            const QRectF b = box.adjusted(3, 3, -3, -3);
            painter->drawPolyline(QPolygonF({QPointF(b.left(), b.center().y()), QPointF(b.left() + b.width() * 0.4, b.bottom()),
                                             QPointF(b.right(), b.top())}));
        }
    } else {
        painter->setPen(QPen(outline, width));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(box);
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(outline);
            painter->drawEllipse(box.center(), box.width() / 4, box.height() / 4);
        }
    }
    painter->restore();
}

void AppStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    const bool clickable = (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget)
                            || qobject_cast<QTabBar*>(widget) || qobject_cast<QAbstractSlider*>(widget))
                           && !qobject_cast<QScrollBar*>(widget);
    if (clickable && !widget->testAttribute(Qt::WA_SetCursor))
        widget->setCursor(Qt::PointingHandCursor);
    if (auto* slider = qobject_cast<QSlider*>(widget)) {
        slider->setProperty("fillsFromRight", sliderFillsFromRight(slider));
        slider->installEventFilter(sliderFillSideWatch());
    }
}

} // namespace tarvo
