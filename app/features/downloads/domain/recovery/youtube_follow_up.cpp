#include "features/downloads/domain/recovery/youtube_follow_up.h"

#include <algorithm>

namespace tarvo {

namespace {

bool advancesToHls(const YouTubeFollowUpFacts& facts)
{
    if (facts.details.fromRecoveryGuard())
        return true;
    return facts.code == DownloadErrorCode::accessDenied || facts.code == DownloadErrorCode::formatUnavailable
           || facts.code == DownloadErrorCode::potUnavailable;
}

} // namespace

YouTubeFollowUp decideYouTubeFollowUp(const YouTubeAttemptPolicy& policy, const YouTubeFollowUpFacts& facts)
{
    YouTubeFollowUp decision;
    decision.phase = youTubeHttp403Phase(facts.isYouTube, facts.details.looksLikeHttp403, facts.observedBytes);
    decision.refreshesUsed = std::max(facts.refreshesUsed, facts.details.locatorRefreshesUsed.value_or(0));
    if (facts.details.httpRecoveryHandled)
        return decision;

    if (facts.workspaceKnown && facts.details.workspaceValid() && facts.details.locatorRefreshEligible
        && facts.refreshAllowed && decision.phase == YouTubeHttp403Phase::midTransfer
        && decision.refreshesUsed < kMaxYouTubeLocatorRefreshes) {
        decision.kind = YouTubeFollowUpKind::locatorRefresh;
        return decision;
    }

    if (policy.hlsFallbackEnabled && facts.hlsAllowed && facts.attempt.transport == YouTubeTransport::direct
        && facts.observedBytes > 0 && decision.refreshesUsed >= 1 && facts.details.recoveryReceiptValid
        && advancesToHls(facts)) {
        decision.kind = YouTubeFollowUpKind::hlsFallback;
        return decision;
    }

    if (facts.switchAllowed && decision.phase != YouTubeHttp403Phase::midTransfer) {
        decision.nextAttempt = policy.retryAfter(facts.attempt, facts.code, facts.hasCookies, facts.observedBytes);
        if (decision.nextAttempt)
            decision.kind = YouTubeFollowUpKind::authSwitch;
    }
    return decision;
}

YouTubeAttemptOutcome youTubeFailureOutcome(YouTubeAttemptOutcome base, const YouTubeRecoveryDetails& details,
                                            DownloadErrorCode code)
{
    base.partialBytes = std::max(base.partialBytes, details.partialBytes.value_or(0));
    if (details.selectedFormatIdentity && !details.selectedFormatIdentity->isEmpty())
        base.selectedFormatIdentity = details.selectedFormatIdentity->split(QLatin1Char(','), Qt::SkipEmptyParts);
    base.engineRevision = details.engineRevision;
    base.errorCode = code;
    return base;
}

} // namespace tarvo
