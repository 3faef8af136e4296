#pragma once

#include "core/utils/video_platform.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace tarvo {

// What a probe saw of one stream; the order is fixed.
enum class LiveProbeObservationKind {
    isLive,
    isUpcoming,
    wasLive,
    postLive,
    notLive,
    authenticationRequired,
    unavailable,
    transientFailure,
    rateLimited,
};

// The text an item's live_status column keeps for the kind ("is_live", ...).
QString liveProbeObservationKindStoredName(LiveProbeObservationKind kind);

struct LiveProbeObservation {
    LiveProbeObservationKind kind = LiveProbeObservationKind::transientFailure;
    std::optional<QDateTime> scheduledStartAt;
    std::optional<std::chrono::seconds> retryAfter;
    bool operator==(const LiveProbeObservation&) const = default;

    static LiveProbeObservation of(LiveProbeObservationKind kind) { return {kind, std::nullopt, std::nullopt}; }
};

// One leased live-watch item: the question a probe answers.
struct SourceLiveProbeClaim {
    QString executionId;
    VideoPlatform platform = VideoPlatform::unknown;
    QString mediaId;
    QString canonicalUrl;
    QString ownerId;
    QString attemptId;
    int consecutiveProbeFailures = 0;
    int consecutiveUnchangedProbeCount = 0;
    std::optional<QDateTime> scheduledStartAt;
    std::optional<QDateTime> watchDeadlineAt;
    std::optional<QDateTime> archiveDeadlineAt;
    bool operator==(const SourceLiveProbeClaim&) const = default;
};

// The probe counters after one observation, as the processor decides on them and the repository
// stores them.
struct SourceLiveProbeCounters {
    int consecutiveFailures = 0;
    int unchangedProbeCount = 0;
    bool operator==(const SourceLiveProbeCounters&) const = default;

    static SourceLiveProbeCounters after(const SourceLiveProbeClaim& claim, const LiveProbeObservation& observation)
    {
        const bool failed = observation.kind == LiveProbeObservationKind::transientFailure ||
                            observation.kind == LiveProbeObservationKind::rateLimited;
        // Compared as instants at the column's whole seconds.
        const bool startChanged =
            observation.scheduledStartAt &&
            (!claim.scheduledStartAt ||
             observation.scheduledStartAt->toSecsSinceEpoch() != claim.scheduledStartAt->toSecsSinceEpoch());
        return {failed ? claim.consecutiveProbeFailures + 1 : 0,
                failed || startChanged ? 0 : claim.consecutiveUnchangedProbeCount + 1};
    }
};

class LiveMetadataProbe {
public:
    virtual ~LiveMetadataProbe() = default;
    // Turns every failure it understands into an observation; what escapes counts as a transient one.
    virtual QCoro::Task<LiveProbeObservation> probe(SourceLiveProbeClaim claim) = 0;
};

} // namespace tarvo
