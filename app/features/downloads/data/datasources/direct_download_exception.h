#pragma once

#include "core/errors/app_exception.h"

namespace tarvo {

// The failure of one direct item fetch; its message becomes the download's error text.
class DirectDownloadException : public Exception {
public:
    explicit DirectDownloadException(QString message) : Exception(std::move(message)) {}
    QString toString() const override { return QStringLiteral("_DirectDownloadException: ") + message(); }
    std::shared_ptr<const Exception> clone() const override { return std::make_shared<DirectDownloadException>(*this); }
    [[noreturn]] void raise() const override { throw *this; }
};

} // namespace tarvo
