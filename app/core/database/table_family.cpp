/*
 * Turns table descriptions into SQL text and moves values between their stored, C++, JSON and
 * display forms. The CREATE and ALTER statements are both built from columnDefinitionSql, so a
 * column added later is declared the same way as in a new table. Writing goes through
 * validateIntegrity, which checks a row's values against the table, and toSql, which picks the
 * stored form; reading goes through resolveColumns for positions and the fromSql overloads, which
 * convert or throw a Mapping error naming the column. Nothing here runs SQL or keeps state between
 * calls, apart from a few constants built on first use.
 */
#include "core/database/table_family.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

namespace tarvo::db {

namespace {

// Reads the bytes as Latin-1, so names and constraints in a table description must keep to it; a
// default's text is decoded as UTF-8 separately.
QString q(std::string_view s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

// Never returns, so a fromSql branch that ends here leaves no value the caller could go on with.
[[noreturn]] void unreadable(const ColumnDef& c, const QString& what)
{
    throw DatabaseException(DatabaseException::Kind::Mapping,
                            QStringLiteral("Cannot read column %1: %2").arg(c.sqlNameQ(), what));
}

} // namespace

QString sqlValueDebugText(const SqlValue& v)
{
    // The last branch takes the one type left, the blob, and shows only its size, so large data
    // does not flood a log or message.
    return std::visit(
        [](const auto& x) -> QString {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return QStringLiteral("NULL");
            else if constexpr (std::is_same_v<T, qint64>)
                return QString::number(x);
            else if constexpr (std::is_same_v<T, double>)
                return QString::number(x);
            else if constexpr (std::is_same_v<T, QString>)
                return x;
            else
                return QStringLiteral("<%1 bytes>").arg(x.size());
        },
        v);
}

QString DatabaseException::toString() const { return QStringLiteral("DatabaseException: ") + message(); }

std::shared_ptr<const Exception> DatabaseException::clone() const
{
    return std::make_shared<DatabaseException>(*this);
}

// An exact, case-sensitive match. The result points into `columns` and lasts only as long as that
// element does; null when no column has the name.
const ColumnDef* TableDef::column(std::string_view sql) const
{
    for (const auto& c : columns)
        if (c.sqlName == sql)
            return &c;
    return nullptr;
}

// Looks at the declared kind, not the SQL type: a DateTime key is INTEGER in SQL as well, but
// gives false here, so isRequired still asks for its value.
bool TableDef::hasIntegerRowIdKey() const
{
    if (primaryKey.size() != 1)
        return false;
    const ColumnDef* c = column(primaryKey.front());
    return c && c->kind == ColumnKind::Integer;
}

// Whether an insert must supply the column. A nullable column falls back to NULL, one with a
// default to that, and SQLite numbers a single integer key itself when it is left out.
bool TableDef::isRequired(const ColumnDef& c) const
{
    if (c.nullable || c.hasDefault() || c.autoIncrement())
        return false;
    return !(hasIntegerRowIdKey() && primaryKey.front() == c.sqlName);
}

// Reads the keys out of the columns' constraint text; customConstraints of the table are not
// searched, so a key declared there is not in the result.
std::vector<ForeignKey> TableDef::foreignKeys() const
{
    // Expects upper-case keywords and unquoted names. "REFERENCES groups (id) ON DELETE CASCADE"
    // gives groups, id and CASCADE; without an ON DELETE part the third capture is empty and the
    // action stays NoAction.
    static const QRegularExpression re(
        QStringLiteral(R"(REFERENCES\s+(\w+)\s*\((\w+)\)(?:\s+ON\s+DELETE\s+(CASCADE|SET NULL|RESTRICT))?)"));
    std::vector<ForeignKey> keys;
    for (const auto& c : columns) {
        const auto m = re.match(q(c.constraint));
        if (!m.hasMatch())
            continue;
        ForeignKey fk{c.sqlNameQ(), m.captured(1), m.captured(2), OnDelete::NoAction};
        const QString action = m.captured(3);
        if (action == QLatin1String("CASCADE"))
            fk.onDelete = OnDelete::Cascade;
        else if (action == QLatin1String("SET NULL"))
            fk.onDelete = OnDelete::SetNull;
        else if (action == QLatin1String("RESTRICT"))
            fk.onDelete = OnDelete::Restrict;
        keys.push_back(fk);
    }
    return keys;
}

QString quoteIdentifier(const QString& name)
{
    QString escaped = name;
    // A quote inside the name is doubled, as SQL wants it: a"b becomes "a""b".
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// SQLite has no boolean or date type: booleans are kept as 0 or 1 and dates as whole seconds,
// matching toSql.
static const char* sqlType(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Integer:
    case ColumnKind::Boolean:
    case ColumnKind::DateTime:
        return "INTEGER";
    case ColumnKind::Real:
        return "REAL";
    case ColumnKind::Text:
        return "TEXT";
    case ColumnKind::Blob:
        return "BLOB";
    }
    return "";
}

QString columnDefinitionSql(const ColumnDef& c)
{
    QString sql = quoteIdentifier(c.sqlNameQ()) + QLatin1Char(' ') + QLatin1String(sqlType(c.kind))
                  + (c.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    switch (c.defaultValue.kind) {
    case ColumnDefault::Kind::None:
        break;
    // Goes into the statement as it stands, so the description must hold a valid SQL literal,
    // quotes included where needed.
    case ColumnDefault::Kind::Literal:
        sql += QStringLiteral(" DEFAULT ") + q(c.defaultValue.text);
        break;
    case ColumnDefault::Kind::Text: {
        QString t = QString::fromUtf8(c.defaultValue.text.data(), qsizetype(c.defaultValue.text.size()));
        // Quotes are doubled to keep the text inside its literal: it's becomes 'it''s'.
        t.replace(QLatin1Char('\''), QStringLiteral("''"));
        sql += QStringLiteral(" DEFAULT '") + t + QLatin1Char('\'');
        break;
    }
    // SQLite takes an expression as a default only within parentheses.
    case ColumnDefault::Kind::Now:
        sql += QStringLiteral(" DEFAULT (") + q(kNowSql) + QLatin1Char(')');
        break;
    }
    // For a Boolean column the check takes the place of the constraint text, which is then not
    // written.
    if (c.kind == ColumnKind::Boolean)
        sql += QStringLiteral(" CHECK (") + quoteIdentifier(c.sqlNameQ()) + QStringLiteral(" IN (0, 1))");
    else if (!c.constraint.empty())
        sql += QLatin1Char(' ') + q(c.constraint);
    return sql;
}

// With IF NOT EXISTS a table that is already there stays as it is, even when its columns differ
// from the description; new columns come through addColumnSql.
QString createTableSql(const TableDef& t)
{
    QStringList parts;
    bool anyAutoIncrement = false;
    for (const auto& c : t.columns) {
        parts << columnDefinitionSql(c);
        anyAutoIncrement = anyAutoIncrement || c.autoIncrement();
    }
    auto keyList = [](const auto& names) {
        QStringList quoted;
        for (const auto& n : names)
            quoted << quoteIdentifier(q(n));
        return quoted.join(QStringLiteral(", "));
    };
    QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoteIdentifier(t.name()) + QStringLiteral(" (")
                  + parts.join(QStringLiteral(", "));
    // SQLite allows AUTOINCREMENT only in a column's own PRIMARY KEY clause and refuses a second
    // primary key, so the table-level clause is left out when a column numbers itself.
    if (!anyAutoIncrement && !t.primaryKey.empty())
        sql += QStringLiteral(", PRIMARY KEY (") + keyList(t.primaryKey) + QLatin1Char(')');
    for (const auto& key : t.uniqueKeys)
        sql += QStringLiteral(", UNIQUE (") + keyList(key) + QLatin1Char(')');
    for (const auto& constraint : t.customConstraints)
        sql += QStringLiteral(", ") + q(constraint);
    return sql + QStringLiteral(");");
}

// `column` must be one of the table's own. On a table that has rows, SQLite refuses a NOT NULL
// column without a default, and a default that is not constant.
QString addColumnSql(const TableDef& t, std::string_view column)
{
    const ColumnDef* c = t.column(column);
    Q_ASSERT(c);
    return QStringLiteral("ALTER TABLE ") + quoteIdentifier(t.name()) + QStringLiteral(" ADD COLUMN ")
           + columnDefinitionSql(*c) + QLatin1Char(';');
}

// The indexes stand in the order of table.columns, so a reader can look names up once per result
// instead of once per row. With the prefix "d", column id is sought as "d.id", which keeps joined
// tables with equal column names apart.
std::vector<int> resolveColumns(const ResultColumns& result, const TableDef& table, const QString& tablePrefix)
{
    const QString prefix = tablePrefix.isEmpty() ? QString() : tablePrefix + QLatin1Char('.');
    std::vector<int> indexes;
    indexes.reserve(table.columns.size());
    for (const ColumnDef& c : table.columns)
        indexes.push_back(result.indexOf(prefix + c.sqlNameQ()));
    return indexes;
}

QString TableRef::columnRef(std::string_view sqlColumn) const
{
    return quoteIdentifier(aliasedName()) + QLatin1Char('.') + quoteIdentifier(q(sqlColumn));
}

// ---- conversions ----

SqlValue toSql(qint64 v) { return v; }
SqlValue toSql(double v) { return v; }
SqlValue toSql(const QString& v) { return v; }
// Exactly 1 or 0, the two values the column's CHECK lets in.
SqlValue toSql(bool v) { return qint64(v ? 1 : 0); }
// Whole seconds, truncated toward zero from the milliseconds (-1500 ms is stored as -1).
SqlValue toSql(const QDateTime& v) { return qint64(v.toMSecsSinceEpoch() / 1000); }
SqlValue toSql(const QByteArray& v) { return v; }

// Accepts other storage types because SQLite does not force a column's values to its declared
// type. Reals lose their fraction toward zero (2.9 gives 2, -2.9 gives -2), and text may have
// spaces around the number. NULL throws, so a nullable column needs its own test before this call.
void fromSql(const SqlValue& v, const ColumnDef& c, qint64& out)
{
    if (const auto* i = std::get_if<qint64>(&v)) {
        out = *i;
    } else if (const auto* d = std::get_if<double>(&v)) {
        out = qint64(std::trunc(*d));
    } else if (const auto* s = std::get_if<QString>(&v)) {
        bool ok = false;
        out = s->trimmed().toLongLong(&ok);
        if (!ok)
            unreadable(c, QStringLiteral("the text \"%1\" is not an integer").arg(*s));
    } else if (const auto* b = std::get_if<QByteArray>(&v)) {
        bool ok = false;
        out = b->trimmed().toLongLong(&ok);
        if (!ok)
            unreadable(c, QStringLiteral("a blob is not an integer"));
    } else {
        unreadable(c, QStringLiteral("NULL"));
    }
}

// Stricter than the integer reading: a blob throws here even if its bytes spell a number.
void fromSql(const SqlValue& v, const ColumnDef& c, double& out)
{
    if (const auto* i = std::get_if<qint64>(&v)) {
        out = double(*i);
    } else if (const auto* d = std::get_if<double>(&v)) {
        out = *d;
    } else if (const auto* s = std::get_if<QString>(&v)) {
        bool ok = false;
        out = s->trimmed().toDouble(&ok);
        if (!ok)
            unreadable(c, QStringLiteral("the text \"%1\" is not a number").arg(*s));
    } else {
        unreadable(c, QStringLiteral("not a number"));
    }
}

// A real goes through toText, so a stored 3.0 reads as "3.0" while the integer 3 reads as "3".
void fromSql(const SqlValue& v, const ColumnDef& c, QString& out)
{
    if (const auto* s = std::get_if<QString>(&v))
        out = *s;
    else if (const auto* i = std::get_if<qint64>(&v))
        out = QString::number(*i);
    else if (const auto* d = std::get_if<double>(&v))
        out = toText(*d);
    else if (const auto* b = std::get_if<QByteArray>(&v))
        out = QString::fromUtf8(*b);
    else
        unreadable(c, QStringLiteral("NULL"));
}

// Follows the integer rules first: 2 is true, 0.5 is cut to 0 and so false, and the text "true"
// throws.
void fromSql(const SqlValue& v, const ColumnDef& c, bool& out)
{
    qint64 i = 0;
    fromSql(v, c, i);
    out = i != 0;
}

// Undoes toSql's division, but the fraction of a second is gone: 1500 ms is stored as 1 and comes
// back as 1000 ms.
void fromSql(const SqlValue& v, const ColumnDef& c, QDateTime& out)
{
    qint64 seconds = 0;
    fromSql(v, c, seconds);
    out = QDateTime::fromMSecsSinceEpoch(seconds * 1000, Qt::LocalTime);
}

void fromSql(const SqlValue& v, const ColumnDef& c, QByteArray& out)
{
    if (const auto* b = std::get_if<QByteArray>(&v))
        out = *b;
    else if (const auto* s = std::get_if<QString>(&v))
        out = s->toUtf8();
    else
        unreadable(c, QStringLiteral("not a blob"));
}

QJsonValue toJsonValue(qint64 v) { return QJsonValue(v); }
QJsonValue toJsonValue(double v) { return QJsonValue(v); }
QJsonValue toJsonValue(const QString& v) { return QJsonValue(v); }
QJsonValue toJsonValue(bool v) { return QJsonValue(v); }
// Milliseconds, unlike the seconds in the database; the two numbers are not interchangeable.
QJsonValue toJsonValue(const QDateTime& v) { return QJsonValue(qint64(v.toMSecsSinceEpoch())); }
QJsonValue toJsonValue(const QByteArray& v)
{
    QJsonArray a;
    // char may be signed; without the cast byte 0xFF would come out as -1 instead of 255.
    for (char ch : v)
        a.append(int(static_cast<unsigned char>(ch)));
    return a;
}

QString toText(qint64 v) { return QString::number(v); }
QString toText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // This first form only shows whether the number needs an exponent. 3.0 gives "3", so it is
    // written anew as "3.0"; 1e20 already has an exponent and 0.1 a fraction, so both take the
    // shortest text that reads back as the same number.
    QString s = QString::number(v, 'g', 17);
    if (std::trunc(v) == v && !s.contains(QLatin1Char('e')))
        s = QString::number(v, 'f', 1);
    else
        s = QString::number(v, 'g', QLocale::FloatingPointShortest);
    return s;
}
QString toText(const QString& v) { return v; }
QString toText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
QString toText(const QDateTime& v) { return v.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); }
QString toText(const QByteArray& v)
{
    QStringList bytes;
    for (char ch : v)
        bytes << QString::number(int(static_cast<unsigned char>(ch)));
    return QLatin1Char('[') + bytes.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Gathers the failures of all columns before throwing, so one message names them all. An absent
// column counts only when inserting, as an update may leave columns alone. Values whose name
// matches no column of the table are not reported.
void validateIntegrity(const TableDef& table, const ColumnMap& values, const QString& textForm, bool isInserting)
{
    static const QString kNotNullable = QStringLiteral(
        "This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.");
    static const QString kRequired = QStringLiteral("This value was required, but isn't present");
    QStringList failures;
    for (const auto& c : table.columns) {
        const QString name = c.sqlNameQ();
        const SqlValue* value = nullptr;
        for (const auto& [column, v] : values)
            if (column == name) {
                value = &v;
                break;
            }
        // An explicit NULL fails on a column that is not nullable even if it has a default; the
        // default applies only when the column is left out.
        if (value) {
            if (isNull(*value) && !c.nullable)
                failures << QStringLiteral("• ") + c.memberNameQ() + QStringLiteral(": ") + kNotNullable;
        } else if (isInserting && table.isRequired(c)) {
            failures << QStringLiteral("• ") + c.memberNameQ() + QStringLiteral(": ") + kRequired;
        }
    }
    if (failures.isEmpty())
        return;
    QString text = QStringLiteral("Sorry, ") + textForm + QStringLiteral(" cannot be used for that because: \n");
    for (const auto& f : failures)
        text += f + QLatin1Char('\n');
    throw DatabaseException(DatabaseException::Kind::InvalidData, text);
}

// QJsonObject sorts its keys, so each pair is serialised as an object of its own and its braces
// are cut off: {"b":1} leaves "b":1. That keeps the order of `entries`; a repeated key is written
// twice, and no entries give {}.
QByteArray orderedJsonText(const std::vector<std::pair<QString, QJsonValue>>& entries)
{
    QByteArray out = "{";
    bool first = true;
    for (const auto& [key, value] : entries) {
        if (!first)
            out += ',';
        first = false;
        QByteArray pair = QJsonDocument(QJsonObject{{key, value}}).toJson(QJsonDocument::Compact);
        out += pair.mid(1, pair.size() - 2);
    }
    return out + '}';
}

} // namespace tarvo::db
