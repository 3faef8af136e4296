/*
 * Builds one-line readable text from field values. The overloads of one function turn each value
 * into a string, and the record function joins the resulting name and text pairs.
 */
#pragma once

// The readable text forms of the followed-source values: "Type(name: value, ...)", "null" for
// an absent value.

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace tarvo::followedText {

inline QString of(const QString& v) { return v; }
inline QString of(qint64 v) { return QString::number(v); }
inline QString of(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
inline QString of(const QDateTime& v) { return v.toUTC().toString(Qt::ISODateWithMs); }
// Picks the overload for the contained type, so an absent number and an absent date read the same.
template <class T> QString of(const std::optional<T>& v) { return v ? of(*v) : QStringLiteral("null"); }

inline QString record(const QString& type, const QList<QPair<QString, QString>>& fields)
{
    QStringList parts;
    for (const auto& [name, value] : fields)
        parts << name + QStringLiteral(": ") + value;
    return type + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace tarvo::followedText
