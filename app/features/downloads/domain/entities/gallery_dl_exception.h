/*
 * Adds an error type to the shared exception base, so callers can branch on the kind of failure
 * and not on its text.
 */
#pragma once

#include "core/errors/app_exception.h"

namespace tarvo {

enum class GalleryDlErrorType { binaryNotFound, noResults, unsupportedUrl, loginRequired, rateLimited, networkError, timeout, unknown };

QString galleryDlErrorTypeName(GalleryDlErrorType type);

// The failure of every gallery-dl operation; its message is shown to users.
class GalleryDlException : public Exception {
public:
    // refreshWhat runs in the body, when m_type already holds its value.
    GalleryDlException(QString message, GalleryDlErrorType type) : Exception(std::move(message)), m_type(type) { refreshWhat(); }
    GalleryDlErrorType type() const { return m_type; }

    QString toString() const override;
    bool equals(const Exception& other) const override;
    // The copy is made as GalleryDlException, so a subclass would need its own override to keep
    // its extra parts.
    std::shared_ptr<const Exception> clone() const override { return std::make_shared<GalleryDlException>(*this); }
    [[noreturn]] void raise() const override { throw *this; }

private:
    GalleryDlErrorType m_type;
};

} // namespace tarvo
