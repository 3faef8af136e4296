#include "core/theme/app_style.h"

#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QCalendarWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLineEdit>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyleOption>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTabBar>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextEdit>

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

// An empty field lines its cursor up on the side the keyboard writes from, and this desktop's
// input reports left to right whatever the language: in Arabic the cursor and the password dots
// waited at the left of the field while its Arabic hint stood at the right, and a Latin text
// typed in stuck to the left. A field that starts its lines at its start (one centred or set to
// the end on purpose keeps its side) starts them where the screen's language starts its lines,
// from its first look and after each live switch. Read-only text views keep the lines they show.
bool startsAtLineStart(Qt::Alignment alignment)
{
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    return horizontal == Qt::AlignLeft || horizontal == (Qt::AlignAbsolute | Qt::AlignLeft)
           || horizontal == (Qt::AlignAbsolute | Qt::AlignRight);
}

Qt::Alignment onLineStart(Qt::Alignment alignment, const QWidget* field)
{
    return (alignment & ~Qt::AlignHorizontal_Mask) | Qt::AlignAbsolute
           | (field->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft);
}

void alignFieldToLineStart(QWidget* field)
{
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        if (startsAtLineStart(line->alignment()))
            line->setAlignment(onLineStart(line->alignment(), line));
        return;
    }
    QTextDocument* document = nullptr;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field); plain && !plain->isReadOnly())
        document = plain->document();
    else if (auto* rich = qobject_cast<QTextEdit*>(field); rich && !rich->isReadOnly())
        document = rich->document();
    if (!document)
        return;
    QTextOption option = document->defaultTextOption();
    if (!startsAtLineStart(option.alignment()) || option.alignment() == onLineStart(option.alignment(), field))
        return;
    option.setAlignment(onLineStart(option.alignment(), field));
    document->setDefaultTextOption(option);
}

class FieldLineStartWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutDirectionChange)
            alignFieldToLineStart(static_cast<QWidget*>(watched));
        return QObject::eventFilter(watched, event);
    }
};

FieldLineStartWatch* fieldLineStartWatch()
{
    static auto* watch = new FieldLineStartWatch(qApp);
    return watch;
}

// Whether a widget lies in the settings content, or in a dialog that content opened.
bool insideSettingsLook(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->property("settingsLook").toBool())
            return true;
    return false;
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
    if (element == PE_FrameTabBarBase) {
        // The divider along the side the tabs stand on, in the theme's divider colour; the sheet
        // asks for it only where the theme shows one.
        const auto* base = qstyleoption_cast<const QStyleOptionTabBarBase*>(option);
        if (!base)
            return;
        const QRect r = option->rect;
        QRect line;
        switch (base->shape) {
        case QTabBar::RoundedSouth:
        case QTabBar::TriangularSouth: line = QRect(r.left(), r.top(), r.width(), 1); break;
        case QTabBar::RoundedWest:
        case QTabBar::TriangularWest: line = QRect(r.right(), r.top(), 1, r.height()); break;
        case QTabBar::RoundedEast:
        case QTabBar::TriangularEast: line = QRect(r.left(), r.top(), 1, r.height()); break;
        default: line = QRect(r.left(), r.bottom(), r.width(), 1); break;
        }
        painter->fillRect(line, QColor::fromRgba(AppTheme::installed().dividerColor));
        return;
    }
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
    QRgb rest = theme.highContrast ? r.borderStrong : r.textSecondary;
    double width = theme.highContrast ? 2.0 : 1.5;
    // The settings content draws its own: an unchecked box in the border colour 1.5 wide, an
    // unselected radio in the scheme's variant text colour.
    if (insideSettingsLook(widget)) {
        rest = element == PE_IndicatorCheckBox ? AppColors::border(theme.brightness) : theme.scheme.onSurfaceVariant;
        width = 1.5;
    }
    const QColor outline = QColor::fromRgba(!enabled ? r.textMuted : fill ? *fill : rest);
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

namespace {

// The label as the tab shows it: an ampersand alone marks the mnemonic and is not drawn, a doubled
// one is drawn once.
QString tabLabelAsShown(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        shown.append(text.at(i));
    }
    return shown;
}

constexpr int kTabIndicatorThickness = 3;

// Where the indicator of a bar's selected tab lies: under its label (text and icon, in the
// semi-bold face the theme gives a selected tab), centred in the tab, on the tab's edge towards
// the pages. Empty where none shows.
QRect tabIndicatorRect(const QTabBar& bar)
{
    const int index = bar.currentIndex();
    if (index < 0 || bar.property("tabIndicator").toString() == QLatin1String("none"))
        return {};
    const QTabBar::Shape shape = bar.shape();
    const bool north = shape == QTabBar::RoundedNorth || shape == QTabBar::TriangularNorth;
    const bool south = shape == QTabBar::RoundedSouth || shape == QTabBar::TriangularSouth;
    const QRect tab = bar.tabRect(index);
    if ((!north && !south) || !tab.isValid())
        return {};
    QFont font = bar.font();
    font.setWeight(QFont::DemiBold);
    const QString text = tabLabelAsShown(bar.tabText(index));
    int label = QFontMetrics(font).horizontalAdvance(text);
    if (!bar.tabIcon(index).isNull())
        label += bar.iconSize().width() + (text.isEmpty() ? 0 : 4);
    const int width = std::min(label, tab.width());
    if (width <= 0)
        return {};
    const int left = tab.center().x() - width / 2 + 1;
    return north ? QRect(left, tab.bottom() - kTabIndicatorThickness + 1, width, kTabIndicatorThickness)
                 : QRect(left, tab.top(), width, kTabIndicatorThickness);
}

// A bar that draws its own look (the same opt-out as the indicator's, read when the bar is
// polished) keeps its own label size; every other bar is marked for the theme's navigation size.
void markTabLabels(QTabBar& bar)
{
    const bool own = bar.property("tabIndicator").toString() == QLatin1String("none");
    bar.setProperty("tabLabel", own ? QString() : QStringLiteral("nav"));
}

// Paints the indicator over a bar once the bar has painted itself: the style sheet draws the tabs
// and never hands their drawing to the style below it.
class TabIndicatorPainter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return QObject::eventFilter(watched, event);
        auto* bar = static_cast<QTabBar*>(watched);
        const QRect indicator = tabIndicatorRect(*bar);
        if (indicator.isEmpty())
            return QObject::eventFilter(watched, event);
        static_cast<QObject*>(bar)->event(event); // the bar paints first, then the indicator over it
        // Rounded on the side towards the label, square on the tab's edge.
        const bool north = bar->shape() == QTabBar::RoundedNorth || bar->shape() == QTabBar::TriangularNorth;
        QPainterPath pill;
        pill.addRoundedRect(QRectF(indicator).adjusted(0, north ? 0 : -kTabIndicatorThickness, 0,
                                                       north ? kTabIndicatorThickness : 0),
                            kTabIndicatorThickness, kTabIndicatorThickness);
        QPainter painter(bar);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(indicator.intersected(static_cast<QPaintEvent*>(event)->rect()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(AppTheme::installed().roles.accent));
        painter.drawPath(pill);
        return true;
    }
};

TabIndicatorPainter* tabIndicatorPainter()
{
    static auto* painter = new TabIndicatorPainter(qApp);
    return painter;
}

} // namespace

QIcon AppStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const
{
    // The date picker's month arrows stand on the accent header; the picker itself already picks
    // the arrow for the reading direction, so the drawing is not mirrored again.
    const bool monthArrow = (standardIcon == SP_ArrowLeft || standardIcon == SP_ArrowRight)
                            && qobject_cast<const QCalendarWidget*>(widget);
    const AppThemeData theme = AppTheme::installed();
    if (!monthArrow || theme.highContrast)
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    const qreal ratio = widget->devicePixelRatioF();
    QPixmap picture(QSize(20, 20) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor::fromRgba(theme.roles.onAccent), 2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    const qreal tip = standardIcon == SP_ArrowLeft ? 7.5 : 12.5;
    const qreal arms = standardIcon == SP_ArrowLeft ? 12.5 : 7.5;
    const QPointF chevron[] = {{arms, 5}, {tip, 10}, {arms, 15}};
    painter.drawPolyline(chevron, 3);
    painter.end();
    return QIcon(picture);
}

namespace {

// A themed card of a brand whose cards are raised casts a soft shadow in place of a border. The
// shadow is the card's own effect, so a card that has an effect of its own keeps it, and a card
// inside another effect gets none (one effect cannot draw inside another).
void raiseThemedCard(QFrame* card)
{
    static const QString kShadowName = QStringLiteral("card-elevation");
    const double elevation = AppTheme::installed().cardElevation;
    auto* ours = qobject_cast<QGraphicsDropShadowEffect*>(card->graphicsEffect());
    if (ours && ours->objectName() != kShadowName)
        return;
    if (elevation <= 0) {
        if (ours)
            card->setGraphicsEffect(nullptr);
        return;
    }
    for (QWidget* up = card->parentWidget(); up; up = up->parentWidget())
        if (up->graphicsEffect())
            return;
    if (!ours) {
        ours = new QGraphicsDropShadowEffect(card);
        ours->setObjectName(kShadowName);
        card->setGraphicsEffect(ours);
    }
    ours->setColor(QColor(0, 0, 0, 51));
    ours->setOffset(0, elevation / 2);
    ours->setBlurRadius(elevation * 3);
}

} // namespace

void AppStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    const bool clickable = (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget)
                            || qobject_cast<QTabBar*>(widget) || qobject_cast<QAbstractSlider*>(widget))
                           && !qobject_cast<QScrollBar*>(widget);
    if (clickable && !widget->testAttribute(Qt::WA_SetCursor))
        widget->setCursor(Qt::PointingHandCursor);
    // A button that set its own minimum height (a row of a list or a menu built from buttons)
    // keeps it: the sheet's minimum would replace it at each polish. The sheet marks the height it
    // set itself, so only a height from the code counts. Runs before the sheet's rules are matched.
    if (qobject_cast<QPushButton*>(widget) && !widget->property("ownHeight").toBool() && widget->minimumHeight() > 0 &&
        !widget->property("_q_stylesheet_minh").toBool())
        widget->setProperty("ownHeight", true);
    if (auto* bar = qobject_cast<QTabBar*>(widget)) {
        bar->removeEventFilter(tabIndicatorPainter());
        bar->installEventFilter(tabIndicatorPainter());
        markTabLabels(*bar); // the sheet's rules are matched after this
    }
    if (auto* calendar = qobject_cast<QCalendarWidget*>(widget)) {
        // Today stands out in the accent until it is selected; the high-contrast themes leave the
        // picker to the toolkit.
        const AppThemeData theme = AppTheme::installed();
        QTextCharFormat today;
        if (!theme.highContrast) {
            today.setForeground(QColor::fromRgba(theme.roles.accent));
            today.setFontWeight(QFont::DemiBold);
        }
        calendar->setDateTextFormat(QDate::currentDate(), today);
    }
    if (auto* card = qobject_cast<QFrame*>(widget); card && card->property("card").toBool())
        raiseThemedCard(card);
    if (auto* slider = qobject_cast<QSlider*>(widget)) {
        slider->setProperty("fillsFromRight", sliderFillsFromRight(slider));
        slider->installEventFilter(sliderFillSideWatch());
    }
    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QTextEdit*>(widget)) {
        alignFieldToLineStart(widget);
        widget->installEventFilter(fieldLineStartWatch());
    }
}

} // namespace tarvo
