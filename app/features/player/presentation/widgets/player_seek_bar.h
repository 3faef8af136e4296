#pragma once

#include "features/downloads/domain/entities/chapter_info.h"

#include <QImage>
#include <QWidget>

#include <chrono>
#include <optional>

namespace tarvo {

// The seek bar of the video controls: the played part (or one pill per chapter), the trim range
// and the A-B markers over a track inset 24 px on each side. A drag moves the thumb and reports
// each value; the player is asked to seek once, when the drag (or a click) ends. Hovering reports the
// time under the pointer; the controls decide whether a preview is worth showing, so the bar has no
// tooltip of its own.
class PlayerSeekBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInset = 24;
    static constexpr double kThumbRadius = 6;
    static constexpr double kPressHaloRadius = 12;

    explicit PlayerSeekBar(QWidget* parent = nullptr);

    void setDuration(qint64 durationMs);
    void setPosition(qint64 positionMs);
    void setChapters(QList<ChapterInfo> chapters);
    void setTrim(bool on, std::optional<qint64> startMs, std::optional<qint64> endMs);
    void setAbPoints(std::optional<qint64> aMs, std::optional<qint64> bMs);
    void setHoverThumbnail(QImage image);

    bool isDragging() const { return m_dragging; }
    std::optional<double> hoverX() const { return m_hoverX; }
    // The time under an x of the bar.
    qint64 timeAt(double x) const;
    double fraction() const;

    QSize sizeHint() const override { return {320, 28}; }

Q_SIGNALS:
    void dragMoved(qint64 positionMs);
    void seekRequested(qint64 positionMs);
    // The pointer rests over the bar at a time (for the frame picture); none when it left.
    void hoverMoved(qint64 positionMs);
    void hoverLeft();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QRectF track() const;

    qint64 m_duration = 0;
    qint64 m_position = 0;
    QList<ChapterInfo> m_chapters;
    bool m_trimOn = false;
    std::optional<qint64> m_trimStart, m_trimEnd, m_a, m_b;
    bool m_dragging = false;
    std::optional<double> m_hoverX;
    QImage m_thumbnail;
};

} // namespace tarvo
