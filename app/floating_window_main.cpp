/*
 * Starts the popup in a fixed order: launch values are read, the window is created and attached,
 * then the native panel, the saved position and the clamp are awaited in turn. Bad rectangles,
 * failed chrome or a failed panel call are tolerated, but an exception from placing or clamping
 * ends the start. The window may be deleted during an await, hence the guarded pointer.
 */
#include "floating_window_main.h"

#include "core/platform/platform_channels.h"
#include "features/floating_capture/domain/floating_capture_launch.h"
#include "features/floating_capture/presentation/floating_capture_popup_window.h"

#include <QJsonDocument>
#include <QPointer>

namespace tarvo {

QCoro::Task<> runFloatingWindow(QJsonObject arguments, SecondaryWindowContext context)
{
    const QJsonValue preview = arguments.value(QStringLiteral("initialPreview"));
    const QJsonObject initialPreview = preview.isObject() ? preview.toObject() : QJsonObject();
    const QJsonValue locale = arguments.value(QStringLiteral("localeCode"));
    // A missing or non-string code gives "en"; an empty string passes through as it is.
    const QString localeCode = locale.isString() ? locale.toString() : QStringLiteral("en");
    std::vector<QRectF> avoid;
    try {
        avoid = parseAvoidRects(arguments.value(QStringLiteral("avoidRects")));
    } catch (const std::exception&) {
        // A damaged rectangle places the popup as if none were given.
    }

    QPointer<FloatingCapturePopupWindow> window = new FloatingCapturePopupWindow(context.windowId);
    if (context.attachWindow)
        context.attachWindow(window);
    try {
        window->configureChrome();
    } catch (const std::exception&) {
        // The popup still starts in a plain window.
    }
    try {
        QCoro::Task<QVariant> panel = MethodChannel(kFloatingCaptureNativeChannel, ChannelSide::application, context.windowId)
                                          .invokeMethod(QStringLiteral("configurePanel"));
        co_await panel;
    } catch (const std::exception&) {
        // Without the runner's panel the window is still on top and frameless.
    }
    // Stands after the catch, so it covers a failed panel call too.
    if (!window)
        co_return;
    QCoro::Task<> placing = window->placement().restoreSavedPosition(std::move(avoid));
    co_await placing;
    if (!window)
        co_return;
    // Must follow the restore, whose result it corrects.
    QCoro::Task<> clamping = window->placement().clampToWorkArea();
    co_await clamping;
    if (!window)
        co_return;
    window->start(initialPreview, PopupStrings(localeCode));
}

} // namespace tarvo
