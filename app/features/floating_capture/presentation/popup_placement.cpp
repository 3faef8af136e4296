/*
 * Works out where the popup belongs, moves it there and stores the moves that follow. Placement
 * runs from the saved position, or else the primary display's corner, past the rectangles to avoid
 * and on to a native clamp; the geometry itself is left to WindowGeometryService.
 * restoreSavedPosition and onWindowMoved share m_suppressNextMovePersist, which tells the
 * placement's own move from the user's. The display source is asked anew in each check, so a
 * change of screens between two placements is noticed.
 */
#include "features/floating_capture/presentation/popup_placement.h"

#include "core/desktop/window_geometry_service.h"
#include "core/platform/platform_channels.h"
#include "features/floating_capture/domain/floating_capture_launch.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>

namespace tarvo {

namespace {

// The size comes from the service's constants and not from the window, so the checks below hold
// for a popup of exactly that size.
QRectF popupRectAt(const QPointF& position)
{
    return QRectF(position, QSizeF(WindowGeometryService::kWidth, WindowGeometryService::kHeight));
}

QRectF screenVisibleRect(const QScreen* screen)
{
    return WindowGeometryService::visibleRect(QSizeF(screen->size()), QPointF(screen->availableGeometry().topLeft()),
                                              QSizeF(screen->availableGeometry().size()));
}

} // namespace

PopupPlacement::PopupPlacement(QWidget* window, qint64 windowId, std::shared_ptr<WindowPositionStore> store,
                               std::shared_ptr<Clock> clock, DisplaySource displays, QObject* parent)
    : QObject(parent), m_window(window), m_windowId(windowId), m_store(std::move(store)), m_clock(std::move(clock)),
      m_displays(std::move(displays))
{
}

PopupDisplays PopupPlacement::systemDisplays()
{
    PopupDisplays displays;
    std::vector<QRectF> visible;
    for (const QScreen* screen : QGuiApplication::screens())
        visible.push_back(screenVisibleRect(screen));
    // Set even when Qt lists no screens. An empty list makes isOnScreen refuse every position,
    // while an absent one makes it accept every position.
    displays.visible = std::move(visible);
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        displays.primary = screenVisibleRect(primary);
    return displays;
}

bool PopupPlacement::isOnScreen(const QPointF& position) const
{
    const PopupDisplays displays = m_displays();
    if (!displays.visible)
        return true;
    // The whole popup has to fit in a single display, edges included. On a display spanning 0 to
    // 1920, a right edge at 1920 passes and one at 1921 fails, even if a second display begins
    // there.
    const QRectF popup = popupRectAt(position);
    for (const QRectF& display : *displays.visible)
        if (popup.left() >= display.left() && popup.right() <= display.right() && popup.top() >= display.top()
            && popup.bottom() <= display.bottom())
            return true;
    return false;
}

std::optional<QPointF> PopupPlacement::bottomRightOfPrimaryDisplay() const
{
    const PopupDisplays displays = m_displays();
    if (!displays.primary)
        return std::nullopt;
    return WindowGeometryService::bottomRightPosition(*displays.primary);
}

std::optional<QRectF> PopupPlacement::visibleBoundsForWindow(const QPointF& position) const
{
    const PopupDisplays displays = m_displays();
    if (!displays.primary)
        return std::nullopt;
    // Without a list to choose from, the primary display stands in for the one holding the popup.
    if (!displays.visible)
        return displays.primary;
    return WindowGeometryService::chooseDisplayForWindow(*displays.visible, *displays.primary, popupRectAt(position));
}

QPointF PopupPlacement::avoidOverlappingWindows(const QPointF& position, const std::vector<QRectF>& avoidRects) const
{
    if (avoidRects.empty())
        return position;
    const std::optional<QRectF> bounds = visibleBoundsForWindow(position);
    if (!bounds)
        return position;
    return WindowGeometryService::avoidOverlaps(avoidRects, position, *bounds);
}

// The rectangles are taken by value because the coroutine suspends during the read, when a
// caller's own list may already be gone.
QCoro::Task<> PopupPlacement::restoreSavedPosition(std::vector<QRectF> avoidRects)
{
    QPointer<PopupPlacement> self(this);
    try {
        QCoro::Task<std::optional<WindowPosition>> reading = m_store->read();
        const std::optional<WindowPosition> saved = co_await reading;
        // Both the placement and its window can be destroyed while the read is awaited.
        if (!self || !m_window)
            co_return;
        std::optional<QPointF> position;
        if (saved && isOnScreen(QPointF(saved->x, saved->y)))
            position = QPointF(saved->x, saved->y);
        else
            position = bottomRightOfPrimaryDisplay();
        if (!position)
            co_return;
        const QPointF target = avoidOverlappingWindows(*position, avoidRects);
        // Raised before the move because Qt can deliver the move event from within move(). Raised
        // later, the computed place would be stored as if the user had chosen it.
        m_suppressNextMovePersist = true;
        m_window->move(target.toPoint());
        QCoro::Task<> clamping = clampToWorkArea();
        co_await clamping;
        if (!self)
            co_return;
        // A window already standing at the target reports no move, and the flag would then swallow
        // the user's next one. It is lowered after 500 ms for that case.
        m_suppressTimer = m_clock->callAfter(kMoveSuppression, this, [this] { m_suppressNextMovePersist = false; });
    } catch (const std::exception&) {
        if (self)
            m_suppressNextMovePersist = false;
    }
}

QCoro::Task<> PopupPlacement::clampToWorkArea()
{
    try {
        QCoro::Task<QVariant> call = MethodChannel(kFloatingCaptureNativeChannel, ChannelSide::application, m_windowId)
                                         .invokeMethod(QStringLiteral("clampToWorkArea"));
        co_await call;
    } catch (const std::exception& e) {
        // The failure ends here, so restoreSavedPosition still goes on to start its timer.
        std::fprintf(stderr, "[FloatingCapture] native work-area clamp failed: %s\n", e.what());
    }
}

void PopupPlacement::onWindowMoved()
{
    if (m_suppressNextMovePersist) {
        // One report uses the flag up; the next move is stored again.
        m_suppressNextMovePersist = false;
        return;
    }
    if (!m_window)
        return;
    const QPoint position = m_window->pos();
    try {
        // The write is not awaited: a QCoro coroutine starts when called and runs on after its
        // Task is dropped.
        QCoro::Task<> writing = m_store->write(WindowPosition{double(position.x()), double(position.y())});
        Q_UNUSED(writing);
    } catch (const std::exception&) {
        // A position that cannot be stored is placed anew next time.
    }
}

} // namespace tarvo
