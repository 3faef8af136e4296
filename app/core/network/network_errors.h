#pragma once

#include "core/errors/app_exception.h"

namespace tarvo {

// A text that does not have the expected form (an answer, a URL).
class FormatException : public Exception {
public:
    explicit FormatException(QString message) : Exception(std::move(message)) {}
    QString toString() const override { return QStringLiteral("FormatException: ") + message(); }
    std::shared_ptr<const Exception> clone() const override { return std::make_shared<FormatException>(*this); }
    [[noreturn]] void raise() const override { throw *this; }
};

// A valid request this component cannot carry out.
class UnsupportedOperationException : public Exception {
public:
    explicit UnsupportedOperationException(QString message) : Exception(std::move(message)) {}
    QString toString() const override { return QStringLiteral("UnsupportedError: ") + message(); }
    std::shared_ptr<const Exception> clone() const override { return std::make_shared<UnsupportedOperationException>(*this); }
    [[noreturn]] void raise() const override { throw *this; }
};

} // namespace tarvo
