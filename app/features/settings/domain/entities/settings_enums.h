/*
 * Ties each preference enumeration to the text it is stored as. One constexpr table per
 * enumeration serves both directions: toDbString reads the name of a value, and the FromDbString
 * functions search the same table for a text and fall back to a fixed value when nothing matches.
 * Because both sides share the table, a written name reads back as the same value.
 */
#pragma once

#include "core/utils/enum_names.h"
#include "features/settings/domain/entities/settings_preference_types.h"

#include <QString>

#include <optional>

namespace tarvo {

// The user's preference enumerations, each stored in the preferences store by its value's name.

enum class QualityPreference { auto_, best, p1080, p720, p480, audioOnly };
// VideoCodecPreference, AudioCodecPreference, ContainerFormatPreference, FpsPreference and
// DownloadEngine are defined with the download options that carry them (settings_preference_types.h).
enum class ImageSelectionMode { all };

// These texts sit in users' saved settings, so a changed name makes the old text unknown and the
// choice falls back to auto_. The array size is written by hand: too many rows fail to compile,
// but too few leave a value-initialised entry at the end, so a new value needs its row and the
// count changed together.
inline constexpr std::array<EnumName<QualityPreference>, 6> kQualityPreferenceNames{{
    {QualityPreference::auto_, "auto"},
    {QualityPreference::best, "best"},
    {QualityPreference::p1080, "p1080"},
    {QualityPreference::p720, "p720"},
    {QualityPreference::p480, "p480"},
    {QualityPreference::audioOnly, "audioOnly"},
}};
// The underscore in auto_ is there only because auto is a C++ keyword; the stored text is plain
// "auto".
inline constexpr std::array<EnumName<VideoCodecPreference>, 5> kVideoCodecPreferenceNames{{
    {VideoCodecPreference::auto_, "auto"},
    {VideoCodecPreference::h264, "h264"},
    {VideoCodecPreference::h265, "h265"},
    {VideoCodecPreference::vp9, "vp9"},
    {VideoCodecPreference::av1, "av1"},
}};
inline constexpr std::array<EnumName<AudioCodecPreference>, 4> kAudioCodecPreferenceNames{{
    {AudioCodecPreference::auto_, "auto"},
    {AudioCodecPreference::aac, "aac"},
    {AudioCodecPreference::opus, "opus"},
    {AudioCodecPreference::mp3, "mp3"},
}};
// The names double as file extensions, since containerFormatFromExtension searches this table.
// They must stay lower-case, because that function lower-cases its input before an exact match.
// There is no automatic value here, unlike in the codec tables.
inline constexpr std::array<EnumName<ContainerFormatPreference>, 7> kContainerFormatPreferenceNames{{
    {ContainerFormatPreference::mp4, "mp4"},
    {ContainerFormatPreference::mkv, "mkv"},
    {ContainerFormatPreference::webm, "webm"},
    {ContainerFormatPreference::avi, "avi"},
    {ContainerFormatPreference::mov, "mov"},
    {ContainerFormatPreference::m4v, "m4v"},
    {ContainerFormatPreference::flv, "flv"},
}};
inline constexpr std::array<EnumName<FpsPreference>, 3> kFpsPreferenceNames{{
    {FpsPreference::auto_, "auto"},
    {FpsPreference::prefer60, "prefer60"},
    {FpsPreference::prefer30, "prefer30"},
}};
// Covers auto_ as well, although it is only shown, because toDbString and the label keys need a
// name for it.
inline constexpr std::array<EnumName<DownloadEngine>, 2> kDownloadEngineNames{{
    {DownloadEngine::auto_, "auto"},
    {DownloadEngine::ytdlpOnly, "ytdlpOnly"},
}};
inline constexpr std::array<EnumName<ImageSelectionMode>, 1> kImageSelectionModeNames{{
    {ImageSelectionMode::all, "all"},
}};

// The overloads share one name and are chosen by the argument's type, so calling code looks the
// same for every enumeration here. A new enumeration needs its own table and its own overload.
inline QString toDbString(QualityPreference value) { return enumName(kQualityPreferenceNames, value); }
inline QString toDbString(VideoCodecPreference value) { return enumName(kVideoCodecPreferenceNames, value); }
inline QString toDbString(AudioCodecPreference value) { return enumName(kAudioCodecPreferenceNames, value); }
inline QString toDbString(ContainerFormatPreference value) { return enumName(kContainerFormatPreferenceNames, value); }
inline QString toDbString(FpsPreference value) { return enumName(kFpsPreferenceNames, value); }
inline QString toDbString(DownloadEngine value) { return enumName(kDownloadEngineNames, value); }
inline QString toDbString(ImageSelectionMode value) { return enumName(kImageSelectionModeNames, value); }

// Stored text to value; any text that names no value (names are case-sensitive) gives the
// enumeration's fallback.
inline QualityPreference qualityPreferenceFromDbString(QStringView text)
{
    // "p1080" gives p1080, while "P1080", "1080" and an empty text give auto_.
    return enumFromName(kQualityPreferenceNames, text).value_or(QualityPreference::auto_);
}
inline VideoCodecPreference videoCodecPreferenceFromDbString(QStringView text)
{
    return enumFromName(kVideoCodecPreferenceNames, text).value_or(VideoCodecPreference::auto_);
}
inline AudioCodecPreference audioCodecPreferenceFromDbString(QStringView text)
{
    return enumFromName(kAudioCodecPreferenceNames, text).value_or(AudioCodecPreference::auto_);
}
inline ContainerFormatPreference containerFormatPreferenceFromDbString(QStringView text)
{
    // With no automatic value to fall back on, an unknown container becomes mp4, which is also the
    // default in SettingsState. A caller that must notice an unknown name should use
    // containerFormatFromExtension, which returns none instead.
    return enumFromName(kContainerFormatPreferenceNames, text).value_or(ContainerFormatPreference::mp4);
}
inline FpsPreference fpsPreferenceFromDbString(QStringView text)
{
    // The full name is needed: "prefer60" is found, but "60" matches no row and gives auto_.
    return enumFromName(kFpsPreferenceNames, text).value_or(FpsPreference::auto_);
}
// The text is ignored because the enumeration has a single value. A second value would need a
// table lookup here like the others, or it would be saved but never loaded.
inline ImageSelectionMode imageSelectionModeFromDbString(QStringView) { return ImageSelectionMode::all; }

// The container of a file name or bare extension: the part after the last ".", trimmed and
// lower-cased ("Clip.MKV" gives mkv); none when that names no container.
std::optional<ContainerFormatPreference> containerFormatFromExtension(const QString& text);

// Translation keys of the labels, one per value in value order.
QString displayNameKey(VideoCodecPreference value);
QString displayNameKey(AudioCodecPreference value);
QString displayNameKey(ContainerFormatPreference value);
QString displayNameKey(FpsPreference value);
QString displayNameKey(DownloadEngine value);

// The translated labels.
QString displayName(VideoCodecPreference value);
QString displayName(AudioCodecPreference value);
QString displayName(ContainerFormatPreference value);
QString displayName(FpsPreference value);
QString displayName(DownloadEngine value);

} // namespace tarvo
