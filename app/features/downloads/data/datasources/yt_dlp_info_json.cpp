#include "features/downloads/data/datasources/yt_dlp_info_json.h"

#include "features/downloads/data/datasources/yt_dlp_arguments.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace tarvo {

namespace {

std::optional<QString> text(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<double> number(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return std::nullopt;
    return v.toDouble();
}

std::optional<int> integer(const QJsonObject& o, const char* key)
{
    const auto n = number(o, key);
    if (!n || *n < INT_MIN || *n > INT_MAX)
        return std::nullopt;
    return static_cast<int>(std::lround(*n));
}

std::optional<qint64> bigInteger(const QJsonObject& o, const char* key)
{
    const auto n = number(o, key);
    if (!n || std::fabs(*n) > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(std::llround(*n));
}

YtDlpFormat formatFrom(const QJsonObject& o)
{
    YtDlpFormat f;
    f.formatId = text(o, "format_id").value_or(QString());
    f.ext = text(o, "ext").value_or(QString());
    f.resolution = text(o, "resolution");
    f.height = integer(o, "height");
    f.width = integer(o, "width");
    auto size = bigInteger(o, "filesize");
    if (!size || *size < 1)
        size = bigInteger(o, "filesize_approx");
    if (size && *size >= 1)
        f.filesize = size;
    f.vcodec = text(o, "vcodec");
    f.acodec = text(o, "acodec");
    f.fps = number(o, "fps");
    f.tbr = number(o, "tbr");
    f.abr = number(o, "abr");
    f.formatNote = text(o, "format_note");
    f.language = text(o, "language");
    f.languagePreference = integer(o, "language_preference");
    f.protocol = text(o, "protocol");
    return f;
}

QList<YtDlpSubtitle> subtitlesFrom(const QJsonValue& value)
{
    QList<YtDlpSubtitle> result;
    const QJsonObject byLanguage = value.toObject();
    for (auto it = byLanguage.begin(); it != byLanguage.end(); ++it) {
        const QJsonArray entries = it.value().toArray();
        if (entries.isEmpty()) {
            result.append({it.key(), std::nullopt, QString()});
            continue;
        }
        const QJsonObject first = entries.first().toObject();
        result.append({it.key(), text(first, "name"), text(first, "ext").value_or(QString())});
    }
    return result;
}

} // namespace

QString YtDlpInfoJson::platformFromExtractor(const QString& extractorKey, const QString& extractor)
{
    const QString source = !extractorKey.isEmpty() ? extractorKey : extractor;
    QString name = source.section(QLatin1Char(':'), 0, 0).toLower();
    if (name.startsWith(QLatin1String("youtube")))
        return QStringLiteral("youtube");
    return name;
}

YtDlpVideoInfo YtDlpInfoJson::fromJson(const QJsonObject& o)
{
    YtDlpVideoInfo info;
    info.id = text(o, "id").value_or(QString());
    info.title = text(o, "title").value_or(QString());
    info.description = text(o, "description");
    info.uploader = text(o, "uploader");
    if (!info.uploader)
        info.uploader = text(o, "channel");
    info.uploaderId = text(o, "uploader_id");
    info.duration = number(o, "duration");
    info.viewCount = bigInteger(o, "view_count");
    if (const auto date = text(o, "upload_date")) {
        const QDate parsed = QDate::fromString(*date, QStringLiteral("yyyyMMdd"));
        if (parsed.isValid())
            info.uploadDate = parsed;
    }
    info.thumbnail = text(o, "thumbnail");
    info.webpageUrl = text(o, "webpage_url");
    const auto extractorKey = text(o, "extractor_key");
    const auto extractor = text(o, "extractor");
    info.extractor = extractorKey ? extractorKey : extractor;
    info.platform = platformFromExtractor(extractorKey.value_or(QString()), extractor.value_or(QString()));
    for (const QJsonValue& f : o.value(QLatin1String("formats")).toArray())
        if (f.isObject())
            info.formats.append(formatFrom(f.toObject()));
    // A single-format answer (a direct file) carries its format on the top level.
    if (info.formats.isEmpty() && o.contains(QLatin1String("format_id")))
        info.formats.append(formatFrom(o));
    info.subtitles = subtitlesFrom(o.value(QLatin1String("subtitles")));
    info.automaticCaptions = subtitlesFrom(o.value(QLatin1String("automatic_captions")));
    for (const QJsonValue& c : o.value(QLatin1String("chapters")).toArray()) {
        const QJsonObject chapter = c.toObject();
        info.chapters.append({text(chapter, "title").value_or(QString()), number(chapter, "start_time").value_or(0),
                              number(chapter, "end_time").value_or(0)});
    }
    info.isLive = o.value(QLatin1String("is_live")).toBool(false);
    info.liveStatus = text(o, "live_status");
    if (const auto release = bigInteger(o, "release_timestamp"))
        info.releaseTimestamp = QDateTime::fromSecsSinceEpoch(*release, Qt::UTC);
    info.availability = text(o, "availability");
    return info;
}

std::optional<YtDlpVideoInfo> YtDlpInfoJson::parseDumpOutput(const QString& stdoutText)
{
    std::optional<QString> unused;
    return parseDumpOutput(stdoutText, QString(), unused);
}

std::optional<YtDlpVideoInfo> YtDlpInfoJson::parseDumpOutput(const QString& stdoutText, const QString& url,
                                                             std::optional<QString>& reusableDocument)
{
    reusableDocument.reset();
    for (const QStringView line : QStringView(stdoutText).split(QLatin1Char('\n'))) {
        const QStringView trimmed = line.trimmed();
        if (!trimmed.startsWith(QLatin1Char('{')))
            continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            continue;
        const QJsonObject object = doc.object();
        if (!url.isEmpty() && trimmed.size() <= kMaxReusableDocumentChars && isReusableForDownload(object, url))
            reusableDocument = trimmed.toString();
        return fromJson(object);
    }
    return std::nullopt;
}

bool YtDlpInfoJson::isReusableForDownload(const QJsonObject& o, const QString& url)
{
    const auto absent = [&o](const char* key) {
        const QJsonValue v = o.value(QLatin1String(key));
        return v.isUndefined() || v.isNull();
    };
    const QJsonValue type = o.value(QLatin1String("_type"));
    if (!(type.isUndefined() || type == QJsonValue(QStringLiteral("video"))))
        return false;
    const QJsonValue sortFields = o.value(QLatin1String("_format_sort_fields"));
    if (!(absent("_format_sort_fields") || (sortFields.isArray() && sortFields.toArray().isEmpty())))
        return false;
    if (!absent("playlist") || !absent("playlist_index") || o.value(QLatin1String("is_live")).toBool(false))
        return false;
    static const QSet<QString> settledLiveStatus{QStringLiteral("not_live"), QStringLiteral("was_live")};
    if (!absent("live_status") && !settledLiveStatus.contains(o.value(QLatin1String("live_status")).toString()))
        return false;
    const QJsonValue formats = o.value(QLatin1String("formats"));
    if (!formats.isArray() || formats.toArray().isEmpty())
        return false;
    return o.value(QLatin1String("original_url")) == QJsonValue(url);
}

bool YtDlpInfoJson::isAcceptableResolvedMediaInfo(const QString& textValue)
{
    if (textValue.isEmpty() || textValue.size() > kMaxResolvedMediaInfoChars)
        return false;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(textValue.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    static const QSet<QString> topKeys{QStringLiteral("_type"), QStringLiteral("id"), QStringLiteral("title"),
                                       QStringLiteral("extractor"), QStringLiteral("extractor_key"),
                                       QStringLiteral("formats")};
    static const QSet<QString> formatKeys{QStringLiteral("format_id"), QStringLiteral("url"), QStringLiteral("ext"),
                                          QStringLiteral("protocol"), QStringLiteral("vcodec"), QStringLiteral("acodec")};
    const QStringList keys = o.keys();
    if (QSet<QString>(keys.begin(), keys.end()) != topKeys)
        return false;
    if (o.value(QLatin1String("_type")) != QJsonValue(QStringLiteral("video")) ||
        o.value(QLatin1String("extractor")) != QJsonValue(QStringLiteral("TarvoBrowser")) ||
        o.value(QLatin1String("extractor_key")) != QJsonValue(QStringLiteral("TarvoBrowser")))
        return false;
    static const QRegularExpression idPattern(QStringLiteral("^analysis_[0-9a-f]{24}$"));
    const QJsonValue id = o.value(QLatin1String("id"));
    if (!id.isString() || !idPattern.match(id.toString()).hasMatch())
        return false;
    const QJsonValue title = o.value(QLatin1String("title"));
    if (!title.isString() || title.toString().isEmpty())
        return false;
    for (const QChar c : title.toString())
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
            return false;
    const QJsonValue formats = o.value(QLatin1String("formats"));
    if (!formats.isArray() || formats.toArray().isEmpty() || formats.toArray().size() > 2)
        return false;
    static const QSet<QString> protocols{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("m3u8_native")};
    for (const QJsonValue& f : formats.toArray()) {
        if (!f.isObject())
            return false;
        const QJsonObject format = f.toObject();
        const QStringList presentKeys = format.keys();
        if (QSet<QString>(presentKeys.begin(), presentKeys.end()) != formatKeys)
            return false;
        for (const QString& key : formatKeys)
            if (!format.value(key).isString())
                return false;
        const QString formatId = format.value(QLatin1String("format_id")).toString();
        if (formatId != QLatin1String("tarvo-video") && formatId != QLatin1String("tarvo-audio"))
            return false;
        if (!YtDlpArguments::isAcceptableUrl(format.value(QLatin1String("url")).toString()))
            return false;
        if (!protocols.contains(format.value(QLatin1String("protocol")).toString()))
            return false;
    }
    return true;
}

} // namespace tarvo
