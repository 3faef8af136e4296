#pragma once

#include "features/downloads/domain/entities/download_error_code.h"

#include <QString>

#include <optional>

namespace tarvo {

// Turns any failure text (yt-dlp stderr, our own exception texts, operating-system errors,
// tagged messages of the native library) into one DownloadErrorCode by ordered rules, and decides
// whether a failure should offer a sign-in. Stateless and pure.
class DownloadErrorClassifier {
public:
    DownloadErrorClassifier() = delete;

    // Never fails; an empty message gives unknown.
    static DownloadErrorCode classifyMessage(const QString& message);
    // The file-system rules alone ("[WinError n]", "[Errno n]", "os error ... errno = n").
    static std::optional<DownloadErrorCode> fileSystemCodeFromMessage(const QString& message);
    // An operating-system error number through the Windows table (default) or the POSIX one.
    static std::optional<DownloadErrorCode> fileSystemErrorCodeFor(int code, bool windows = true);

    static bool isYouTubeSessionExpired(const QString& message);
    static bool isPotRequiredWithoutProvider(const QString& message);
    static bool isMembershipRequired(const QString& message);
    static bool isAmbiguousYoutubeUnavailable(const QString& message);

    static bool offersSignInButton(DownloadErrorCode code, const QString& message, bool signInPossible);
    static bool shouldOfferLogin(DownloadErrorCode code, const QString& message, bool signInPossible);
    static bool isAuthResolvableAfterLogin(DownloadErrorCode code, const QString& message);
    // A failure that may well be a login wall though the site did not say so.
    static bool isAmbiguousAuthWall(DownloadErrorCode code, const QString& message);
};

} // namespace tarvo
