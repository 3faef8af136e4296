#pragma once

#include "core/errors/error_reporter.h"
#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class BackendService;

// The one error reporter of the process. Every capture and breadcrumb swallows its own failures.
class ErrorReporterService : public ErrorReporter {
public:
    virtual QCoro::Task<void> init() = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void setBackendService(std::shared_ptr<BackendService> backendService) = 0;
};

// The reporter until start-up installs the real one: every operation does nothing.
class InertErrorReporter : public ErrorReporterService {
public:
    QCoro::Task<void> init() override { co_return; }
    void setEnabled(bool) override {}
    void setBackendService(std::shared_ptr<BackendService>) override {}
    void addBreadcrumb(const QString&, const std::optional<QVariantMap>&) override {}
    QCoro::Task<void> captureException(std::shared_ptr<const Exception>, QString, std::optional<QString>) override
    {
        co_return;
    }
    QCoro::Task<void> captureExceptionWithScope(std::shared_ptr<const Exception>, ReportScope, QVariantMap,
                                                QString) override
    {
        co_return;
    }
};

// The reporter of a build without a hosted crash-reporting service: keeps the last 30 breadcrumbs
// and sends every captured error to the backend as a crash report with the recent log lines.
class NoOpErrorReporter : public ErrorReporterService, public std::enable_shared_from_this<NoOpErrorReporter> {
public:
    // Today's recent log lines, already scrubbed; the default asks the application logger.
    using RecentLogs = std::function<QString(int maxLines)>;

    explicit NoOpErrorReporter(RecentLogs recentLogs = {});

    QCoro::Task<void> init() override { co_return; }
    void setEnabled(bool enabled) override;
    void setBackendService(std::shared_ptr<BackendService> backendService) override;
    void addBreadcrumb(const QString& message, const std::optional<QVariantMap>& data = std::nullopt) override;
    QCoro::Task<void> captureException(std::shared_ptr<const Exception> error, QString stackTrace = {},
                                       std::optional<QString> context = std::nullopt) override;
    QCoro::Task<void> captureExceptionWithScope(std::shared_ptr<const Exception> error, ReportScope scope,
                                                QVariantMap backendMetadata, QString stackTrace = {}) override;

    bool isEnabled() const { return m_enabled; }
    const std::deque<QVariantMap>& breadcrumbs() const { return m_breadcrumbs; }

    static constexpr int kMaxBreadcrumbs = 30;
    static constexpr int kCrashLogLines = 100;

private:
    void submitCrashToBackend(const Exception& error, const QString& stackTrace, const std::optional<QString>& context,
                              const QVariantMap& backendMetadata);

    std::weak_ptr<BackendService> m_backendService;
    bool m_enabled = true;
    std::deque<QVariantMap> m_breadcrumbs;
    RecentLogs m_recentLogs;
};

// "critical", "high", "medium" or "low" for an error text and its optional stack trace.
QString classifyCrashSeverity(const QString& message, const QString& stackTrace = {});

// The reporter of the root container; start-up overrides the inert default.
inline const Provider<ErrorReporterService> errorReporterServiceProvider{
    [](ProviderRef&) -> std::shared_ptr<ErrorReporterService> { return std::make_shared<InertErrorReporter>(); },
    "errorReporterServiceProvider"};

} // namespace tarvo
