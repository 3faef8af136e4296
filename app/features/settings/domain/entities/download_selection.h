#pragma once

#include "core/utils/enum_names.h"

#include <QJsonValue>

#include <optional>

namespace tarvo {

// What kind of file a download produces; stored by name.
enum class DownloadFileType { video, audio, image, subtitle };

inline constexpr std::array<EnumName<DownloadFileType>, 4> kDownloadFileTypeNames{{
    {DownloadFileType::video, "video"},
    {DownloadFileType::audio, "audio"},
    {DownloadFileType::image, "image"},
    {DownloadFileType::subtitle, "subtitle"},
}};

inline QString toDbString(DownloadFileType type) { return enumName(kDownloadFileTypeNames, type); }
// Video for an unrecognised name.
inline DownloadFileType downloadFileTypeFromDbString(QStringView text)
{
    return enumFromName(kDownloadFileTypeNames, text).value_or(DownloadFileType::video);
}

// How the quality of a download was chosen; stored by name.
enum class DownloadQualityIntent { recommended, bestAvailable, specific, technicalStream };

inline constexpr std::array<EnumName<DownloadQualityIntent>, 4> kDownloadQualityIntentNames{{
    {DownloadQualityIntent::recommended, "recommended"},
    {DownloadQualityIntent::bestAvailable, "bestAvailable"},
    {DownloadQualityIntent::specific, "specific"},
    {DownloadQualityIntent::technicalStream, "technicalStream"},
}};

inline QString toDbString(DownloadQualityIntent intent) { return enumName(kDownloadQualityIntentNames, intent); }
// Recommended for an unrecognised name.
inline DownloadQualityIntent downloadQualityIntentFromDbString(QStringView text)
{
    return enumFromName(kDownloadQualityIntentNames, text).value_or(DownloadQualityIntent::recommended);
}

// How the audio bit rate of a preset is chosen; stored by name.
enum class AudioQualityIntent { boundedAutomatic, explicitBitrate, bestAvailable };

inline constexpr std::array<EnumName<AudioQualityIntent>, 3> kAudioQualityIntentNames{{
    {AudioQualityIntent::boundedAutomatic, "boundedAutomatic"},
    {AudioQualityIntent::explicitBitrate, "explicitBitrate"},
    {AudioQualityIntent::bestAvailable, "bestAvailable"},
}};

inline QString toDbString(AudioQualityIntent intent) { return enumName(kAudioQualityIntentNames, intent); }

// A preset's stored intent together with its bit rate: bestAvailable stays; boundedAutomatic, or
// no bit rate of at least 1, gives boundedAutomatic; anything else (an unknown or missing name
// with a bit rate included) gives explicitBitrate.
AudioQualityIntent audioQualityIntentFromJson(const QJsonValue& stored, std::optional<int> audioBitrate);

} // namespace tarvo
