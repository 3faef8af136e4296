#pragma once

#include "features/downloads/domain/entities/download_error_code.h"
#include "features/downloads/domain/recovery/youtube_attempt.h"

#include <QString>

#include <optional>

namespace tarvo {

// Which YouTube attempt runs first and which one may follow a failure: a first attempt that
// failed for a reason the other authentication mode can mend gets one retry in that mode.
struct YouTubeAttemptPolicy {
    bool anonymousFirst = true;
    bool recoveryAllowed = true;
    bool hlsFallbackEnabled = false;

    bool operator==(const YouTubeAttemptPolicy&) const = default;

    // The attempt of index 0: anonymous when the policy puts it first and the video is not known to
    // need a login.
    YouTubeAttempt initialAttempt(bool requireWebViewSnapshot = false,
                                  const std::optional<QString>& availability = std::nullopt) const;
    // The attempt of index 1 in the other mode, or nothing.
    std::optional<YouTubeAttempt> retryAfter(const YouTubeAttempt& attempt, DownloadErrorCode code,
                                             bool hasBrowserCookies, qint64 partialBytes = 0) const;
};

} // namespace tarvo
