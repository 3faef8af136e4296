/*
 * Awaits detached work and passes an error that escapes it to safeCaptureException, under a fixed
 * context and without a stack trace.
 */
#include "core/errors/unhandled_errors.h"

#include "core/errors/instrumentation.h"

namespace tarvo {

QCoro::Task<void> reportUnhandledErrors(QCoro::Task<void> work, std::function<std::shared_ptr<ErrorReporter>()> reporter)
{
    std::shared_ptr<const Exception> error;
    try {
        co_await work;
    } catch (...) {
        // co_await is not allowed inside a catch block, so the error is carried out and reported
        // below.
        error = currentExceptionValue();
    }
    if (!error || !reporter)
        co_return;
    std::shared_ptr<ErrorReporter> to = reporter();
    if (!to)
        co_return;
    // The same text serves as tag and as backend metadata.
    const QString context = QStringLiteral("dispatcher.onError");
    ReportScope scope;
    scope.tags.insert(QStringLiteral("context"), context);
    const QVariantMap metadata{{QStringLiteral("context"), context}};
    co_await safeCaptureException(to, error, QString(), scope, metadata);
}

} // namespace tarvo
