/*
 * Turns captured errors into crash reports for the backend. Breadcrumbs collect in a bounded
 * queue; a capture packs them with its context or scope into JSON, rates the error by its text and
 * hands the result to a detached coroutine that adds log lines and uploads it. The backend has to
 * be set before a capture, or that report is dropped. Sending a report leaves the breadcrumbs in
 * place, so the next one carries them again.
 */
#include "core/services/error_reporter_service.h"

#include "core/logging/app_logger.h"
#include "core/network/backend_service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>

namespace tarvo {

QString classifyCrashSeverity(const QString& message, const QString& stackTrace)
{
    // Both texts are lowered once, so the search words below have to be lower case to match. The
    // groups are tried from the gravest down and the first hit decides: "PlatformException: out of
    // memory" is critical, though it would match the high group too.
    const QString m = message.toLower();
    const QString s = stackTrace.toLower();
    auto has = [&m](const char* text) { return m.contains(QLatin1String(text)); };
    if (has("sqliteexception") || has("database is locked") || has("database disk image is malformed")
        || has("out of memory") || has("outofmemoryerror"))
        return QStringLiteral("critical");
    if (has("has been disposed") || has("missingpluginexception") || has("platformexception")
        || has("no host specified in uri") || has("assertion failed"))
        return QStringLiteral("high");
    // Errors that crossed the native bridge carry its binding layer in their frames.
    if (s.contains(QLatin1String("tarvo::bridge::")) || s.contains(QLatin1String("app/bridge/")))
        return QStringLiteral("high");
    if (has("layout overflow") || has("overflowed by") || has("deprecated"))
        return QStringLiteral("low");
    return QStringLiteral("medium");
}

NoOpErrorReporter::NoOpErrorReporter(RecentLogs recentLogs) : m_recentLogs(std::move(recentLogs))
{
    // An empty function would throw when called, so it is replaced here and later code can call it
    // unchecked.
    if (!m_recentLogs)
        m_recentLogs = [](int maxLines) { return appLogger().getRecentLogs(maxLines); };
}

void NoOpErrorReporter::setEnabled(bool enabled)
{
    // Switching off also drops the trail, so reports after switching on again hold only
    // breadcrumbs added since then.
    m_enabled = enabled;
    if (!enabled)
        m_breadcrumbs.clear();
}

void NoOpErrorReporter::setBackendService(std::shared_ptr<BackendService> backendService)
{
    // Held weakly: the reporter does not keep the backend alive.
    m_backendService = backendService;
}

void NoOpErrorReporter::addBreadcrumb(const QString& message, const std::optional<QVariantMap>& data)
{
    if (!m_enabled)
        return;
    QVariantMap crumb;
    crumb.insert(QStringLiteral("message"), message);
    crumb.insert(QStringLiteral("timestamp"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    if (data)
        crumb.insert(QStringLiteral("data"), *data);
    m_breadcrumbs.push_back(std::move(crumb));
    // The new crumb is already in the queue, so the 31st pushes out the first.
    while (m_breadcrumbs.size() > static_cast<size_t>(kMaxBreadcrumbs))
        m_breadcrumbs.pop_front();
}

QCoro::Task<void> NoOpErrorReporter::captureException(std::shared_ptr<const Exception> error, QString stackTrace,
                                                      std::optional<QString> context)
{
    if (!m_enabled || !error)
        co_return;
    submitCrashToBackend(*error, stackTrace, context, {});
    co_return;
}

QCoro::Task<void> NoOpErrorReporter::captureExceptionWithScope(std::shared_ptr<const Exception> error, ReportScope,
                                                               QVariantMap backendMetadata, QString stackTrace)
{
    // The scope argument is not used; only the metadata map reaches the report, under "scope".
    if (!m_enabled || !error)
        co_return;
    submitCrashToBackend(*error, stackTrace, std::nullopt, backendMetadata);
    co_return;
}

namespace {

// Parameters are taken by value because the coroutine can outlive the caller's frame; references
// would dangle after its first suspension. The shared pointer keeps the backend alive until the
// upload ends.
QCoro::Task<void> dispatchCrash(std::shared_ptr<BackendService> backend, QString message,
                                std::optional<QString> metadata, QString severity, QString stackTrace,
                                NoOpErrorReporter::RecentLogs recentLogs)
{
    try {
        std::optional<QString> log;
        // A separate try, so that a failing log read costs only the log lines and the report is
        // still sent.
        try {
            const QString lines = recentLogs(NoOpErrorReporter::kCrashLogLines);
            if (!lines.isEmpty())
                log = lines;
        } catch (...) {
        }
        const QString trace = stackTrace.isEmpty() ? QStringLiteral("No stack trace") : stackTrace;
        co_await backend->submitCrash(message, metadata, severity, trace, log);
    } catch (...) {
    }
}

} // namespace

void NoOpErrorReporter::submitCrashToBackend(const Exception& error, const QString& stackTrace,
                                             const std::optional<QString>& context, const QVariantMap& backendMetadata)
{
    try {
        // Yields null when no backend was set or it is already destroyed; the report is then
        // dropped without a trace.
        auto backend = m_backendService.lock();
        if (!backend)
            return;
        QJsonObject metadata;
        if (!m_breadcrumbs.empty()) {
            QJsonArray crumbs;
            for (const QVariantMap& crumb : std::as_const(m_breadcrumbs))
                crumbs.append(QJsonObject::fromVariantMap(crumb));
            metadata.insert(QStringLiteral("breadcrumbs"), crumbs);
        }
        if (context)
            metadata.insert(QStringLiteral("context"), *context);
        if (!backendMetadata.isEmpty())
            metadata.insert(QStringLiteral("scope"), QJsonObject::fromVariantMap(backendMetadata));
        // Stays empty when there are no breadcrumbs, context or scope, so the backend is given no
        // metadata instead of an empty object.
        std::optional<QString> metadataText;
        if (!metadata.isEmpty())
            metadataText = QString::fromUtf8(QJsonDocument(metadata).toJson(QJsonDocument::Compact));
        const QString message = errorText(error);
        const QString severity = classifyCrashSeverity(message, stackTrace);
        // Runs detached: the capture does not wait for the log read or the upload.
        dispatchCrash(std::move(backend), message, metadataText, severity, stackTrace, m_recentLogs);
    } catch (...) {
    }
}

} // namespace tarvo
