/*
 * Blends one title into the next: showTitle() keeps the old text, gives the new one to the base
 * label and restarts the animation, whose steps repaint through paintEvent() until the run ends
 * and the old text is dropped.
 */
#include "features/player/presentation/widgets/video_controls/chapter_title_line.h"

#include <QEasingCurve>
#include <QPainter>
#include <QStyle>

namespace tarvo {

ChapterTitleLine::ChapterTitleLine(QWidget* parent) : ElidedLabel(QString(), 1, parent)
{
    m_fade.setDuration(200);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    m_fade.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&m_fade, &QVariantAnimation::finished, this, [this] {
        m_outgoing.clear();
        update();
    });
}

void ChapterTitleLine::showTitle(const QString& title)
{
    if (title == fullText())
        return;
    // Only a title that was on show fades out; one coming after none just fades in.
    m_outgoing = isVisible() ? text() : QString();
    setFullText(title);
    // start() does nothing on a running animation, so without stop() a title arriving mid-fade
    // would not begin again at 0.
    m_fade.stop();
    m_fade.start();
}

void ChapterTitleLine::paintEvent(QPaintEvent* event)
{
    if (!fading()) {
        ElidedLabel::paintEvent(event);
        return;
    }
    // On the InOutQuad curve 50 of the 200 ms give 0.125, so the old title is drawn at 0.875 and
    // the new at 0.125.
    const double shown = m_fade.currentValue().toDouble();
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const int flags = int(QStyle::visualAlignment(layoutDirection(), alignment() & Qt::AlignHorizontal_Mask)) |
                      int(Qt::AlignVCenter) | int(Qt::TextSingleLine);
    painter.setOpacity(1.0 - shown);
    painter.drawText(contentsRect(), flags, m_outgoing);
    painter.setOpacity(shown);
    painter.drawText(contentsRect(), flags, text());
}

} // namespace tarvo
