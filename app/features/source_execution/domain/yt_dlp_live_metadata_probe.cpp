/*
 * Asks an injected extractor about one YouTube video and reduces the answer, or the error, to a
 * single observation kind. A successful answer is checked for identity, then availability, then
 * live status, and carries the release time once the identity matches. A typed extractor error is
 * mapped by its type and may carry a waiting time instead.
 */
#include "features/source_execution/domain/yt_dlp_live_metadata_probe.h"

#include <cmath>

namespace tarvo {

using K = LiveProbeObservationKind;

YtDlpLiveMetadataProbe::YtDlpLiveMetadataProbe(Extract extract, int timeoutSecs)
    : m_extract(std::move(extract)), m_timeoutSecs(timeoutSecs)
{
}

QCoro::Task<LiveProbeObservation> YtDlpLiveMetadataProbe::probe(SourceLiveProbeClaim claim)
{
    // Other platforms are answered without running the extractor.
    if (claim.platform != VideoPlatform::youtube)
        co_return LiveProbeObservation::of(K::unavailable);
    try {
        const QString url = claim.canonicalUrl;
        QCoro::Task<YtDlpVideoInfo> extracting = m_extract(url, m_timeoutSecs);
        const YtDlpVideoInfo info = co_await extracting;
        co_return observationOf(info, claim.mediaId);
    } catch (const YtDlpException& e) {
        co_return LiveProbeObservation{observationForError(e.type()), std::nullopt, retryAfter(e.details())};
    } catch (...) {
        // Anything that is not an extractor error is taken as temporary, so the probe's own task
        // reports it as an observation rather than an exception.
        co_return LiveProbeObservation::of(K::transientFailure);
    }
}

LiveProbeObservation YtDlpLiveMetadataProbe::observationOf(const YtDlpVideoInfo& info, const QString& mediaId)
{
    // A redirect to another video is not the stream that was asked for.
    if (info.id.trimmed().isEmpty() || info.id != mediaId)
        return LiveProbeObservation::of(K::unavailable);
    // Availability is examined before the live status, so a private video marked is_live still
    // yields authenticationRequired. Absent values become empty text and match none of the names.
    const QString availability = info.availability.value_or(QString()).trimmed().toLower();
    const auto withStart = [&](K kind) { return LiveProbeObservation{kind, info.releaseTimestamp, std::nullopt}; };
    if (availability == QLatin1String("private") || availability == QLatin1String("premium_only") ||
        availability == QLatin1String("subscriber_only") || availability == QLatin1String("needs_auth"))
        return withStart(K::authenticationRequired);
    if (availability == QLatin1String("unavailable") || availability == QLatin1String("removed"))
        return withStart(K::unavailable);
    const QString status = info.liveStatus.value_or(QString()).trimmed().toLower();
    if (status == QLatin1String("is_live"))
        return withStart(K::isLive);
    if (status == QLatin1String("is_upcoming"))
        return withStart(K::isUpcoming);
    if (status == QLatin1String("was_live"))
        return withStart(K::wasLive);
    if (status == QLatin1String("post_live"))
        return withStart(K::postLive);
    if (status == QLatin1String("not_live"))
        return withStart(K::notLive);
    // Reached when the status is absent or unfamiliar; the plain live flag then decides.
    return withStart(info.isLive ? K::isLive : K::notLive);
}

LiveProbeObservationKind YtDlpLiveMetadataProbe::observationForError(YtDlpErrorType type)
{
    using T = YtDlpErrorType;
    switch (type) {
    case T::loginRequired:
    case T::ageRestricted:
        return K::authenticationRequired;
    case T::notFound:
    case T::geoRestricted:
    case T::formatNotAvailable:
    case T::contentUnavailable:
        return K::unavailable;
    case T::rateLimited:
    case T::botWall:
    case T::circuitBreakerOpen:
        return K::rateLimited;
    case T::networkError:
    case T::networkOffline:
    case T::accessDenied:
    case T::binaryNotFound:
    case T::binaryUnavailable:
    case T::postProcessingFailed:
    case T::timeout:
    case T::jsRuntimeUnavailable:
    case T::potUnavailable:
    case T::browserContextRequired:
    case T::diskFull:
    case T::unknown:
        // Listed one by one instead of under a default, so a compiler that warns about unhandled
        // enumerators can point out a new error type. These all count as transient.
        break;
    }
    return K::transientFailure;
}

std::optional<std::chrono::seconds> YtDlpLiveMetadataProbe::retryAfter(const YtDlpException::Details& details)
{
    // The engine's details are texts: a whole number is taken as it is, and one written as a real
    // number is rounded (halves away from zero), as a numeric detail would be.
    for (const char* key : {"retryAfterSeconds", "retry_after_seconds", "retryAfter", "retry_after"}) {
        // Keys are tried in the order listed, and one that is missing, unreadable or not positive
        // gives way to the next.
        const auto found = details.constFind(QString::fromLatin1(key));
        if (found == details.constEnd())
            continue;
        const QString text = found.value().trimmed();
        bool ok = false;
        qint64 value = text.toLongLong(&ok);
        if (!ok) {
            const double real = text.toDouble(&ok);
            // The bound stays just below 2^53, about 9.007e15, so the rounded value converts to an
            // integer exactly; infinities and NaN are refused first. For example, "2.5" becomes 3.
            ok = ok && std::isfinite(real) && std::abs(real) < 9.0e15;
            value = ok ? qint64(std::round(real)) : 0;
        }
        // Tested after rounding, so "0.4" becomes 0 and is passed over rather than returned as a
        // zero wait.
        if (ok && value > 0)
            return std::chrono::seconds(value);
    }
    return std::nullopt;
}

} // namespace tarvo
