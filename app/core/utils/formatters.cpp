#include "core/utils/formatters.h"

#include <QRegularExpression>

namespace tarvo {

QString Formatters::formatDuration(std::chrono::milliseconds duration)
{
    using namespace std::chrono;
    const qint64 hours = duration_cast<std::chrono::hours>(duration).count();
    const qint64 totalMinutes = duration_cast<minutes>(duration).count();
    const qint64 minutesPart = totalMinutes - 60 * hours;
    const qint64 secondsPart = duration_cast<seconds>(duration).count() - 60 * totalMinutes;
    if (hours >= 1)
        return QStringLiteral("%1h %2m %3s").arg(hours).arg(minutesPart).arg(secondsPart);
    if (totalMinutes >= 1)
        return QStringLiteral("%1m %2s").arg(minutesPart).arg(secondsPart);
    return QStringLiteral("%1s").arg(secondsPart);
}

QString Formatters::formatSpeed(qint64 b)
{
    if (b < 1024)
        return QString::number(b) + QStringLiteral(" B/s");
    if (b < 1'048'576)
        return QString::number(double(b) / 1024, 'f', 2) + QStringLiteral(" KB/s");
    if (b >= 1'073'741'824)
        return QString::number(double(b) / 1'073'741'824, 'f', 2) + QStringLiteral(" GB/s");
    return QString::number(double(b) / 1'048'576, 'f', 2) + QStringLiteral(" MB/s");
}

QString Formatters::formatDate(const QDateTime& dateTime, const QLocale& locale)
{
    // The locale's long date without the weekday and with the abbreviated month: year,
    // abbreviated month and day in the order and punctuation the locale uses.
    static const QRegularExpression weekday(QStringLiteral("d{4}[^dMyL]*"));
    static const QRegularExpression fullMonth(QStringLiteral("M{4}|L{4}"));
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(weekday);
    format.replace(fullMonth, QStringLiteral("MMM"));
    return locale.toString(dateTime.date(), format.trimmed());
}

QString Formatters::formatTime(const QDateTime& dateTime, const QLocale& locale)
{
    return locale.toString(dateTime.time(), locale.timeFormat(QLocale::ShortFormat));
}

QString Formatters::formatDateTime(const QDateTime& dateTime, const QLocale& locale)
{
    return formatDate(dateTime, locale) + QLatin1Char(' ') + formatTime(dateTime, locale);
}

QString Formatters::formatTimestampTime(const QString& isoText)
{
    QDateTime parsed = QDateTime::fromString(isoText, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return isoText;
    return parsed.toLocalTime().toString(QStringLiteral("HH:mm"));
}

} // namespace tarvo
