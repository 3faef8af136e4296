/*
 * Reports the missing watcher through a failed future, so acquire itself returns normally and
 * callers meet the StateError in the future.
 */
#include "features/floating_capture/domain/repositories/clipboard_monitor.h"

#include "core/errors/general_errors.h"

namespace tarvo {

QFuture<void> DetachedClipboardMonitor::acquire(ClipboardMonitorConsumer)
{
    return QtFuture::makeExceptionalFuture(
        std::make_exception_ptr(StateError(QStringLiteral("No clipboard watcher is bound in this container"))));
}

} // namespace tarvo
