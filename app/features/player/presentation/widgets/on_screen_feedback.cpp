/*
 * Shows a brief badge over the picture for events such as a volume or speed change. Showing an
 * event stores its data and restarts a clock, and a frame timer then asks for repaints until the
 * time is up. Painting derives opacity and scale from that clock alone, so late or dropped frames
 * don't slow the animation. When the time has passed, the timer clears the data, hides the widget
 * and signals the end.
 */
#include "features/player/presentation/widgets/on_screen_feedback.h"

#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tarvo {

OnScreenFeedback::OnScreenFeedback(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("video_player_feedback"));
    // Clicks go through the badge to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // About 60 repaints a second, and only while a badge is shown.
    m_frame.setInterval(16);
    connect(&m_frame, &QTimer::timeout, this, [this] {
        // The signal comes last, after the timer has stopped and the data is gone. A slot
        // therefore sees current() empty, and may call show() without having the new badge cleared
        // by this tick.
        if (m_clock.elapsed() >= kDurationMs) {
            m_frame.stop();
            m_data.reset();
            QWidget::hide();
            Q_EMIT finished();
            return;
        }
        update();
    });
    QWidget::hide();
}

// Hides the base class's show() by name, so that one is called with its class name below. The
// sequence number grows even when the same data comes twice, which lets a repeat be told from the
// badge already up.
void OnScreenFeedback::show(FeedbackData data)
{
    m_data = std::move(data);
    ++m_sequence;
    m_clock.start();
    m_frame.start();
    QWidget::show();
    raise();
    update();
}

QString OnScreenFeedback::labelOf(const FeedbackData& data)
{
    // A volume of 1.3 reads "130%", and one without a value reads "0%".
    switch (data.type) {
    // The level bar stops at full; the number says how far past it a louder value went.
    case FeedbackType::volume: return QString::number(std::lround(data.value.value_or(0.0) * 100)) + QStringLiteral("%");
    case FeedbackType::speed: return data.text.value_or(QStringLiteral("1.0x"));
    case FeedbackType::screenshot: return data.text.value_or(QStringLiteral("Screenshot saved"));
    case FeedbackType::frameStep: return QStringLiteral("Frame");
    // An absent value is unequal to 1.0, so it counts as off; paintEvent decides the same way.
    case FeedbackType::cinemaMode: return data.value == 1.0 ? QStringLiteral("Cinema Mode") : QStringLiteral("Cinema Off");
    }
    return {};
}

QString OnScreenFeedback::iconOf(const FeedbackData& data)
{
    switch (data.type) {
    case FeedbackType::volume: {
        // Exactly zero is the muted icon, anything below 0.5 the quiet one, and 0.5 itself already
        // the loud one.
        const double level = data.value.value_or(0.0);
        if (level == 0.0)
            return QStringLiteral("volume_off");
        return level < 0.5 ? QStringLiteral("volume_down") : QStringLiteral("volume_up");
    }
    case FeedbackType::speed: return QStringLiteral("speed");
    case FeedbackType::screenshot: return data.icon.value_or(QStringLiteral("camera_alt"));
    case FeedbackType::frameStep: return data.icon.value_or(QStringLiteral("skip_next"));
    case FeedbackType::cinemaMode: return QStringLiteral("theaters");
    }
    return {};
}

void OnScreenFeedback::paintEvent(QPaintEvent*)
{
    if (!m_data)
        return;
    // A repaint can come after the end but before the timer's last tick; the cap keeps the opacity
    // from going below zero.
    const double t = std::min<double>(m_clock.elapsed(), kDurationMs);
    double opacity = 1.0;
    double scale = 1.0;
    // At 60 ms the badge has opacity 0.5 and scale 0.9. Between 120 and 560 ms both stay at 1, and
    // at 680 ms they are 0.5 and 0.975.
    if (t < 120) {
        opacity = t / 120.0;
        scale = 0.8 + 0.2 * t / 120.0;
    } else if (t > 560) {
        opacity = 1.0 - (t - 560) / 240.0;
        scale = 1.0 - 0.05 * (t - 560) / 240.0;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    // With the origin in the middle of the widget, the badge scales about its own centre and the
    // boxes below can be laid out around zero.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale, scale);
    const AppThemeData theme = AppTheme::installed();
    const QColor accent = QColor::fromRgba(theme.scheme.primary);
    const QColor light(Qt::white);
    const QColor muted(255, 255, 255, 150);
    const FeedbackType type = m_data->type;
    const bool cinemaOff = type == FeedbackType::cinemaMode && m_data->value != 1.0;
    const bool cinemaOn = type == FeedbackType::cinemaMode && !cinemaOff;
    // The icon takes the brand colour where the event is a setting the user turned to; the frame
    // step and a cinema mode turned off stay plain or muted.
    QColor iconColour = light;
    if (type == FeedbackType::speed || type == FeedbackType::screenshot || cinemaOn)
        iconColour = accent;
    else if (cinemaOff)
        iconColour = muted;
    const QString label = labelOf(*m_data);
    const QString icon = iconOf(*m_data);
    QFont font = painter.font();
    font.setPixelSize(18);
    font.setBold(true);
    painter.setFont(font);
    // Measured after the font is set, since the width of the box depends on it.
    const int textWidth = painter.fontMetrics().horizontalAdvance(label);
    constexpr double kIcon = 24;
    constexpr double kGap = 8;
    const bool volume = type == FeedbackType::volume;
    QRectF box;
    // Volume stacks icon, bar and number in a tall box; other events put icon and label side by
    // side. The 40 px added to the width are 20 px of padding at either side.
    if (volume) {
        const double w = std::max<double>(textWidth, kIcon) + 40;
        box = QRectF(-w / 2, -72, w, 144);
    } else {
        const double w = kIcon + kGap + textWidth + 40;
        box = QRectF(-w / 2, -24, w, 48);
    }
    const double radius = theme.cardRadius > 0 ? theme.cardRadius : 12;
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    painter.fillPath(path, QColor(20, 20, 20, 217));
    painter.setPen(QPen(cinemaOn ? accent : cinemaOff ? QColor(255, 255, 255, 28) : QColor(255, 255, 255, 40), 1));
    painter.drawPath(path);
    if (volume) {
        AppIcon::paint(painter, QRectF(-kIcon / 2, box.top() + 12, kIcon, kIcon), icon, iconColour);
        const QRectF level(-2, box.top() + 12 + kIcon + kGap, 4, 60);
        painter.fillRect(level, QColor(255, 255, 255, 60));
        // The bar fills from the bottom up: 0.5 covers 30 of its 60 px, and 1.3 is held at the
        // full 60.
        const double fill = std::clamp(m_data->value.value_or(0.0), 0.0, 1.0) * level.height();
        painter.fillRect(QRectF(level.left(), level.bottom() - fill, level.width(), fill), accent);
        painter.setPen(light);
        painter.drawText(QRectF(box.left(), level.bottom() + kGap, box.width(), box.bottom() - level.bottom() - kGap - 8),
                         Qt::AlignCenter, label);
        return;
    }
    // Icon first in the reading order, the label after it.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // For a label 60 px wide the box runs from -66 to 66. Left to right, the icon starts at -46
    // and the text at -14; right to left, the text starts at -46 and the icon at 22, with the same
    // 8 px gap.
    const double iconLeft = rtl ? box.right() - 20 - kIcon : box.left() + 20;
    const double textLeft = rtl ? box.left() + 20 : iconLeft + kIcon + kGap;
    if (rtl && AppIcon::meansDirection(icon)) {
        // A frame step points the way the seek bar runs, as the row's previous and next do.
        painter.save();
        // The origin moves to the icon's centre before the flip, so the icon is mirrored in place
        // instead of landing on the other side of the badge.
        painter.translate(iconLeft + kIcon / 2, 0);
        painter.scale(-1, 1);
        AppIcon::paint(painter, QRectF(-kIcon / 2, -kIcon / 2, kIcon, kIcon), icon, iconColour);
        painter.restore();
    } else {
        AppIcon::paint(painter, QRectF(iconLeft, -kIcon / 2, kIcon, kIcon), icon, iconColour);
    }
    painter.setPen(cinemaOff ? muted : light);
    painter.drawText(QRectF(textLeft, box.top(), textWidth, box.height()), Qt::AlignCenter, label);
}

} // namespace tarvo
