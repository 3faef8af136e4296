#include "features/player/presentation/widgets/on_screen_feedback.h"

#include "core/theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tarvo {

OnScreenFeedback::OnScreenFeedback(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("video_player_feedback"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_frame.setInterval(16);
    connect(&m_frame, &QTimer::timeout, this, [this] {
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
    switch (data.type) {
    case FeedbackType::volume: return QString::number(std::lround(std::clamp(data.value.value_or(0.0), 0.0, 1.0) * 100)) + QStringLiteral("%");
    case FeedbackType::speed: return data.text.value_or(QStringLiteral("1.0x"));
    case FeedbackType::screenshot: return data.text.value_or(QStringLiteral("Screenshot saved"));
    case FeedbackType::frameStep: return QStringLiteral("Frame");
    case FeedbackType::cinemaMode: return data.value == 1.0 ? QStringLiteral("Cinema Mode") : QStringLiteral("Cinema Off");
    }
    return {};
}

void OnScreenFeedback::paintEvent(QPaintEvent*)
{
    if (!m_data)
        return;
    const double t = std::min<double>(m_clock.elapsed(), kDurationMs);
    double opacity = 1.0;
    double scale = 1.0;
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
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale, scale);
    const AppThemeData theme = AppTheme::installed();
    const QColor accent = QColor::fromRgba(theme.scheme.primary);
    const QString label = labelOf(*m_data);
    QFont font = painter.font();
    font.setPixelSize(18);
    font.setBold(true);
    painter.setFont(font);
    const QString icon = m_data->icon.value_or(m_data->type == FeedbackType::volume ? QStringLiteral("🔊") : QString());
    const QString line = icon.isEmpty() ? label : icon + QStringLiteral("  ") + label;
    const int textWidth = painter.fontMetrics().horizontalAdvance(line);
    const bool volume = m_data->type == FeedbackType::volume;
    const QRectF box(-(textWidth + 40) / 2.0, volume ? -60 : -24, textWidth + 40, volume ? 120 : 48);
    QPainterPath path;
    path.addRoundedRect(box, theme.cardRadius > 0 ? theme.cardRadius : 12, theme.cardRadius > 0 ? theme.cardRadius : 12);
    painter.fillPath(path, QColor(20, 20, 20, 217));
    const bool cinemaOn = m_data->type == FeedbackType::cinemaMode && m_data->value == 1.0;
    painter.setPen(QPen(cinemaOn ? accent : QColor(255, 255, 255, 40), 1));
    painter.drawPath(path);
    if (volume) {
        const QRectF level(-2, box.top() + 12, 4, 60);
        painter.fillRect(level, QColor(255, 255, 255, 60));
        const double fill = std::clamp(m_data->value.value_or(0.0), 0.0, 1.0) * level.height();
        painter.fillRect(QRectF(level.left(), level.bottom() - fill, level.width(), fill), accent);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(box.left(), level.bottom() + 4, box.width(), 36), Qt::AlignCenter, label);
        return;
    }
    painter.setPen(m_data->type == FeedbackType::cinemaMode && !cinemaOn ? QColor(255, 255, 255, 150) : QColor(Qt::white));
    painter.drawText(box, Qt::AlignCenter, line);
}

} // namespace tarvo
