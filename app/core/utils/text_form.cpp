/*
 * Builds the text pieces that record() joins into one "Type(...)" line. Each overload of of()
 * turns one value into text, so callers format every field first and pass the finished strings on.
 */
#include "core/utils/text_form.h"

#include <cmath>

namespace tarvo::text_form {

QString of(double value)
{
    // The 1e15 bound keeps the cast to qint64 in range and the digits exact: 3.0 reads "3.0",
    // while 2.5, 1e20 and NaN go on to the general form.
    if (std::isfinite(value) && value == std::floor(value) && std::abs(value) < 1e15)
        return QString::number(qint64(value)) + QStringLiteral(".0");
    // 17 significant digits are enough to read the same double back.
    return QString::number(value, 'g', 17);
}

QString of(const QDateTime& value)
{
    QString text = value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (value.timeSpec() == Qt::UTC)
        text += QLatin1Char('Z');
    return text;
}

QString of(std::chrono::microseconds value)
{
    qint64 us = value.count();
    // The sign comes off before dividing, since % keeps it: -90 seconds reads "-0:01:30.000000".
    const bool negative = us < 0;
    if (negative)
        us = -us;
    const qint64 hours = us / 3600000000LL;
    const qint64 minutes = (us / 60000000LL) % 60;
    const qint64 seconds = (us / 1000000LL) % 60;
    const qint64 micros = us % 1000000LL;
    return QStringLiteral("%1%2:%3:%4.%5")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(micros, 6, 10, QLatin1Char('0'));
}

QString of(const QStringList& values)
{
    return QLatin1Char('[') + values.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString record(const QString& type, std::initializer_list<std::pair<const char*, QString>> fields)
{
    QStringList parts;
    for (const auto& [name, value] : fields)
        parts << QLatin1String(name) + QStringLiteral(": ") + value;
    return type + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace tarvo::text_form
