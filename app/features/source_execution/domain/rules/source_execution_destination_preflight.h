#pragma once

#include "features/source_execution/domain/entities/source_execution_acceptance.h"

#include <QCoroTask>
#include <QList>

#include <functional>

namespace tarvo {

// An execution filed into the library cannot be stored as it stands: "missing_destination" or
// "destination_not_writable".
class SourceExecutionDestinationPreflightException : public Exception {
public:
    explicit SourceExecutionDestinationPreflightException(QString code) : Exception(std::move(code)) {}
    const QString& code() const { return message(); }
    QString toString() const override { return QStringLiteral("source_execution_destination:") + message(); }
    std::shared_ptr<const Exception> clone() const override
    {
        return std::make_shared<SourceExecutionDestinationPreflightException>(*this);
    }
    [[noreturn]] void raise() const override { throw *this; }
};

// Before acceptances are stored: every one that files into a library folder names a destination,
// and each such destination (once, in first-seen order) can be written.
class SourceExecutionDestinationPreflightService {
public:
    using WriteProbe = std::function<QCoro::Task<bool>(QString folder)>;
    explicit SourceExecutionDestinationPreflightService(WriteProbe probe) : m_probe(std::move(probe)) {}

    QCoro::Task<> validate(QList<SourceExecutionAcceptance> acceptances) const;

private:
    WriteProbe m_probe;
};

} // namespace tarvo
