#pragma once

#include <QTimer>
#include <QWidget>

namespace tarvo {

// An indeterminate progress ring: three quarters of a circle in the accent colour, turning while
// it is shown (its timer rests while it is hidden). The caller sizes it.
class TurningRing : public QWidget {
public:
    // strokeWidth: the pen's width; inset: from the widget's edge to the middle of the pen.
    TurningRing(qreal strokeWidth, qreal inset, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    qreal m_strokeWidth;
    qreal m_inset;
    int m_angle = 0;
};

} // namespace tarvo
