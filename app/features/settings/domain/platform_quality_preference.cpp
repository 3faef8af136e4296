#include "features/settings/domain/platform_quality_preference.h"

#include <QJsonArray>
#include <QJsonValue>

#include <stdexcept>

namespace tarvo {

namespace {

[[noreturn]] void wrongKind(const QString& key, const char* kind)
{
    throw std::invalid_argument(QStringLiteral("\"%1\" is not %2").arg(key, QLatin1String(kind)).toStdString());
}

QString requiredText(const QJsonObject& json, const QString& key)
{
    const QJsonValue value = json.value(key);
    if (!value.isString())
        wrongKind(key, "a text");
    return value.toString();
}

std::optional<QString> optionalText(const QJsonObject& json, const QString& key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        wrongKind(key, "a text");
    return value.toString();
}

std::optional<bool> optionalBool(const QJsonObject& json, const QString& key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isBool())
        wrongKind(key, "a boolean");
    return value.toBool();
}

std::optional<int> optionalInt(const QJsonObject& json, const QString& key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isDouble() || value.toDouble() != static_cast<double>(static_cast<int>(value.toDouble())))
        wrongKind(key, "an integer");
    return static_cast<int>(value.toDouble());
}

std::optional<QStringList> optionalTextList(const QJsonObject& json, const QString& key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isArray())
        wrongKind(key, "a list");
    QStringList list;
    for (const QJsonValue& entry : value.toArray()) {
        if (!entry.isString())
            wrongKind(key, "a list of texts");
        list << entry.toString();
    }
    return list;
}

} // namespace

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

PlatformQualityPreference PlatformQualityPreference::fromJson(const QJsonObject& json)
{
    PlatformQualityPreference p;
    p.platform = enumFromName(requiredText(json, QStringLiteral("platform")), VideoPlatform::unknown);
    p.qualityText = requiredText(json, QStringLiteral("qualityText"));
    const QJsonValue mediaType = json.value(QStringLiteral("mediaType"));
    p.mediaType = enumFromName(mediaType.isString() ? mediaType.toString() : QString(), MediaType::video);
    p.savedAt = QDateTime::fromString(requiredText(json, QStringLiteral("savedAt")), Qt::ISODateWithMs);
    if (!p.savedAt.isValid())
        wrongKind(QStringLiteral("savedAt"), "an ISO-8601 date-time");
    if (const QJsonValue v = json.value(QStringLiteral("fileType")); v.isString())
        p.fileType = enumFromName(v.toString(), DownloadFileType::video);
    if (const QJsonValue v = json.value(QStringLiteral("qualityIntent")); v.isString())
        p.qualityIntent = enumFromName(v.toString(), DownloadQualityIntent::recommended);
    if (const QJsonValue v = json.value(QStringLiteral("qualityTarget")); v.isObject())
        p.qualityTarget = PortableQualityTarget::fromJson(v.toObject());
    p.videoCodec = optionalText(json, QStringLiteral("videoCodec"));
    p.audioCodec = optionalText(json, QStringLiteral("audioCodec"));
    p.containerFormat = optionalText(json, QStringLiteral("containerFormat"));
    p.fpsPreference = optionalText(json, QStringLiteral("fpsPreference"));
    p.maxResolution = optionalInt(json, QStringLiteral("maxResolution"));
    p.subtitlesEnabled = optionalBool(json, QStringLiteral("subtitlesEnabled"));
    p.subtitlesLanguages = optionalTextList(json, QStringLiteral("subtitlesLanguages"));
    p.subtitlesFormat = optionalText(json, QStringLiteral("subtitlesFormat"));
    p.embedSubtitles = optionalBool(json, QStringLiteral("embedSubtitles"));
    p.includeAutoSubs = optionalBool(json, QStringLiteral("includeAutoSubs"));
    p.writeThumbnail = optionalBool(json, QStringLiteral("writeThumbnail"));
    p.sponsorBlockEnabled = optionalBool(json, QStringLiteral("sponsorBlockEnabled"));
    p.sponsorBlockAction = optionalText(json, QStringLiteral("sponsorBlockAction"));
    p.sponsorBlockCategories = optionalTextList(json, QStringLiteral("sponsorBlockCategories"));
    p.forceRemux = optionalBool(json, QStringLiteral("forceRemux"));
    p.embedThumbnail = optionalBool(json, QStringLiteral("embedThumbnail"));
    p.embedMetadata = optionalBool(json, QStringLiteral("embedMetadata"));
    p.embedChapters = optionalBool(json, QStringLiteral("embedChapters"));
    return p;
}

QString PlatformQualityPreference::toString() const
{
    return QStringLiteral("PlatformQualityPreference(platform: ") + settings_ext::platformDisplayName(platform) +
           QStringLiteral(", quality: ") + qualityText + QStringLiteral(", type: ") + enumTextForm(mediaType) +
           (hasFormatOverrides() ? QStringLiteral(" +overrides") : QString()) + QLatin1Char(')');
}

} // namespace tarvo
