#pragma once

#include "core/errors/app_exception.h"

#include <chrono>
#include <optional>

namespace tarvo {

// An exception type whose text form is a fixed prefix followed by the message. Kept defined: the
// bridge declares its own exceptions with it.
#define TARVO_PREFIXED_EXCEPTION(Name, prefix, suffix)                                     \
    class Name : public Exception {                                                        \
    public:                                                                                \
        explicit Name(QString message) : Exception(std::move(message)) {}                  \
        QString toString() const override { return QStringLiteral(prefix) + message() + QStringLiteral(suffix); } \
        std::shared_ptr<const Exception> clone() const override { return std::make_shared<Name>(*this); } \
        [[noreturn]] void raise() const override { throw *this; }                         \
    };

// An object used in a state that does not allow the operation.
TARVO_PREFIXED_EXCEPTION(StateError, "Bad state: ", "")
// A byte count or index outside the data it refers to.
TARVO_PREFIXED_EXCEPTION(RangeError, "RangeError: ", "")
// Data that does not follow its format (malformed UTF-8, JSON of the wrong shape).
TARVO_PREFIXED_EXCEPTION(FormatException, "FormatException: ", "")

// A rejected argument: names the argument and, when given, carries the rejected value.
class ArgumentError : public Exception {
public:
    ArgumentError(QString name, QString message, std::optional<QString> invalidValue = std::nullopt);
    const QString& name() const { return m_name; }
    const std::optional<QString>& invalidValue() const { return m_invalidValue; }
    QString toString() const override;
    std::shared_ptr<const Exception> clone() const override { return std::make_shared<ArgumentError>(*this); }
    [[noreturn]] void raise() const override { throw *this; }

private:
    QString m_name;
    std::optional<QString> m_invalidValue;
};

// A wait that ran out of time; carries the limit.
class TimeoutException : public Exception {
public:
    TimeoutException(QString message, std::chrono::milliseconds limit);
    std::chrono::milliseconds limit() const { return m_limit; }
    QString toString() const override;
    std::shared_ptr<const Exception> clone() const override { return std::make_shared<TimeoutException>(*this); }
    [[noreturn]] void raise() const override { throw *this; }

private:
    std::chrono::milliseconds m_limit;
};

} // namespace tarvo
