/*
 * Turns raw sizes, times and probed media facts into the short texts the studio shows. The
 * functions keep no state and depend only on their arguments; studioFileDetailLine builds on
 * studioFormatBytes, while the two clocks work alone on milliseconds.
 */
#include "features/converter/domain/services/studio_formatting.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace tarvo {

QString studioFormatBytes(qint64 bytes)
{
    // Zero and negative sizes share the dash, so a failed size lookup never shows as "0 B".
    if (bytes <= 0)
        return QStringLiteral("—");
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1'048'576)
        return QStringLiteral("%1 KB").arg(QString::number(double(bytes) / 1024.0, 'f', 0));
    // GB is tested before the final MB return, which therefore only sees sizes from 1 MB up to 1
    // GB: 1,572,864 bytes gives "1.5 MB".
    if (bytes >= 1'073'741'824)
        return QStringLiteral("%1 GB").arg(QString::number(double(bytes) / 1'073'741'824.0, 'f', 2));
    return QStringLiteral("%1 MB").arg(QString::number(double(bytes) / 1'048'576.0, 'f', 1));
}

QString studioFileDetailLine(const QString& path, qint64 bytes, const std::optional<MediaInfo>& info)
{
    QStringList parts{QFileInfo(path).suffix().toUpper()};
    // A size that could not be read is left out rather than shown as a dash.
    if (bytes > 0)
        parts << studioFormatBytes(bytes);
    if (info) {
        if (const QString quality = info->qualityLabel(); quality != QStringLiteral("N/A"))
            parts << quality;
        if (info->duration)
            parts << info->durationLabel();
    }
    return parts.join(QStringLiteral("  \u2022  "));
}

QString studioClock(qint64 ms)
{
    // Whole seconds are cut off, not rounded: 59,999 ms shows "0:59", and 3,725,000 ms shows
    // "1:02:05".
    const qint64 total = std::max<qint64>(ms, 0) / 1000;
    const qint64 hours = total / 3600;
    const qint64 minutes = (total / 60) % 60;
    const qint64 seconds = total % 60;
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}

QString studioSubClock(qint64 ms)
{
    ms = std::max<qint64>(ms, 0);
    const QString rest = QStringLiteral("%1:%2.%3")
                             .arg((ms / 60000) % 60, 2, 10, QLatin1Char('0'))
                             .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
                             .arg(ms % 1000, 3, 10, QLatin1Char('0'));
    // The hour is put in front unpadded, so 3,725,042 ms reads "1:02:05.042".
    const qint64 hours = ms / 3600000;
    return hours >= 1 ? QString::number(hours) + QLatin1Char(':') + rest : rest;
}

} // namespace tarvo
