#pragma once

// The rules every table of the database follows. A table is written once, as a column list
// macro (see schema_tables.h); from that one list come the row struct, the companion, the SQL
// definition, value binding, row mapping, equality, hash, JSON and text forms.

#include "core/database/sql_value.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tarvo::db {

enum class ColumnKind { Integer, Real, Text, Boolean, DateTime, Blob };

inline constexpr bool NotNull = false;
inline constexpr bool Nullable = true;

// A column's SQL default: none, a literal written bare ("0", "1", "0.0"), a text written in
// single quotes, or the current time in whole Unix seconds.
struct ColumnDefault {
    enum class Kind { None, Literal, Text, Now };
    Kind kind = Kind::None;
    std::string_view text{};
};
constexpr ColumnDefault none() { return {}; }
constexpr ColumnDefault lit(std::string_view sql) { return {ColumnDefault::Kind::Literal, sql}; }
constexpr ColumnDefault txt(std::string_view value) { return {ColumnDefault::Kind::Text, value}; }
constexpr ColumnDefault now() { return {ColumnDefault::Kind::Now, {}}; }

inline constexpr std::string_view kNowSql = "CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)";

struct ColumnDef {
    std::string_view sqlName;
    std::string_view memberName;
    ColumnKind kind;
    bool nullable;
    ColumnDefault defaultValue;
    // Column constraint text after the default; booleans get their CHECK from their kind.
    std::string_view constraint;

    bool autoIncrement() const { return constraint.find("AUTOINCREMENT") != std::string_view::npos; }
    bool hasDefault() const { return defaultValue.kind != ColumnDefault::Kind::None; }
    QString sqlNameQ() const { return QString::fromLatin1(sqlName.data(), qsizetype(sqlName.size())); }
    QString memberNameQ() const { return QString::fromLatin1(memberName.data(), qsizetype(memberName.size())); }
};

enum class OnDelete { Cascade, SetNull, Restrict, NoAction };

// A foreign key as the column constraint text declares it.
struct ForeignKey {
    QString column;
    QString parentTable;
    QString parentColumn;
    OnDelete onDelete = OnDelete::NoAction;
};

struct TableDef {
    std::string_view sqlName;
    std::vector<ColumnDef> columns;
    std::vector<std::string_view> primaryKey;
    std::vector<std::vector<std::string_view>> uniqueKeys;
    std::vector<std::string_view> customConstraints;

    QString name() const { return QString::fromLatin1(sqlName.data(), qsizetype(sqlName.size())); }
    const ColumnDef* column(std::string_view sql) const;
    // True when the key is one INTEGER column: that column is SQLite's row id.
    bool hasIntegerRowIdKey() const;
    // NOT NULL, no default, neither autoincrement nor the integer row-id key.
    bool isRequired(const ColumnDef& c) const;
    std::vector<ForeignKey> foreignKeys() const;
};

// The creation text of a table and of one column.
QString columnDefinitionSql(const ColumnDef& column);
QString createTableSql(const TableDef& table);
QString addColumnSql(const TableDef& table, std::string_view column);
QString quoteIdentifier(const QString& name);

// A table descriptor under an optional alias ("excluded" for the candidate row of an upsert).
class TableRef {
public:
    explicit TableRef(const TableDef& def, QString alias = {}) : m_def(&def), m_alias(std::move(alias)) {}
    const TableDef& def() const { return *m_def; }
    QString actualTableName() const { return m_def->name(); }
    QString aliasedName() const { return m_alias.isEmpty() ? m_def->name() : m_alias; }
    TableRef createAlias(const QString& alias) const { return TableRef(*m_def, alias); }
    // "table"."column" under the aliased name.
    QString columnRef(std::string_view sqlColumn) const;

private:
    const TableDef* m_def;
    QString m_alias;
};

// ---- field types -------------------------------------------------------------------------

template <ColumnKind K> struct KindType;
template <> struct KindType<ColumnKind::Integer> { using type = qint64; };
template <> struct KindType<ColumnKind::Real> { using type = double; };
template <> struct KindType<ColumnKind::Text> { using type = QString; };
template <> struct KindType<ColumnKind::Boolean> { using type = bool; };
template <> struct KindType<ColumnKind::DateTime> { using type = QDateTime; };
template <> struct KindType<ColumnKind::Blob> { using type = QByteArray; };

template <ColumnKind K, bool IsNullable>
using FieldType = std::conditional_t<IsNullable, std::optional<typename KindType<K>::type>,
                                     typename KindType<K>::type>;

// A companion field: absent (not written) or present with a value; for a nullable column the
// present value may be null.
template <class T> class Value {
public:
    Value() = default;
    template <class U>
        requires std::is_constructible_v<T, U&&> && (!std::is_same_v<std::remove_cvref_t<U>, Value>)
    Value(U&& v) : m_present(true), m_value(std::forward<U>(v))
    {
    }
    static Value absent() { return Value(); }
    bool present() const { return m_present; }
    const T& value() const { return m_value; }
    bool operator==(const Value& o) const
    {
        return m_present == o.m_present && (!m_present || m_value == o.m_value);
    }

private:
    bool m_present = false;
    T m_value{};
};

// ---- conversions -------------------------------------------------------------------------

SqlValue toSql(qint64 v);
SqlValue toSql(double v);
SqlValue toSql(const QString& v);
SqlValue toSql(bool v);
SqlValue toSql(const QDateTime& v);
SqlValue toSql(const QByteArray& v);
template <class T> SqlValue toSql(const std::optional<T>& v) { return v ? toSql(*v) : SqlValue{}; }

// Stored value to field value; throws DatabaseException(Mapping) on a value that cannot be read.
void fromSql(const SqlValue& v, const ColumnDef& c, qint64& out);
void fromSql(const SqlValue& v, const ColumnDef& c, double& out);
void fromSql(const SqlValue& v, const ColumnDef& c, QString& out);
void fromSql(const SqlValue& v, const ColumnDef& c, bool& out);
void fromSql(const SqlValue& v, const ColumnDef& c, QDateTime& out);
void fromSql(const SqlValue& v, const ColumnDef& c, QByteArray& out);

QJsonValue toJsonValue(qint64 v);
QJsonValue toJsonValue(double v);
QJsonValue toJsonValue(const QString& v);
QJsonValue toJsonValue(bool v);
QJsonValue toJsonValue(const QDateTime& v);
QJsonValue toJsonValue(const QByteArray& v);
template <class T> QJsonValue toJsonValue(const std::optional<T>& v)
{
    return v ? toJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QString toText(qint64 v);
QString toText(double v);
QString toText(const QString& v);
QString toText(bool v);
QString toText(const QDateTime& v);
QString toText(const QByteArray& v);
template <class T> QString toText(const std::optional<T>& v)
{
    return v ? toText(*v) : QStringLiteral("null");
}

template <class T> size_t hashField(const T& v, size_t seed) { return qHash(v, seed); }
template <class T> size_t hashField(const std::optional<T>& v, size_t seed)
{
    return v ? qHash(*v, seed) : ::qHash(nullptr, seed);
}

// "Sorry, <text form> cannot be used for that because: ..." when anything fails; else nothing.
void validateIntegrity(const TableDef& table, const ColumnMap& values, const QString& textForm,
                       bool isInserting);
// Compact JSON text with the keys in the given order (QJsonObject sorts its keys).
QByteArray orderedJsonText(const std::vector<std::pair<QString, QJsonValue>>& entries);

// ---- generic record operations (instantiated once per table in schema_tables.cpp) --------

// The result column of each of the table's columns under "prefix.column" (bare when the prefix
// is empty), -1 where the result has none; in declaration order.
std::vector<int> resolveColumns(const ResultColumns& result, const TableDef& table, const QString& tablePrefix);

template <class Row> Row mapRow(const ResultRow& result, const QString& tablePrefix)
{
    const TableDef& table = Row::table();
    const ResultColumns* columns = result.columns();
    const std::vector<int>* indexes = nullptr;
    std::vector<int> none;
    if (columns) {
        indexes = columns->resolved(&table, tablePrefix);
        if (!indexes)
            indexes = &columns->storeResolution(&table, tablePrefix, resolveColumns(*columns, table, tablePrefix));
    } else {
        none.assign(table.columns.size(), -1);
        indexes = &none;
    }
    const ColumnDef* first = table.columns.data();
    Row row;
    Row::visit(row, [&](const ColumnDef& c, auto& field) {
        const int index = (*indexes)[size_t(&c - first)];
        const SqlValue* v = index < 0 ? nullptr : &result.at(index);
        using F = std::remove_cvref_t<decltype(field)>;
        if (!v || isNull(*v)) {
            if constexpr (requires { field.reset(); }) {
                field.reset();
                return;
            } else {
                throw DatabaseException(DatabaseException::Kind::Mapping,
                                        QStringLiteral("Null value for the NOT NULL column %1.%2")
                                            .arg(table.name(), c.sqlNameQ()));
            }
        }
        if constexpr (requires { field.reset(); }) {
            typename F::value_type inner{};
            fromSql(*v, c, inner);
            field = std::move(inner);
        } else {
            fromSql(*v, c, field);
        }
    });
    return row;
}

template <class Row> ColumnMap rowToColumns(const Row& row)
{
    ColumnMap map;
    Row::visit(row, [&](const ColumnDef& c, const auto& field) {
        if constexpr (requires { field.has_value(); }) {
            if (!field.has_value())
                return;
        }
        map.emplace_back(c.sqlNameQ(), toSql(field));
    });
    return map;
}

template <class Row> QString rowToString(const Row& row, const char* typeName)
{
    QStringList parts;
    Row::visit(row, [&](const ColumnDef& c, const auto& field) {
        parts << c.memberNameQ() + QStringLiteral(": ") + toText(field);
    });
    return QLatin1String(typeName) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

template <class Row> std::vector<std::pair<QString, QJsonValue>> rowJsonEntries(const Row& row)
{
    std::vector<std::pair<QString, QJsonValue>> entries;
    Row::visit(row, [&](const ColumnDef& c, const auto& field) {
        entries.emplace_back(c.memberNameQ(), toJsonValue(field));
    });
    return entries;
}

template <class Row> size_t rowHash(const Row& row, size_t seed)
{
    Row::visit(row, [&](const ColumnDef&, const auto& field) { seed = hashField(field, seed); });
    return seed;
}

template <class Companion> ColumnMap companionToColumns(const Companion& companion)
{
    ColumnMap map;
    Companion::visit(companion, [&](const ColumnDef& c, const auto& field) {
        if (field.present())
            map.emplace_back(c.sqlNameQ(), toSql(field.value()));
    });
    if constexpr (requires { companion.rowid; })
        if (companion.rowid.present())
            map.emplace_back(QStringLiteral("rowid"), toSql(companion.rowid.value()));
    return map;
}

template <class Companion> QString companionToString(const Companion& companion, const char* typeName)
{
    QStringList parts;
    auto part = [&](const QString& name, const auto& field) {
        parts << name + QStringLiteral(": ")
                     + (field.present() ? QStringLiteral("Value(") + toText(field.value()) + QLatin1Char(')')
                                        : QStringLiteral("Value.absent()"));
    };
    Companion::visit(companion, [&](const ColumnDef& c, const auto& field) { part(c.memberNameQ(), field); });
    if constexpr (requires { companion.rowid; })
        part(QStringLiteral("rowid"), companion.rowid);
    return QLatin1String(typeName) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace tarvo::db
