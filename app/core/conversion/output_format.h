#pragma once

#include <QString>

#include <array>
#include <optional>

namespace tarvo {

enum class OutputFormatCategory { video, audio, animatedImage };

enum class OutputFormat { mp4, mkv, webm, avi, mov, ts, flv, mp3, aac, flac, wav, ogg, opus, m4a, wma, gif, webp };

inline constexpr std::array<OutputFormat, 17> kAllOutputFormats{
    OutputFormat::mp4, OutputFormat::mkv,  OutputFormat::webm, OutputFormat::avi, OutputFormat::mov,
    OutputFormat::ts,  OutputFormat::flv,  OutputFormat::mp3,  OutputFormat::aac, OutputFormat::flac,
    OutputFormat::wav, OutputFormat::ogg,  OutputFormat::opus, OutputFormat::m4a, OutputFormat::wma,
    OutputFormat::gif, OutputFormat::webp};

// The stored name, which is also the file extension.
QString outputFormatName(OutputFormat format);
std::optional<OutputFormat> outputFormatFromName(const QString& name);
QString outputFormatExtension(OutputFormat format);
QString outputFormatLabel(OutputFormat format);
OutputFormatCategory outputFormatCategory(OutputFormat format);
// ffmpeg's container name for the format.
QString outputFormatMuxer(OutputFormat format);
// Lower-cased, every "." removed: "MP4", ".mp4" and "mp4" give mp4; an unknown text gives none.
std::optional<OutputFormat> outputFormatFromExtension(const QString& extension);

QString outputFormatCategoryLabel(OutputFormatCategory category);

} // namespace tarvo
