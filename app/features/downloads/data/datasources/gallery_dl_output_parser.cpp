/*
 * Turns the JSON that gallery-dl prints into typed results: the files and metadata behind a link,
 * or one page of an Instagram profile. The output is an array of messages, each an array led by a
 * number that tells its kind, and both parsers walk them in order and keep the first usable value
 * for each field. Small helpers read loosely typed members as text, numbers, dates and headers, so
 * a missing or odd field gives no value instead of an error. A second, order-keeping reading of
 * the same text runs alongside where the written order of members matters, and is dropped when it
 * does not line up. The address helpers at the end recognise Instagram profiles and build the
 * addresses used for them.
 */
#include "features/downloads/data/datasources/gallery_dl_output_parser.h"

#include "core/logging/app_logger.h"
#include "core/utils/json_fields.h"
#include "core/utils/ordered_json.h"
#include "features/downloads/domain/entities/gallery_dl_exception.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace tarvo {
namespace gallery_dl_output {

// Gives any JSON value as text. Null becomes the word "null" and a missing value becomes empty
// text, which is why callers that must not show "null" test isAbsent first.
QString textForm(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers print without an exponent or a decimal point, so 1234567 stays "1234567".
        // Below 9.0e15 a double holds every whole number exactly, and the cast to 64 bits is in
        // range.
        if (std::trunc(d) == d && std::abs(d) < 9.0e15)
            return QString::number(static_cast<qint64>(d));
        // Seventeen significant digits are enough to read the same double back.
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Undefined: return {};
    }
    return {};
}

namespace {

bool isAbsent(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }

// Keeps empty text and surrounding blanks, unlike nonBlankOf, and rejects just missing and null
// values.
std::optional<QString> optionalText(const QJsonValue& value)
{
    if (isAbsent(value))
        return std::nullopt;
    return textForm(value);
}

// The order of the keys is their priority. A key that is missing, null or blank passes the turn to
// the next one, and the text returned is trimmed; numbers count too, so an id given as 123 becomes
// "123".
std::optional<QString> nonBlankOf(const QJsonObject& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (isAbsent(value))
            continue;
        const QString text = textForm(value).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

// The first non-blank of url/src of an object value.
std::optional<QString> urlOrSrc(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    return nonBlankOf(value.toObject(), {"url", "src"});
}

// The same messages with their members in the output's own order, where the order decides (a
// header given twice, the first usable image); none when the output reads otherwise than as the
// messages it gave.
std::optional<OrderedJson> orderedMessages(const QString& output, qsizetype messageCount)
{
    std::optional<OrderedJson> ordered;
    try {
        // A parse error is swallowed on purpose: the order is a refinement, and without it the
        // callers fall back to Qt's sorted member order.
        ordered = OrderedJson::parse(output);
    } catch (const std::exception&) {
    }
    // The callers index this reading with positions from the Qt array, so both must have the same
    // number of messages.
    if (ordered && !(ordered->isArray() && ordered->size() == messageCount))
        ordered.reset();
    return ordered;
}

} // namespace

// Does for loose values what nonBlankOf does for the keys of one object: the first that is neither
// absent nor blank wins, trimmed.
std::optional<QString> firstNonEmptyString(std::initializer_list<QJsonValue> candidates)
{
    for (const QJsonValue& value : candidates) {
        if (isAbsent(value))
            continue;
        const QString text = textForm(value).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

std::optional<qint64> parseInt(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double d = std::trunc(value.toDouble());
        // Casting a double outside the 64-bit range is undefined in C++. The bound lies just under
        // 2^63, about 9.223e18, and infinities and NaN are refused with it.
        if (!std::isfinite(d) || std::abs(d) > 9.2e18)
            return std::nullopt;
        return static_cast<qint64>(d);
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    return std::nullopt;
}

// Reads a date from an epoch number, a compact yyyyMMdd number or ISO-like text. Numbers may also
// arrive as strings, so "1700000000" and 1700000000 take the same path.
std::optional<QDateTime> parseDate(const QJsonValue& value)
{
    if (isAbsent(value))
        return std::nullopt;
    std::optional<qint64> n;
    if (value.isDouble())
        n = parseInt(value);
    else {
        bool ok = false;
        const qint64 parsed = textForm(value).toLongLong(&ok);
        if (ok)
            n = parsed;
    }
    if (n) {
        // Size tells the unit: 1700000000000 is taken as milliseconds and 1700000000 as seconds,
        // both the same moment in November 2023. The larger bound has to be tested first, since
        // every millisecond value also passes the smaller one.
        if (*n >= 1000000000000LL)
            return QDateTime::fromMSecsSinceEpoch(*n);
        if (*n >= 1000000000LL)
            return QDateTime::fromSecsSinceEpoch(*n);
        const QString digits = QString::number(*n);
        // 20240315 is below both bounds and has eight digits, so it becomes 15 March 2024 at local
        // midnight. Eight digits that form no calendar day, such as 20241345, give no date.
        if (digits.size() == 8) {
            const QDate date = QDate::fromString(digits, QStringLiteral("yyyyMMdd"));
            if (!date.isValid())
                return std::nullopt;
            return QDateTime(date, QTime(0, 0));
        }
    }
    QString text = textForm(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    // "2024-03-15 10:20:30" becomes "2024-03-15T10:20:30", the form with a T between date and
    // time. Only the first blank is replaced.
    if (blank >= 0)
        text[blank] = QLatin1Char('T');
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        // Text that does not read as a date with time gets a second chance as a plain ISO date,
        // placed at local midnight.
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid())
            return std::nullopt;
        parsed = QDateTime(date, QTime(0, 0));
    }
    return parsed;
}

// Counts code points, not UTF-16 units as QString::left does, so an emoji stored as a surrogate
// pair is not cut in half. The three dots are part of the limit: 200 keeps 197 code points.
QString truncateRunes(const QString& text, int limit)
{
    const QList<uint> runes = text.toUcs4();
    if (runes.size() <= limit)
        return text;
    const QList<uint> kept = runes.mid(0, std::max(0, limit - 3));
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size()) + QStringLiteral("...");
}

QString guessExtension(const QString& url)
{
    const QUrl parsed(url);
    if (!parsed.isValid())
        return QStringLiteral("jpg");
    const QString path = parsed.path();
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QStringLiteral("jpg");
    const QString extension = name.mid(dot + 1).toLower();
    // A long tail after the dot is more likely part of a name than a file type: "file.download"
    // has eight letters there and falls back to "jpg".
    if (extension.isEmpty() || extension.size() > 5)
        return QStringLiteral("jpg");
    return extension;
}

// These headers belong to one message or one connection, or carry proxy credentials. Copied onto a
// later download request they would clash with what the HTTP client sets for itself.
bool isUnsafeForwardHeader(const QString& name)
{
    static const QStringList unsafe{QStringLiteral("host"), QStringLiteral("content-length"),
                                    QStringLiteral("transfer-encoding"), QStringLiteral("connection"),
                                    QStringLiteral("proxy-authorization")};
    return unsafe.contains(name.trimmed().toLower());
}

// The member names of `object` in the order the output wrote them when `ordered` is the same
// object read in that order; else in QJsonObject's sorted order.
QStringList memberOrder(const QJsonObject& object, const OrderedJson* ordered)
{
    return ordered && ordered->isObject() ? ordered->keys() : object.keys();
}

// Accepts a null parent and then returns null, so lookups can be chained without a check at each
// step, and memberOrder takes the null as "use the sorted order".
const OrderedJson* orderedMember(const OrderedJson* ordered, const char* key)
{
    return ordered && ordered->isObject() ? ordered->find(QLatin1String(key)) : nullptr;
}

// Builds the header list in the order of writing. Members that are null, blank or refused by
// isUnsafeForwardHeader are left out, and a value that is no object gives an empty list.
HttpHeaderList parseHttpHeaders(const QJsonValue& value, const OrderedJson* ordered)
{
    HttpHeaderList headers;
    if (!value.isObject())
        return headers;
    const QJsonObject object = value.toObject();
    for (const QString& key : memberOrder(object, ordered)) {
        const QJsonValue member = object.value(key);
        const QString name = key.trimmed();
        const QString text = isAbsent(member) ? QString() : textForm(member).trimmed();
        if (name.isEmpty() || text.isEmpty() || isUnsafeForwardHeader(name))
            continue;
        bool replaced = false;
        for (auto& entry : headers) {
            // Names are compared after trimming, so "Referer" and "Referer " meet here. The later
            // value wins but keeps the place of the earlier one.
            if (entry.first == name) {
                entry.second = text;
                replaced = true;
            }
        }
        if (!replaced)
            headers.append({name, text});
    }
    return headers;
}

// Searches from the most direct source to the least: a plain address member, then the images
// object, then the covers of the video object.
std::optional<QString> extractThumbnail(const QJsonObject& metadata, const OrderedJson* ordered)
{
    if (auto direct = nonBlankOf(metadata, {"display_url", "thumbnail_url", "thumbnail_src", "thumbnail", "cover",
                                            "originCover", "dynamicCover"}))
        return direct;
    const QJsonValue images = metadata.value(QLatin1String("images"));
    if (images.isObject()) {
        const QJsonObject map = images.toObject();
        // The known size names run from the original down to small, so the largest one present is
        // chosen.
        for (const char* name : {"orig", "originals", "original", "large", "medium", "small"})
            if (auto found = urlOrSrc(map.value(QLatin1String(name))))
                return found;
        // With no known size name, the first entry that has an address is used. Here the written
        // order decides, as sorting the keys could pick another image.
        for (const QString& key : memberOrder(map, orderedMember(ordered, "images")))
            if (auto found = urlOrSrc(map.value(key)))
                return found;
    }
    const QJsonValue video = metadata.value(QLatin1String("video"));
    if (video.isObject())
        return nonBlankOf(video.toObject(), {"cover", "originCover", "dynamicCover"});
    return std::nullopt;
}

std::optional<QString> extractUploader(const QJsonObject& metadata)
{
    const QJsonValue user = metadata.value(QLatin1String("user"));
    // The user member can be a plain name or an object. Only the plain form joins this round,
    // because textForm would turn an object into JSON text; the loop below reads the object form.
    if (auto found = firstNonEmptyString({metadata.value(QLatin1String("username")), metadata.value(QLatin1String("uploader")),
                                          metadata.value(QLatin1String("owner")), metadata.value(QLatin1String("fullname")),
                                          user.isString() ? user : QJsonValue()}))
        return found;
    for (const char* key : {"user", "author"}) {
        const QJsonValue value = metadata.value(QLatin1String(key));
        if (value.isObject())
            if (auto found = nonBlankOf(value.toObject(), {"uniqueId", "username", "name", "nickname"}))
                return found;
    }
    return std::nullopt;
}

std::optional<QString> extractDescription(const QJsonObject& metadata)
{
    return nonBlankOf(metadata, {"description", "content", "caption", "desc"});
}

std::optional<QDateTime> extractUploadDate(const QJsonObject& metadata)
{
    // A member that is present but unreadable does not end the search, so a bad "date" still
    // leaves "created_at" and the others a chance.
    for (const char* key : {"date", "created_at", "createTime", "timestamp"})
        if (auto date = parseDate(metadata.value(QLatin1String(key))))
            return date;
    return std::nullopt;
}

// The video object is asked only when the top-level value is missing or unreadable. Zero is kept
// as a duration, a negative value gives none, and fractions are cut, so 12.9 becomes 12 seconds.
std::optional<std::chrono::seconds> extractDuration(const QJsonObject& metadata)
{
    std::optional<qint64> seconds = parseInt(metadata.value(QLatin1String("duration")));
    if (!seconds) {
        const QJsonValue video = metadata.value(QLatin1String("video"));
        if (video.isObject())
            seconds = parseInt(video.toObject().value(QLatin1String("duration")));
    }
    if (!seconds || *seconds < 0)
        return std::nullopt;
    return std::chrono::seconds(*seconds);
}

namespace {

// The two failures differ in type: text that is no JSON is an unknown error with the parser's
// reason attached, while valid JSON that is no array counts as no results.
QJsonArray decodeArray(const QString& output, const QString& parseFailurePrefix, const QString& notArrayMessage,
                       bool logParseError)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(output.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        if (logParseError)
            appLogger().error(QStringLiteral("[gallery-dl] Failed to parse JSON: ") + error.errorString());
        throw GalleryDlException(parseFailurePrefix + error.errorString(), GalleryDlErrorType::unknown);
    }
    if (!document.isArray())
        throw GalleryDlException(notArrayMessage, GalleryDlErrorType::noResults);
    return document.array();
}

// Accepts a real boolean or the text "true" in any case; a number such as 1 does not count.
bool isTrueFlag(const QJsonValue& value)
{
    return (value.isBool() && value.toBool()) || (value.isString() && value.toString().toLower() == QLatin1String("true"));
}

} // namespace

// Collects the files of a link together with one set of metadata for all of them. Type 2 brings
// metadata, type 3 a file with its metadata, type 6 another address to visit and type -1 an error;
// other types are ignored. Errors and addresses are gathered first and judged after the loop,
// because they matter only when no file was found.
GalleryDlInfo parseExtractOutput(const QString& url, const QString& output)
{
    const QJsonArray messages = decodeArray(output, QStringLiteral("Failed to parse gallery-dl output: "),
                                            QStringLiteral("Unexpected output format from gallery-dl"), true);
    std::optional<QString> category, uploader, description, title, thumbnail;
    std::optional<std::chrono::seconds> duration;
    std::optional<QDateTime> uploadDate;
    bool classified = false;
    QStringList queue;
    QList<QString> loginErrors;
    QList<GalleryDlItem> items;

    // Adds what one message knows to the shared fields. A field that has a value is not
    // overwritten, so earlier messages take precedence over later ones.
    const auto fill = [&](const QJsonObject& metadata) {
        if (!category && metadata.contains(QLatin1String("category")))
            category = optionalText(metadata.value(QLatin1String("category")));
        if (!uploader)
            uploader = extractUploader(metadata);
        const std::optional<QString> text = extractDescription(metadata);
        if (!description)
            description = text;
        if (!title) {
            // Within one message the description is preferred to the title member. If the first
            // message has just a title and the second a description, the title stays and only the
            // description field is filled.
            std::optional<QString> candidate = text ? text : nonBlankOf(metadata, {"title"});
            if (candidate)
                title = truncateRunes(*candidate, 200);
        }
        if (!duration)
            duration = extractDuration(metadata);
        if (!uploadDate)
            uploadDate = extractUploadDate(metadata);
    };

    const std::optional<OrderedJson> ordered = orderedMessages(output, messages.size());
    for (qsizetype at = 0; at < messages.size(); ++at) {
        const QJsonValue entry = messages.at(at);
        if (!entry.isArray())
            continue;
        const QJsonArray message = entry.toArray();
        const OrderedJson* orderedMessage = ordered ? &ordered->at(int(at)) : nullptr;
        // A message whose length differs between the two readings is treated as unordered. The
        // equal size is also what makes the index in orderedPart valid.
        if (orderedMessage && !(orderedMessage->isArray() && orderedMessage->size() == message.size()))
            orderedMessage = nullptr;
        const auto orderedPart = [&](int index) { return orderedMessage ? &orderedMessage->at(index) : nullptr; };
        // The type is an exact integer; any other number is no message of ours.
        if (message.isEmpty() || !isJsonInteger(message.at(0)))
            continue;
        const qint64 type = message.at(0).toInteger();
        if (type == 6 && message.size() >= 2) {
            const QString address = textForm(message.at(1));
            if (!isAbsent(message.at(1)) && !address.isEmpty())
                queue.append(address);
        } else if (type == 2 && message.size() >= 2 && message.at(1).isObject()) {
            const QJsonObject metadata = message.at(1).toObject();
            fill(metadata);
            // For a metadata message the thumbnail has to come from the members, as there is no
            // file address yet.
            if (!thumbnail)
                thumbnail = extractThumbnail(metadata, orderedPart(1));
            // Remembered, not thrown, since files may still follow. The category test keeps a flag
            // of the same name from another site out of it.
            if (textForm(metadata.value(QLatin1String("category"))).toLower() == QLatin1String("tiktok")
                && isTrueFlag(metadata.value(QLatin1String("isContentClassified"))))
                classified = true;
        } else if (type == 3 && message.size() >= 3 && message.at(2).isObject()) {
            const QString fileUrl = isAbsent(message.at(1)) ? QString() : textForm(message.at(1));
            // An entry without an address cannot be downloaded, so it is skipped before its
            // metadata is used or it takes a number.
            if (fileUrl.isEmpty())
                continue;
            const QJsonObject metadata = message.at(2).toObject();
            GalleryDlItem item;
            // Counts accepted files from 1, so skipped entries leave no gap in the numbering.
            item.index = static_cast<int>(items.size()) + 1;
            item.url = fileUrl;
            const QJsonValue extension = metadata.value(QLatin1String("extension"));
            // The extension gallery-dl states is used as written; guessing from the address is for
            // files without one.
            item.extension = isAbsent(extension) ? guessExtension(fileUrl) : textForm(extension);
            item.filename = optionalText(metadata.value(QLatin1String("filename")));
            if (auto w = parseInt(metadata.value(QLatin1String("width"))))
                item.width = static_cast<int>(*w);
            if (auto h = parseInt(metadata.value(QLatin1String("height"))))
                item.height = static_cast<int>(*h);
            item.filesize = parseInt(metadata.value(QLatin1String("filesize")));
            if (!item.filesize)
                item.filesize = parseInt(metadata.value(QLatin1String("content_length")));
            item.label = extractDescription(metadata);
            for (const char* key : {"_http_headers", "http_headers", "headers"}) {
                const QJsonValue headers = metadata.value(QLatin1String(key));
                // The first of the three members that is present decides, even if all its headers
                // are dropped; the others are not merged in.
                if (!isAbsent(headers)) {
                    item.httpHeaders = parseHttpHeaders(headers, orderedMember(orderedPart(2), key));
                    break;
                }
            }
            fill(metadata);
            // A file that can serve as a thumbnail is used itself, ahead of any preview named in
            // its metadata. This happens once, for the first file that yields something.
            if (!thumbnail)
                thumbnail = item.isThumbnailImage() ? std::optional<QString>(fileUrl) : extractThumbnail(metadata, orderedPart(2));
            items.append(item);
        } else if (type == -1 && message.size() >= 2 && message.at(1).isObject()) {
            const QString text = textForm(message.at(1).toObject().value(QLatin1String("message")));
            const QString lower = text.toLower();
            if (lower.contains(QLatin1String("login")) || lower.contains(QLatin1String("authentication"))
                || lower.contains(QLatin1String("401")))
                loginErrors.append(text);
        }
    }

    // With no files the most helpful explanation wins: another address to follow, then a login
    // error, then the classified flag, then plain absence. When at least one file was found, all
    // of these are ignored.
    if (items.isEmpty()) {
        // Thrown as a signal, not as a failure: the analysis run catches it and starts again with
        // this address. Only the first queued address is used.
        if (!queue.isEmpty())
            throw GalleryDlQueueRedirect(queue.first());
        if (!loginErrors.isEmpty())
            throw GalleryDlException(QStringLiteral("Login required: ") + loginErrors.first(), GalleryDlErrorType::loginRequired);
        if (classified)
            throw GalleryDlException(QStringLiteral("TikTok login required to access this classified post"),
                                     GalleryDlErrorType::loginRequired);
        throw GalleryDlException(QStringLiteral("No downloadable content found"), GalleryDlErrorType::noResults);
    }

    GalleryDlInfo info;
    info.url = url;
    // The generated title needs the finished list of files and the uploader, so it is made here
    // and not in the loop.
    info.title = title ? title : std::optional<QString>(GalleryDlInfo::fallbackTitleFor(items, uploader));
    info.description = description;
    info.uploader = uploader;
    info.extractor = category.value_or(QStringLiteral("unknown"));
    info.thumbnail = thumbnail;
    info.duration = duration;
    info.uploadDate = uploadDate;
    info.items = items;
    int images = 0;
    int videos = 0;
    for (const GalleryDlItem& item : items) {
        images += item.isImage() ? 1 : 0;
        videos += item.isVideo() ? 1 : 0;
    }
    appLogger().info(QStringLiteral("✅ [gallery-dl] Extracted %1 items from %2 (%3 images, %4 videos)")
                         .arg(items.size())
                         .arg(category.value_or(QStringLiteral("unknown")))
                         .arg(images)
                         .arg(videos));
    return info;
}

namespace {

// Reads a member one level down and gives nothing when the outer value is no object or the inner
// one is missing, null or blank.
std::optional<QString> nestedString(const QJsonObject& metadata, const char* outer, const char* inner)
{
    const QJsonValue value = metadata.value(QLatin1String(outer));
    if (!value.isObject())
        return std::nullopt;
    const QJsonValue nested = value.toObject().value(QLatin1String(inner));
    if (isAbsent(nested))
        return std::nullopt;
    const QString text = textForm(nested).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Returns the leftmost argument that has a value. All arguments are evaluated before the call, so
// this orders results but does not save work.
template <class... T> std::optional<QString> firstOf(T... values)
{
    std::optional<QString> result;
    ((result = result ? result : values), ...);
    return result;
}

// Builds the public address of a post from its shortcode. With "AbC1" the path is /reel/AbC1/ when
// the type is "reel" in any case, and /p/AbC1/ for other or unknown types.
std::optional<QString> permalinkFromShortcode(const std::optional<QString>& shortcode, const std::optional<QString>& mediaType)
{
    if (!shortcode || shortcode->trimmed().isEmpty())
        return std::nullopt;
    const bool reel = mediaType && mediaType->trimmed().toLower() == QLatin1String("reel");
    return QStringLiteral("https://www.instagram.com/%1/%2/").arg(reel ? QStringLiteral("reel") : QStringLiteral("p"),
                                                                  shortcode->trimmed());
}

// Takes the segment after p, reel or tv when that word opens the path: /p/AbC1/ gives AbC1, while
// /some.name/p/AbC1/ gives nothing.
std::optional<QString> shortcodeFromUrl(const std::optional<QString>& url)
{
    if (!url)
        return std::nullopt;
    const QUrl parsed(*url);
    QStringList segments;
    for (const QString& segment : parsed.path().split(QLatin1Char('/')))
        if (!segment.trimmed().isEmpty())
            segments.append(segment);
    if (segments.size() >= 2) {
        const QString first = segments.first().toLower();
        if (first == QLatin1String("p") || first == QLatin1String("reel") || first == QLatin1String("tv"))
            return segments.at(1);
    }
    return std::nullopt;
}

// Gathers one post from several messages, since its details are spread over a metadata message and
// a file message. apply() may run any number of times and fills only empty fields; toPost() then
// decides whether enough is known.
struct PostDraft {
    std::optional<QString> id, shortcode, mediaType, permalink, caption, thumbnailUrl;
    std::optional<QDateTime> uploadDate;
    std::optional<std::chrono::seconds> duration;

    void apply(const QJsonObject& metadata, const std::optional<QString>& fileUrl, const OrderedJson* ordered)
    {
        if (!id)
            id = nonBlankOf(metadata, {"post_id", "media_id", "shortcode", "post_shortcode"});
        // Shortcode and media type are settled before the permalink, which is built from them when
        // the metadata names no address.
        if (!shortcode) {
            shortcode = nonBlankOf(metadata, {"post_shortcode", "shortcode"});
            if (!shortcode)
                shortcode = shortcodeFromUrl(nonBlankOf(metadata, {"post_url"}));
        }
        if (!mediaType)
            mediaType = optionalText(metadata.value(QLatin1String("type")));
        if (!permalink) {
            permalink = nonBlankOf(metadata, {"post_url"});
            if (!permalink)
                permalink = permalinkFromShortcode(shortcode, mediaType);
        }
        if (!caption)
            caption = extractDescription(metadata);
        if (!thumbnailUrl) {
            thumbnailUrl = extractThumbnail(metadata, ordered);
            // The file's own address can stand in for a missing preview, but only if its extension
            // is that of an image; a video address would not display. Metadata messages pass no
            // file address and skip this.
            if (!thumbnailUrl && fileUrl && !fileUrl->trimmed().isEmpty()
                && isThumbnailExtension(textForm(metadata.value(QLatin1String("extension"))).toLower()))
                thumbnailUrl = fileUrl;
        }
        if (!uploadDate)
            uploadDate = extractUploadDate(metadata);
        if (!duration) {
            std::optional<qint64> seconds = parseInt(metadata.value(QLatin1String("duration")));
            if (!seconds)
                seconds = parseInt(metadata.value(QLatin1String("video_duration")));
            if (seconds && *seconds >= 0)
                duration = std::chrono::seconds(*seconds);
        }
    }

    // A post needs both an id and a link to be listed, and without either one nothing is returned.
    std::optional<InstagramProfilePost> toPost() const
    {
        const std::optional<QString> postId = id ? id : shortcode;
        std::optional<QString> link = permalink ? permalink : permalinkFromShortcode(shortcode, mediaType);
        if (!postId || !link || link->trimmed().isEmpty())
            return std::nullopt;
        InstagramProfilePost post;
        post.id = *postId;
        post.permalink = *link;
        // A caption such as "Sunset", a line break and "at   sea" becomes "Sunset at sea" for the
        // title, then is cut to 120 code points. The caption field keeps the original line breaks.
        QString oneLine = caption ? caption->simplified() : QString();
        if (!oneLine.isEmpty())
            post.title = truncateRunes(oneLine, 120);
        else if (mediaType && !mediaType->trimmed().isEmpty())
            post.title = QStringLiteral("Instagram ") + mediaType->trimmed().toLower();
        else
            post.title = QStringLiteral("Instagram post");
        post.caption = caption;
        post.thumbnailUrl = thumbnailUrl;
        post.uploadDate = uploadDate;
        post.duration = duration;
        return post;
    }
};

// The key that ties a file message to the metadata message of the same post. Both must carry the
// same first non-blank member of this list to meet in one draft.
std::optional<QString> postKey(const QJsonObject& metadata)
{
    return nonBlankOf(metadata, {"post_id", "media_id", "shortcode", "post_shortcode", "post_url"});
}

bool isInstagramCategory(const QJsonObject& metadata)
{
    return textForm(metadata.value(QLatin1String("category"))).toLower() == QLatin1String("instagram");
}

} // namespace

// Builds a profile page from the listing. Each Instagram metadata message opens a draft and file
// messages add to it. An output without posts gives an empty page, but an error message in it ends
// the parse with an exception, even after posts were read.
InstagramProfilePage parseInstagramProfileOutput(const QString& collectionUrl, const QString& output)
{
    const QJsonArray messages = decodeArray(output, QStringLiteral("Failed to parse Instagram profile output: "),
                                            QStringLiteral("Unexpected Instagram profile output format"), false);
    std::optional<QString> username = instagram_profile::usernameFromUrl(collectionUrl);
    std::optional<QString> ownerId, displayName, ownerPicture;
    // QHash has no stable order, so the keys are also kept in the order of arrival, which becomes
    // the order of posts on the page.
    QStringList order;
    QHash<QString, PostDraft> drafts;
    // The first usable image is the first written.
    const std::optional<OrderedJson> ordered = orderedMessages(output, messages.size());
    const auto orderedPart = [&](qsizetype at, int index, qsizetype size) -> const OrderedJson* {
        if (!ordered)
            return nullptr;
        // The size comparison guards the index, as it shows that both readings saw the same
        // message.
        const OrderedJson& message = ordered->at(int(at));
        return message.isArray() && message.size() == size ? &message.at(index) : nullptr;
    };

    // Fills the owner's details from whichever message has them first. The same fact may sit at
    // the top level, under owner or under user, so each is tried in turn.
    const auto updateProfile = [&](const QJsonObject& metadata) {
        if (!ownerId)
            ownerId = firstOf(nonBlankOf(metadata, {"owner_id"}), nestedString(metadata, "owner", "id"),
                              nestedString(metadata, "owner", "pk"), nestedString(metadata, "user", "id"));
        if (!displayName) {
            const std::optional<QString> handle = firstOf(nonBlankOf(metadata, {"username"}),
                                                          nestedString(metadata, "owner", "username"),
                                                          nestedString(metadata, "user", "username"));
            // A full name is preferred, then the handle, then the name from the address. The first
            // message that yields one of these settles it.
            displayName = firstOf(nestedString(metadata, "owner", "full_name"), nonBlankOf(metadata, {"fullname"}), handle,
                                  username);
        }
        if (!ownerPicture) {
            ownerPicture = firstOf(nestedString(metadata, "owner", "profile_pic_url"),
                                   nestedString(metadata, "user", "profile_pic_url"));
            if (!ownerPicture) {
                const QJsonValue owner = metadata.value(QLatin1String("owner"));
                // This picture address lies two levels below owner, one more than nestedString
                // reaches, so the owner object is opened first.
                if (owner.isObject())
                    ownerPicture = nestedString(owner.toObject(), "hd_profile_pic_url_info", "url");
            }
        }
    };

    for (qsizetype at = 0; at < messages.size(); ++at) {
        const QJsonValue entry = messages.at(at);
        if (!entry.isArray() || entry.toArray().isEmpty())
            continue;
        const QJsonArray message = entry.toArray();
        // A first element that is no integer becomes type 0, which matches no branch, so the
        // message is passed over.
        const qint64 type = isJsonInteger(message.at(0)) ? message.at(0).toInteger() : 0;
        if (type == -1 && message.size() >= 2 && message.at(1).isObject()) {
            const QJsonValue raw = message.at(1).toObject().value(QLatin1String("message"));
            const QString text = isAbsent(raw) ? QString() : textForm(raw);
            const QString lower = text.toLower();
            // A login problem gets its own type so that the interface can ask for a sign-in; any
            // other reported error ends as unknown with its text.
            if (lower.contains(QLatin1String("login")) || lower.contains(QLatin1String("authentication"))
                || lower.contains(QLatin1String("401")))
                throw GalleryDlException(QStringLiteral("Instagram login required: ") + text, GalleryDlErrorType::loginRequired);
            throw GalleryDlException(QStringLiteral("Instagram profile extraction failed: ") + text, GalleryDlErrorType::unknown);
        }
        if (type == 2 && message.size() >= 2 && message.at(1).isObject() && isInstagramCategory(message.at(1).toObject())) {
            const QJsonObject metadata = message.at(1).toObject();
            const std::optional<QString> key = postKey(metadata);
            if (!key)
                continue;
            // Several metadata messages for one post share a draft, so the post appears once, in
            // the place of its first message.
            if (!drafts.contains(*key)) {
                order.append(*key);
                drafts.insert(*key, PostDraft{});
            }
            drafts[*key].apply(metadata, std::nullopt, orderedPart(at, 1, message.size()));
            updateProfile(metadata);
        } else if (type == 3 && message.size() >= 3 && message.at(2).isObject()
                   && isInstagramCategory(message.at(2).toObject())) {
            const QJsonObject metadata = message.at(2).toObject();
            const std::optional<QString> key = postKey(metadata);
            // A file only adds to a post that a metadata message has opened before; it does not
            // start one.
            if (!key || !drafts.contains(*key))
                continue;
            drafts[*key].apply(metadata, textForm(message.at(1)), orderedPart(at, 2, message.size()));
            updateProfile(metadata);
        }
    }

    InstagramProfilePage page;
    // Drafts without an id or a link drop out here, so the page can hold fewer posts than were
    // announced.
    for (const QString& key : order)
        if (auto post = drafts.value(key).toPost())
            page.posts.append(*post);
    page.username = username;
    page.ownerId = ownerId;
    page.profileUrl = instagram_profile::rootUrl(collectionUrl, username);
    // Falls from the display name to the handle with an @ in front, and then to a fixed text, so
    // the title is not empty.
    page.title = firstOf(displayName && !displayName->trimmed().isEmpty() ? displayName : std::nullopt,
                         username ? std::optional<QString>(QStringLiteral("@") + *username) : std::nullopt)
                     .value_or(QStringLiteral("Instagram profile"));
    page.thumbnailUrl = ownerPicture;
    // Without an owner picture the first post lends its thumbnail, which may itself be missing.
    if (!page.thumbnailUrl && !page.posts.isEmpty())
        page.thumbnailUrl = page.posts.first().thumbnailUrl;
    return page;
}

} // namespace gallery_dl_output

namespace instagram_profile {

bool isInstagramHost(const QString& host)
{
    const QString lower = host.toLower();
    return lower == QLatin1String("instagram.com") || lower == QLatin1String("instagr.am")
        || lower.endsWith(QLatin1String(".instagram.com"));
}

bool isProfileUsername(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._]+$"));
    // These words open Instagram's own pages, not profiles, and would otherwise pass the character
    // test. The comparison ignores case.
    static const QStringList reserved{QStringLiteral("about"), QStringLiteral("accounts"), QStringLiteral("api"),
                                      QStringLiteral("challenge"), QStringLiteral("direct"), QStringLiteral("explore"),
                                      QStringLiteral("oauth"), QStringLiteral("p"), QStringLiteral("privacy"),
                                      QStringLiteral("reel"), QStringLiteral("reels"), QStringLiteral("stories"),
                                      QStringLiteral("tv")};
    const QString name = text.trimmed();
    return !name.isEmpty() && name.size() <= 30 && !name.startsWith(QLatin1Char('@')) && pattern.match(name).hasMatch()
        && !reserved.contains(name.toLower());
}

namespace {
// Nothing means the address is not on Instagram at all; an empty list means it is, but has no
// path.
std::optional<QStringList> instagramSegments(const QString& url)
{
    const QUrl parsed(url.trimmed());
    if (!parsed.isValid() || !isInstagramHost(parsed.host()))
        return std::nullopt;
    QStringList segments;
    for (const QString& segment : parsed.path().split(QLatin1Char('/')))
        if (!segment.trimmed().isEmpty())
            segments.append(segment.trimmed());
    return segments;
}
} // namespace

// Reduces the many forms of a profile address to one of two lists. /some.name/reels/ keeps its
// reels, while /some.name/ and /some.name/tagged/ both become /some.name/posts/. A post address is
// refused because "p" is reserved, and any query is dropped.
std::optional<QString> collectionUrl(const QString& url)
{
    const std::optional<QStringList> segments = instagramSegments(url);
    if (!segments || segments->isEmpty() || !isProfileUsername(segments->first()))
        return std::nullopt;
    const bool reels = segments->size() >= 2 && segments->at(1).toLower() == QLatin1String("reels");
    return QStringLiteral("https://www.instagram.com/%1/%2/").arg(segments->first(), reels ? QStringLiteral("reels") : QStringLiteral("posts"));
}

// Takes the first segment that can be a user name, wherever it stands, so /stories/some.name/
// gives some.name. collectionUrl is stricter and looks at the first segment alone.
std::optional<QString> usernameFromUrl(const QString& url)
{
    const std::optional<QStringList> segments = instagramSegments(url);
    if (!segments)
        return std::nullopt;
    for (const QString& segment : *segments)
        if (isProfileUsername(segment))
            return segment;
    return std::nullopt;
}

// A known name is used directly and otherwise read from the address. When neither gives one, the
// address comes back unchanged, so the result is empty only if the input was.
QString rootUrl(const QString& url, const std::optional<QString>& username)
{
    const std::optional<QString> name = username ? username : usernameFromUrl(url);
    if (!name)
        return url;
    return QStringLiteral("https://www.instagram.com/%1/").arg(*name);
}

} // namespace instagram_profile
} // namespace tarvo
