#pragma once

#include "core/errors/result.h"
#include "core/utils/clock.h"
#include "core/errors/error_reporter.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarvo {

// Keeps one crash from being reported again and again: a fingerprint is let through at most once
// in 300 seconds, and at most 32 distinct fingerprints are remembered.
class CrashDeduper {
public:
    explicit CrashDeduper(TimeSource clock = systemTimeSource()) : m_clock(std::move(clock)) {}

    bool shouldReport(const Exception& error, const QString& stackTrace = {});
    static QString fingerprint(const Exception& error, const QString& stackTrace);

    // The process-wide instance that safeCaptureException consults.
    static CrashDeduper& instance();
    // Tests: forget everything and read time from the given clock.
    static void reset(TimeSource clock = systemTimeSource());

    static constexpr qint64 kWindowMs = 300'000;
    static constexpr int kMaxEntries = 32;

private:
    TimeSource m_clock;
    std::vector<std::pair<QString, QDateTime>> m_entries; // insertion order
};

// Reports one error through the reporter unless it is a recent duplicate; never fails.
QCoro::Task<void> safeCaptureException(std::shared_ptr<ErrorReporter> reporter,
                                       std::shared_ptr<const Exception> error, QString stackTrace = {},
                                       std::optional<ReportScope> scope = std::nullopt,
                                       QVariantMap backendMetadata = {});

// Attribute values that are texts pass through every scrubber rule; none for an empty map.
std::optional<QVariantMap> scrubAttributes(const QVariantMap& attributes);

// The backend metadata of an instrumented failure: "op" first, then the scrubbed attributes.
QVariantMap instrumentationMetadata(const QString& operation, const std::optional<QVariantMap>& scrubbed);

template <class T>
using ErrorHandler = std::function<T(const Exception& error, const QString& stackTrace)>;

// Runs the body; on failure reports it (scrubbed attributes, "op" tag) and answers onError's value.
// When onError itself throws, that second failure is reported too and the first error is rethrown.
template <class T>
QCoro::Task<T> instrumentedAsync(QString operation, std::function<QCoro::Task<T>()> body, QVariantMap attributes,
                                 ErrorHandler<T> onError, std::shared_ptr<ErrorReporter> reporter)
{
    std::shared_ptr<const Exception> error;
    try {
        QCoro::Task<T> run = body();
        co_return co_await run;
    } catch (...) {
        error = currentExceptionValue();
    }
    const auto scrubbed = scrubAttributes(attributes);
    const std::optional<ReportScope> scope = ReportScope::forOperation(operation, scrubbed.value_or(QVariantMap{}));
    const QVariantMap metadata = instrumentationMetadata(operation, scrubbed);
    co_await safeCaptureException(reporter, error, QString(), scope, metadata);
    std::shared_ptr<const Exception> handlerError;
    try {
        co_return onError(*error, QString());
    } catch (...) {
        handlerError = currentExceptionValue();
    }
    co_await safeCaptureException(reporter, handlerError);
    error->raise();
}

// The same for a synchronous body; the report is started, not awaited, and skipped without a reporter.
template <class T>
T instrumentedSync(const QString& operation, const std::function<T()>& body, const QVariantMap& attributes,
                   const ErrorHandler<T>& onError, std::shared_ptr<ErrorReporter> reporter)
{
    std::shared_ptr<const Exception> error;
    try {
        return body();
    } catch (...) {
        error = currentExceptionValue();
    }
    if (reporter) {
        const auto scrubbed = scrubAttributes(attributes);
        safeCaptureException(reporter, error, {}, ReportScope::forOperation(operation, scrubbed.value_or(QVariantMap{})),
                             instrumentationMetadata(operation, scrubbed));
    }
    std::shared_ptr<const Exception> handlerError;
    try {
        return onError(*error, QString());
    } catch (...) {
        handlerError = currentExceptionValue();
    }
    if (reporter)
        safeCaptureException(reporter, handlerError);
    error->raise();
    __builtin_unreachable();
}

} // namespace tarvo
