#pragma once

#include "core/errors/app_exception.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace tarvo {

// Tags and extras that an error report carries besides its backend metadata; values of up to 150
// characters are indexed tags, longer ones extras.
struct ReportScope {
    QVariantMap tags;
    QVariantMap extras;
    bool operator==(const ReportScope&) const = default;

    // "op" first, then each attribute as a tag (text of at most 150 characters) or an extra.
    static ReportScope forOperation(const QString& op, const QVariantMap& attributes);
};

// What lower layers report through: breadcrumbs and captured errors. The process's reporter
// (ErrorReporterService) implements it; every capture and breadcrumb swallows its own failures.
class ErrorReporter {
public:
    virtual ~ErrorReporter() = default;

    virtual void addBreadcrumb(const QString& message, const std::optional<QVariantMap>& data = std::nullopt) = 0;
    virtual QCoro::Task<void> captureException(std::shared_ptr<const Exception> error, QString stackTrace = {},
                                               std::optional<QString> context = std::nullopt) = 0;
    virtual QCoro::Task<void> captureExceptionWithScope(std::shared_ptr<const Exception> error, ReportScope scope,
                                                        QVariantMap backendMetadata, QString stackTrace = {}) = 0;
};

// Adds a breadcrumb when a reporter is given; never fails.
void safeBreadcrumb(ErrorReporter* reporter, const QString& message,
                    const std::optional<QVariantMap>& data = std::nullopt);

// The text a crash report carries for an error, and the name its fingerprint starts with.
QString errorText(const Exception& error);
QString errorTypeName(const Exception& error);

} // namespace tarvo
