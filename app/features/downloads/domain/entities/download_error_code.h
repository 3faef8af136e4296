#pragma once

#include "core/utils/enum_names.h"

#include <QString>

#include <optional>

namespace tarvo {

// The classified reason of a failed download. The order is fixed: lookups by name walk it.
enum class DownloadErrorCode {
    networkOffline,
    networkTimeout,
    serverError,
    connectionRefused,
    sslError,
    videoNotFound,
    geoRestricted,
    loginRequired,
    membershipRequired,
    ageRestricted,
    formatUnavailable,
    rateLimited,
    circuitBreakerOpen,
    botWall,
    accessDenied,
    contentUnavailable,
    ytdlpBinaryMissing,
    binaryNotAvailable,
    ffmpegError,
    jsRuntimeUnavailable,
    potUnavailable,
    browserContextRequired,
    cookieDbLocked,
    diskFull,
    permissionDenied,
    pathNotFound,
    unknown,
};

inline constexpr std::array<EnumName<DownloadErrorCode>, 27> kDownloadErrorCodeNames{{
    {DownloadErrorCode::networkOffline, "networkOffline"},
    {DownloadErrorCode::networkTimeout, "networkTimeout"},
    {DownloadErrorCode::serverError, "serverError"},
    {DownloadErrorCode::connectionRefused, "connectionRefused"},
    {DownloadErrorCode::sslError, "sslError"},
    {DownloadErrorCode::videoNotFound, "videoNotFound"},
    {DownloadErrorCode::geoRestricted, "geoRestricted"},
    {DownloadErrorCode::loginRequired, "loginRequired"},
    {DownloadErrorCode::membershipRequired, "membershipRequired"},
    {DownloadErrorCode::ageRestricted, "ageRestricted"},
    {DownloadErrorCode::formatUnavailable, "formatUnavailable"},
    {DownloadErrorCode::rateLimited, "rateLimited"},
    {DownloadErrorCode::circuitBreakerOpen, "circuitBreakerOpen"},
    {DownloadErrorCode::botWall, "botWall"},
    {DownloadErrorCode::accessDenied, "accessDenied"},
    {DownloadErrorCode::contentUnavailable, "contentUnavailable"},
    {DownloadErrorCode::ytdlpBinaryMissing, "ytdlpBinaryMissing"},
    {DownloadErrorCode::binaryNotAvailable, "binaryNotAvailable"},
    {DownloadErrorCode::ffmpegError, "ffmpegError"},
    {DownloadErrorCode::jsRuntimeUnavailable, "jsRuntimeUnavailable"},
    {DownloadErrorCode::potUnavailable, "potUnavailable"},
    {DownloadErrorCode::browserContextRequired, "browserContextRequired"},
    {DownloadErrorCode::cookieDbLocked, "cookieDbLocked"},
    {DownloadErrorCode::diskFull, "diskFull"},
    {DownloadErrorCode::permissionDenied, "permissionDenied"},
    {DownloadErrorCode::pathNotFound, "pathNotFound"},
    {DownloadErrorCode::unknown, "unknown"},
}};

inline QString name(DownloadErrorCode code) { return enumName(kDownloadErrorCodeNames, code); }
// The code of exactly that name (case-sensitive), else none.
inline std::optional<DownloadErrorCode> downloadErrorCodeFromName(QStringView text)
{
    return enumFromName(kDownloadErrorCodeNames, text);
}

// The stored form of a failure ("<code>:<detail>") and its reading back, including plain
// messages written before codes existed and the path-free texts of vault downloads.
namespace DownloadErrorCodeX {

// "<code>:<detail>" with the detail trimmed and any repeated leading "<code name>:" removed.
QString toStoredMessage(DownloadErrorCode code, const QString& detail);
// The code a stored text carries; none for an absent, empty or plain (uncoded) text.
std::optional<DownloadErrorCode> fromStoredMessage(const std::optional<QString>& text);
// Any failure text brought into the stored form; a plain message gets the code unknown.
QString normalizeStoredMessage(const QString& text);
// The part after the first ":", the whole text when it has none; none for an absent or empty text.
std::optional<QString> detailFromStoredMessage(const std::optional<QString>& text);

bool isRetryable(DownloadErrorCode code);
// The name under which the code's title and hint are looked up.
QString localizationName(DownloadErrorCode code);
// Localization keys of the code's title and hint.
QString titleKey(DownloadErrorCode code);
QString hintKey(DownloadErrorCode code);

} // namespace DownloadErrorCodeX

// "DownloadErrorCode.<name>".
QString toString(DownloadErrorCode code);

} // namespace tarvo
