#include "features/downloads/domain/entities/yt_dlp_exception.h"

#include "features/downloads/domain/rules/download_error_classifier.h"

namespace tarvo {

YtDlpException::YtDlpException(YtDlpErrorType type, QString message, Details details)
    : Exception(std::move(message)), m_type(type), m_details(std::move(details))
{
}

DownloadErrorCode YtDlpException::downloadErrorCode() const
{
    switch (m_type) {
    case YtDlpErrorType::notFound: return DownloadErrorCode::videoNotFound;
    case YtDlpErrorType::geoRestricted: return DownloadErrorCode::geoRestricted;
    case YtDlpErrorType::loginRequired: return DownloadErrorCode::loginRequired;
    case YtDlpErrorType::ageRestricted: return DownloadErrorCode::ageRestricted;
    case YtDlpErrorType::formatNotAvailable: return DownloadErrorCode::formatUnavailable;
    case YtDlpErrorType::networkError: return DownloadErrorCode::serverError;
    case YtDlpErrorType::networkOffline: return DownloadErrorCode::networkOffline;
    case YtDlpErrorType::rateLimited: return DownloadErrorCode::rateLimited;
    case YtDlpErrorType::accessDenied: return DownloadErrorCode::accessDenied;
    case YtDlpErrorType::contentUnavailable: return DownloadErrorCode::contentUnavailable;
    case YtDlpErrorType::binaryNotFound: return DownloadErrorCode::ytdlpBinaryMissing;
    case YtDlpErrorType::binaryUnavailable: return DownloadErrorCode::binaryNotAvailable;
    case YtDlpErrorType::postProcessingFailed: return DownloadErrorCode::ffmpegError;
    case YtDlpErrorType::timeout: return DownloadErrorCode::networkTimeout;
    case YtDlpErrorType::botWall: return DownloadErrorCode::botWall;
    case YtDlpErrorType::circuitBreakerOpen: return DownloadErrorCode::circuitBreakerOpen;
    case YtDlpErrorType::jsRuntimeUnavailable: return DownloadErrorCode::jsRuntimeUnavailable;
    case YtDlpErrorType::potUnavailable: return DownloadErrorCode::potUnavailable;
    case YtDlpErrorType::browserContextRequired: return DownloadErrorCode::browserContextRequired;
    case YtDlpErrorType::diskFull: return DownloadErrorCode::diskFull;
    case YtDlpErrorType::unknown: return DownloadErrorCode::unknown;
    }
    return DownloadErrorCode::unknown;
}

DownloadErrorCode YtDlpException::effectiveDownloadErrorCode() const
{
    return m_type == YtDlpErrorType::unknown ? DownloadErrorClassifier::classifyMessage(message())
                                             : downloadErrorCode();
}

QString YtDlpException::toString() const
{
    return QStringLiteral("YtDlpException(%1): %2").arg(name(m_type), message());
}

bool YtDlpException::equals(const Exception& other) const
{
    auto* o = dynamic_cast<const YtDlpException*>(&other);
    return o && o->m_type == m_type && o->message() == message() && o->m_details == m_details;
}

} // namespace tarvo
