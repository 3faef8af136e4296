/*
 * Writes TikTok download options to JSON and reads them back, optionally with a general preset
 * nested inside. Both output forms start from one ordered profile, so they carry the same fields.
 * Reading first checks the kind marker, then insists on usable output switches, and is more
 * lenient about the save location. The nested preset is read by a separate function and is not
 * part of the options value.
 */
#include "features/source_analysis/domain/entities/tiktok_download_options.h"

#include "core/errors/general_errors.h"
#include "core/utils/json_fields.h"

namespace tarvo {

namespace {

OrderedJsonObject orderedProfile(const TikTokDownloadOptions& o, const std::optional<QJsonObject>& advancedPreset)
{
    OrderedJsonObject json;
    // An unset save location is written as an explicit null, whereas an absent preset leaves its
    // key out entirely.
    json.insert(QStringLiteral("kind"), QString::fromLatin1(TikTokDownloadOptions::kKind))
        .insert(QStringLiteral("version"), 2)
        .insert(QStringLiteral("hdVideo"), o.hdVideo)
        .insert(QStringLiteral("sdVideo"), o.sdVideo)
        .insert(QStringLiteral("watermarkedVideo"), o.watermarkedVideo)
        .insert(QStringLiteral("mp3Audio"), o.mp3Audio)
        .insert(QStringLiteral("photos"), o.photos)
        .insert(QStringLiteral("saveLocation"), o.saveLocation ? QJsonValue(*o.saveLocation) : QJsonValue(QJsonValue::Null))
        .insert(QStringLiteral("createLibraryFolder"), o.createLibraryFolder);
    if (advancedPreset)
        json.insert(QStringLiteral("advancedPreset"), *advancedPreset);
    return json;
}

bool isProfile(const QJsonValue& value)
{
    // The object check comes first, and a missing kind compares as unequal, so foreign JSON is
    // turned down without an error.
    return value.isObject() && value.toObject().value(QLatin1String("kind")) == QLatin1String(TikTokDownloadOptions::kKind);
}

} // namespace

TikTokDownloadOptions TikTokDownloadOptions::copyWith(const Changes& c) const
{
    // Starts from a copy, so fields without a requested change keep their present value.
    TikTokDownloadOptions next = *this;
    next.hdVideo = c.hdVideo.value_or(hdVideo);
    next.sdVideo = c.sdVideo.value_or(sdVideo);
    next.watermarkedVideo = c.watermarkedVideo.value_or(watermarkedVideo);
    next.mp3Audio = c.mp3Audio.value_or(mp3Audio);
    next.photos = c.photos.value_or(photos);
    if (c.saveLocation)
        next.saveLocation = *c.saveLocation;
    next.createLibraryFolder = c.createLibraryFolder.value_or(createLibraryFolder);
    // A change that leaves no output is dropped as a whole. If it switches off the last output and
    // also sets a new save location, the location is lost too and the old options come back.
    return next.hasAnyOutput() ? next : *this;
}

QJsonObject TikTokDownloadOptions::toJson(const std::optional<QJsonObject>& advancedPreset) const
{
    return orderedProfile(*this, advancedPreset).toObject();
}

QByteArray TikTokDownloadOptions::toJsonText(const std::optional<QJsonObject>& advancedPreset) const
{
    // Goes straight from the ordered form to text, because a QJsonObject keeps its keys sorted
    // rather than in insertion order.
    return orderedProfile(*this, advancedPreset).toJsonString().toUtf8();
}

std::optional<TikTokDownloadOptions> TikTokDownloadOptions::tryFromJson(const QJsonValue& value)
{
    if (!isProfile(value))
        return std::nullopt;
    const QJsonObject json = value.toObject();
    // sdVideo and watermarkedVideo came later: older profiles lack them and mean off.
    const auto output = [&json](const char* key, bool missingMeansOff) -> std::optional<bool> {
        // Yields no value for anything but a boolean, apart from the missing or null case allowed
        // below. A missing sdVideo reads as false, but a missing hdVideo or an sdVideo of "yes"
        // has no value.
        const QJsonValue v = json.value(QLatin1String(key));
        if (missingMeansOff && (v.isUndefined() || v.isNull()))
            return false;
        return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt;
    };
    const auto hd = output("hdVideo", false);
    const auto sd = output("sdVideo", true);
    const auto watermarked = output("watermarkedVideo", true);
    const auto mp3 = output("mp3Audio", false);
    const auto photos = output("photos", false);
    // One unreadable switch rejects the whole profile instead of being replaced by a default.
    if (!hd || !sd || !watermarked || !mp3 || !photos)
        return std::nullopt;
    TikTokDownloadOptions options;
    options.hdVideo = *hd;
    options.sdVideo = *sd;
    options.watermarkedVideo = *watermarked;
    options.mp3Audio = *mp3;
    options.photos = *photos;
    // Valid switches that are all off are refused too, matching the rule copyWith keeps.
    if (!options.hasAnyOutput())
        return std::nullopt;
    const QJsonValue location = json.value(QLatin1String("saveLocation"));
    // The location is stored trimmed. A blank, null or non-string value does not reject the
    // profile; it just leaves the default in place.
    if (location.isString() && !location.toString().trimmed().isEmpty())
        options.saveLocation = location.toString().trimmed();
    const QJsonValue create = json.value(QLatin1String("createLibraryFolder"));
    // Missing or null keeps the default. Any other type throws instead of returning an empty
    // optional, so callers have to expect both ways of failing.
    if (create.isBool())
        options.createLibraryFolder = create.toBool();
    else if (!create.isUndefined() && !create.isNull())
        throw FormatException(QStringLiteral("createLibraryFolder must be a boolean"));
    return options;
}

std::optional<QJsonObject> TikTokDownloadOptions::advancedPresetFromJson(const QJsonValue& value)
{
    if (!isProfile(value))
        return std::nullopt;
    const QJsonValue preset = value.toObject().value(QLatin1String("advancedPreset"));
    // Only the kind marker and the preset's type are checked, so a preset can be returned even
    // from a profile whose switches tryFromJson would refuse.
    return preset.isObject() ? std::optional<QJsonObject>(preset.toObject()) : std::nullopt;
}

} // namespace tarvo
