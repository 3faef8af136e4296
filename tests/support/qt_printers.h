/*
 * Gives gtest a PrintTo overload for common Qt value types, found by argument-dependent lookup, so
 * they stand in the global namespace beside those types.
 */
#pragma once

// Readable gtest failure output for Qt value types (otherwise printed as raw bytes).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <ostream>

inline void PrintTo(const QString& value, std::ostream* os) { *os << '"' << value.toStdString() << '"'; }
inline void PrintTo(const QByteArray& value, std::ostream* os) { *os << '"' << value.toStdString() << '"'; }
inline void PrintTo(const QUrl& value, std::ostream* os) { *os << value.toString().toStdString(); }
inline void PrintTo(const QStringList& value, std::ostream* os)
{
    *os << '{';
    // The separator goes before each item but the first: a and b print as {"a", "b"}.
    for (qsizetype i = 0; i < value.size(); ++i)
        *os << (i ? ", " : "") << '"' << value.at(i).toStdString() << '"';
    *os << '}';
}
inline void PrintTo(const QVariant& value, std::ostream* os)
{
    // An invalid variant has no type name to print, and a string list has no plain toString()
    // form, so both are handled first.
    if (!value.isValid())
        *os << "(none)";
    else if (value.typeId() == QMetaType::QStringList)
        *os << '[' << value.toStringList().join(QStringLiteral(", ")).toStdString() << ']';
    else
        *os << value.typeName() << ' ' << value.toString().toStdString();
}
