/*
 * Builds the text forms of the two exceptions that carry more than a message.
 */
#include "core/errors/general_errors.h"

namespace tarvo {

ArgumentError::ArgumentError(QString name, QString message, std::optional<QString> invalidValue)
    : Exception(std::move(message)), m_name(std::move(name)), m_invalidValue(std::move(invalidValue))
{
}

QString ArgumentError::toString() const
{
    // Both values go in with one arg call, so a "%2" inside the name is not taken for a
    // placeholder.
    QString text = QStringLiteral("Invalid argument(s) (%1): %2").arg(m_name, message());
    if (m_invalidValue)
        text += QStringLiteral(": \"%1\"").arg(*m_invalidValue);
    return text;
}

TimeoutException::TimeoutException(QString message, std::chrono::milliseconds limit)
    : Exception(std::move(message)), m_limit(limit)
{
}

QString TimeoutException::toString() const
{
    // The message goes in last, so percent signs in it are left alone.
    return QStringLiteral("TimeoutException after %1 ms: %2").arg(m_limit.count()).arg(message());
}

} // namespace tarvo
