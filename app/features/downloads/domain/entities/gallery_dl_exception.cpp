/*
 * Gives gallery-dl failures their text form and their equality. Both rest on the error type and
 * the message, and the type's name is spelled like its enumerator.
 */
#include "features/downloads/domain/entities/gallery_dl_exception.h"

namespace tarvo {

QString galleryDlErrorTypeName(GalleryDlErrorType type)
{
    switch (type) {
    case GalleryDlErrorType::binaryNotFound: return QStringLiteral("binaryNotFound");
    case GalleryDlErrorType::noResults: return QStringLiteral("noResults");
    case GalleryDlErrorType::unsupportedUrl: return QStringLiteral("unsupportedUrl");
    case GalleryDlErrorType::loginRequired: return QStringLiteral("loginRequired");
    case GalleryDlErrorType::rateLimited: return QStringLiteral("rateLimited");
    case GalleryDlErrorType::networkError: return QStringLiteral("networkError");
    case GalleryDlErrorType::timeout: return QStringLiteral("timeout");
    case GalleryDlErrorType::unknown: return QStringLiteral("unknown");
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return QStringLiteral("unknown");
}

QString GalleryDlException::toString() const
{
    // Both values go in with one arg call, so a "%1" inside the message stays plain text.
    return QStringLiteral("GalleryDlException(GalleryDlErrorType.%1): %2").arg(galleryDlErrorTypeName(m_type), message());
}

bool GalleryDlException::equals(const Exception& other) const
{
    // The pointer cast gives null for another exception class, which then compares unequal.
    const auto* o = dynamic_cast<const GalleryDlException*>(&other);
    return o && o->m_type == m_type && o->message() == message();
}

} // namespace tarvo
