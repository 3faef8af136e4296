/*
 * Turns one platform's remembered choice into JSON and back. Both written forms are built from
 * orderedJson, so they hold the same members. Reading takes the required texts first, then the
 * leniently read names and the quality target, then the remaining overrides through one
 * JsonFieldReader whose verdict is asked for once at the end. A failed check throws, so a caller
 * never receives a half-read preference.
 */
#include "features/settings/domain/entities/platform_quality_preference.h"

#include "core/l10n/localization.h"
#include "core/utils/json_fields.h"

#include <QJsonArray>
#include <QJsonValue>

#include <stdexcept>

namespace tarvo {

namespace {

// Throws the exception type that fromJson promises, with the reason after a common prefix. Being
// noreturn, it lets a check end the parse without a return value.
[[noreturn]] void fail(const char* what)
{
    throw std::invalid_argument(std::string("type error: ") + what);
}

// No array from the reader gives none, which stays distinct from a set but empty list. An entry
// that is not a text is reported to the reader and the loop goes on, so the list returned here
// counts only once fromJson has seen ok().
std::optional<QStringList> optTextList(JsonFieldReader& r, const QString& key)
{
    const auto array = r.optArray(key);
    if (!array)
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& entry : *array) {
        if (!entry.isString())
            r.fail();
        list << entry.toString();
    }
    return list;
}

} // namespace

// Asks whether a field is set, not what it holds: subtitlesEnabled set to false or maxResolution
// set to 0 counts as an override. fileType, qualityIntent and qualityTarget do not count. A new
// override field belongs in this list as well as in orderedJson and fromJson.
bool PlatformQualityPreference::hasFormatOverrides() const
{
    return videoCodec || audioCodec || containerFormat || fpsPreference || maxResolution || subtitlesEnabled ||
           subtitlesLanguages || subtitlesFormat || embedSubtitles || includeAutoSubs || writeThumbnail ||
           sponsorBlockEnabled || sponsorBlockAction || sponsorBlockCategories || forceRemux || embedThumbnail ||
           embedMetadata || embedChapters;
}

// The members in the order of the stored text; fields that are not set are left out.
OrderedJsonObject PlatformQualityPreference::orderedJson() const
{
    OrderedJsonObject json;
    json.insert(QStringLiteral("platform"), videoPlatformName(platform));
    json.insert(QStringLiteral("qualityText"), qualityText);
    json.insert(QStringLiteral("mediaType"), toDbString(mediaType));
    json.insert(QStringLiteral("savedAt"), isoDateTime(savedAt));
    // Tests the optional, not its value, so a stored false or 0 is written and survives a round
    // trip. Enumerations and text lists do not go through it because they need converting first.
    auto put = [&json](const char* key, const auto& value) {
        if (value)
            json.insert(QLatin1String(key), *value);
    };
    if (fileType)
        json.insert(QStringLiteral("fileType"), toDbString(*fileType));
    if (qualityIntent)
        json.insert(QStringLiteral("qualityIntent"), toDbString(*qualityIntent));
    if (qualityTarget)
        json.insert(QStringLiteral("qualityTarget"), qualityTarget->toJson());
    put("videoCodec", videoCodec);
    put("audioCodec", audioCodec);
    put("containerFormat", containerFormat);
    put("fpsPreference", fpsPreference);
    put("maxResolution", maxResolution);
    put("subtitlesEnabled", subtitlesEnabled);
    // A list that is set but empty is written as an empty array, which keeps it apart from a list
    // that is not set.
    if (subtitlesLanguages)
        json.insert(QStringLiteral("subtitlesLanguages"), QJsonArray::fromStringList(*subtitlesLanguages));
    put("subtitlesFormat", subtitlesFormat);
    put("embedSubtitles", embedSubtitles);
    put("includeAutoSubs", includeAutoSubs);
    put("writeThumbnail", writeThumbnail);
    put("sponsorBlockEnabled", sponsorBlockEnabled);
    put("sponsorBlockAction", sponsorBlockAction);
    if (sponsorBlockCategories)
        json.insert(QStringLiteral("sponsorBlockCategories"), QJsonArray::fromStringList(*sponsorBlockCategories));
    put("forceRemux", forceRemux);
    put("embedThumbnail", embedThumbnail);
    put("embedMetadata", embedMetadata);
    put("embedChapters", embedChapters);
    return json;
}

// QJsonObject sorts its keys, so the insertion order is lost here; toJsonText keeps it.
QJsonObject PlatformQualityPreference::toJson() const { return orderedJson().toObject(); }

QString PlatformQualityPreference::toJsonText() const { return orderedJson().toJsonString(); }

PlatformQualityPreference PlatformQualityPreference::fromJson(const QJsonObject& json)
{
    PlatformQualityPreference p;
    JsonFieldReader r(json);
    const QJsonValue platform = json.value(QStringLiteral("platform"));
    const QJsonValue qualityText = json.value(QStringLiteral("qualityText"));
    const QJsonValue savedAt = json.value(QStringLiteral("savedAt"));
    // These three have no default to fall back on: if one is missing or is not a text, the whole
    // object is rejected.
    if (!platform.isString() || !qualityText.isString() || !savedAt.isString())
        fail("platform, qualityText and savedAt must be texts");
    p.platform = videoPlatformFromDbString(platform.toString());
    p.qualityText = qualityText.toString();
    const QJsonValue mediaType = json.value(QStringLiteral("mediaType"));
    // A missing or non-text mediaType is passed on as an empty name, which matches no entry and so
    // reads as video instead of failing.
    p.mediaType = mediaTypeFromDbString(mediaType.isString() ? mediaType.toString() : QString());
    p.savedAt = QDateTime::fromString(savedAt.toString(), Qt::ISODateWithMs);
    // A text that does not parse gives an invalid QDateTime rather than an error, so it has to be
    // checked here.
    if (!p.savedAt.isValid())
        fail("savedAt is not an ISO-8601 date-time");
    // A value that is not a text leaves the field unset, but an unrecognised text sets it to the
    // default: "clip" reads as video. qualityIntent follows the same rule with recommended.
    if (const QJsonValue v = json.value(QStringLiteral("fileType")); v.isString())
        p.fileType = downloadFileTypeFromDbString(v.toString());
    if (const QJsonValue v = json.value(QStringLiteral("qualityIntent")); v.isString())
        p.qualityIntent = downloadQualityIntentFromDbString(v.toString());
    // Anything but an object counts as not set. An object that cannot be read as a target is an
    // error, so a damaged target is not silently dropped.
    if (const QJsonValue v = json.value(QStringLiteral("qualityTarget")); v.isObject()) {
        p.qualityTarget = PortableQualityTarget::fromJson(v.toObject());
        if (!p.qualityTarget)
            fail("qualityTarget is not a quality target");
    }
    p.videoCodec = r.optText(QStringLiteral("videoCodec"));
    p.audioCodec = r.optText(QStringLiteral("audioCodec"));
    p.containerFormat = r.optText(QStringLiteral("containerFormat"));
    p.fpsPreference = r.optText(QStringLiteral("fpsPreference"));
    p.maxResolution = r.optInt(QStringLiteral("maxResolution"));
    p.subtitlesEnabled = r.optBoolean(QStringLiteral("subtitlesEnabled"));
    p.subtitlesLanguages = optTextList(r, QStringLiteral("subtitlesLanguages"));
    p.subtitlesFormat = r.optText(QStringLiteral("subtitlesFormat"));
    p.embedSubtitles = r.optBoolean(QStringLiteral("embedSubtitles"));
    p.includeAutoSubs = r.optBoolean(QStringLiteral("includeAutoSubs"));
    p.writeThumbnail = r.optBoolean(QStringLiteral("writeThumbnail"));
    p.sponsorBlockEnabled = r.optBoolean(QStringLiteral("sponsorBlockEnabled"));
    p.sponsorBlockAction = r.optText(QStringLiteral("sponsorBlockAction"));
    p.sponsorBlockCategories = optTextList(r, QStringLiteral("sponsorBlockCategories"));
    p.forceRemux = r.optBoolean(QStringLiteral("forceRemux"));
    p.embedThumbnail = r.optBoolean(QStringLiteral("embedThumbnail"));
    p.embedMetadata = r.optBoolean(QStringLiteral("embedMetadata"));
    p.embedChapters = r.optBoolean(QStringLiteral("embedChapters"));
    // The reader gathers failures from all the reads above, including entries reported by
    // optTextList, so this check must stay after the last of them.
    if (!r.ok())
        fail("a member has the wrong kind");
    return p;
}

QString platformDisplayName(VideoPlatform platform)
{
    return l10n(videoPlatformDisplayNameKey(platform));
}

QString PlatformQualityPreference::toString() const
{
    // The platform name is localised, so this text changes with the language and cannot serve as a
    // key. For a 1080p video with an override it ends in "quality: 1080p, type: MediaType.video
    // +overrides)".
    return QStringLiteral("PlatformQualityPreference(platform: ") + platformDisplayName(platform) +
           QStringLiteral(", quality: ") + qualityText + QStringLiteral(", type: ") + QStringLiteral("MediaType.") + toDbString(mediaType) +
           (hasFormatOverrides() ? QStringLiteral(" +overrides") : QString()) + QLatin1Char(')');
}

} // namespace tarvo
