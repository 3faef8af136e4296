/*
 * Runs two optional callbacks, one sending a popup result and one freeing a link for capture, and
 * turns their std::exception failures into warnings so that callers carry on.
 */
#include "features/floating_capture/domain/entities/popup_result_delivery.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"

namespace tarvo {

QCoro::Task<> deliverPopupResult(std::function<QCoro::Task<>(PopupActionResult)> send, PopupActionResult result,
                                 QString failureLine)
{
    if (!send)
        co_return;
    try {
        // The call and the await both sit inside the try, because a failure can surface at either
        // point.
        QCoro::Task<> sending = send(std::move(result));
        co_await sending;
    } catch (const std::exception& e) {
        appLogger().warning(failureLine, exceptionText(e));
    }
}

void releaseCaptureRetry(const std::function<void(QString)>& release, const QString& url)
{
    if (!release)
        return;
    try {
        release(url);
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("[Capture] failed to release retry suppression for ") + url,
                            exceptionText(e));
    }
}

} // namespace tarvo
