// The live watch's rule book and yt-dlp's answers turned into observations.

#include "features/source_execution/domain/live_watch_cadence_policy.h"
#include "features/source_execution/domain/yt_dlp_live_metadata_probe.h"
#include "support/await.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace std::chrono;
using K = LiveProbeObservationKind;
using D = LiveWatchDecisionKind;

namespace {

// A fixed instant in UTC, so deadlines, announced starts and expected delays are exact offsets
// from it and no check depends on the wall clock.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);

// Wraps an observation in an otherwise default decision input. Tests then set just the counter or
// deadline they are about, and the rest keep their defaults.
LiveWatchDecisionInput input(LiveProbeObservation o)
{
    LiveWatchDecisionInput in;
    in.canonicalMediaId = QStringLiteral("abc");
    in.now = kNow;
    in.observation = std::move(o);
    return in;
}

// Turns a decision into seconds from kNow. The checks are EXPECT because an ASSERT needs a void
// function, so a missing probe time must still return something: -1, which matches no expected
// cadence.
qint64 secondsUntilProbe(const LiveWatchDecision& d)
{
    EXPECT_EQ(d.kind, D::scheduleProbe);
    EXPECT_FALSE(d.reason);
    return d.nextProbeAt ? kNow.secsTo(*d.nextProbeAt) : -1;
}

TEST(LiveWatchCadencePolicyTest, TheStableBucketIsFnv1aOverUtf16UnitsModulo31)
{
    // The empty string shows that the seed is reduced unmasked: 2166136261 % 31 is 8, whereas
    // masking it to 31 bits first would give 6.
    EXPECT_EQ(LiveWatchCadencePolicy::stableBucket(QString()), 8);
    EXPECT_EQ(LiveWatchCadencePolicy::stableBucket(QStringLiteral("a")), 12);
    EXPECT_EQ(LiveWatchCadencePolicy::stableBucket(QStringLiteral("abc")), 15);
    // A character beyond the basic plane counts as its two surrogates.
    const QString astral = QString::fromUcs4(U"\U0001F600");
    ASSERT_EQ(astral.size(), 2);
    // Recomputes the hash by hand. The product wraps at 32 bits, then the mask drops the top bit
    // after each unit, so the mask belongs inside the loop and not just before the modulo.
    quint32 h = 2166136261u;
    for (const QChar c : astral)
        h = ((h ^ c.unicode()) * 16777619u) & 0x7fffffffu;
    EXPECT_EQ(LiveWatchCadencePolicy::stableBucket(astral), int(h % 31));
    EXPECT_EQ(kLiveWatchCadencePolicy.startupGraceRetryAt(QStringLiteral("abc"), kNow), kNow.addSecs(45));
}

TEST(LiveWatchCadencePolicyTest, AnAnnouncedStartSetsTheCadenceWithoutAnyDeadline)
{
    // Pairs on either side of each limit show that the limit itself belongs to the shorter
    // cadence: exactly 24 hours gives 3600 and one millisecond more gives 21600, exactly 2 hours
    // gives 600, exactly 15 minutes gives 45. A start five hours in the past still gives 45, so a
    // late stream keeps being polled quickly.
    const struct {
        microseconds until;
        qint64 cadence;
    } cases[] = {
        {hours(24) + microseconds(1000), 21600}, // QDateTime keeps milliseconds
        {hours(24), 3600},
        {hours(3), 3600},
        {hours(2), 600},
        {minutes(16), 600},
        {minutes(15), 45},
        {seconds(0), 45},
        {-hours(5), 45},
    };
    for (const auto& c : cases) {
        // With a start time known, both kinds must give the same cadence; the status matters less
        // than the announced time.
        for (K kind : {K::isUpcoming, K::notLive}) {
            LiveWatchDecisionInput in = input(
                {kind, kNow.addMSecs(duration_cast<milliseconds>(c.until).count()), std::nullopt});
            in.watchDeadlineAt = kNow.addSecs(-60); // passed, but a known start wins
            EXPECT_EQ(secondsUntilProbe(kLiveWatchCadencePolicy.decide(in)), c.cadence)
                << duration_cast<seconds>(c.until).count();
        }
    }
}

TEST(LiveWatchCadencePolicyTest, WithoutAStartTheUnchangedCountAndTheDeadlinesDecide)
{
    // Up to three unchanged probes keep the 15 minute cadence; from the fourth on it drops to
    // hourly. The two loops use different kinds, as both follow this count when no start is
    // announced.
    for (int unchanged : {1, 2, 3}) {
        LiveWatchDecisionInput in = input(LiveProbeObservation::of(K::notLive));
        in.unchangedProbeCount = unchanged;
        EXPECT_EQ(secondsUntilProbe(kLiveWatchCadencePolicy.decide(in)), 900);
    }
    for (int unchanged : {4, 9}) {
        LiveWatchDecisionInput in = input(LiveProbeObservation::of(K::isUpcoming));
        in.unchangedProbeCount = unchanged;
        EXPECT_EQ(secondsUntilProbe(kLiveWatchCadencePolicy.decide(in)), 3600);
    }
    // The deadline is inclusive: a watch whose deadline equals now has already expired and gets no
    // further probe time.
    LiveWatchDecisionInput expired = input(LiveProbeObservation::of(K::notLive));
    expired.watchDeadlineAt = kNow;
    EXPECT_EQ(kLiveWatchCadencePolicy.decide(expired),
              (LiveWatchDecision{D::needsAttention, std::nullopt, QStringLiteral("watch_window_expired")}));

    LiveWatchDecisionInput post = input(LiveProbeObservation::of(K::postLive));
    EXPECT_EQ(secondsUntilProbe(kLiveWatchCadencePolicy.decide(post)), 300);
    // One second before the archive deadline another probe is still scheduled at the full 300
    // seconds, although it falls after the deadline. The delay is not shortened to fit, and the
    // expiry shows at the next decision.
    post.archiveDeadlineAt = kNow.addSecs(1);
    EXPECT_EQ(secondsUntilProbe(kLiveWatchCadencePolicy.decide(post)), 300);
    post.archiveDeadlineAt = kNow;
    EXPECT_EQ(kLiveWatchCadencePolicy.decide(post),
              (LiveWatchDecision{D::missed, std::nullopt, QStringLiteral("archive_window_expired")}));

    // A finished stream is admitted just like a running one, and the decision carries neither a
    // probe time nor a reason.
    for (K live : {K::isLive, K::wasLive})
        EXPECT_EQ(kLiveWatchCadencePolicy.decide(input(LiveProbeObservation::of(live))),
                  (LiveWatchDecision{D::admitDownload, std::nullopt, std::nullopt}));
    EXPECT_EQ(kLiveWatchCadencePolicy.decide(input(LiveProbeObservation::of(K::authenticationRequired))).reason,
              QStringLiteral("authentication_required"));
    EXPECT_EQ(kLiveWatchCadencePolicy.decide(input(LiveProbeObservation::of(K::unavailable))).reason,
              QStringLiteral("source_unavailable"));
}

TEST(LiveWatchCadencePolicyTest, FailuresBackOffByPowersOfTwoUpToSixHours)
{
    // Indexed by the failure count: 2^(n-1) minutes, capped at 360. Nine failures give 256
    // minutes, ten would give 512 and so hit the cap. A count of zero waits one minute, the same
    // as one failure.
    const qint64 minutesFor[] = {1, 1, 2, 4, 8, 16, 32, 64, 128, 256, 360, 360, 360};
    for (int n = 0; n <= 12; ++n) {
        // Alternating by parity runs both kinds along the same curve, which holds for a rate limit
        // only while the source names no wait of its own.
        LiveWatchDecisionInput in = input(LiveProbeObservation::of(n % 2 ? K::transientFailure : K::rateLimited));
        in.consecutiveFailures = n;
        EXPECT_EQ(secondsUntilProbe(kLiveWatchCadencePolicy.decide(in)), minutesFor[n] * 60) << n;
    }
    // A requested wait can lengthen the backoff but not shorten it: 30 seconds loses to the 60 of
    // a first failure.
    LiveWatchDecisionInput shortWait = input({K::rateLimited, std::nullopt, seconds(30)});
    shortWait.consecutiveFailures = 1;
    EXPECT_EQ(secondsUntilProbe(kLiveWatchCadencePolicy.decide(shortWait)), 60);
    // The six hour cap also holds for a requested wait: 25200 seconds become 21600.
    LiveWatchDecisionInput longWait = input({K::rateLimited, std::nullopt, hours(7)});
    longWait.consecutiveFailures = 1;
    EXPECT_EQ(secondsUntilProbe(kLiveWatchCadencePolicy.decide(longWait)), 21600);
    // Between the two bounds the request is used as it is: 200 exceeds the 120 seconds of a second
    // failure and stays below the cap.
    LiveWatchDecisionInput asked = input({K::rateLimited, std::nullopt, seconds(200)});
    asked.consecutiveFailures = 2;
    EXPECT_EQ(secondsUntilProbe(kLiveWatchCadencePolicy.decide(asked)), 200);
}

// The media id here is what an answer's id must match, and the URL is what the runner must receive
// unchanged.
SourceLiveProbeClaim claim(VideoPlatform platform = VideoPlatform::youtube)
{
    SourceLiveProbeClaim c;
    c.executionId = QStringLiteral("e");
    c.platform = platform;
    c.mediaId = QStringLiteral("vid123");
    c.canonicalUrl = QStringLiteral("https://www.youtube.com/watch?v=vid123");
    return c;
}

YtDlpVideoInfo info(QString id, std::optional<QString> status, bool isLive = false,
                    std::optional<QString> availability = std::nullopt)
{
    YtDlpVideoInfo i;
    i.id = std::move(id);
    i.liveStatus = std::move(status);
    i.isLive = isLive;
    i.availability = std::move(availability);
    return i;
}

TEST(YtDlpLiveMetadataProbeTest, AnswersBecomeObservations)
{
    const QDateTime start = kNow.addSecs(3600);
    YtDlpVideoInfo upcoming = info("vid123", " IS_UPCOMING ");
    upcoming.releaseTimestamp = start;
    // The rows pin an order of precedence. The id is compared first and case-sensitively, so a
    // mismatch is unavailable whatever the status says. Availability then beats the live status,
    // and a recognised status beats the live flag, which counts when no status is given. Status
    // and availability are trimmed and matched without regard to case.
    const struct {
        const char* what;
        YtDlpVideoInfo answer;
        LiveProbeObservation expected;
    } cases[] = {
        {"upcoming keeps its start", upcoming, {K::isUpcoming, start, std::nullopt}},
        {"blank id", info("  ", "is_live"), LiveProbeObservation::of(K::unavailable)},
        {"id in another case", info("VID123", "is_live"), LiveProbeObservation::of(K::unavailable)},
        {"needs_auth beats is_live", info("vid123", "is_live", true, " Needs_Auth "),
         LiveProbeObservation::of(K::authenticationRequired)},
        {"removed", info("vid123", "is_live", true, "removed"), LiveProbeObservation::of(K::unavailable)},
        {"no status, live flag", info("vid123", std::nullopt, true), LiveProbeObservation::of(K::isLive)},
        {"NOT_LIVE beats the flag", info("vid123", "NOT_LIVE", true), LiveProbeObservation::of(K::notLive)},
        {"odd status, no flag", info("vid123", "later"), LiveProbeObservation::of(K::notLive)},
        {"was_live", info("vid123", "was_live"), LiveProbeObservation::of(K::wasLive)},
        {"post_live", info("vid123", "post_live"), LiveProbeObservation::of(K::postLive)},
    };
    for (const auto& c : cases) {
        int calls = 0;
        // The lambda is a coroutine that reads its captures through the closure, so probe must
        // outlive the task. Awaiting inside the same iteration guarantees that, and keeps c and
        // calls alive too.
        YtDlpLiveMetadataProbe probe([&](QString url, int timeout) -> QCoro::Task<YtDlpVideoInfo> {
            ++calls;
            EXPECT_EQ(url, claim().canonicalUrl);
            EXPECT_EQ(timeout, 45);
            co_return c.answer;
        });
        EXPECT_EQ(test::awaitTask(probe.probe(claim())), c.expected) << c.what;
        // One probe means one run of yt-dlp; an unavailable answer is not asked for again.
        EXPECT_EQ(calls, 1);
    }
}

TEST(YtDlpLiveMetadataProbeTest, FailuresBecomeObservationsAndOtherPlatformsRunNothing)
{
    int calls = 0;
    // The counter is the real check here: an unavailable result alone would not show that the
    // platform was refused before the runner was called.
    YtDlpLiveMetadataProbe untouched([&](QString, int) -> QCoro::Task<YtDlpVideoInfo> {
        ++calls;
        co_return YtDlpVideoInfo{};
    });
    EXPECT_EQ(test::awaitTask(untouched.probe(claim(VideoPlatform::tiktok))), LiveProbeObservation::of(K::unavailable));
    EXPECT_EQ(calls, 0);

    // Builds a probe whose runner fails with whatever raise throws. The callable is captured by
    // value because the parameter is gone once this returns. The co_return after it makes the
    // lambda a coroutine, so the exception is stored in the task and surfaces when awaited.
    const auto failing = [](std::function<void()> raise) {
        return YtDlpLiveMetadataProbe([raise](QString, int) -> QCoro::Task<YtDlpVideoInfo> {
            raise();
            co_return YtDlpVideoInfo{};
        });
    };
    // A wait of zero is passed over in favour of the next spelling of the key, so the result is
    // 120 seconds.
    YtDlpLiveMetadataProbe throttled = failing([] {
        throw YtDlpException(YtDlpErrorType::rateLimited, QStringLiteral("429"),
                             {{QStringLiteral("retryAfterSeconds"), QStringLiteral("0")},
                              {QStringLiteral("retry_after_seconds"), QStringLiteral("120")}});
    });
    EXPECT_EQ(test::awaitTask(throttled.probe(claim())), (LiveProbeObservation{K::rateLimited, std::nullopt, seconds(120)}));
    // A bot wall counts as a rate limit, and a fractional wait becomes whole seconds without being
    // cut short: 2.5 gives 3.
    YtDlpLiveMetadataProbe walled = failing([] {
        throw YtDlpException(YtDlpErrorType::botWall, QStringLiteral("bot"), {{QStringLiteral("retryAfter"), QStringLiteral("2.5")}});
    });
    EXPECT_EQ(test::awaitTask(walled.probe(claim())), (LiveProbeObservation{K::rateLimited, std::nullopt, seconds(3)}));
    // Exceptions of foreign types do not escape the probe; they become a failure that is retried
    // with backoff.
    YtDlpLiveMetadataProbe other = failing([] { throw std::runtime_error("boom"); });
    EXPECT_EQ(test::awaitTask(other.probe(claim())), LiveProbeObservation::of(K::transientFailure));

    // Errors that waiting cannot cure map to authentication or unavailable, which end in a reason;
    // the others map to kinds that schedule another probe. Even an unknown error is retried.
    const std::pair<YtDlpErrorType, K> types[] = {
        {YtDlpErrorType::loginRequired, K::authenticationRequired}, {YtDlpErrorType::ageRestricted, K::authenticationRequired},
        {YtDlpErrorType::geoRestricted, K::unavailable},           {YtDlpErrorType::contentUnavailable, K::unavailable},
        {YtDlpErrorType::circuitBreakerOpen, K::rateLimited},       {YtDlpErrorType::timeout, K::transientFailure},
        {YtDlpErrorType::diskFull, K::transientFailure},            {YtDlpErrorType::unknown, K::transientFailure},
    };
    for (const auto& [type, kind] : types)
        EXPECT_EQ(YtDlpLiveMetadataProbe::observationForError(type), kind) << name(type).toStdString();
    // Unreadable text yields no wait at all rather than zero, which leaves the delay to the
    // backoff.
    EXPECT_EQ(YtDlpLiveMetadataProbe::retryAfter({{QStringLiteral("retry_after"), QStringLiteral("soon")}}), std::nullopt);
}

} // namespace
