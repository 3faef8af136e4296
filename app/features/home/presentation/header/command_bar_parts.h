#pragma once

// The pieces the home header's command bar is made of: the command buttons under the field, the
// field's box, the download button and the bar that places them. Only the header's own files
// include this.

#include "features/home/presentation/header/command_bar_layout.h"
#include "core/theme/app_theme.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/leading_icon_button.h"

#include <QApplication>
#include <QEasingCurve>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace tarvo {

// The colours and the shake the header's pieces share.
namespace header_look {

inline QColor accentColor()
{
    const AppThemeData theme = AppTheme::installed();
    return QColor::fromRgba(theme.scheme.primary);
}

inline QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(std::clamp(alpha, 0.0, 1.0));
    return color;
}

inline QColor blend(const QColor& from, const QColor& to, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t,
                            from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

inline bool isDarkTheme() { return AppTheme::installed().brightness == Brightness::dark; }

// The attention shake: 0 to -5, to +5, to -3, to 0, weighted 1:2:2:1.
inline double shakeOffset(double t)
{
    struct Leg {
        double from, to, weight;
        QEasingCurve::Type curve;
    };
    static const std::array<Leg, 4> legs{{{0, -5, 1, QEasingCurve::OutCubic},
                                          {-5, 5, 2, QEasingCurve::InOutCubic},
                                          {5, -3, 2, QEasingCurve::InOutCubic},
                                          {-3, 0, 1, QEasingCurve::OutCubic}}};
    double start = 0;
    for (const Leg& leg : legs) {
        const double span = leg.weight / 6.0;
        if (t <= start + span || &leg == &legs.back()) {
            const double local = std::clamp((t - start) / span, 0.0, 1.0);
            return leg.from + (leg.to - leg.from) * QEasingCurve(leg.curve).valueForProgress(local);
        }
        start += span;
    }
    return 0;
}

} // namespace header_look

// The square command under the field row: icon, label under it, an optional count badge.
class IconColumnButton : public QToolButton {
public:
    IconColumnButton(const QString& identifier, const QIcon& icon, const QString& label, const QString& tooltip,
                     QWidget* parent)
        : QToolButton(parent)
    {
        setObjectName(identifier);
        setIcon(icon);
        setIconSize(QSize(22, 22));
        setText(label);
        setToolTip(tooltip);
        setAccessibleName(label);
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        setAutoRaise(false);
        setCursor(Qt::PointingHandCursor);
        // The label is in the icon's colour, not the accent of the application's buttons; a
        // disabled one keeps the palette's muted text.
        QPalette labelled = palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            labelled.setColor(group, QPalette::ButtonText, labelled.color(group, QPalette::Text));
        setPalette(labelled);
    }

    void setBadgeCount(int count)
    {
        if (m_badge == count)
            return;
        m_badge = count;
        update();
    }
    int badgeCount() const { return m_badge; }

    void setTapEnabled(bool enabled)
    {
        setEnabled(enabled);
        setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

protected:
    // Its tooltip stands centred under it, half its height plus 8 below its centre, rather than
    // under the pointer wherever the pointer rests on it.
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip || toolTip().isEmpty())
            return QToolButton::event(event);
        QToolTip::showText(mapToGlobal(QPoint(width() / 2, height())), toolTip(), this);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->inherits("QTipLabel"))
                top->move(mapToGlobal(QPoint(width() / 2, height() / 2 + height() / 2 + 8)) - QPoint(top->frameGeometry().width() / 2, 0));
        }
        return true;
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (isEnabled() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            click();
            return;
        }
        QToolButton::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent* event) override
    {
        QToolButton::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (hasFocus()) {
            painter.setPen(QPen(header_look::accentColor(), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
        }
        if (m_badge <= 0)
            return;
        const QString text = commandBadgeText(m_badge);
        QFont small = font();
        small.setPixelSize(10);
        small.setBold(true);
        painter.setFont(small);
        const int w = std::max(16, QFontMetrics(small).horizontalAdvance(text) + 8);
        const QRect pill(width() / 2 + 4, 4, w, 16);
        const AppThemeData theme = AppTheme::installed();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(theme.badgeBackground));
        painter.drawRoundedRect(pill, 8, 8);
        painter.setPen(QColor::fromRgba(theme.badgeText));
        painter.drawText(pill, Qt::AlignCenter, text);
    }

private:
    int m_badge = 0;
};

// The URL field's box: it draws the resting, focus, loading-glow, flash and drag-hover looks
// itself, so the glow repaints without a relayout. A change between those looks eases over 150 ms
// from what was shown; the glow and the flash move on their own.
class CommandFieldFrame : public QWidget {
public:
    explicit CommandFieldFrame(QWidget* parent) : QWidget(parent), m_ease(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("home-url-input"));
        m_ease->setStartValue(0.0);
        m_ease->setEndValue(1.0);
        connect(m_ease, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_progress = value.toDouble();
            update();
        });
    }

    double glow = 0;
    double flash = 0;

    // The states that pick the look; a change eases from the look shown at that moment.
    void setStates(bool loading, bool dragHover, bool focused)
    {
        if (loading == m_loading && dragHover == m_dragHover && focused == m_focused)
            return;
        const Look shown = shownLook();
        m_loading = loading;
        m_dragHover = dragHover;
        m_focused = focused;
        m_from = shown;
        m_ease->stop();
        if (DesktopAppearance::instance().animationsDisabled() || !isVisible()) {
            m_progress = 1.0;
        } else {
            m_progress = 0;
            m_ease->setDuration(150);
            m_ease->start();
        }
        update();
    }
    bool easing() const { return m_ease->state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Look look = shownLook();
        painter.setPen(QPen(look.border, look.width));
        painter.setBrush(look.fill);
        const double inset = look.width / 2;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 14, 14);
    }

private:
    struct Look {
        QColor fill;
        QColor border;
        double width = 1;
    };

    Look targetLook() const
    {
        const AppThemeData theme = AppTheme::installed();
        const QColor accent = header_look::accentColor();
        const bool dark = theme.brightness == Brightness::dark;
        const QColor resting = QColor::fromRgba(theme.inputFill);
        Look look;
        look.fill = resting;
        if (m_dragHover)
            look.fill = header_look::withAlpha(accent, 0.08);
        else if (m_loading)
            look.fill = header_look::blend(resting, accent, (dark ? 0.12 : 0.06) * glow);
        look.border = dark ? QColor::fromRgba(theme.inputBorder.color) : QColor(0, 0, 0, 41);
        if (flash > 0) {
            look.border = header_look::blend(QColor(0, 0, 0, 0), accent, flash);
            look.width = 1.5;
        } else if (m_loading) {
            look.border = header_look::blend(header_look::withAlpha(accent, 0.25), header_look::withAlpha(accent, 0.70), glow);
            look.width = 1 + 0.5 * glow;
        }
        if (m_focused && !m_loading && flash == 0) {
            look.border = header_look::withAlpha(accent, 0.70);
            look.width = 1.25;
        }
        return look;
    }

    Look shownLook() const
    {
        const Look target = targetLook();
        if (!m_from.fill.isValid() || m_progress >= 1.0)
            return target;
        return {header_look::blend(m_from.fill, target.fill, m_progress), header_look::blend(m_from.border, target.border, m_progress),
                m_from.width + (target.width - m_from.width) * m_progress};
    }

    QVariantAnimation* m_ease;
    Look m_from;
    double m_progress = 1.0;
    bool m_loading = false;
    bool m_dragHover = false;
    bool m_focused = false;
};

// The download button. When what it is for changes, its old label fades out over 150 ms while the
// new one fades in; its icon and its width change at once.
class CtaButton : public LeadingIconButton {
public:
    explicit CtaButton(QWidget* parent) : LeadingIconButton(parent), m_fade(new QVariantAnimation(this))
    {
        m_fade->setStartValue(0.0);
        m_fade->setEndValue(1.0);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_progress = value.toDouble();
            update();
        });
        connect(m_fade, &QVariantAnimation::finished, this, [this] {
            m_leaving.clear();
            update();
        });
    }

    void setShades(const QColor& rest, const QColor& hover, const QColor& pressed)
    {
        m_rest = rest;
        m_hover = hover;
        m_pressed = pressed;
    }

    // The text is the new label at once (for the layout and assistive technology); only the
    // painting crosses over.
    void setLabel(const QString& text, const QString& switchKey)
    {
        const bool switched = !m_switchKey.isEmpty() && switchKey != m_switchKey;
        m_switchKey = switchKey;
        if (switched && isVisible() && !DesktopAppearance::instance().animationsDisabled()) {
            m_leaving = placement().shownText;
            m_progress = 0;
            m_fade->stop();
            m_fade->setDuration(150);
            m_fade->start();
        }
        setText(text);
    }
    bool crossFading() const { return m_fade->state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        LeadingIconButton::paintEvent(event);
        if (m_leaving.isEmpty() || m_progress >= 1.0)
            return;
        // While the labels cross, the icon and both labels stand as one centred group whose label
        // slot is as wide as the wider label, both labels centred in it; the group settles to the
        // new label's width when the old one is gone.
        const Placement placed = placement();
        const QRect group = placed.icon.isValid() && !icon().isNull() ? placed.icon.united(placed.text) : placed.text;
        const int iconWidth = placed.icon.isValid() && !icon().isNull() ? placed.icon.width() : 0;
        const int spacing = iconWidth > 0 ? std::max(0, group.width() - iconWidth - placed.text.width()) : 0;
        const int leavingWidth = fontMetrics().horizontalAdvance(m_leaving);
        const int slot = std::max(placed.text.width(), leavingWidth);
        const int width = iconWidth + spacing + slot;
        const int left = group.center().x() - width / 2;
        const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
        const int slotLeft = rightToLeft ? left : left + iconWidth + spacing;
        const QRect slotRect(slotLeft, placed.text.top(), slot, placed.text.height());

        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? m_pressed : (underMouse() && isEnabled() ? m_hover : m_rest));
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
        if (iconWidth > 0) {
            const QRect iconRect(rightToLeft ? left + slot + spacing : left, placed.icon.top(), iconWidth, placed.icon.height());
            painter.drawPixmap(iconRect, icon().pixmap(iconSize(), devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled));
        }
        painter.setPen(Qt::white);
        painter.setFont(font());
        painter.setOpacity(1.0 - m_progress);
        painter.drawText(slotRect, Qt::AlignCenter | Qt::TextSingleLine, m_leaving);
        painter.setOpacity(m_progress);
        painter.drawText(slotRect, Qt::AlignCenter | Qt::TextSingleLine, placed.shownText);
    }

private:
    QVariantAnimation* m_fade;
    QString m_switchKey;
    QString m_leaving;
    double m_progress = 1.0;
    QColor m_rest, m_hover, m_pressed;
};

// Lays the command bar out by hand: the single row or the stack depends on measured widths. It is
// handed the layout for a width and the controls it places (the preview card, while one stands in
// the field's place, is asked for each time).
class CommandBar : public QWidget {
public:
    struct Controls {
        QWidget* field = nullptr;
        std::function<QWidget*()> previewCard;
        QWidget* download = nullptr;
        QWidget* history = nullptr;
        QWidget* batch = nullptr;
    };

    CommandBar(std::function<CommandBarLayout(int)> layoutFor, QWidget* parent) : QWidget(parent), m_layoutFor(std::move(layoutFor))
    {
        setObjectName(QStringLiteral("home-command-bar"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setControls(Controls controls) { m_controls = std::move(controls); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return m_layoutFor(width).height; }
    QSize sizeHint() const override { return QSize(800, m_layoutFor(width() > 0 ? width() : 800).height); }
    QSize minimumSizeHint() const override { return QSize(200, m_layoutFor(200).height); }

    CommandBarLayout current;
    double shake = 0;

    void place()
    {
        current = m_layoutFor(width());
        QRect field = current.field;
        field.translate(static_cast<int>(std::lround(shake)), 0);
        m_controls.field->setGeometry(field);
        if (QWidget* preview = m_controls.previewCard())
            preview->setGeometry(current.field);
        m_controls.download->setGeometry(current.download);
        m_controls.history->setGeometry(current.history);
        m_controls.batch->setGeometry(current.batch);
        if (height() != current.height)
            updateGeometry();
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    std::function<CommandBarLayout(int)> m_layoutFor;
    Controls m_controls;
};

} // namespace tarvo
