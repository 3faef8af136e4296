#pragma once

#include "core/errors/app_exception.h"
#include "features/downloads/domain/entities/download_error_code.h"
#include "core/utils/enum_names.h"

#include <QMap>
#include <QString>

#include <memory>

namespace tarvo {

// The kinds of yt-dlp failure the engine tells apart; the order is fixed (stored and logged by index).
enum class YtDlpErrorType {
    notFound,
    geoRestricted,
    loginRequired,
    ageRestricted,
    formatNotAvailable,
    networkError,
    networkOffline,
    rateLimited,
    accessDenied,
    contentUnavailable,
    binaryNotFound,
    binaryUnavailable,
    postProcessingFailed,
    timeout,
    botWall,
    circuitBreakerOpen,
    jsRuntimeUnavailable,
    potUnavailable,
    browserContextRequired,
    diskFull,
    unknown,
};

inline constexpr std::array<EnumName<YtDlpErrorType>, 21> kYtDlpErrorTypeNames{{
    {YtDlpErrorType::notFound, "notFound"},
    {YtDlpErrorType::geoRestricted, "geoRestricted"},
    {YtDlpErrorType::loginRequired, "loginRequired"},
    {YtDlpErrorType::ageRestricted, "ageRestricted"},
    {YtDlpErrorType::formatNotAvailable, "formatNotAvailable"},
    {YtDlpErrorType::networkError, "networkError"},
    {YtDlpErrorType::networkOffline, "networkOffline"},
    {YtDlpErrorType::rateLimited, "rateLimited"},
    {YtDlpErrorType::accessDenied, "accessDenied"},
    {YtDlpErrorType::contentUnavailable, "contentUnavailable"},
    {YtDlpErrorType::binaryNotFound, "binaryNotFound"},
    {YtDlpErrorType::binaryUnavailable, "binaryUnavailable"},
    {YtDlpErrorType::postProcessingFailed, "postProcessingFailed"},
    {YtDlpErrorType::timeout, "timeout"},
    {YtDlpErrorType::botWall, "botWall"},
    {YtDlpErrorType::circuitBreakerOpen, "circuitBreakerOpen"},
    {YtDlpErrorType::jsRuntimeUnavailable, "jsRuntimeUnavailable"},
    {YtDlpErrorType::potUnavailable, "potUnavailable"},
    {YtDlpErrorType::browserContextRequired, "browserContextRequired"},
    {YtDlpErrorType::diskFull, "diskFull"},
    {YtDlpErrorType::unknown, "unknown"},
}};

inline QString name(YtDlpErrorType type) { return enumName(kYtDlpErrorTypeNames, type); }

// A yt-dlp failure. The engine types it only when it knows the cause; everything else is
// `unknown` and left to the message classification.
class YtDlpException : public Exception {
public:
    using Details = QMap<QString, QString>;

    YtDlpException(YtDlpErrorType type, QString message, Details details = {});

    YtDlpErrorType type() const { return m_type; }
    // Diagnostic facts written by the engine ("partial_bytes", "looks_like_http_403", "source", ...).
    const Details& details() const { return m_details; }

    // The record's error code for this type.
    DownloadErrorCode downloadErrorCode() const;
    // The classification of the message for `unknown`, else downloadErrorCode().
    DownloadErrorCode effectiveDownloadErrorCode() const;

    QString toString() const override;
    bool equals(const Exception& other) const override;
    std::shared_ptr<const Exception> clone() const override { return std::make_shared<YtDlpException>(*this); }
    [[noreturn]] void raise() const override { throw *this; }

private:
    YtDlpErrorType m_type;
    Details m_details;
};

} // namespace tarvo
