#pragma once

#include "features/settings/domain/enum_names.h"

#include <QString>

#include <optional>

namespace tarvo {

// The user's preference enumerations, each stored in the preferences store by its value's name.

enum class QualityPreference { auto_, best, p1080, p720, p480, audioOnly };
enum class VideoCodecPreference { auto_, h264, h265, vp9, av1 };
enum class AudioCodecPreference { auto_, aac, opus, mp3 };
enum class ContainerFormatPreference { mp4, mkv, webm, avi, mov, m4v, flv };
enum class FpsPreference { auto_, prefer60, prefer30 };
// The first value is only ever shown: loading always yields ytdlpOnly.
enum class DownloadEngine { auto_, ytdlpOnly };
enum class ImageSelectionMode { all };

TARVO_ENUM_NAMES(QualityPreference, "auto", "best", "p1080", "p720", "p480", "audioOnly");
TARVO_ENUM_NAMES(VideoCodecPreference, "auto", "h264", "h265", "vp9", "av1");
TARVO_ENUM_NAMES(AudioCodecPreference, "auto", "aac", "opus", "mp3");
TARVO_ENUM_NAMES(ContainerFormatPreference, "mp4", "mkv", "webm", "avi", "mov", "m4v", "flv");
TARVO_ENUM_NAMES(FpsPreference, "auto", "prefer60", "prefer30");
TARVO_ENUM_NAMES(DownloadEngine, "auto", "ytdlpOnly");
TARVO_ENUM_NAMES(ImageSelectionMode, "all");

// Stored text to value; any text that names no value gives the enumeration's fallback.
inline QualityPreference qualityPreferenceFromDbString(const QString& text)
{
    return enumFromName(text, QualityPreference::auto_);
}
inline VideoCodecPreference videoCodecPreferenceFromDbString(const QString& text)
{
    return enumFromName(text, VideoCodecPreference::auto_);
}
inline AudioCodecPreference audioCodecPreferenceFromDbString(const QString& text)
{
    return enumFromName(text, AudioCodecPreference::auto_);
}
inline ContainerFormatPreference containerFormatPreferenceFromDbString(const QString& text)
{
    return enumFromName(text, ContainerFormatPreference::mp4);
}
inline FpsPreference fpsPreferenceFromDbString(const QString& text) { return enumFromName(text, FpsPreference::auto_); }
inline ImageSelectionMode imageSelectionModeFromDbString(const QString& text)
{
    return enumFromName(text, ImageSelectionMode::all);
}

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
