#pragma once

#include "features/downloads/domain/entities/download_error_code.h"
#include "features/downloads/domain/entities/youtube_attempt.h"
#include "features/downloads/domain/entities/youtube_attempt_policy.h"
#include "features/downloads/domain/recovery/youtube_http_403_phase.h"
#include "features/downloads/domain/recovery/youtube_recovery_details.h"

#include <optional>

namespace tarvo {

// What may replace a failed YouTube attempt: the same attempt again on the same workspace with a
// fresh address, the same mode once over HLS keeping the direct transfer's checkpoint, or the
// other authentication mode from scratch.
enum class YouTubeFollowUpKind { none, locatorRefresh, hlsFallback, authSwitch };

inline constexpr int kMaxYouTubeLocatorRefreshes = 3;

// What the caller knows about the failed attempt beside the engine's details.
struct YouTubeFollowUpFacts {
    // The run's address is a YouTube one: only there does a 403 have a phase.
    bool isYouTube = false;
    YouTubeAttempt attempt;
    DownloadErrorCode code = DownloadErrorCode::unknown;
    YouTubeRecoveryDetails details;
    // The most bytes the attempt is known to have moved.
    qint64 observedBytes = 0;
    // Refreshes of this mode already spent before this failure.
    int refreshesUsed = 0;
    bool workspaceKnown = false;
    bool refreshAllowed = true;
    // False once the HLS fallback ran (it never runs twice in a chain).
    bool hlsAllowed = true;
    bool switchAllowed = true;
    // The plan names a cookies file that is not blank.
    bool hasCookies = false;
};

struct YouTubeFollowUp {
    YouTubeFollowUpKind kind = YouTubeFollowUpKind::none;
    YouTubeHttp403Phase phase = YouTubeHttp403Phase::notApplicable;
    // The refreshes used, counting the engine's own report.
    int refreshesUsed = 0;
    // The attempt an authentication switch moves to.
    std::optional<YouTubeAttempt> nextAttempt;
};

// The first follow-up that applies, in the order refresh, HLS, switch; none when the engine has
// already run its own HTTP recovery.
YouTubeFollowUp decideYouTubeFollowUp(const YouTubeAttemptPolicy& policy, const YouTubeFollowUpFacts& facts);

// The report of a failed attempt: the base's chain, reason and index, the larger of the bytes the
// caller saw and the engine's own count, the engine's format identity and revision, and the code.
YouTubeAttemptOutcome youTubeFailureOutcome(YouTubeAttemptOutcome base, const YouTubeRecoveryDetails& details,
                                            DownloadErrorCode code);

} // namespace tarvo
