#pragma once

#include "core/errors/app_exception.h"

#include <QString>
#include <QVariant>

namespace tarvo {

// The error answer of a channel handler: a stable code, a message and optional details, as the
// other side of the channel receives them.
class PlatformException : public Exception {
public:
    PlatformException(QString code, QString message = {}, QVariant details = {})
        : Exception(message.isEmpty() ? code : code + QStringLiteral(": ") + message), m_code(std::move(code)),
          m_platformMessage(std::move(message)), m_details(std::move(details))
    {
    }
    const QString& code() const { return m_code; }
    const QString& platformMessage() const { return m_platformMessage; }
    const QVariant& details() const { return m_details; }
    std::shared_ptr<const Exception> clone() const override { return std::make_shared<PlatformException>(*this); }
    [[noreturn]] void raise() const override { throw *this; }

private:
    QString m_code;
    QString m_platformMessage;
    QVariant m_details;
};

} // namespace tarvo
