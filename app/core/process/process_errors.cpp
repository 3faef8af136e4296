#include "core/process/process_errors.h"

namespace tarvo {

ProcessOutputLimitException::ProcessOutputLimitException(qint64 maxCapturedOutputBytes)
    : Exception(QStringLiteral("Process output exceeded the %1-byte capture limit").arg(maxCapturedOutputBytes)),
      m_max(maxCapturedOutputBytes)
{
}

QString ProcessOutputLimitException::toString() const
{
    return message();
}

ProcessTerminationException::ProcessTerminationException(std::shared_ptr<const Exception> cause)
    : Exception(QStringLiteral("The process did not exit after it was stopped")), m_cause(std::move(cause))
{
}

QString ProcessTerminationException::toString() const
{
    QString text = message();
    if (m_cause)
        text += QStringLiteral(" (") + m_cause->toString() + QStringLiteral(")");
    return text;
}

} // namespace tarvo
