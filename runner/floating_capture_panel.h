#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QVariant>
#include <QWidget>

namespace tarvo {

// The popup's margin to the work area's edges: 24 pixels at scale 1, scaled and rounded.
int panelMargin(double scale);

// Where a window of the given frame lands inside the work area: each axis on its own, keeping the
// margin when the window fits with it, else flush, and the start edge when it is wider than the area.
QPoint clampToWorkArea(const QRect& frame, const QRect& workArea, double scale);

// The native side of a secondary window ("tarvo.floating_capture.native"): makes the window a
// floating tool panel and keeps it inside its screen's work area.
class FloatingCapturePanelPlugin {
public:
    explicit FloatingCapturePanelPlugin(QWidget* window);
    ~FloatingCapturePanelPlugin();

    QVariant configurePanel();
    QVariant clampToWorkArea();

private:
    QPointer<QWidget> m_window;
};

} // namespace tarvo
