/*
 * Decides what follows a live probe: download, stop with a reason, or probe again at a computed
 * time. The decision branches on the observed kind, then takes its delay from the announced start,
 * from fixed steps or from the failure backoff. The time and the counters come in with the input,
 * so equal inputs give equal decisions.
 */
#include "features/source_execution/domain/live_watch_cadence_policy.h"

#include <algorithm>

namespace tarvo {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::minutes;
using std::chrono::seconds;

namespace {

QDateTime lwAfter(const QDateTime& t, microseconds d)
{
    // QDateTime keeps milliseconds; every cadence is whole seconds, so nothing is lost.
    return t.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

LiveWatchDecision lwProbeAt(QDateTime at) { return {LiveWatchDecisionKind::scheduleProbe, std::move(at), std::nullopt}; }

LiveWatchDecision lwStop(LiveWatchDecisionKind kind, const char* reason)
{
    return {kind, std::nullopt, QString::fromLatin1(reason)};
}

} // namespace

QString liveProbeObservationKindStoredName(LiveProbeObservationKind kind)
{
    switch (kind) {
    case LiveProbeObservationKind::isLive: return QStringLiteral("is_live");
    case LiveProbeObservationKind::isUpcoming: return QStringLiteral("is_upcoming");
    case LiveProbeObservationKind::wasLive: return QStringLiteral("was_live");
    case LiveProbeObservationKind::postLive: return QStringLiteral("post_live");
    case LiveProbeObservationKind::notLive: return QStringLiteral("not_live");
    case LiveProbeObservationKind::authenticationRequired: return QStringLiteral("authentication_required");
    case LiveProbeObservationKind::unavailable: return QStringLiteral("unavailable");
    case LiveProbeObservationKind::transientFailure: return QStringLiteral("transient_failure");
    case LiveProbeObservationKind::rateLimited: return QStringLiteral("rate_limited");
    }
    return QStringLiteral("transient_failure");
}

LiveWatchDecision LiveWatchCadencePolicy::decide(const LiveWatchDecisionInput& in) const
{
    using K = LiveProbeObservationKind;
    const LiveProbeObservation& o = in.observation;
    switch (o.kind) {
    case K::isLive:
    case K::wasLive:
        return {LiveWatchDecisionKind::admitDownload, std::nullopt, std::nullopt};
    case K::isUpcoming:
    case K::notLive:
        // An announced start is handled before the watch deadline, so that deadline ends only a
        // watch without a start time.
        if (o.scheduledStartAt) {
            // Negative once the start has passed, which then falls into the shortest cadence.
            const microseconds until = std::chrono::milliseconds(in.now.msecsTo(*o.scheduledStartAt));
            return lwProbeAt(lwAfter(in.now, scheduledCadence(in.canonicalMediaId, until)));
        }
        // The deadline itself already counts as expired; without one the watch goes on.
        if (in.watchDeadlineAt && in.now >= *in.watchDeadlineAt)
            return lwStop(LiveWatchDecisionKind::needsAttention, "watch_window_expired");
        // Counts 0 to 3 wait 15 minutes, from 4 on an hour.
        return lwProbeAt(lwAfter(in.now, in.unchangedProbeCount < 4 ? seconds(900) : seconds(3600)));
    case K::postLive:
        if (in.archiveDeadlineAt && in.now >= *in.archiveDeadlineAt)
            return lwStop(LiveWatchDecisionKind::missed, "archive_window_expired");
        return lwProbeAt(lwAfter(in.now, seconds(300)));
    case K::authenticationRequired:
        return lwStop(LiveWatchDecisionKind::needsAttention, "authentication_required");
    case K::unavailable:
        return lwStop(LiveWatchDecisionKind::needsAttention, "source_unavailable");
    case K::transientFailure:
    case K::rateLimited:
        break;
    }
    return lwProbeAt(lwAfter(in.now, failureBackoff(in.consecutiveFailures, o.retryAfter)));
}

QDateTime LiveWatchCadencePolicy::startupGraceRetryAt(const QString& mediaId, const QDateTime& now) const
{
    // Zero time to the start selects the shortest cadence, the one spread by media id.
    return lwAfter(now, scheduledCadence(mediaId, microseconds(0)));
}

microseconds LiveWatchCadencePolicy::scheduledCadence(const QString& mediaId, microseconds untilStart)
{
    // The bounds are exclusive: with 3 hours left the wait is 1 hour, and with exactly 2 hours
    // left it is 10 minutes.
    if (untilStart > hours(24))
        return hours(6);
    if (untilStart > hours(2))
        return hours(1);
    if (untilStart > minutes(15))
        return minutes(10);
    // The offset from the id keeps streams with the same start from all being probed in the same
    // second.
    return seconds(30 + stableBucket(mediaId));
}

int LiveWatchCadencePolicy::stableBucket(const QString& mediaId)
{
    quint32 h = 2166136261u;
    // The unsigned product wraps at 32 bits and the mask applies after every character, not just
    // at the end; changing either moves ids to other buckets.
    for (const QChar c : mediaId)
        h = ((h ^ quint32(c.unicode())) * 16777619u) & 0x7fffffffu;
    return int(h % 31u);
}

microseconds LiveWatchCadencePolicy::failureBackoff(int consecutiveFailures, std::optional<seconds> retryAfter)
{
    // Keeps the shift below within 0 to 9, so a count of 0 waits like a first failure.
    const int n = std::clamp(consecutiveFailures, 1, 10);
    // Doubles per failure: 1 minute at first, 8 at the fourth, 256 at the ninth; the tenth would
    // be 512 and is cut to 360.
    microseconds wait = std::min<microseconds>(minutes(qint64(1) << (n - 1)), minutes(360));
    // A requested wait can only lengthen the backoff, and the six-hour cap below holds for it too.
    if (retryAfter && *retryAfter > wait)
        wait = *retryAfter;
    return std::min<microseconds>(wait, hours(6));
}

} // namespace tarvo
