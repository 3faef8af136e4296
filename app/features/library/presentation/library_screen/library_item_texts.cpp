/*
 * Turns a media file's raw numbers and times into the short strings the library screen prints. The
 * functions keep no state and can be called in any order; the exact size and the date follow the
 * default QLocale. The badges are built from the facts that are present, with the aspect ratio
 * reduced here from width and height.
 */
#include "features/library/presentation/library_screen/library_item_texts.h"

#include "core/utils/file_utils.h"

#include <QLocale>

#include <algorithm>
#include <utility>

namespace tarvo {

namespace {

qint64 greatestCommonDivisor(qint64 a, qint64 b)
{
    // Euclid's algorithm: a % b is worked out first, then exchange hands the old b to a. For 1920
    // and 1080 the pairs run (1080, 840), (840, 240), (240, 120), (120, 0), so the result is 120.
    while (b != 0)
        a = std::exchange(b, a % b);
    return a;
}

} // namespace

std::optional<QString> libraryAspectRatio(std::optional<qint64> width, std::optional<qint64> height)
{
    // Besides unknown sizes, this keeps the divisor at 1 or more, so the divisions below never
    // divide by zero.
    if (!width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    const qint64 divisor = greatestCommonDivisor(*width, *height);
    return QString::number(*width / divisor) + QLatin1Char(':') + QString::number(*height / divisor);
}

QStringList libraryPreviewBadges(const LibraryMediaMetadata& facts)
{
    QStringList badges;
    if (facts.container)
        badges << *facts.container;
    if (const std::optional<QString> resolution = facts.resolution())
        badges << *resolution;
    if (const std::optional<QString> ratio = libraryAspectRatio(facts.width, facts.height))
        badges << *ratio;
    if (facts.frameRate)
        badges << QString::number(*facts.frameRate, 'f', 2) + QStringLiteral(" FPS");
    return badges;
}

QString libraryMediaDuration(qint64 milliseconds)
{
    // A negative duration counts as 0 and prints 00:00; a started second is dropped, so 65,999 ms
    // prints 01:05.
    const qint64 seconds = std::max<qint64>(0, milliseconds) / 1000;
    const qint64 hours = seconds / 3600;
    const QString minutesAndSeconds = QStringLiteral("%1:%2")
                                          .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                                          .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours >= 1 ? QString::number(hours) + QLatin1Char(':') + minutesAndSeconds : minutesAndSeconds;
}

QString libraryBitrate(qint64 bitsPerSecond)
{
    if (bitsPerSecond >= 1000000) {
        // Counted in whole hundredths, halves upward: 1,005,000 is 1.01, where the nearest double
        // of 1.005 would print 1.00.
        const qint64 hundredths = (bitsPerSecond + 5000) / 10000;
        return QStringLiteral("%1.%2 Mbps").arg(hundredths / 100).arg(hundredths % 100, 2, 10, QLatin1Char('0'));
    }
    if (bitsPerSecond >= 1000)
        return QString::number(qRound64(bitsPerSecond / 1e3)) + QStringLiteral(" kbps");
    return QString::number(bitsPerSecond) + QStringLiteral(" bps");
}

QString libraryExactSize(qint64 bytes)
{
    return FileUtils::formatBytes(bytes) + QStringLiteral(" (") + QLocale().toString(bytes) + QStringLiteral(" B)");
}

QString libraryDateText(const QDateTime& time)
{
    const QLocale locale;
    // The check comes first because replacing "yy" inside "yyyy" would double it to eight letters.
    // "M/d/yy" becomes "M/d/yyyy".
    QString pattern = locale.dateFormat(QLocale::ShortFormat);
    // The short forms of some locales write two digits of the year; the date reads with all four.
    if (!pattern.contains(QLatin1String("yyyy")))
        pattern.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return locale.toString(time.toLocalTime(), pattern + QStringLiteral(" HH:mm"));
}

QString libraryCompactCount(qint64 count)
{
    if (count < 1000)
        return QString::number(count);
    // 1,250 gives 13 tenths and prints 1.3K; 9,950 gives 100 tenths and prints 10K, which meets
    // the whole thousands used from 10,000 on.
    if (count < 10000) {
        // Tenths of a thousand, an exact half rounded up.
        const qint64 tenths = (count + 50) / 100;
        return (tenths % 10 == 0 ? QString::number(tenths / 10)
                                 : QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10)) +
               QLatin1Char('K');
    }
    return QString::number((count + 500) / 1000) + QLatin1Char('K');
}

} // namespace tarvo
