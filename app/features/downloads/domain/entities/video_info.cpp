/*
 * Stores an analysed media result as JSON, reads it back, picks the address to download from and
 * renders a text form. Reading collects plain fields through one JsonFieldReader and lists through
 * readList, then checks both kinds of failure together before the lists are moved into the result.
 * Some parts are deliberately forgiving: an unreadable date or extraction receipt is dropped, and
 * a title of another JSON type is turned into text. The keys written by toJson and read by
 * fromJson must stay in step.
 */
#include "features/downloads/domain/entities/video_info.h"
#include "features/downloads/domain/entities/youtube_extraction_receipt.h"

#include "core/utils/json_fields.h"
#include "core/utils/text_form.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace tarvo {

namespace {

// toJson writes this number, but fromJson does not branch on it, so raising it does not by itself
// turn away results stored earlier.
constexpr int kMetadataSchemaVersion = 4;

template <class T>
QJsonArray toJsonArray(const QList<T>& values)
{
    QJsonArray array;
    for (const T& v : values)
        array.append(v.toJson());
    return array;
}

// Reads a list of objects; any element that is not a readable object fails the whole list.
template <class T, class Read>
std::optional<QList<T>> readList(const QJsonArray& array, Read read)
{
    // An empty array gives an empty list, which callers can tell apart from the nullopt of a bad
    // element.
    QList<T> out;
    for (const QJsonValue& v : array) {
        if (!v.isObject())
            return std::nullopt;
        std::optional<T> item = read(v.toObject());
        if (!item)
            return std::nullopt;
        out.append(*item);
    }
    return out;
}

// Dates that do not parse are dropped rather than failing the result.
std::optional<QDateTime> lenientDate(JsonFieldReader& r, const QString& key)
{
    const QJsonValue v = r.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    // Only the wrong JSON type counts as an error of the whole result; a string that is no date
    // merely leaves the field empty.
    if (!v.isString()) {
        r.fail();
        return std::nullopt;
    }
    // The form with milliseconds is tried first, then the plain ISO form.
    QDateTime parsed = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(v.toString(), Qt::ISODate);
    return parsed.isValid() ? std::optional<QDateTime>(parsed) : std::nullopt;
}

// Gives a text for whatever JSON type a title was stored as: 42 becomes "42", and arrays and
// objects become compact JSON. Null and missing values give a null string, so a title never fails
// the result.
QString anyToText(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return isJsonInteger(v) ? QString::number(v.toInteger()) : QString::number(v.toDouble());
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default: return {};
    }
}

} // namespace

QString VideoInfo::downloadTargetUrl() const
{
    const QString candidate = resolvedMediaUrl.value_or(QString()).trimmed();
    if (candidate.isEmpty())
        return url;
    const QUrl parsed(candidate, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.isRelative() || parsed.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return url;
    return parsed.toString();
}

QJsonObject VideoInfo::toJson() const
{
    // Null stands for no gallery at all and an empty array for a gallery without items; fromJson
    // keeps the two apart.
    QJsonValue gallery(QJsonValue::Null);
    if (galleryItems)
        gallery = toJsonArray(*galleryItems);
    QJsonValue durationSeconds(QJsonValue::Null);
    // The count is in microseconds and the division drops the fraction: 90500000 is stored as 90,
    // and reading it back gives exactly 90 seconds.
    if (duration)
        durationSeconds = qint64(duration->count() / 1000000);
    return QJsonObject{
        {QStringLiteral("metadataSchemaVersion"), kMetadataSchemaVersion},
        {QStringLiteral("url"), url},
        {QStringLiteral("resolvedMediaUrl"), toJsonValue(resolvedMediaUrl)},
        {QStringLiteral("title"), title},
        {QStringLiteral("description"), toJsonValue(description)},
        {QStringLiteral("thumbnail"), toJsonValue(thumbnail)},
        {QStringLiteral("duration"), durationSeconds},
        {QStringLiteral("platform"), toJsonValue(platform)},
        {QStringLiteral("uploader"), toJsonValue(uploader)},
        {QStringLiteral("viewCount"), toJsonValue(viewCount)},
        {QStringLiteral("uploadDate"), toJsonValue(uploadDate)},
        {QStringLiteral("extractor"), toJsonValue(extractor)},
        {QStringLiteral("downloadMethod"), downloadMethod},
        {QStringLiteral("author"), author ? QJsonValue(author->toJson()) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("qualities"), toJsonArray(availableQualities)},
        {QStringLiteral("galleryItems"), gallery},
        {QStringLiteral("chapters"), toJsonArray(chapters)},
        {QStringLiteral("isLive"), isLive},
        {QStringLiteral("liveStatus"), toJsonValue(liveStatus)},
        {QStringLiteral("releaseTimestamp"), toJsonValue(releaseTimestamp)},
        {QStringLiteral("availability"), toJsonValue(availability)},
        // Kept so that a result read back after a restart still shows which attempt made it.
        {QStringLiteral("youtubeExtractionReceipt"),
         youtubeExtractionReceipt ? QJsonValue(youtubeExtractionReceipt->toJson()) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("availableAudioTracks"), toJsonArray(availableAudioTracks)},
        {QStringLiteral("audioLanguages"), QJsonArray::fromStringList(audioLanguages)},
        {QStringLiteral("availableSubtitles"), toJsonArray(availableSubtitles)},
        {QStringLiteral("availableAutoSubtitles"), toJsonArray(availableAutoSubtitles)},
    };
}

// Gives either a complete result or none. A bad author or gallery item returns at once, while
// errors in the other lists and in the fields read through r are held until the joint check
// further down.
std::optional<VideoInfo> VideoInfo::fromJson(const QJsonObject& object)
{
    JsonFieldReader r(object);
    VideoInfo info;
    info.url = r.text(QStringLiteral("url"));
    info.resolvedMediaUrl = r.optText(QStringLiteral("resolvedMediaUrl"));
    // Read from the object directly, not through r, so that a title that is not a string is
    // converted instead of recorded as an error.
    info.title = anyToText(object.value(QStringLiteral("title")));
    // The value is not used; the call only passes the field through the reader's checks.
    r.optInteger(QStringLiteral("metadataSchemaVersion"));
    info.description = r.optText(QStringLiteral("description"));
    info.thumbnail = r.optText(QStringLiteral("thumbnail"));
    if (auto seconds = r.optInteger(QStringLiteral("duration")))
        info.duration = std::chrono::seconds(*seconds);
    info.platform = r.text(QStringLiteral("platform"), QStringLiteral("unknown"));
    info.uploader = r.optText(QStringLiteral("uploader"));
    info.viewCount = r.optInteger(QStringLiteral("viewCount"));
    info.uploadDate = lenientDate(r, QStringLiteral("uploadDate"));
    info.extractor = r.optText(QStringLiteral("extractor"));
    info.downloadMethod = r.text(QStringLiteral("downloadMethod"), QStringLiteral("unknown"));
    // A missing author is fine, but one that is present and unreadable rejects the whole result.
    if (auto a = r.optObject(QStringLiteral("author"))) {
        info.author = Author::fromJson(*a);
        if (!info.author)
            return std::nullopt;
    }
    // A missing list is read as an empty one, so only a present list with a bad element leaves
    // this optional empty. The chapters, audio tracks and subtitles below follow the same rule.
    auto qualities = readList<Quality>(r.optArray(QStringLiteral("qualities")).value_or(QJsonArray{}),
                                       &Quality::fromJson);
    // Unlike the other lists, a missing gallery stays unset instead of becoming empty.
    if (auto g = r.optArray(QStringLiteral("galleryItems"))) {
        info.galleryItems = readList<GalleryItem>(*g, &GalleryItem::fromJson);
        if (!info.galleryItems)
            return std::nullopt;
    }
    auto chapters = readList<ChapterInfo>(r.optArray(QStringLiteral("chapters")).value_or(QJsonArray{}),
                                          &ChapterInfo::fromJson);
    info.isLive = r.boolean(QStringLiteral("isLive"), false);
    info.liveStatus = r.optText(QStringLiteral("liveStatus"));
    info.releaseTimestamp = lenientDate(r, QStringLiteral("releaseTimestamp"));
    info.availability = r.optText(QStringLiteral("availability"));
    auto tracks = readList<AudioTrack>(r.optArray(QStringLiteral("availableAudioTracks")).value_or(QJsonArray{}),
                                       &AudioTrack::fromJson);
    // Both subtitle lists use the same element reader; the flag passed in tells it whether the
    // entry comes from the automatic list.
    auto subtitles = readList<SubtitleTrackInfo>(
        r.optArray(QStringLiteral("availableSubtitles")).value_or(QJsonArray{}),
        [](const QJsonObject& o) { return SubtitleTrackInfo::fromJson(o, false); });
    auto autoSubtitles = readList<SubtitleTrackInfo>(
        r.optArray(QStringLiteral("availableAutoSubtitles")).value_or(QJsonArray{}),
        [](const QJsonObject& o) { return SubtitleTrackInfo::fromJson(o, true); });
    // Stays unset when the key is missing, which later selects the fallback to the tracks' codes.
    // A stored empty array does set it, so that result keeps an empty language list.
    std::optional<QStringList> audioLanguages;
    if (auto languages = r.optArray(QStringLiteral("audioLanguages"))) {
        audioLanguages = QStringList();
        for (const QJsonValue& v : *languages) {
            // One element that is not a string marks the reader as failed, so the result is
            // rejected rather than read with part of its languages. Blank strings are only
            // skipped.
            if (!v.isString()) {
                audioLanguages.reset();
                r.fail();
                break;
            }
            if (!v.toString().trimmed().isEmpty())
                audioLanguages->append(v.toString().trimmed());
        }
    }
    // The lists are dereferenced from here on, so this check has to come before any use of them.
    if (!r.ok() || !qualities || !chapters || !tracks || !subtitles || !autoSubtitles)
        return std::nullopt;
    info.availableQualities = *qualities;
    info.chapters = *chapters;
    // A receipt that does not read as one is no receipt; it never costs the entry.
    if (const std::optional<YouTubeExtractionReceipt> receipt =
            YouTubeExtractionReceipt::tryFromJson(object.value(QStringLiteral("youtubeExtractionReceipt"))))
        info.youtubeExtractionReceipt = std::make_shared<const YouTubeExtractionReceipt>(*receipt);
    // Tracks without a code are left out. This has to run before the language fallback below,
    // which copies the codes of the tracks that were kept.
    for (const AudioTrack& t : *tracks)
        if (!t.code.isEmpty())
            info.availableAudioTracks.append(t);
    // Results kept before the member existed still name their languages through the choice.
    if (audioLanguages) {
        info.audioLanguages = *audioLanguages;
    } else {
        for (const AudioTrack& t : std::as_const(info.availableAudioTracks))
            info.audioLanguages.append(t.code);
    }
    info.availableSubtitles = *subtitles;
    info.availableAutoSubtitles = *autoSubtitles;
    return info;
}

// A text form for reading, not for parsing back. The gallery is cut down to its item count, the
// receipt to its type name and subtitles to their display names, so large results stay short in
// those places.
QString VideoInfo::toString() const
{
    using namespace text_form;
    QString gallery = QStringLiteral("null");
    if (galleryItems)
        gallery = QStringLiteral("[%1 items]").arg(galleryItems->size());
    QString authorText = QStringLiteral("null");
    if (author)
        authorText = QStringLiteral("Author(username: %1, fullName: %2, avatar: %3)")
                         .arg(author->username, of(author->fullName), of(author->avatar));
    QStringList subs, autoSubs;
    for (const auto& s : availableSubtitles)
        subs << s.displayName();
    for (const auto& s : availableAutoSubtitles)
        autoSubs << s.displayName();
    return record(QStringLiteral("VideoInfo"),
                  {{"url", url},
                   {"resolvedMediaUrl", of(resolvedMediaUrl)},
                   {"title", title},
                   {"thumbnail", of(thumbnail)},
                   {"extractor", of(extractor)},
                   {"author", authorText},
                   {"availableQualities", of(availableQualities)},
                   {"galleryItems", gallery},
                   {"description", of(description)},
                   {"duration", of(duration)},
                   {"platform", of(platform)},
                   {"uploader", of(uploader)},
                   {"viewCount", of(viewCount)},
                   {"uploadDate", of(uploadDate)},
                   {"downloadMethod", downloadMethod},
                   {"chapters", of(chapters)},
                   {"isLive", of(isLive)},
                   {"liveStatus", of(liveStatus)},
                   {"releaseTimestamp", of(releaseTimestamp)},
                   {"availability", of(availability)},
                   {"youtubeExtractionReceipt",
                    youtubeExtractionReceipt ? QStringLiteral("YouTubeExtractionReceipt") : QStringLiteral("null")},
                   {"availableSubtitles", of(subs)},
                   {"availableAutoSubtitles", of(autoSubs)},
                   {"availableAudioTracks", of(availableAudioTracks)},
                   {"audioLanguages", of(audioLanguages)}});
}

} // namespace tarvo
