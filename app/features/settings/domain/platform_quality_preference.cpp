/*
 * Stores and restores the download choices remembered for one video platform, and tells whether
 * they include format overrides. toJson leaves unset optional members out, and fromJson reads a
 * missing member back as unset, so the difference between "not set" and "set to false" survives a
 * round trip. Loading is strict for the platform, the quality text and the saving time, and uses
 * fallbacks for the enumeration names. Most other members go through the json_fields readers,
 * which throw on a wrong type.
 */
#include "features/settings/domain/platform_quality_preference.h"

#include "features/settings/domain/json_fields.h"

#include <QJsonArray>
#include <QJsonValue>

#include <stdexcept>

namespace tarvo {

namespace {

// Stricter than json_fields::optionalText: a missing or null member throws as well.
QString requiredText(const QJsonObject& json, const QString& key)
{
    const QJsonValue value = json.value(key);
    if (!value.isString())
        json_fields::wrongType(key, "a text");
    return value.toString();
}

} // namespace

// Each test asks whether the optional is set, not what it holds, so embedSubtitles set to false
// counts as an override. The file type, the quality intent and the quality target are not counted.
// A new override field has to be added here as well as in toJson and fromJson.
bool PlatformQualityPreference::hasFormatOverrides() const
{
    return videoCodec || audioCodec || containerFormat || fpsPreference || maxResolution || subtitlesEnabled ||
           subtitlesLanguages || subtitlesFormat || embedSubtitles || includeAutoSubs || writeThumbnail ||
           sponsorBlockEnabled || sponsorBlockAction || sponsorBlockCategories || forceRemux || embedThumbnail ||
           embedMetadata || embedChapters;
}

QJsonObject PlatformQualityPreference::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("platform"), enumName(platform));
    json.insert(QStringLiteral("qualityText"), qualityText);
    json.insert(QStringLiteral("mediaType"), enumName(mediaType));
    json.insert(QStringLiteral("savedAt"), savedAt.toString(Qt::ISODateWithMs));
    // Writes a member only when it is set, which leaves its key out of the object altogether. It
    // serves types that a QJsonValue can be made from directly; enumerations, the quality target
    // and text lists are converted by hand around it.
    auto put = [&json](const char* key, const auto& value) {
        if (value)
            json.insert(QLatin1String(key), *value);
    };
    if (fileType)
        json.insert(QStringLiteral("fileType"), enumName(*fileType));
    if (qualityIntent)
        json.insert(QStringLiteral("qualityIntent"), enumName(*qualityIntent));
    if (qualityTarget)
        json.insert(QStringLiteral("qualityTarget"), qualityTarget->toJson());
    put("videoCodec", videoCodec);
    put("audioCodec", audioCodec);
    put("containerFormat", containerFormat);
    put("fpsPreference", fpsPreference);
    put("maxResolution", maxResolution);
    put("subtitlesEnabled", subtitlesEnabled);
    // A QJsonValue cannot be made from a QStringList, so the list becomes an array first. A set
    // but empty list is written as [] and reads back as set.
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

// Throws std::invalid_argument when a required text is missing or a json_fields reader meets a
// wrong type, so the caller receives either a complete preference or none.
PlatformQualityPreference PlatformQualityPreference::fromJson(const QJsonObject& json)
{
    PlatformQualityPreference p;
    // The member must be a text, but a name that matches no platform is accepted and becomes
    // unknown.
    p.platform = enumFromName(requiredText(json, QStringLiteral("platform")), VideoPlatform::unknown);
    p.qualityText = requiredText(json, QStringLiteral("qualityText"));
    const QJsonValue mediaType = json.value(QStringLiteral("mediaType"));
    // A media type that is missing or not a text does not throw; it falls back to video.
    p.mediaType = enumFromName(mediaType.isString() ? mediaType.toString() : QString(), MediaType::video);
    p.savedAt = QDateTime::fromString(requiredText(json, QStringLiteral("savedAt")), Qt::ISODateWithMs);
    // fromString reports unreadable text only through an invalid date, so this check turns it into
    // the same error as a wrong type. No present time is put in its place.
    if (!p.savedAt.isValid())
        json_fields::wrongType(QStringLiteral("savedAt"), "an ISO-8601 date-time");
    // These three members are skipped when their JSON type does not fit, where the readers further
    // down would throw. A file type that is a text but names no value becomes video and still
    // counts as set.
    if (const QJsonValue v = json.value(QStringLiteral("fileType")); v.isString())
        p.fileType = enumFromName(v.toString(), DownloadFileType::video);
    if (const QJsonValue v = json.value(QStringLiteral("qualityIntent")); v.isString())
        p.qualityIntent = enumFromName(v.toString(), DownloadQualityIntent::recommended);
    if (const QJsonValue v = json.value(QStringLiteral("qualityTarget")); v.isObject())
        p.qualityTarget = PortableQualityTarget::fromJson(v.toObject());
    p.videoCodec = json_fields::optionalText(json, QStringLiteral("videoCodec"));
    p.audioCodec = json_fields::optionalText(json, QStringLiteral("audioCodec"));
    p.containerFormat = json_fields::optionalText(json, QStringLiteral("containerFormat"));
    p.fpsPreference = json_fields::optionalText(json, QStringLiteral("fpsPreference"));
    // Only a whole number passes: 1080 is accepted, 1080.5 throws.
    p.maxResolution = json_fields::optionalInteger(json, QStringLiteral("maxResolution"));
    p.subtitlesEnabled = json_fields::optionalBool(json, QStringLiteral("subtitlesEnabled"));
    p.subtitlesLanguages = json_fields::optionalTextList(json, QStringLiteral("subtitlesLanguages"));
    p.subtitlesFormat = json_fields::optionalText(json, QStringLiteral("subtitlesFormat"));
    p.embedSubtitles = json_fields::optionalBool(json, QStringLiteral("embedSubtitles"));
    p.includeAutoSubs = json_fields::optionalBool(json, QStringLiteral("includeAutoSubs"));
    p.writeThumbnail = json_fields::optionalBool(json, QStringLiteral("writeThumbnail"));
    p.sponsorBlockEnabled = json_fields::optionalBool(json, QStringLiteral("sponsorBlockEnabled"));
    p.sponsorBlockAction = json_fields::optionalText(json, QStringLiteral("sponsorBlockAction"));
    p.sponsorBlockCategories = json_fields::optionalTextList(json, QStringLiteral("sponsorBlockCategories"));
    p.forceRemux = json_fields::optionalBool(json, QStringLiteral("forceRemux"));
    p.embedThumbnail = json_fields::optionalBool(json, QStringLiteral("embedThumbnail"));
    p.embedMetadata = json_fields::optionalBool(json, QStringLiteral("embedMetadata"));
    p.embedChapters = json_fields::optionalBool(json, QStringLiteral("embedChapters"));
    return p;
}

// Describes the preference in one line of text. The overrides themselves are not listed; their
// presence shows only as " +overrides" before the closing bracket.
QString PlatformQualityPreference::toString() const
{
    return QStringLiteral("PlatformQualityPreference(platform: ") + settings_ext::platformDisplayName(platform) +
           QStringLiteral(", quality: ") + qualityText + QStringLiteral(", type: ") + enumTextForm(mediaType) +
           (hasFormatOverrides() ? QStringLiteral(" +overrides") : QString()) + QLatin1Char(')');
}

} // namespace tarvo
