/*
 * Writes cached analysis results to JSON and reads them back, refusing entries that should be
 * analysed again. Reading goes from the raw object to the decoded one: the legacy check looks at
 * the untouched JSON, then VideoInfo is decoded, then its thumbnail and the entry's times are
 * checked. The first failed check ends the reading, and its reason goes to the caller's error text
 * if one was passed.
 */
#include "features/downloads/domain/entities/cache_entry.h"

#include <QJsonArray>
#include <QSet>
#include <QUrl>

namespace tarvo {

namespace {

// Entries below this number go through the legacy checks; those at or above it skip them.
constexpr int kCurrentSchemaVersion = 4;

QString isoText(const QDateTime& time) { return time.toString(Qt::ISODateWithMs); }

// Tries the format with milliseconds that isoText writes, then the plain ISO form. Anything but a
// string holding a valid date gives none.
std::optional<QDateTime> strictDate(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(value.toString(), Qt::ISODate);
    return parsed.isValid() ? std::optional(parsed) : std::nullopt;
}

// TikWM cover links stopped answering; a result that shows one is analysed again. The service's
// host is "host" or "host:port", the port of https by default.
bool usesBlockedTikwmCover(const std::optional<QString>& thumbnail, const QString& tikwmHost)
{
    // Without a configured host no thumbnail is treated as blocked.
    if (!thumbnail || tikwmHost.isEmpty())
        return false;
    const QUrl url(thumbnail->trimmed(), QUrl::StrictMode);
    const QUrl service(QStringLiteral("https://") + tikwmHost + QLatin1Char('/'), QUrl::StrictMode);
    // Both ports default to 443, so a configured "host:443" matches a cover link that names no
    // port. The whole host must be equal; a subdomain doesn't match.
    return url.isValid() && service.isValid() && !service.host().isEmpty() && url.host() == service.host()
        && url.port(443) == service.port(443) && url.path().startsWith(QStringLiteral("/video/cover/"));
}

// Older schemas stored gallery videos without their titles and generic-page results that the
// analysis now reads from their structured data: both are analysed again.
std::optional<QString> legacyRejection(const QJsonObject& info)
{
    // A missing version, or one stored as text, counts as old.
    const QJsonValue version = info.value(QStringLiteral("metadataSchemaVersion"));
    if (version.isDouble() && version.toDouble() >= kCurrentSchemaVersion)
        return std::nullopt;
    static const QSet<QString> genericTitles{QStringLiteral("download"), QStringLiteral("image"),
                                             QStringLiteral("media"),    QStringLiteral("post"),
                                             QStringLiteral("untitled"), QStringLiteral("video")};
    const QJsonValue title = info.value(QStringLiteral("title"));
    const QString titleText = title.isString() ? title.toString().trimmed().toLower() : QString();
    bool gallery = false, video = false, image = false;
    // The flags gather over all qualities, so a gallery link and a video type may come from
    // different entries. A missing or malformed list leaves all three false.
    for (const QJsonValue& q : info.value(QStringLiteral("qualities")).toArray()) {
        if (!q.isObject())
            continue;
        const QJsonObject o = q.toObject();
        const QJsonValue id = o.value(QStringLiteral("encryptedUrl"));
        gallery |= id.isString() && id.toString().startsWith(QStringLiteral("gallerydl:"));
        const QString type = o.value(QStringLiteral("mediaType")).toString();
        video |= type == QStringLiteral("video");
        image |= type == QStringLiteral("image");
    }
    // An old gallery result titled "Video" with video qualities and no image is refused; with a
    // real title, or with an image among its qualities, it passes this check.
    if (gallery && video && !image && genericTitles.contains(titleText))
        return QStringLiteral("Legacy gallery video metadata is incomplete");

    if (info.value(QStringLiteral("downloadMethod")) == QJsonValue(QStringLiteral("ytdlp"))) {
        QJsonValue extractor = info.value(QStringLiteral("extractor"));
        // The platform stands in only for an absent or null extractor. An extractor of another
        // JSON type gives an empty name, which is refused below like "generic".
        if (extractor.isUndefined() || extractor.isNull())
            extractor = info.value(QStringLiteral("platform"));
        const QString name = extractor.isString() ? extractor.toString().trimmed().toLower() : QString();
        if (name.isEmpty() || name == QStringLiteral("generic") || name == QStringLiteral("html5")
            || name == QStringLiteral("unknown"))
            return QStringLiteral("Legacy generic yt-dlp metadata needs structured re-extraction");
    }
    return std::nullopt;
}

} // namespace

QJsonObject CacheEntry::toJson() const
{
    return QJsonObject{
        {QStringLiteral("videoInfo"), videoInfo.toJson()},
        {QStringLiteral("extractedAt"), isoText(extractedAt)},
        {QStringLiteral("lastAccessedAt"), isoText(lastAccessedAt)},
        {QStringLiteral("savedAt"), isoText(savedAt)},
        {QStringLiteral("keepAfterDownload"), keepAfterDownload},
    };
}

std::optional<CacheEntry> CacheEntry::fromJson(const QJsonObject& object, const QString& tikwmHost, QString* error)
{
    const auto fail = [error](const QString& reason) -> std::optional<CacheEntry> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    const QJsonValue info = object.value(QStringLiteral("videoInfo"));
    if (!info.isObject())
        return fail(QStringLiteral("Missing videoInfo"));
    // Runs before decoding because it needs the stored version and the raw quality fields.
    if (const auto legacy = legacyRejection(info.toObject()))
        return fail(*legacy);
    std::optional<VideoInfo> videoInfo = VideoInfo::fromJson(info.toObject());
    if (!videoInfo)
        return fail(QStringLiteral("Malformed videoInfo"));
    if (usesBlockedTikwmCover(videoInfo->thumbnail, tikwmHost))
        return fail(QStringLiteral("Stale TikWM cover thumbnail cache"));
    const std::optional<QDateTime> extractedAt = strictDate(object.value(QStringLiteral("extractedAt")));
    const std::optional<QDateTime> lastAccessedAt = strictDate(object.value(QStringLiteral("lastAccessedAt")));
    if (!extractedAt || !lastAccessedAt)
        return fail(QStringLiteral("Missing or malformed entry times"));
    // An entry without savedAt takes its extraction time; one that is present but unreadable
    // refuses the whole entry.
    std::optional<QDateTime> savedAt = *extractedAt;
    const QJsonValue saved = object.value(QStringLiteral("savedAt"));
    if (!saved.isUndefined() && !saved.isNull()) {
        savedAt = strictDate(saved);
        if (!savedAt)
            return fail(QStringLiteral("Malformed savedAt"));
    }
    // Only a JSON true keeps the entry; a missing value, 1 or "true" reads as false.
    return CacheEntry{*videoInfo, *extractedAt, *lastAccessedAt, *savedAt,
                      object.value(QStringLiteral("keepAfterDownload")) == QJsonValue(true)};
}

} // namespace tarvo
