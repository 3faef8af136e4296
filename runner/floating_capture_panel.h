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

// The native side of a secondary window ("tarvo.floating_capture.native" of that window): makes the
// window a floating tool panel and keeps it inside its screen's work area. One per secondary
// window, living as long as its window.
class FloatingCapturePanelPlugin {
public:
    FloatingCapturePanelPlugin(QWidget* window, qint64 windowId);
    ~FloatingCapturePanelPlugin();

    QVariant configurePanel();
    QVariant clampToWorkArea();

    // Attaches a plug-in to the window for as long as the window lives.
    static void attach(QWidget* window, qint64 windowId);

private:
    QPointer<QWidget> m_window;
    qint64 m_windowId;
};

} // namespace tarvo
