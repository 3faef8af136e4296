#pragma once

#include "core/errors/app_exception.h"

namespace tarvo::db {

// A query found the data in a state its caller tests for; the message is a fixed snake_case
// code ("download_media_identity_missing", "vault_reservation_bind_rejected", ...).
class StateError : public Exception {
public:
    explicit StateError(QString code) : Exception(std::move(code)) {}
    const QString& code() const { return message(); }
    QString toString() const override { return QStringLiteral("Bad state: ") + message(); }
    std::shared_ptr<const Exception> clone() const override { return std::make_shared<StateError>(*this); }
    [[noreturn]] void raise() const override { throw *this; }
};

// A query was called with an argument it refuses; `name` is the parameter's name (may be empty
// when the rule spans several parameters).
class ArgumentError : public Exception {
public:
    ArgumentError(QString name, QString message) : Exception(std::move(message)), m_name(std::move(name)) {}
    const QString& name() const { return m_name; }
    QString toString() const override
    {
        return m_name.isEmpty() ? QStringLiteral("Invalid argument(s): ") + message()
                                : QStringLiteral("Invalid argument (%1): %2").arg(m_name, message());
    }
    bool equals(const Exception& other) const override
    {
        const auto* o = dynamic_cast<const ArgumentError*>(&other);
        return o && o->m_name == m_name && o->message() == message();
    }
    std::shared_ptr<const Exception> clone() const override { return std::make_shared<ArgumentError>(*this); }
    [[noreturn]] void raise() const override { throw *this; }

private:
    QString m_name;
};

} // namespace tarvo::db
