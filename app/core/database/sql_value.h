#pragma once

#include "core/errors/app_exception.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <utility>
#include <variant>
#include <vector>

namespace tarvo::db {

// One value as SQLite stores it: NULL, INTEGER, REAL, TEXT or BLOB.
using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;

inline bool isNull(const SqlValue& v) { return std::holds_alternative<std::monostate>(v); }
QString sqlValueDebugText(const SqlValue& v);

// The values a write sends, by SQL column name, in column order.
using ColumnMap = std::vector<std::pair<QString, SqlValue>>;

// One result row: column label to stored value. Joins label columns "prefix.column".
class ResultRow {
public:
    void insert(const QString& label, SqlValue value) { m_values.insert(label, std::move(value)); }
    // nullptr when the row has no value under this label.
    const SqlValue* find(const QString& label) const
    {
        auto it = m_values.constFind(label);
        return it == m_values.constEnd() ? nullptr : &*it;
    }
    SqlValue value(const QString& label) const
    {
        const SqlValue* v = find(label);
        return v ? *v : SqlValue{};
    }
    qsizetype size() const { return m_values.size(); }
    bool operator==(const ResultRow&) const = default;

private:
    QHash<QString, SqlValue> m_values;
};

// Every failure of the database layer. `code` is SQLite's extended result code when SQLite
// reported the failure, else 0.
class DatabaseException : public Exception {
public:
    enum class Kind { Sqlite, InvalidData, Mapping, Closed, OpenFailed, NewerSchema };
    DatabaseException(Kind kind, QString message, int code = 0)
        : Exception(std::move(message)), m_kind(kind), m_code(code)
    {
    }
    Kind kind() const { return m_kind; }
    int code() const { return m_code; }
    // SQLite's primary result code (the low byte of the extended code).
    int primaryCode() const { return m_code & 0xff; }
    QString toString() const override;
    std::shared_ptr<const Exception> clone() const override;
    [[noreturn]] void raise() const override { throw *this; }

private:
    Kind m_kind;
    int m_code;
};

} // namespace tarvo::db
