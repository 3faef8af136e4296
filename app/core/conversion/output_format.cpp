/*
 * Answers questions about output formats from one constant table with a row per format. Lookups by
 * format index the table directly, while lookups by text scan its names and give no value when
 * none matches. Extension and name are the same text, so reading an extension only normalises it
 * and then uses the name lookup.
 */
#include "core/conversion/output_format.h"

namespace tarvo {

namespace {

struct FormatRow {
    OutputFormat format;
    const char* name;
    const char* label;
    OutputFormatCategory category;
    // Can differ from the name: ts is written as mpegts, m4a as ipod and wma as asf.
    const char* muxer;
};

// Rows must stand in the order of OutputFormat, since rowOf takes the enum value as the index and
// does not look at the format field; two swapped rows would trade their labels and muxers.
constexpr std::array<FormatRow, 17> kFormatRows{{
    {OutputFormat::mp4, "mp4", "MP4", OutputFormatCategory::video, "mp4"},
    {OutputFormat::mkv, "mkv", "MKV", OutputFormatCategory::video, "mkv"},
    {OutputFormat::webm, "webm", "WebM", OutputFormatCategory::video, "webm"},
    {OutputFormat::avi, "avi", "AVI", OutputFormatCategory::video, "avi"},
    {OutputFormat::mov, "mov", "MOV", OutputFormatCategory::video, "mov"},
    {OutputFormat::ts, "ts", "TS", OutputFormatCategory::video, "mpegts"},
    {OutputFormat::flv, "flv", "FLV", OutputFormatCategory::video, "flv"},
    {OutputFormat::mp3, "mp3", "MP3", OutputFormatCategory::audio, "mp3"},
    {OutputFormat::aac, "aac", "AAC", OutputFormatCategory::audio, "adts"},
    {OutputFormat::flac, "flac", "FLAC", OutputFormatCategory::audio, "flac"},
    {OutputFormat::wav, "wav", "WAV", OutputFormatCategory::audio, "wav"},
    {OutputFormat::ogg, "ogg", "OGG", OutputFormatCategory::audio, "ogg"},
    {OutputFormat::opus, "opus", "Opus", OutputFormatCategory::audio, "opus"},
    {OutputFormat::m4a, "m4a", "M4A", OutputFormatCategory::audio, "ipod"},
    {OutputFormat::wma, "wma", "WMA", OutputFormatCategory::audio, "asf"},
    {OutputFormat::gif, "gif", "GIF", OutputFormatCategory::animatedImage, "gif"},
    {OutputFormat::webp, "webp", "WebP", OutputFormatCategory::animatedImage, "webp"},
}};

const FormatRow& rowOf(OutputFormat format)
{
    return kFormatRows[size_t(format)];
}

} // namespace

QString outputFormatName(OutputFormat format) { return QString::fromLatin1(rowOf(format).name); }

std::optional<OutputFormat> outputFormatFromName(const QString& name)
{
    // The match is case-sensitive, so "MP4" finds nothing unless it is lower-cased first.
    for (const FormatRow& row : kFormatRows)
        if (name == QLatin1String(row.name))
            return row.format;
    return std::nullopt;
}

QString outputFormatExtension(OutputFormat format) { return outputFormatName(format); }
QString outputFormatLabel(OutputFormat format) { return QString::fromLatin1(rowOf(format).label); }
OutputFormatCategory outputFormatCategory(OutputFormat format) { return rowOf(format).category; }
QString outputFormatMuxer(OutputFormat format) { return QString::fromLatin1(rowOf(format).muxer); }

std::optional<OutputFormat> outputFormatFromExtension(const QString& extension)
{
    QString text = extension.toLower();
    // Only the dots go: "clip.mp4" becomes "clipmp4" and matches nothing, so callers pass the
    // extension alone.
    text.remove(QLatin1Char('.'));
    return outputFormatFromName(text);
}

QString outputFormatCategoryLabel(OutputFormatCategory category)
{
    switch (category) {
    case OutputFormatCategory::video: return QStringLiteral("Video");
    case OutputFormatCategory::audio: return QStringLiteral("Audio");
    case OutputFormatCategory::animatedImage: return QStringLiteral("Animated Image");
    }
    // Reached only by a value outside the enum; having no default case lets compilers warn when a
    // new category is not handled.
    return {};
}

} // namespace tarvo
