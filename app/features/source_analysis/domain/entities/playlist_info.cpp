/*
 * Gives playlist and playlist-entry values their text, thumbnail, display and hash forms. Small
 * overloaded helpers deal with absent optionals, so the members can treat each field alike whether
 * it is set or not. The listing formatters are free functions, and the entry's own formatting
 * methods just forward its fields to them. Nothing here changes the objects or keeps state between
 * calls.
 */
#include "features/source_analysis/domain/entities/playlist_info.h"

#include "core/l10n/compact_number.h"
#include "features/source_analysis/domain/entities/youtube_hosts.h"

#include <QStringList>

namespace tarvo {

namespace {

// These overloads print an absent value as null, which keeps it distinct from a present but empty
// string.
QString piText(const std::optional<QString>& v) { return v ? *v : QStringLiteral("null"); }
QString piText(const std::optional<qint64>& v) { return v ? QString::number(*v) : QStringLiteral("null"); }
QString piText(const std::optional<QDateTime>& v)
{
    return v ? v->toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("null");
}

// A plain, case-sensitive substring test over the whole address, not a comparison of its parsed
// host.
bool piOnYouTube(const QString& address)
{
    return address.contains(youTubeHosts().imageDomain) || address.contains(youTubeHosts().mainDomain);
}

// An absent value still mixes a 0 into the seed, so each optional field takes part in the chain.
// Absent and present values may collide, which is harmless because equality decides in the end.
size_t piHash(const std::optional<QString>& v, size_t seed) { return v ? ::qHash(*v, seed) : ::qHash(0, seed); }
size_t piHash(const std::optional<qint64>& v, size_t seed) { return v ? ::qHash(*v, seed) : ::qHash(0, seed); }
size_t piHash(const std::optional<QDateTime>& v, size_t seed) { return v ? ::qHash(*v, seed) : ::qHash(0, seed); }

} // namespace

QString PlaylistInfo::toString() const
{
    const QStringList fields{
        QStringLiteral("id: ") + id,
        QStringLiteral("title: ") + title,
        QStringLiteral("uploader: ") + piText(uploader),
        QStringLiteral("uploaderId: ") + piText(uploaderId),
        QStringLiteral("thumbnail: ") + piText(thumbnail),
        QStringLiteral("description: ") + piText(description),
        QStringLiteral("videoCount: ") + piText(videoCount),
        QStringLiteral("webpageUrl: ") + webpageUrl,
    };
    return QStringLiteral("PlaylistInfo(") + fields.join(QStringLiteral(", ")) + QLatin1Char(')');
}

std::optional<QString> PlaylistInfo::highQualityThumbnail() const
{
    if (!thumbnail)
        return std::nullopt;
    if (!piOnYouTube(*thumbnail))
        return thumbnail;
    // Works on a copy, so the stored thumbnail stays as it was. The leading slash is part of the
    // match: "/vi/abc/default.jpg" becomes "/vi/abc/hqdefault.jpg", while "/vi/abc/mqdefault.jpg"
    // is left alone.
    QString out = *thumbnail;
    return out.replace(QStringLiteral("/default."), QStringLiteral("/hqdefault."));
}

QString PlaylistVideo::toString() const
{
    const QStringList fields{
        QStringLiteral("id: ") + id,
        QStringLiteral("title: ") + title,
        QStringLiteral("url: ") + url,
        QStringLiteral("thumbnail: ") + piText(thumbnail),
        QStringLiteral("durationSeconds: ") + piText(durationSeconds),
        QStringLiteral("channel: ") + piText(channel),
        QStringLiteral("channelId: ") + piText(channelId),
        QStringLiteral("viewCount: ") + piText(viewCount),
        QStringLiteral("uploadDate: ") + piText(uploadDate),
        QStringLiteral("liveStatus: ") + piText(liveStatus),
        QStringLiteral("releaseTimestamp: ") + piText(releaseTimestamp),
        QStringLiteral("availability: ") + piText(availability),
    };
    return QStringLiteral("PlaylistVideo(") + fields.join(QStringLiteral(", ")) + QLatin1Char(')');
}

std::optional<QString> PlaylistVideo::highQualityThumbnail() const
{
    if (!thumbnail)
        return std::nullopt;
    if (!piOnYouTube(*thumbnail))
        return thumbnail;
    // Built from the entry's id alone, so the path and query of the stored address are dropped.
    // The stored picture only decides whether this branch is reached.
    return QStringLiteral("https://") + youTubeHosts().mainImageHost + QStringLiteral("/vi/") + id +
           QStringLiteral("/hqdefault.jpg");
}

QString formatListingDuration(const std::optional<qint64>& durationSeconds)
{
    if (!durationSeconds)
        return {};
    const qint64 total = *durationSeconds;
    const qint64 hours = total / 3600;
    // Minutes wrap at 60 because full hours are split off above. For 3725 seconds this gives 1
    // hour, 2 minutes and 5 seconds, shown as "1:02:05".
    const qint64 minutes = (total / 60) % 60;
    const qint64 seconds = total % 60;
    const QString mmss =
        QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
    // Hours are neither padded nor shown when zero, so 65 seconds gives "01:05".
    return hours > 0 ? QString::number(hours) + QLatin1Char(':') + mmss : mmss;
}

QString formatListingViewCount(const std::optional<qint64>& viewCount)
{
    return viewCount ? compactViewCount(*viewCount) : QString();
}

QString PlaylistVideo::formattedDuration() const { return formatListingDuration(durationSeconds); }

QString PlaylistVideo::formattedViewCount() const { return formatListingViewCount(viewCount); }

size_t qHash(const PlaylistInfo& i, size_t seed)
{
    // Each result becomes the seed of the next step, so the same text in uploader and in
    // uploaderId hashes differently. A field hashed here must also take part in operator==, or
    // equal values could get different hashes.
    seed = qHashMulti(seed, i.id, i.title, i.webpageUrl);
    for (const auto* v : {&i.uploader, &i.uploaderId, &i.thumbnail, &i.description})
        seed = piHash(*v, seed);
    return piHash(i.videoCount, seed);
}

size_t qHash(const PlaylistVideo& v, size_t seed)
{
    seed = qHashMulti(seed, v.id, v.title, v.url);
    // Pointers avoid copying the optionals, and the list needs them all to be of one type. The
    // number and date fields are therefore hashed separately below.
    for (const auto* t : {&v.thumbnail, &v.channel, &v.channelId, &v.uploadDate, &v.liveStatus, &v.availability})
        seed = piHash(*t, seed);
    seed = piHash(v.durationSeconds, seed);
    seed = piHash(v.viewCount, seed);
    return piHash(v.releaseTimestamp, seed);
}

} // namespace tarvo
