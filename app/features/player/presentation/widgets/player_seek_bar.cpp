/*
 * Draws the playback position along a track and turns pointer positions back into times. The owner
 * pushes in duration, position, chapters and ranges, and each setter schedules a repaint; pointer
 * input goes out as signals, and nothing here controls the player. During a drag the bar's own
 * position wins over the one pushed in. Painting and timeAt share the same inset and the same
 * right-to-left mirroring, which keeps the thumb under the pointer.
 */
#include "features/player/presentation/widgets/player_seek_bar.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "features/player/presentation/widgets/control_painters.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace tarvo {

PlayerSeekBar::PlayerSeekBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("video_player_seek_bar"));
    // Without tracking, Qt sends moves only while a button is held, and hovering would report
    // nothing.
    setMouseTracking(true);
    setMinimumHeight(28);
    setCursor(Qt::PointingHandCursor);
}

void PlayerSeekBar::setDuration(qint64 durationMs)
{
    m_duration = durationMs;
    update();
}

void PlayerSeekBar::setPosition(qint64 positionMs)
{
    // Playback goes on reporting during a drag; accepting it would pull the thumb away from the
    // pointer.
    if (m_dragging)
        return;
    m_position = positionMs;
    update();
}

void PlayerSeekBar::setChapters(QList<ChapterInfo> chapters)
{
    m_chapters = std::move(chapters);
    update();
}

void PlayerSeekBar::setTrim(bool on, std::optional<qint64> startMs, std::optional<qint64> endMs)
{
    m_trimOn = on;
    m_trimStart = startMs;
    m_trimEnd = endMs;
    update();
}

void PlayerSeekBar::setAbPoints(std::optional<qint64> aMs, std::optional<qint64> bMs)
{
    m_a = aMs;
    m_b = bMs;
    update();
}

void PlayerSeekBar::setHoverThumbnail(QImage image)
{
    m_thumbnail = std::move(image);
    update();
}

QRectF PlayerSeekBar::track() const
{
    const bool chaptered = !m_chapters.isEmpty() && m_duration >= 1;
    const double h = chaptered ? 6 : 3;
    // The width stops at 0 when the bar is narrower than its two insets.
    return QRectF(kInset, height() / 2.0 - h / 2.0, std::max(0, width() - 2 * kInset), h);
}

double PlayerSeekBar::fraction() const
{
    if (m_duration < 1)
        return 0;
    // The setters do not clamp, so duration and position may arrive in either order; a position
    // past the end is simply drawn at the end.
    return std::clamp(double(m_position) / double(m_duration), 0.0, 1.0);
}

qint64 PlayerSeekBar::timeAt(double x) const
{
    // Right to left, time runs from the right end.
    if (isRightToLeft())
        x = width() - x;
    const double w = width() - 2.0 * kInset;
    if (w <= 0 || m_duration < 1)
        return 0;
    // For a 320 px bar and 100000 ms, the track is 272 px: x = 92 gives 68 / 272, so 25000 ms, or
    // 75000 right to left. An x in the inset clamps to the nearest end.
    return std::llround(std::clamp((x - kInset) / w, 0.0, 1.0) * double(m_duration));
}

void PlayerSeekBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The painters lay time out left to right; right to left, the bar is their mirror image.
    if (isRightToLeft()) {
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    const AppThemeData theme = AppTheme::installed();
    const QColor accent = QColor::fromRgba(theme.scheme.primary);
    const QColor muted = QColor::fromRgba(AppColors::muted(theme.brightness));
    const QRectF bar = track();
    const bool chaptered = !m_chapters.isEmpty() && m_duration >= 1;
    if (chaptered) {
        SegmentedChapterPainter(m_chapters, double(m_duration), double(m_position), accent).paint(painter, bar, muted);
    } else {
        QColor rest = muted;
        rest.setAlphaF(0.32f);
        painter.fillRect(bar, rest);
        painter.fillRect(QRectF(bar.left(), bar.top(), bar.width() * fraction(), bar.height()), accent);
    }
    if (m_trimOn && m_trimStart && m_trimEnd && m_duration >= 1)
        TrimRangePainter(double(*m_trimStart) / double(m_duration), double(*m_trimEnd) / double(m_duration), bar.height(), accent)
            .paint(painter, bar);
    // Point A is drawn as soon as it is set, while B may still be empty; a trim range needs both
    // ends.
    if (m_a && m_duration >= 1) {
        std::optional<std::chrono::milliseconds> b;
        if (m_b)
            b = std::chrono::milliseconds(*m_b);
        AbRepeatRangePainter(std::chrono::milliseconds(*m_a), b, double(m_duration)).paint(painter, bar, accent);
    }
    // The thumb, and while it is held a faint halo twice its size around it.
    const QPointF thumb(bar.left() + bar.width() * fraction(), bar.center().y());
    painter.setPen(Qt::NoPen);
    if (m_dragging) {
        QColor halo = accent;
        halo.setAlphaF(0.12f);
        painter.setBrush(halo);
        painter.drawEllipse(thumb, kPressHaloRadius, kPressHaloRadius);
    }
    painter.setBrush(accent);
    painter.drawEllipse(thumb, kThumbRadius, kThumbRadius);
}

void PlayerSeekBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_position = timeAt(event->position().x());
    // A press already moves the thumb and reports it, so a click without movement works as a very
    // short drag.
    Q_EMIT dragMoved(m_position);
    update();
}

void PlayerSeekBar::mouseMoveEvent(QMouseEvent* event)
{
    m_hoverX = event->position().x();
    if (m_dragging) {
        m_position = timeAt(event->position().x());
        Q_EMIT dragMoved(m_position);
    } else if (m_duration > 0) {
        // A bar of no length has no times to show pictures of.
        Q_EMIT hoverMoved(timeAt(event->position().x()));
    }
    update();
}

void PlayerSeekBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_position = timeAt(event->position().x());
    // Sent before m_dragging is cleared, so a stale position pushed in by a handler during the
    // signal is still ignored.
    Q_EMIT seekRequested(m_position);
    m_dragging = false;
    update();
}

void PlayerSeekBar::leaveEvent(QEvent*)
{
    m_hoverX.reset();
    m_thumbnail = QImage();
    Q_EMIT hoverLeft();
    update();
}

} // namespace tarvo
