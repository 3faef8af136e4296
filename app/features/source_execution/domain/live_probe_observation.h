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

class LiveMetadataProbe {
public:
    virtual ~LiveMetadataProbe() = default;
    // Turns every failure it understands into an observation; what escapes counts as a transient one.
    virtual QCoro::Task<LiveProbeObservation> probe(SourceLiveProbeClaim claim) = 0;
};

} // namespace tarvo
