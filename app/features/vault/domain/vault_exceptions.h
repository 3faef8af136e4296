#pragma once

#include "core/errors/app_exception.h"

#include <exception>

namespace tarvo {

// The vault's failures. Each carries a short snake-case code and no path or message text, so it
// can be logged or stored on a download as it is. None derives from another: a handler names
// each class it handles.
class VaultException : public Exception {
public:
    explicit VaultException(QString code);
    const QString& code() const { return message(); }
    QString toString() const override;
    std::shared_ptr<const Exception> clone() const override { return std::make_shared<VaultException>(*this); }
    [[noreturn]] void raise() const override { throw *this; }
};

// "bad_format" (a wrapped key that is not what it must be) or "wrong_key" (its seal did not open).
class VaultCryptoException : public Exception {
public:
    explicit VaultCryptoException(QString code);
    const QString& code() const { return message(); }
    QString toString() const override;
    std::shared_ptr<const Exception> clone() const override { return std::make_shared<VaultCryptoException>(*this); }
    [[noreturn]] void raise() const override { throw *this; }
};

// "wrong_secret" or "device_secret_missing".
class VaultAuthException : public Exception {
public:
    explicit VaultAuthException(QString code);
    const QString& code() const { return message(); }
    QString toString() const override;
    std::shared_ptr<const Exception> clone() const override { return std::make_shared<VaultAuthException>(*this); }
    [[noreturn]] void raise() const override { throw *this; }
};

// Too many wrong secrets in a row: the next attempt is refused until the wait has run out.
class VaultThrottledException : public Exception {
public:
    explicit VaultThrottledException(int retryAfterSeconds);
    int retryAfterSeconds() const { return m_retryAfterSeconds; }
    QString toString() const override;
    bool equals(const Exception& other) const override;
    std::shared_ptr<const Exception> clone() const override { return std::make_shared<VaultThrottledException>(*this); }
    [[noreturn]] void raise() const override { throw *this; }

private:
    int m_retryAfterSeconds;
};

// "already_configured", "secret_too_short" or "secure_storage_unavailable".
class VaultSetupException : public Exception {
public:
    explicit VaultSetupException(QString code);
    const QString& code() const { return message(); }
    QString toString() const override;
    std::shared_ptr<const Exception> clone() const override { return std::make_shared<VaultSetupException>(*this); }
    [[noreturn]] void raise() const override { throw *this; }
};

// Reduces any failure of vault work to a code that says what kind of failure it was and nothing
// of the paths or texts it carried. Never throws.
VaultException scrubVaultError(const std::exception_ptr& error) noexcept;

} // namespace tarvo
