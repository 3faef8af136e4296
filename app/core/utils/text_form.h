#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace tarvo {

// Pieces of the "Type(field: value, ...)" text forms of the download records: absent values read
// "null", whole reals keep a ".0", times read "yyyy-MM-dd HH:mm:ss.zzz" ("Z" for UTC).
namespace text_form {

inline QString of(const QString& value) { return value; }
inline QString of(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
inline QString of(int value) { return QString::number(value); }
inline QString of(qint64 value) { return QString::number(value); }
QString of(double value);
QString of(const QDateTime& value);
// Durations read "H:MM:SS.uuuuuu".
QString of(std::chrono::microseconds value);
QString of(const QStringList& values);

template <class T>
QString of(const std::optional<T>& value)
{
    return value ? of(*value) : QStringLiteral("null");
}

template <class T>
QString of(const QList<T>& values)
{
    QStringList parts;
    for (const auto& v : values)
        parts << v.toString();
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// "Name(a: 1, b: 2)" from name/value pairs.
QString record(const QString& type, std::initializer_list<std::pair<const char*, QString>> fields);

} // namespace text_form

} // namespace tarvo
