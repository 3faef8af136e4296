/*
 * Defines two exception types that carry a message and can be copied and rethrown through their
 * common base without losing their concrete type.
 */
#pragma once

#include "core/errors/app_exception.h"

namespace tarvo {

// A failure of the TikWM service client.
class TikwmException : public Exception {
public:
    explicit TikwmException(QString message) : Exception(std::move(message)) {}
    QString toString() const override { return QStringLiteral("TikwmException: ") + message(); }
    // Copies from the concrete class; a copy made as the base would drop the overrides.
    std::shared_ptr<const Exception> clone() const override { return std::make_shared<TikwmException>(*this); }
    // The static type of *this is this class, so handlers for it still match.
    [[noreturn]] void raise() const override { throw *this; }
};

// A failure of the TikTok post catalogue.
class TikTokCatalogException : public Exception {
public:
    explicit TikTokCatalogException(QString message) : Exception(std::move(message)) {}
    QString toString() const override { return QStringLiteral("TikTokCatalogException: ") + message(); }
    std::shared_ptr<const Exception> clone() const override { return std::make_shared<TikTokCatalogException>(*this); }
    [[noreturn]] void raise() const override { throw *this; }
};

} // namespace tarvo
