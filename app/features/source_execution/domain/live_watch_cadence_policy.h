#pragma once

#include "features/source_execution/domain/live_probe_observation.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace tarvo {

enum class LiveWatchDecisionKind { scheduleProbe, admitDownload, needsAttention, missed };

struct LiveWatchDecision {
    LiveWatchDecisionKind kind = LiveWatchDecisionKind::scheduleProbe;
    std::optional<QDateTime> nextProbeAt; // scheduleProbe only
    std::optional<QString> reason;        // needsAttention and missed only
    bool operator==(const LiveWatchDecision&) const = default;
};

struct LiveWatchDecisionInput {
    std::optional<QDateTime> archiveDeadlineAt;
    QString canonicalMediaId;
    int consecutiveFailures = 0;
    QDateTime now;
    LiveProbeObservation observation;
    int unchangedProbeCount = 0;
    std::optional<QDateTime> watchDeadlineAt;
};

// The rule book of the live watch: from what the last probe saw, when to look again, when to
// download and when to give up. It keeps no state and reads no clock of its own.
class LiveWatchCadencePolicy {
public:
    LiveWatchDecision decide(const LiveWatchDecisionInput& input) const;
    // When a live download that started before its stream is probed again: 30 to 60 s later.
    QDateTime startupGraceRetryAt(const QString& mediaId, const QDateTime& now) const;

    static std::chrono::microseconds scheduledCadence(const QString& mediaId, std::chrono::microseconds untilStart);
    // 0..30, the same for an id on every run and machine (FNV-1a over UTF-16 units, low 31 bits).
    static int stableBucket(const QString& mediaId);
    static std::chrono::microseconds failureBackoff(int consecutiveFailures,
                                                    std::optional<std::chrono::seconds> retryAfter);
};

inline constexpr LiveWatchCadencePolicy kLiveWatchCadencePolicy{};

} // namespace tarvo
