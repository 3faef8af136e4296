/*
 * Turns raw media values into display texts. Each method first sends an absent or unusable value
 * to the shared placeholder, so callers can show the result without checks of their own.
 */
#include "features/player/domain/services/media_info_format.h"

#include <QHash>

namespace tarvo {

namespace {

QString groupedDigits(qint64 value)
{
    QString digits = QString::number(value);
    // Works from the right so that earlier inserts don't shift later places: 1234567 becomes
    // 1234,567 and then 1,234,567. Callers pass positive numbers only, so no sign gets in the way.
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return digits;
}

} // namespace

QString MediaInfoFormat::fileSize(qint64 bytes)
{
    // Units are powers of 1024 with one decimal, except plain bytes: 1536 gives "1.5 KB", 1023
    // gives "1023 B".
    constexpr qint64 kib = 1024, mib = 1048576, gib = 1073741824;
    if (bytes < 1)
        return kNone;
    if (bytes >= gib)
        return QString::number(double(bytes) / gib, 'f', 1) + QStringLiteral(" GB");
    if (bytes >= mib)
        return QString::number(double(bytes) / mib, 'f', 1) + QStringLiteral(" MB");
    if (bytes < kib)
        return QString::number(bytes) + QStringLiteral(" B");
    return QString::number(double(bytes) / kib, 'f', 1) + QStringLiteral(" KB");
}

QString MediaInfoFormat::sampleRate(std::optional<qint64> hertz)
{
    if (!hertz || *hertz < 1)
        return kNone;
    return groupedDigits(*hertz) + QStringLiteral(" Hz");
}

QString MediaInfoFormat::bitrate(std::optional<qint64> value)
{
    if (!value || *value < 1)
        return kNone;
    // The value is taken as kbps already and is not scaled: 1500 gives "1,500 kbps".
    return groupedDigits(*value) + QStringLiteral(" kbps");
}

// Joins layout and count as far as they are known: "stereo" with 2 gives "Stereo (2ch)", 6 without
// a layout gives "6ch".
QString MediaInfoFormat::channels(const std::optional<QString>& layout, std::optional<int> count)
{
    if (!layout && !count)
        return kNone;
    if (!layout || layout->isEmpty())
        return count && *count > 0 ? QString::number(*count) + QStringLiteral("ch") : kNone;
    // The layout is not empty from here on, which the access to its first character needs.
    QString text = *layout;
    text[0] = text.at(0).toUpper();
    if (count && *count >= 1)
        text += QStringLiteral(" (") + QString::number(*count) + QStringLiteral("ch)");
    return text;
}

QString MediaInfoFormat::resolution(std::optional<int> width, std::optional<int> height)
{
    if (!width || !height || *width < 1 || *height < 1)
        return kNone;
    // 0x00D7 is the multiplication sign, as in 1920×1080.
    return QString::number(*width) + QChar(0x00D7) + QString::number(*height);
}

QString MediaInfoFormat::codecName(const std::optional<QString>& name)
{
    if (!name || name->isEmpty())
        return kNone;
    static const QHash<QString, QString> names{
        {QStringLiteral("h264"), QStringLiteral("H.264")}, {QStringLiteral("h265"), QStringLiteral("H.265")},
        {QStringLiteral("hevc"), QStringLiteral("H.265")}, {QStringLiteral("vp8"), QStringLiteral("VP8")},
        {QStringLiteral("vp9"), QStringLiteral("VP9")},    {QStringLiteral("av1"), QStringLiteral("AV1")},
        {QStringLiteral("aac"), QStringLiteral("AAC")},    {QStringLiteral("opus"), QStringLiteral("Opus")},
        {QStringLiteral("mp3"), QStringLiteral("MP3")},    {QStringLiteral("flac"), QStringLiteral("FLAC")},
        {QStringLiteral("vorbis"), QStringLiteral("Vorbis")}, {QStringLiteral("ac3"), QStringLiteral("AC3")},
        {QStringLiteral("eac3"), QStringLiteral("EAC3")},  {QStringLiteral("pcm"), QStringLiteral("PCM")}};
    // The lookup ignores case, so "HEVC" gives "H.265"; a name not in the table is shown in
    // capitals, "theora" as "THEORA".
    return names.value(name->toLower(), name->toUpper());
}

QString MediaInfoFormat::frameRate(std::optional<double> fps)
{
    if (!fps || *fps <= 0)
        return kNone;
    QString text = QString::number(*fps, 'f', 3);
    // The three fixed decimals guarantee a point, which stops the loop before it reaches whole
    // digits: 30 goes from "30.000" to "30." and then "30", not "3".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text + QStringLiteral(" fps");
}

} // namespace tarvo
