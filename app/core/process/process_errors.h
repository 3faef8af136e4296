#pragma once

#include "core/errors/app_exception.h"

#include <memory>

namespace tarvo {

// A collecting run printed more than its output budget; the process tree was ended.
class ProcessOutputLimitException : public Exception {
public:
    explicit ProcessOutputLimitException(qint64 maxCapturedOutputBytes);
    qint64 maxCapturedOutputBytes() const { return m_max; }
    QString toString() const override;
    std::shared_ptr<const Exception> clone() const override
    {
        return std::make_shared<ProcessOutputLimitException>(*this);
    }
    [[noreturn]] void raise() const override { throw *this; }

private:
    qint64 m_max;
};

// The process did not exit after it was killed; it may still be running.
class ProcessTerminationException : public Exception {
public:
    explicit ProcessTerminationException(std::shared_ptr<const Exception> cause = nullptr);
    const std::shared_ptr<const Exception>& cause() const { return m_cause; }
    QString toString() const override;
    std::shared_ptr<const Exception> clone() const override
    {
        return std::make_shared<ProcessTerminationException>(*this);
    }
    [[noreturn]] void raise() const override { throw *this; }

private:
    std::shared_ptr<const Exception> m_cause;
};

// The run's cancellation signal fired; the process tree was ended.
class ProcessCancelledException : public Exception {
public:
    ProcessCancelledException() : Exception(QStringLiteral("The process was cancelled")) {}
    QString toString() const override { return QStringLiteral("ProcessCancelledException: ") + message(); }
    std::shared_ptr<const Exception> clone() const override
    {
        return std::make_shared<ProcessCancelledException>(*this);
    }
    [[noreturn]] void raise() const override { throw *this; }
};

} // namespace tarvo
