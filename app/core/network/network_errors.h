#pragma once

#include "core/errors/app_exception.h"
#include "core/errors/general_errors.h"

namespace tarvo {

// A valid request this component cannot carry out.
class UnsupportedOperationException : public Exception {
public:
    explicit UnsupportedOperationException(QString message) : Exception(std::move(message)) {}
    QString toString() const override { return QStringLiteral("UnsupportedError: ") + message(); }
    std::shared_ptr<const Exception> clone() const override { return std::make_shared<UnsupportedOperationException>(*this); }
    [[noreturn]] void raise() const override { throw *this; }
};

} // namespace tarvo
