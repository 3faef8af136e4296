/*
 * Turns messages about media seen in a page into InterceptedMedia values and refines them once a
 * probe has answered. fromMessage decodes the message, rejects members of the wrong type, then
 * derives category, domain, file name and duration from the text it was given. deduplicationKeyOf
 * reduces an address to the parts that tell one item from another, and enrichedWithProbe lets the
 * server's answer override what the page declared. The functions keep no state between calls
 * beyond constant tables and compiled patterns.
 */
#include "features/browser/domain/entities/intercepted_media.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>

namespace tarvo {

namespace {

// Accepts either an object or a string holding the JSON text of one. Malformed text and JSON whose
// top level is not an object both give none.
std::optional<QJsonObject> interceptedMessageObject(const QJsonValue& message)
{
    if (message.isObject())
        return message.toObject();
    if (!message.isString())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(message.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// A member that must be text when present: nullopt outside, the inner value none for absent/null.
struct TextMember {
    bool wrongType = false;
    std::optional<QString> value;
};

// Absent and null count as the same harmless case, while a number, boolean, array or object sets
// wrongType, so the caller can refuse the message instead of reading it as missing.
TextMember interceptedTextMember(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isString())
        return {true, std::nullopt};
    return {false, value.toString()};
}

// The match is case-sensitive, and the incoming spelling "mediasource" is all lower case, unlike
// the name interceptionSourceName gives. Absent or unknown text falls back to performance.
InterceptionSource interceptionSourceFrom(const std::optional<QString>& text)
{
    if (!text)
        return InterceptionSource::performance;
    if (*text == u"fetch")
        return InterceptionSource::fetch;
    if (*text == u"xhr")
        return InterceptionSource::xhr;
    if (*text == u"dom")
        return InterceptionSource::dom;
    if (*text == u"mediasource")
        return InterceptionSource::mediaSource;
    if (*text == u"structured")
        return InterceptionSource::structured;
    return InterceptionSource::performance;
}

// The declared type decides first, and the MIME type is consulted only when the type is absent or
// not one of those listed. An absent type equals none of the literals, so it falls through to the
// MIME tests.
MediaCategory interceptedCategoryOf(const std::optional<QString>& type, const std::optional<QString>& mime)
{
    if (type == u"video")
        return MediaCategory::video;
    if (type == u"audio")
        return MediaCategory::audio;
    // A stream counts as HLS unless its MIME type says otherwise: "application/dash+xml" gives
    // dashStream, no MIME type at all gives hlsStream.
    if (type == u"stream")
        return mime && mime->contains(u"dash") ? MediaCategory::dashStream : MediaCategory::hlsStream;
    if (type == u"segment")
        return MediaCategory::streamSegment;
    if (!mime)
        return MediaCategory::unknown;
    if (mime->startsWith(u"video/"))
        return MediaCategory::video;
    if (mime->startsWith(u"audio/"))
        return MediaCategory::audio;
    if (mime->contains(u"mpegurl"))
        return MediaCategory::hlsStream;
    if (mime->contains(u"dash"))
        return MediaCategory::dashStream;
    return MediaCategory::unknown;
}

// Query names that tell one rendition or part of an item from another. Names outside this set are
// dropped from the key, so values that change between requests do not make the same item look new.
const QSet<QString>& keptQueryNames()
{
    static const QSet<QString> names{QStringLiteral("itag"),   QStringLiteral("mime"), QStringLiteral("quality"),
                                     QStringLiteral("res"),    QStringLiteral("format"), QStringLiteral("type"),
                                     QStringLiteral("range")};
    return names;
}

} // namespace

QString interceptionSourceName(InterceptionSource source)
{
    switch (source) {
    case InterceptionSource::performance: return QStringLiteral("performance");
    case InterceptionSource::fetch: return QStringLiteral("fetch");
    case InterceptionSource::xhr: return QStringLiteral("xhr");
    case InterceptionSource::dom: return QStringLiteral("dom");
    case InterceptionSource::mediaSource: return QStringLiteral("mediaSource");
    case InterceptionSource::structured: return QStringLiteral("structured");
    }
    return QStringLiteral("performance");
}

QString mediaCategoryName(MediaCategory category)
{
    switch (category) {
    case MediaCategory::video: return QStringLiteral("video");
    case MediaCategory::audio: return QStringLiteral("audio");
    case MediaCategory::hlsStream: return QStringLiteral("hlsStream");
    case MediaCategory::dashStream: return QStringLiteral("dashStream");
    case MediaCategory::streamSegment: return QStringLiteral("streamSegment");
    case MediaCategory::unknown: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

QString InterceptedMedia::deduplicationKeyOf(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    // An address that cannot be taken apart serves as its own key, so it matches only an identical
    // string.
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return url;
    QString key = parsed.scheme() + QStringLiteral("://") + parsed.host() + parsed.path(QUrl::FullyEncoded);
    QStringList kept;
    QSet<QString> seen;
    for (const auto& [name, value] : QUrlQuery(parsed).queryItems(QUrl::FullyEncoded)) {
        // The first value of a repeated name wins: "itag=22&sig=abc&itag=18" leaves "itag=22". The
        // kept parameters stay in their original order, so the same ones in another order make a
        // different key.
        if (!keptQueryNames().contains(name.toLower()) || seen.contains(name))
            continue;
        seen.insert(name);
        kept << name + u'=' + value;
    }
    if (!kept.isEmpty())
        key += u'?' + kept.join(u'&');
    return key;
}

QString InterceptedMedia::deduplicationKey() const { return deduplicationKeyOf(url); }

// Compares field by field, detection time included, so the same address seen at two moments is not
// the same content. A new field has to be added here, or a change in it goes unnoticed.
bool InterceptedMedia::sameContent(const InterceptedMedia& o) const
{
    return url == o.url && mimeType == o.mimeType && size == o.size && source == o.source && category == o.category &&
           domain == o.domain && filename == o.filename && supportsRanges == o.supportsRanges && pageTitle == o.pageTitle &&
           pageUrl == o.pageUrl && pageThumb == o.pageThumb && detectedAt == o.detectedAt && isPrimary == o.isPrimary &&
           isDecorative == o.isDecorative && duration == o.duration;
}

// Empty when the message cannot be decoded or its type is missing or not text.
QString InterceptedMedia::messageType(const QJsonValue& message)
{
    const std::optional<QJsonObject> object = interceptedMessageObject(message);
    return object ? object->value(QStringLiteral("type")).toString() : QString();
}

bool InterceptedMedia::messageIsPrimary(const QJsonValue& message)
{
    const std::optional<QJsonObject> object = interceptedMessageObject(message);
    // Only the JSON value true counts; the text "true" or the number 1 does not.
    return object && object->value(QStringLiteral("primary")) == QJsonValue(true);
}

// None means the message is to be ignored: it cannot be decoded, describes a segment, has a text
// member of the wrong type, or lacks an address. A bad size or an unreadable duration does not
// reject the item; that field just stays none.
std::optional<InterceptedMedia> InterceptedMedia::fromMessage(const QJsonValue& message, const QDateTime& now)
{
    const std::optional<QJsonObject> decoded = interceptedMessageObject(message);
    if (!decoded)
        return std::nullopt;
    const QJsonObject& object = *decoded;
    const TextMember type = interceptedTextMember(object, QStringLiteral("type"));
    if (type.wrongType || type.value == u"segment")
        return std::nullopt;
    const TextMember url = interceptedTextMember(object, QStringLiteral("url"));
    const TextMember pageTitle = interceptedTextMember(object, QStringLiteral("pageTitle"));
    const TextMember pageThumb = interceptedTextMember(object, QStringLiteral("pageThumb"));
    const TextMember pageUrl = interceptedTextMember(object, QStringLiteral("pageUrl"));
    const TextMember mime = interceptedTextMember(object, QStringLiteral("mimeType"));
    const TextMember source = interceptedTextMember(object, QStringLiteral("source"));
    const TextMember duration = interceptedTextMember(object, QStringLiteral("duration"));
    // All members are checked before anything is built, so one wrong type discards the whole
    // message rather than giving a half-filled item.
    for (const TextMember* member : {&url, &pageTitle, &pageThumb, &pageUrl, &mime, &source, &duration})
        if (member->wrongType)
            return std::nullopt;
    if (!url.value || url.value->isEmpty())
        return std::nullopt;

    InterceptedMedia item;
    item.url = *url.value;
    // An empty title or thumbnail becomes none, whereas pageUrl and mimeType below keep an empty
    // string as sent.
    item.pageTitle = pageTitle.value && !pageTitle.value->isEmpty() ? pageTitle.value : std::nullopt;
    item.pageThumb = pageThumb.value && !pageThumb.value->isEmpty() ? pageThumb.value : std::nullopt;
    item.pageUrl = pageUrl.value;
    item.mimeType = mime.value;
    const QJsonValue size = object.value(QStringLiteral("size"));
    if (size.isDouble()) {
        // JSON numbers arrive as doubles, so a size of 1536.7 is stored as 1536.
        const double bytes = size.toDouble();
        // Below one byte the integer part is 0, which is no size either.
        if (std::isfinite(bytes) && bytes >= 1)
            item.size = qint64(std::floor(bytes));
    }
    item.source = interceptionSourceFrom(source.value);
    item.category = interceptedCategoryOf(type.value, item.mimeType);
    item.domain = extractDomain(item.url);
    item.filename = extractFilename(item.url);
    item.detectedAt = now;
    item.isPrimary = object.value(QStringLiteral("primary")) == QJsonValue(true);
    item.isDecorative = object.value(QStringLiteral("decorative")) == QJsonValue(true);
    item.duration = parseDeclaredDuration(duration.value);
    return item;
}

// Gives seconds from three notations, tried in turn: a plain number, a clock time, then an ISO
// 8601 duration with a time part. Blank, negative or unrecognised text gives none.
std::optional<double> InterceptedMedia::parseDeclaredDuration(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (number.match(trimmed).hasMatch() || trimmed.compare(u"nan", Qt::CaseInsensitive) == 0) {
        bool ok = false;
        const double value = trimmed.toDouble(&ok);
        // A number too large for a double, such as "1e999", fails the conversion and is refused
        // here.
        if (!ok || std::isnan(value) || value < 0)
            return std::nullopt;
        return value;
    }
    // One or two digits per part and no upper limit of 59, so "90:00" is 5400 seconds. With three
    // parts the first is hours: "1:02:03" is 3723.
    static const QRegularExpression clock(QStringLiteral("^\\d{1,2}(:\\d{1,2}){1,2}$"));
    if (clock.match(trimmed).hasMatch()) {
        const QStringList parts = trimmed.split(u':');
        if (parts.size() == 3)
            return parts[0].toDouble() * 3600 + parts[1].toDouble() * 60 + parts[2].toDouble();
        return parts[0].toDouble() * 60 + parts[1].toDouble();
    }
    static const QRegularExpression iso(
        QStringLiteral("^P(?:[^T]*)T(?:(\\d+(?:\\.\\d+)?)H)?(?:(\\d+(?:\\.\\d+)?)M)?(?:(\\d+(?:\\.\\d+)?)S)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = iso.match(trimmed);
    if (!match.hasMatch())
        return std::nullopt;
    // Every unit in the pattern is optional, so a bare "PT" matches too; without this check it
    // would count as zero seconds.
    if (match.captured(1).isEmpty() && match.captured(2).isEmpty() && match.captured(3).isEmpty())
        return std::nullopt;
    // A unit that is missing captures empty text, which converts to 0: "PT2M30S" is 0 + 120 + 30 =
    // 150.
    return match.captured(1).toDouble() * 3600 + match.captured(2).toDouble() * 60 + match.captured(3).toDouble();
}

// Takes what follows the last slash of the path; a path without a slash or ending in one has no
// file name. The name stays percent-encoded, as in "b%20c.mp4", so it needs decoding before it is
// shown.
std::optional<QString> InterceptedMedia::extractFilename(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return std::nullopt;
    const QString path = parsed.path(QUrl::FullyEncoded);
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0 || slash == path.size() - 1)
        return std::nullopt;
    QString name = path.mid(slash + 1);
    name = name.left(name.indexOf(u'?') < 0 ? name.size() : name.indexOf(u'?'));
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

// An address that does not parse gives an empty string rather than none.
QString InterceptedMedia::extractDomain(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() ? parsed.host() : QString();
}

// Changes the category only when the content type is telling; a general one such as
// "application/octet-stream" keeps the earlier finding.
MediaCategory refineMediaCategory(MediaCategory category, const std::optional<QString>& contentType)
{
    if (!contentType)
        return category;
    const QString lower = contentType->toLower();
    // The manifest tests come before the prefixes because "audio/mpegurl" is a playlist and would
    // otherwise be taken for audio.
    if (lower.contains(u"mpegurl"))
        return MediaCategory::hlsStream;
    if (lower.contains(u"dash+xml"))
        return MediaCategory::dashStream;
    if (lower.startsWith(u"video/"))
        return MediaCategory::video;
    if (lower.startsWith(u"audio/"))
        return MediaCategory::audio;
    return category;
}

// Works on a copy and leaves the given item untouched. A type or length the probe did not report
// keeps its earlier value, but supportsRanges is taken from the probe every time.
InterceptedMedia enrichedWithProbe(const InterceptedMedia& media, const HeadProbeResult& probe)
{
    InterceptedMedia next = media;
    if (probe.contentType)
        next.mimeType = probe.contentType;
    if (probe.contentLength)
        next.size = probe.contentLength;
    next.category = refineMediaCategory(media.category, probe.contentType);
    next.supportsRanges = probe.acceptsRanges;
    return next;
}

} // namespace tarvo
