#pragma once

#include "core/utils/enum_names.h"
#include "features/settings/domain/entities/download_selection.h"
#include "features/settings/domain/entities/media_type.h"
#include "features/settings/domain/entities/portable_quality_target.h"
#include "features/settings/domain/entities/post_download_action.h"
#include "features/settings/domain/entities/settings_preference_types.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <vector>

namespace tarvo {

enum class FormatPresetFallback { nearest, higher, block };
enum class PlaybackPlatformTarget { windows, macos, ios, android };

inline constexpr std::array<EnumName<FormatPresetFallback>, 3> kFormatPresetFallbackNames{{
    {FormatPresetFallback::nearest, "nearest"},
    {FormatPresetFallback::higher, "higher"},
    {FormatPresetFallback::block, "block"},
}};
inline constexpr std::array<EnumName<LanguagePreferencePolicy>, 2> kLanguagePreferencePolicyNames{{
    {LanguagePreferencePolicy::sourceDefault, "sourceDefault"},
    {LanguagePreferencePolicy::preferredIfAvailable, "preferredIfAvailable"},
}};
inline constexpr std::array<EnumName<AudioTrackFallback>, 3> kAudioTrackFallbackNames{{
    {AudioTrackFallback::original, "original"},
    {AudioTrackFallback::any, "any"},
    {AudioTrackFallback::block, "block"},
}};
inline constexpr std::array<EnumName<SubtitleTrackFallback>, 3> kSubtitleTrackFallbackNames{{
    {SubtitleTrackFallback::skip, "skip"},
    {SubtitleTrackFallback::automatic, "automatic"},
    {SubtitleTrackFallback::block, "block"},
}};
inline constexpr std::array<EnumName<ConversionFallback>, 2> kConversionFallbackNames{{
    {ConversionFallback::compatible, "compatible"},
    {ConversionFallback::block, "block"},
}};
inline constexpr std::array<EnumName<PlaybackPlatformTarget>, 4> kPlaybackPlatformTargetNames{{
    {PlaybackPlatformTarget::windows, "windows"},
    {PlaybackPlatformTarget::macos, "macos"},
    {PlaybackPlatformTarget::ios, "ios"},
    {PlaybackPlatformTarget::android, "android"},
}};

inline QString toDbString(FormatPresetFallback value) { return enumName(kFormatPresetFallbackNames, value); }
inline QString toDbString(LanguagePreferencePolicy value) { return enumName(kLanguagePreferencePolicyNames, value); }
inline QString toDbString(AudioTrackFallback value) { return enumName(kAudioTrackFallbackNames, value); }
inline QString toDbString(SubtitleTrackFallback value) { return enumName(kSubtitleTrackFallbackNames, value); }
inline QString toDbString(ConversionFallback value) { return enumName(kConversionFallbackNames, value); }
inline QString toDbString(PlaybackPlatformTarget value) { return enumName(kPlaybackPlatformTargetNames, value); }

// A companion enumeration read from JSON: its value when the JSON value is a text naming one
// (exactly), the fallback otherwise.
template <class E, size_t N>
E enumFromJson(const std::array<EnumName<E>, N>& names, const QJsonValue& value, E fallback)
{
    return value.isString() ? enumFromName(names, value.toString()).value_or(fallback) : fallback;
}

// The target whose name equals the value; none otherwise.
std::optional<PlaybackPlatformTarget> playbackTargetFromJson(const QJsonValue& value);
// Pickers list containers and targets together, a target written "platform:<name>"; the target
// of such a text, none for anything else (a container name).
std::optional<PlaybackPlatformTarget> playbackTargetFromFormatChoice(const QString& text);
// The name a target is shown with ("Windows", "macOS", "iOS", "Android").
QString playbackTargetDisplayName(PlaybackPlatformTarget target);

// An audio-quality picker entry.
struct AudioQualityChoice {
    AudioQualityIntent intent = AudioQualityIntent::boundedAutomatic;
    std::optional<int> bitrateKbps;
    bool operator==(const AudioQualityChoice&) const = default;

    // Best available, automatic 128, then explicit 320 down to 32 kbps.
    static const std::vector<AudioQualityChoice>& options();
    // The standard options, with the choice sorted in among the explicit ones when it is not one.
    static std::vector<AudioQualityChoice> optionsIncluding(const AudioQualityChoice& choice);
};

struct FormatPresetPatch;

// A named, reusable answer to how a link is downloaded. The audio pair keeps its invariant:
// bestAvailable has no bitrate, boundedAutomatic has 128, explicitBitrate the chosen bitrate.
struct FormatPresetExtended {
    static constexpr int currentSchemaVersion = 4;

    QString id;
    QString name = QStringLiteral("Untitled");
    bool isBuiltIn = false;
    int maxResolution = 0; // 0: no limit
    QString videoCodec = QStringLiteral("auto");
    QString audioCodec = QStringLiteral("auto");
    QString containerFormat = QStringLiteral("mp4");
    QString fpsPreference = QStringLiteral("auto");
    bool audioOnly = false;
    std::optional<int> audioBitrate = 128;
    AudioQualityIntent audioQualityIntent = AudioQualityIntent::boundedAutomatic;
    FormatPresetFallback fallbackBehavior = FormatPresetFallback::nearest;
    bool autoUseMkvForHighResolution = false;
    LanguagePreferencePolicy audioLanguagePolicy = LanguagePreferencePolicy::sourceDefault;
    QString preferredAudioLanguage = QStringLiteral("vi");
    AudioTrackFallback audioTrackFallback = AudioTrackFallback::original;
    std::optional<QString> saveLocation;
    bool saveToVault = false;
    std::optional<bool> subtitlesEnabled;
    LanguagePreferencePolicy subtitleLanguagePolicy = LanguagePreferencePolicy::sourceDefault;
    QString preferredSubtitleLanguage = QStringLiteral("vi");
    bool preferredSubtitleIsAutoGenerated = false;
    std::optional<QString> subtitlesFormat;
    std::optional<bool> includeAutoSubtitles;
    SubtitleTrackFallback subtitleTrackFallback = SubtitleTrackFallback::skip;
    ConversionFallback conversionFallback = ConversionFallback::compatible;
    std::optional<PlaybackPlatformTarget> playbackTarget;
    std::optional<bool> embedThumbnail;
    std::optional<bool> embedMetadata;
    std::optional<bool> embedChapters;
    std::optional<QString> platformScope; // a VideoPlatform name; none or empty: every platform
    int schemaVersion = currentSchemaVersion;
    QDateTime createdAt = QDateTime::currentDateTime();

    bool operator==(const FormatPresetExtended&) const = default;

    // All 33 keys; absent optional values are written as null.
    QJsonObject toJson() const;
    // The same members as compact JSON text, in declaration order.
    QString toJsonText() const;
    // Throws std::invalid_argument when a key holds a value of the wrong JSON type.
    static FormatPresetExtended fromJson(const QJsonObject& json);

    // A copy with the patch's fields replaced; createdAt is always kept (see FormatPresetPatch).
    FormatPresetExtended copyWith(const FormatPresetPatch& patch) const;
    FormatPresetExtended copyWithAudioQuality(const AudioQualityChoice& choice) const;
    AudioQualityChoice audioQualityChoice() const;
};

// The fields a copy replaces. A plain optional that is empty keeps the old value. The clearable
// fields are optional<optional<T>>: empty keeps the old value, a contained none clears it.
struct FormatPresetPatch {
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<bool> isBuiltIn;
    std::optional<int> maxResolution;
    std::optional<QString> videoCodec;
    std::optional<QString> audioCodec;
    std::optional<QString> containerFormat;
    std::optional<QString> fpsPreference;
    std::optional<bool> audioOnly;
    std::optional<std::optional<int>> audioBitrate;
    std::optional<AudioQualityIntent> audioQualityIntent;
    std::optional<FormatPresetFallback> fallbackBehavior;
    std::optional<bool> autoUseMkvForHighResolution;
    std::optional<LanguagePreferencePolicy> audioLanguagePolicy;
    std::optional<QString> preferredAudioLanguage;
    std::optional<AudioTrackFallback> audioTrackFallback;
    std::optional<std::optional<QString>> saveLocation;
    std::optional<bool> saveToVault;
    std::optional<std::optional<bool>> subtitlesEnabled;
    std::optional<LanguagePreferencePolicy> subtitleLanguagePolicy;
    std::optional<QString> preferredSubtitleLanguage;
    std::optional<bool> preferredSubtitleIsAutoGenerated;
    std::optional<std::optional<QString>> subtitlesFormat;
    std::optional<std::optional<bool>> includeAutoSubtitles;
    std::optional<SubtitleTrackFallback> subtitleTrackFallback;
    std::optional<ConversionFallback> conversionFallback;
    std::optional<std::optional<PlaybackPlatformTarget>> playbackTarget;
    std::optional<std::optional<bool>> embedThumbnail;
    std::optional<std::optional<bool>> embedMetadata;
    std::optional<std::optional<bool>> embedChapters;
    std::optional<std::optional<QString>> platformScope;
    std::optional<int> schemaVersion;
};

// Whether a container format holds sound only ("mp3", "m4a", "opus", "wav", "flac", any case).
bool isAudioContainerFormat(const QString& format);

} // namespace tarvo
