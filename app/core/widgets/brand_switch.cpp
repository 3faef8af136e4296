/*
 * Draws an animated on/off switch and a list row that carries one. A click, a key or an assistive
 * action only asks for a change: it passes the opposite value to the callback, and the switch
 * keeps its value until setValue is called. setValue then animates m_position between 0 (off) and
 * 1 (on), and each step moves the thumb widget and repaints the track beneath it. The row shares
 * its callback with its switch and reads the current value from it, so there is one value to keep
 * right.
 */
#include "core/widgets/brand_switch.h"

#include "core/widgets/elided_label.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/app_icon.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tarvo {

namespace {

// Assistive technology reads the switch as an enabled toggle whose toggled state is its value,
// and can toggle it.
class BrandSwitchAccessible : public QAccessibleWidget {
public:
    explicit BrandSwitchAccessible(BrandSwitch* target) : QAccessibleWidget(target, QAccessible::CheckBox) {}

    QAccessible::State state() const override
    {
        // Starts from the base state so that focus, disabled and similar flags are kept.
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = target()->value();
        return s;
    }
    QStringList actionNames() const override
    {
        return target()->isEnabled() ? QStringList{pressAction(), toggleAction()} : QStringList();
    }
    void doAction(const QString& name) override
    {
        // Actions arrive here directly, not as input events, so Qt's blocking of input to disabled
        // widgets does not apply and the enabled state has to be tested again.
        if (target()->isEnabled() && (name == pressAction() || name == toggleAction()))
            target()->toggle();
    }

private:
    // The cast holds because the constructor accepts nothing but a BrandSwitch.
    BrandSwitch* target() const { return static_cast<BrandSwitch*>(widget()); }
};

// The thumb is a widget of its own, so that it can be found and looked at by its key; the switch
// moves it and takes every click on it.
class BrandSwitchThumb : public QWidget {
public:
    BrandSwitchThumb(BrandSwitch* owner) : QWidget(owner), m_owner(owner)
    {
        setObjectName(QStringLiteral("brand_switch_thumb"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The colour changes at once; only the place moves.
        p.setBrush(QColor::fromRgba(m_owner->thumbColor()));
        p.drawEllipse(QRectF(rect()));
    }

private:
    BrandSwitch* m_owner;
};

// Qt offers each factory a class name and an object. Returning null for other classes lets Qt go
// on to its remaining factories.
QAccessibleInterface* brandSwitchFactory(const QString& className, QObject* object)
{
    // The name must match the meta-object's, namespace included. If the class is renamed or moved,
    // this comparison fails silently and the switch loses its toggle role for readers.
    if (className == QLatin1String("tarvo::BrandSwitch") && object && object->isWidgetType())
        return new BrandSwitchAccessible(static_cast<BrandSwitch*>(object));
    return nullptr;
}

} // namespace

BrandSwitch::BrandSwitch(bool value, std::function<void(bool)> onChanged, std::optional<QRgb> activeTrackColor,
                         std::optional<QRgb> activeThumbColor, QWidget* parent)
    : QWidget(parent), m_value(value), m_onChanged(std::move(onChanged)), m_activeTrack(activeTrackColor),
      m_activeThumb(activeThumbColor), m_position(value ? 1.0 : 0.0), m_animation(new QVariantAnimation(this))
{
    // A static initialiser runs once, so the factory is installed with the first switch and not
    // again for later ones.
    static const bool accessible = [] {
        QAccessible::installFactory(&brandSwitchFactory);
        return true;
    }();
    Q_UNUSED(accessible);
    setObjectName(QStringLiteral("brand_switch_track"));
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("switch"));
    m_animation->setDuration(160);
    // This curve does not overshoot, so m_position stays within 0..1, which the colour blend in
    // paintEvent relies on.
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // The handler reaches m_thumb through placeThumb, but the thumb is created only below. That
    // works because the animation first starts in setValue.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_position = v.toDouble();
        placeThumb();
        update();
    });
    m_thumb = new BrandSwitchThumb(this);
    placeThumb();
}

QRectF BrandSwitch::trackRect() const
{
    // 2 on the left and right, 6 above and below.
    return QRectF(2, 6, m_size.trackWidth, m_size.trackHeight);
}

// Travel is the free width left after both insets and the thumb itself. Position 0 puts the thumb
// one inset from the left edge, 1 puts it one inset from the right edge, and 0.5 lies halfway.
QRectF BrandSwitch::thumbRect() const
{
    const QRectF track = trackRect();
    const double travel = m_size.trackWidth - 2 * m_size.thumbInset - m_size.thumbDiameter;
    const double x = track.left() + m_size.thumbInset + travel * m_position;
    return QRectF(x, track.center().y() - m_size.thumbDiameter / 2, m_size.thumbDiameter, m_size.thumbDiameter);
}

void BrandSwitch::placeThumb()
{
    m_thumb->setGeometry(thumbRect().toRect());
    // Setting an unchanged geometry repaints nothing, so the update is needed for a new thumb
    // colour to show even when the rounded place is the same.
    m_thumb->update();
}

// Does not call the callback, so an owner may call this from within it without starting a loop.
// Setting the present value again does nothing.
void BrandSwitch::setValue(bool value)
{
    if (value == m_value)
        return;
    m_value = value;
    m_animation->stop();
    // Starts from where the thumb is now, not from an end. Turned off again at 0.4, it slides from
    // 0.4 back to 0 without a jump, still over the full duration.
    m_animation->setStartValue(m_position);
    m_animation->setEndValue(value ? 1.0 : 0.0);
    m_animation->start();
    QAccessible::State state;
    // In a state change event the flags name what changed, not the new value, so this is true when
    // switching off as well. Readers fetch the value through state(), which is why m_value is set
    // beforehand.
    state.checked = true;
    QAccessibleStateChangeEvent event(this, state);
    QAccessible::updateAccessibility(&event);
}

// The colour for the current value, without the blend that paintEvent shows while the thumb is
// moving.
QRgb BrandSwitch::trackFill() const
{
    const AppSemanticColors r = AppColors::roles();
    return m_value ? m_activeTrack.value_or(r.accent) : r.surface3;
}

QRgb BrandSwitch::trackBorder() const
{
    const AppSemanticColors r = AppColors::roles();
    if (m_focusHighlight)
        return r.focus;
    return m_value ? m_activeTrack.value_or(r.accent) : r.borderStrong;
}

double BrandSwitch::trackBorderWidth() const
{
    return m_focusHighlight ? 2 : 1;
}

QRgb BrandSwitch::thumbColor() const
{
    const AppSemanticColors r = AppColors::roles();
    return m_value ? m_activeThumb.value_or(r.onAccent) : r.textSecondary;
}

void BrandSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppSemanticColors r = AppColors::roles();
    const QRgb on = m_activeTrack.value_or(r.accent);
    // Fill and border move with the thumb.
    auto mix = [this](QRgb a, QRgb b) {
        const double t = m_position;
        return QColor::fromRgbF(qRed(a) / 255.0 * (1 - t) + qRed(b) / 255.0 * t,
                                qGreen(a) / 255.0 * (1 - t) + qGreen(b) / 255.0 * t,
                                qBlue(a) / 255.0 * (1 - t) + qBlue(b) / 255.0 * t,
                                qAlpha(a) / 255.0 * (1 - t) + qAlpha(b) / 255.0 * t);
    };
    const QRectF track = trackRect();
    const double bw = trackBorderWidth();
    p.setBrush(mix(r.surface3, on));
    p.setPen(QPen(m_focusHighlight ? QColor::fromRgba(r.focus) : mix(r.borderStrong, on), bw));
    // A pen is centred on its outline, so the rectangle shrinks by half the border width to keep
    // the stroke inside the track: 0.5 normally, 1 with the focus highlight.
    p.drawRoundedRect(track.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), 11, 11);
    // The thumb's shadow lies on the track, beneath the thumb widget.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 41));
    // Uses the thumb's real geometry, already rounded to whole pixels, so the shadow cannot drift
    // from the thumb during the slide. It sits 1 pixel lower and half a pixel wider on each side.
    p.drawEllipse(QRectF(m_thumb->geometry()).translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5));
}

// Common end of the mouse, key and assistive paths. It leaves m_value alone, so an owner that
// refuses the change simply does not call setValue.
void BrandSwitch::toggle()
{
    if (m_onChanged)
        m_onChanged(!m_value);
}

void BrandSwitch::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the switch cancels the click. The event stays accepted, so it does not
    // climb to a surrounding tile, whose handler would report the change a second time.
    if (rect().contains(event->position().toPoint()))
        toggle();
}

void BrandSwitch::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        toggle();
        return;
    }
    QWidget::keyPressEvent(event);
}

void BrandSwitch::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The highlight is for keyboard focus, not for a click.
    m_focusHighlight = event->reason() != Qt::MouseFocusReason;
    update();
}

void BrandSwitch::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_focusHighlight = false;
    update();
}

BrandSwitchListTile::BrandSwitchListTile(bool value, std::function<void(bool)> onChanged, const QString& title,
                                         const QString& subtitle, const QString& leadingIcon,
                                         std::optional<QMargins> contentPadding, bool dense, QWidget* parent)
    : QWidget(parent), m_onChanged(std::move(onChanged))
{
    const AppSemanticColors r = AppColors::roles();
    const AppTextTheme& text = AppTypography::textTheme();
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    // Given padding replaces all four margins, and then dense has no effect.
    row->setContentsMargins(contentPadding.value_or(QMargins(16, dense ? 4 : 8, 16, dense ? 4 : 8)));
    row->setSpacing(16);
    if (!leadingIcon.isEmpty()) {
        auto* icon = new QLabel(this);
        icon->setPixmap(AppIcon::icon(leadingIcon, QColor::fromRgba(r.textSecondary), 24).pixmap(24, 24));
        row->addWidget(icon);
    }
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setFont(text.bodyLarge.font(font()));
    texts->addWidget(m_title);
    if (!subtitle.isEmpty()) {
        m_subtitle = new SpacedLabel(subtitle, text.bodySmall.lineHeight, this);
        m_subtitle->setWordWrap(true);
        m_subtitle->setFont(text.bodySmall.font(font()));
        m_subtitle->setProperty("role", QStringLiteral("secondary"));
        texts->addWidget(m_subtitle);
    }
    row->addLayout(texts, 1);
    // The switch gets a copy of the callback and the tile keeps its own, so a click on either asks
    // for the same change.
    m_switch = new BrandSwitch(value, m_onChanged, std::nullopt, std::nullopt, this);
    row->addWidget(m_switch);
}

// Swaps the labels for one-line ones in place. Calling it again changes nothing, because labels
// already swapped are skipped, as is a missing subtitle.
void BrandSwitchListTile::cutTextsToOneLine()
{
    // Iterates over the addresses of the members, so that the members themselves end up pointing
    // at the new labels.
    for (QLabel** label : {&m_title, &m_subtitle}) {
        QLabel* old = *label;
        if (!old || dynamic_cast<OneLineLabel*>(old))
            continue;
        auto* cut = new OneLineLabel(old->text(), this);
        cut->setFont(old->font());
        // The replacement inherits nothing from the old label, so font and role are carried over
        // by hand. The title has no role, and copying the invalid value leaves it unset.
        cut->setProperty("role", old->property("role"));
        cut->setToolTip(old->text().toHtmlEscaped());
        // The labels sit in a nested layout, hence the recursive search. The call returns the old
        // layout item, which is now ours to delete; that does not delete the label, so it is
        // deleted separately.
        if (QLayoutItem* replaced = layout()->replaceWidget(old, cut, Qt::FindChildrenRecursively))
            delete replaced;
        delete old;
        *label = cut;
    }
}

// Handles clicks on the row outside the switch. The wanted value is derived from the switch, so it
// is right even after setValue was called on the switch directly.
void BrandSwitchListTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (rect().contains(event->position().toPoint()) && m_onChanged)
        m_onChanged(!m_switch->value());
}

} // namespace tarvo
