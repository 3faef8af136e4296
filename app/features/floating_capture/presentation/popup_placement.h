#pragma once

#include "core/utils/clock.h"
#include "features/floating_capture/domain/window_position.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarvo {

// The displays as the placement sees them: the visible (work) rectangle of each, none when they
// cannot be listed, and the primary one's, none when it cannot be read.
struct PopupDisplays {
    std::optional<std::vector<QRectF>> visible;
    std::optional<QRectF> primary;
};

// Where the popup goes: its remembered position when that still lies on a display, else 24 pixels
// in from the bottom-right of the primary display's work area; off the rectangles the main window
// asks it to avoid; always inside its monitor's work area. Remembers each move the user makes.
class PopupPlacement : public QObject {
    Q_OBJECT
public:
    using DisplaySource = std::function<PopupDisplays()>;
    static constexpr std::chrono::milliseconds kMoveSuppression{500};

    PopupPlacement(QWidget* window, qint64 windowId, std::shared_ptr<WindowPositionStore> store,
                   std::shared_ptr<Clock> clock, DisplaySource displays = systemDisplays, QObject* parent = nullptr);

    // Places the window; never fails.
    QCoro::Task<> restoreSavedPosition(std::vector<QRectF> avoidRects);
    // Asks the runner to keep the window inside its monitor's work area; failures are printed.
    QCoro::Task<> clampToWorkArea();
    // The window reports a move: stored unless it is the placement's own.
    void onWindowMoved();
    bool suppressNextMovePersist() const { return m_suppressNextMovePersist; }

    // The screens of this desktop.
    static PopupDisplays systemDisplays();

    // The placement's parts, open for tests.
    bool isOnScreen(const QPointF& position) const;
    std::optional<QPointF> bottomRightOfPrimaryDisplay() const;
    std::optional<QRectF> visibleBoundsForWindow(const QPointF& position) const;
    QPointF avoidOverlappingWindows(const QPointF& position, const std::vector<QRectF>& avoidRects) const;

private:
    QPointer<QWidget> m_window;
    qint64 m_windowId;
    std::shared_ptr<WindowPositionStore> m_store;
    std::shared_ptr<Clock> m_clock;
    DisplaySource m_displays;
    bool m_suppressNextMovePersist = false;
    std::unique_ptr<ScheduledCall> m_suppressTimer;
};

} // namespace tarvo
