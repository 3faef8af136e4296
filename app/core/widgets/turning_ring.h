#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <optional>

class QPushButton;

namespace tarvo {

// An indeterminate progress ring: three quarters of a circle in the accent colour, turning while
// it is shown (its timer rests while it is hidden). The caller sizes it.
class TurningRing : public QWidget {
public:
    // strokeWidth: the pen's width; inset: from the widget's edge to the middle of the pen.
    TurningRing(qreal strokeWidth, qreal inset, QWidget* parent = nullptr);
    // On a filled surface the ring takes the colour of what is written on it.
    void setColor(const QColor& color);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    qreal m_strokeWidth;
    qreal m_inset;
    int m_angle = 0;
    std::optional<QColor> m_color;
};

// A ring of `side` pixels with a pen of `strokeWidth`, centred in a box that takes whatever room
// its layout gives it: the loading state of a pane or a list.
// A ring in `color` (the accent when none) centred in a box of its own.
QWidget* centredTurningRing(int side, qreal strokeWidth, QWidget* parent, std::optional<QColor> color = std::nullopt);

// While `busy`, a ring of `side` pixels in `color` (the accent when invalid) turns in the button's middle in place of its
// text and icon, and the button keeps its width; `label` comes back afterwards and names the button
// for screen readers throughout (its tooltip when the button shows only an icon).
void showButtonBusy(QPushButton* button, bool busy, const QString& label, int side, const QColor& color);

} // namespace tarvo
