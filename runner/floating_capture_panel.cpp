/*
 * Makes a secondary window a floating tool panel and moves it back inside its screen's work area
 * when asked over a channel. attach creates one plug-in per call and ties its life to the window;
 * the handler passes each call to configurePanel or clampToWorkArea. The placement itself is plain
 * arithmetic on rectangles, kept apart from the widget code.
 */
#include "floating_capture_panel.h"

#include "core/platform/platform_channels.h"
#include "core/platform/platform_exception.h"

#include <QCoroTask>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

const QString kChannel = QStringLiteral("tarvo.floating_capture.native");

// With a range of 0 to 1000 and margin 24, an extent of 300 may start between 24 and 676, so 900
// becomes 676. An extent of 980 does not fit with both margins, so the margin drops to 0 and the
// range is 0 to 20. An extent of 1200 makes high negative, and the inner max then pins the result
// to the start.
int clampAxis(int extent, int start, int end, int current, int margin)
{
    const int m = end - start >= extent + 2 * margin ? margin : 0;
    const int low = start + m;
    const int high = end - m - extent;
    return std::max(low, std::min(current, std::max(low, high)));
}

} // namespace

// A scale of 1.25 gives 30.
int panelMargin(double scale) { return int(std::lround(24.0 * scale)); }

QPoint clampToWorkArea(const QRect& frame, const QRect& workArea, double scale)
{
    const int margin = panelMargin(scale);
    // QRect's right/bottom are inclusive; the algorithm works on exclusive ends.
    return {clampAxis(frame.width(), workArea.x(), workArea.x() + workArea.width(), frame.x(), margin),
            clampAxis(frame.height(), workArea.y(), workArea.y() + workArea.height(), frame.y(), margin)};
}

FloatingCapturePanelPlugin::FloatingCapturePanelPlugin(QWidget* window, qint64 windowId)
    : m_window(window), m_windowId(windowId)
{
    MethodChannel channel(kChannel, ChannelSide::platform, m_windowId);
    // The handler holds a bare this, so the destructor has to remove it from the channel.
    channel.setMethodCallHandler([this](const QString& method, const QVariant&) -> QCoro::Task<QVariant> {
        if (method == QLatin1String("configurePanel"))
            co_return configurePanel();
        if (method == QLatin1String("clampToWorkArea"))
            co_return clampToWorkArea();
        co_return MethodChannel::notImplemented();
    });
}

FloatingCapturePanelPlugin::~FloatingCapturePanelPlugin()
{
    MethodChannel(kChannel, ChannelSide::platform, m_windowId).setMethodCallHandler({});
}

void FloatingCapturePanelPlugin::attach(QWidget* window, qint64 windowId)
{
    if (!window)
        return;
    auto* plugin = new FloatingCapturePanelPlugin(window, windowId);
    // The connection is the plug-in's only owner: it is deleted when the window is destroyed.
    QObject::connect(window, &QObject::destroyed, [plugin] { delete plugin; });
}

QVariant FloatingCapturePanelPlugin::configurePanel()
{
    if (!m_window)
        throw PlatformException(QStringLiteral("NO_WINDOW"), QStringLiteral("Popup HWND not attached yet"));
    QWidget* panel = m_window->window();
    const Qt::WindowFlags wanted = Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
    // setWindowFlags hides a visible window, so the flags are touched only when one is missing,
    // and the panel is shown again if it was visible. WA_ShowWithoutActivating is set before that,
    // so showing it does not take the focus.
    if ((panel->windowFlags() & wanted) != wanted) {
        const bool visible = panel->isVisible();
        panel->setWindowFlags(panel->windowFlags() | wanted);
        panel->setAttribute(Qt::WA_ShowWithoutActivating);
        if (visible)
            panel->show();
    }
    return true;
}

QVariant FloatingCapturePanelPlugin::clampToWorkArea()
{
    const auto fail = [] {
        return PlatformException(QStringLiteral("PLACEMENT_FAILED"), QStringLiteral("Cannot constrain popup to work area"));
    };
    if (!m_window)
        throw fail();
    QWidget* panel = m_window->window();
    const QRect frame = panel->frameGeometry();
    QScreen* screen = panel->screen();
    if (!screen)
        throw fail();
    // The margin is counted in device pixels, as the screen's scale makes them.
    const double scale = screen->devicePixelRatio();
    // At scale 1.5 a 300 wide panel at x 1800 on a 1920 wide area becomes 450 at 2700 of 2880. The
    // margin is 36, so it lands at 2880 - 36 - 450 = 2394, which is 1596 in logical units.
    const auto device = [scale](const QRect& r) {
        return QRect(qRound(r.x() * scale), qRound(r.y() * scale), qRound(r.width() * scale), qRound(r.height() * scale));
    };
    // The qualification is needed because the member of the same name hides the free function.
    const QPoint target = tarvo::clampToWorkArea(device(frame), device(screen->availableGeometry()), scale);
    const QPoint logical(qRound(target.x() / scale), qRound(target.y() / scale));
    // frameGeometry and move both count the window's frame, so the two positions can be compared
    // and used directly.
    if (logical != frame.topLeft())
        panel->move(logical);
    return true;
}

} // namespace tarvo
