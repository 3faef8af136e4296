/*
 * Converts TikTok download options to and from JSON and picks the options object that a submission
 * carries. A TikTok submission nests its preset inside the options map, and advancedPresetFromJson
 * takes it out again; other platforms write the preset alone. Reading is lenient: a field of the
 * wrong type falls back instead of failing the whole map.
 */
#include "features/home/domain/header/source_browse_submission.h"

namespace tarvo {

namespace {

// These must stay in step with the keys toJson writes, since tryFromJson uses them to recognise an
// options map.
const char* const kOptionKeys[] = {"hdVideo", "photos", "sdVideo", "watermarkedVideo", "mp3Audio", "createLibraryFolder", "saveLocation"};

} // namespace

QJsonObject TikTokDownloadOptions::toJson() const
{
    QJsonObject json{{"hdVideo", hdVideo}, {"photos", photos}, {"sdVideo", sdVideo},
                     {"watermarkedVideo", watermarkedVideo}, {"mp3Audio", mp3Audio}};
    // An unset optional is written as null rather than left out, so the key is still present and
    // reads back as unset.
    json.insert("createLibraryFolder", createLibraryFolder ? QJsonValue(*createLibraryFolder) : QJsonValue());
    json.insert("saveLocation", saveLocation ? QJsonValue(*saveLocation) : QJsonValue());
    return json;
}

std::optional<TikTokDownloadOptions> TikTokDownloadOptions::tryFromJson(const QJsonObject& json)
{
    bool any = false;
    // Presence is enough, even with a null value. A map holding just "advancedPreset" matches none
    // of these and gives nullopt.
    for (const char* key : kOptionKeys)
        any |= json.contains(QLatin1String(key));
    if (!any)
        return std::nullopt;
    TikTokDownloadOptions options;
    // The fallback is the member's own default, so {"photos": false} still yields hdVideo true.
    const auto flag = [&json](const char* key, bool fallback) {
        const QJsonValue value = json.value(QLatin1String(key));
        return value.isBool() ? value.toBool() : fallback;
    };
    options.hdVideo = flag("hdVideo", options.hdVideo);
    options.photos = flag("photos", options.photos);
    options.sdVideo = flag("sdVideo", options.sdVideo);
    options.watermarkedVideo = flag("watermarkedVideo", options.watermarkedVideo);
    options.mp3Audio = flag("mp3Audio", options.mp3Audio);
    // Unlike the flags above, a missing or null value becomes nullopt here and not the member's
    // default of true.
    const QJsonValue create = json.value(QLatin1String("createLibraryFolder"));
    options.createLibraryFolder = create.isBool() ? std::optional<bool>(create.toBool()) : std::nullopt;
    const QJsonValue location = json.value(QLatin1String("saveLocation"));
    options.saveLocation = location.isString() ? std::optional<QString>(location.toString()) : std::nullopt;
    return options;
}

std::optional<QJsonObject> TikTokDownloadOptions::advancedPresetFromJson(const QJsonObject& json)
{
    const QJsonValue preset = json.value(QLatin1String("advancedPreset"));
    return preset.isObject() ? std::optional<QJsonObject>(preset.toObject()) : std::nullopt;
}

bool SourceBrowseDownloadSubmission::offersPlayerPlaylist(const SourceBrowseSummary& browse)
{
    const bool author = browse.kind == SourceKind::author;
    return !(author && (browse.platform == VideoPlatform::tiktok || browse.platform == VideoPlatform::instagram));
}

QJsonObject SourceBrowseDownloadSubmission::downloadOptionsJson() const
{
    if (browse.platform != VideoPlatform::tiktok)
        return preset.toJson();
    QJsonObject json = tiktokOptions.toJson();
    // Added beside the option keys; tryFromJson ignores it.
    json.insert(QLatin1String("advancedPreset"), preset.toJson());
    return json;
}

} // namespace tarvo
