#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace tarvo {

// Which files a TikTok post becomes, where they go and whether one post's files share a library
// collection. At least one of the five outputs is always on.
struct TikTokDownloadOptions {
    bool hdVideo = true;
    bool sdVideo = false;
    bool watermarkedVideo = false;
    bool mp3Audio = false;
    bool photos = true;
    // Absent: the general download folder. Present: trimmed and not blank.
    std::optional<QString> saveLocation;
    bool createLibraryFolder = true;
    bool operator==(const TikTokDownloadOptions&) const = default;

    static constexpr const char* kKind = "tiktok_outputs";

    // The fields to replace; saveLocation holding an empty optional clears the location. A change
    // that would switch every output off leaves the profile as it is, other fields included.
    struct Changes {
        std::optional<bool> hdVideo;
        std::optional<bool> sdVideo;
        std::optional<bool> watermarkedVideo;
        std::optional<bool> mp3Audio;
        std::optional<bool> photos;
        std::optional<std::optional<QString>> saveLocation;
        std::optional<bool> createLibraryFolder;
    };
    TikTokDownloadOptions copyWith(const Changes& changes) const;

    bool hasAnyOutput() const { return hdVideo || sdVideo || watermarkedVideo || mp3Audio || photos; }

    // Keys in a fixed order; "saveLocation" is always written, null when absent. A preset passed
    // in rides along as "advancedPreset", unchanged.
    QJsonObject toJson(const std::optional<QJsonObject>& advancedPreset = std::nullopt) const;
    // Compact JSON text with the keys in their fixed order.
    QByteArray toJsonText(const std::optional<QJsonObject>& advancedPreset = std::nullopt) const;
    // None for a value that is not a profile; throws FormatException for a "createLibraryFolder"
    // that is neither a boolean nor null.
    static std::optional<TikTokDownloadOptions> tryFromJson(const QJsonValue& value);
    // The "advancedPreset" object of a profile value, or none.
    static std::optional<QJsonObject> advancedPresetFromJson(const QJsonValue& value);
};

} // namespace tarvo
