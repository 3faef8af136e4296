/*
 * Turns the entries of one scan's listing into feed candidates, in the listing's order, and marks
 * which are new. build() looks the cursor up once, then lets candidateOf() fill in each entry,
 * with substitutes where the listing has no usable address, title or upload date. Nothing is
 * stored between calls.
 */
#include "features/youtube_channel/domain/subscription_discovery_candidates.h"

#include "features/youtube_channel/domain/entities/followed_source_identity.h"
#include "features/source_analysis/domain/entities/youtube_hosts.h"

#include <QUrl>
#include <QUrlQuery>

namespace tarvo {

namespace {

bool isAbsoluteWebUrl(const QString& text)
{
    // A bare id or a path such as /watch has no scheme and fails the test below, which sends
    // candidateOf() to fallbackMediaUrl().
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

QString withoutTrailingSlashes(QString url)
{
    // Without this, a source address ending in a slash would give a double slash before "video" or
    // "p".
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

} // namespace

QString SubscriptionDiscoveryCandidates::fallbackMediaUrl(const QString& sourceId, const QString& sourceUrl,
                                                          const QString& mediaId)
{
    switch (FollowedSourceIdentity::platformOf(sourceId)) {
    case FollowedSourcePlatform::tiktok: return withoutTrailingSlashes(sourceUrl) + QStringLiteral("/video/") + mediaId;
    case FollowedSourcePlatform::instagram: return withoutTrailingSlashes(sourceUrl) + QStringLiteral("/p/") + mediaId;
    // YouTube needs nothing from sourceUrl: the media id alone makes the watch address built
    // below.
    case FollowedSourcePlatform::youtube: break;
    }
    QUrl watch;
    watch.setScheme(QStringLiteral("https"));
    watch.setHost(youTubeHosts().webHost);
    watch.setPath(QStringLiteral("/watch"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("v"), mediaId);
    watch.setQuery(query);
    return watch.toString(QUrl::FullyEncoded);
}

std::optional<QDateTime> SubscriptionDiscoveryCandidates::publishedAtOf(const PlaylistVideo& video)
{
    // "20240315" becomes 15 March 2024, 00:00 UTC. "20240230" has three readable numbers but is no
    // real date, so it falls through to the release time, as does text of any other length.
    if (video.uploadDate && video.uploadDate->size() == 8) {
        bool yearOk = false, monthOk = false, dayOk = false;
        const int year = video.uploadDate->left(4).toInt(&yearOk);
        const int month = video.uploadDate->mid(4, 2).toInt(&monthOk);
        const int day = video.uploadDate->mid(6, 2).toInt(&dayOk);
        const QDate date(year, month, day);
        if (yearOk && monthOk && dayOk && date.isValid())
            return QDateTime(date, QTime(0, 0), Qt::UTC);
    }
    return video.releaseTimestamp;
}

SubscriptionDiscoveryCandidate SubscriptionDiscoveryCandidates::candidateOf(const PlaylistVideo& video,
                                                                            const QString& sourceId,
                                                                            const QString& sourceUrl, bool isNew)
{
    // A title of nothing but spaces counts as missing; any other title is passed on untrimmed.
    return {.remoteMediaId = video.id,
            .sourceUrl = isAbsoluteWebUrl(video.url) ? video.url : fallbackMediaUrl(sourceId, sourceUrl, video.id),
            .title = video.title.trimmed().isEmpty() ? QStringLiteral("Untitled video") : video.title,
            .thumbnailUrl = video.highQualityThumbnail(),
            .publishedAt = publishedAtOf(video),
            .isNew = isNew};
}

std::optional<qsizetype> SubscriptionDiscoveryCandidates::cursorPosition(const QList<PlaylistVideo>& entries,
                                                                         const QString& cursor)
{
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries.at(i).id == cursor)
            return i;
    return std::nullopt;
}

QList<SubscriptionDiscoveryCandidate> SubscriptionDiscoveryCandidates::build(const QList<PlaylistVideo>& entries,
                                                                             const std::optional<QString>& cursor,
                                                                             qsizetype firstPageCount,
                                                                             const QString& sourceId,
                                                                             const QString& sourceUrl)
{
    // The position is empty both without a cursor and when the cursor's entry is not in the
    // listing; the loop tells the two apart by testing `cursor` again.
    const std::optional<qsizetype> position = cursor ? cursorPosition(entries, *cursor) : std::nullopt;
    QList<SubscriptionDiscoveryCandidate> out;
    out.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // A cursor found at index 3 makes entries 0 to 2 new, and one found at index 0 makes
        // nothing new. If it is not found and the first page had 30 entries, indexes 0 to 29 are
        // new and later ones are not.
        const bool isNew = cursor && (position ? i < *position : i < firstPageCount);
        out.append(candidateOf(entries.at(i), sourceId, sourceUrl, isNew));
    }
    return out;
}

} // namespace tarvo
