#include "core/database/table_writes.h"

namespace tarvo::db {

qint64 insertColumns(SqliteConnection& connection, const TableDef& table, const ColumnMap& values,
                     const QString& verb)
{
    QStringList names;
    QStringList marks;
    SqliteConnection::Binds binds;
    for (const auto& [column, value] : values) {
        names << quoteIdentifier(column);
        marks << QStringLiteral("?");
        binds.push_back(value);
    }
    const QString sql = names.isEmpty()
                            ? QStringLiteral("%1 INTO %2 DEFAULT VALUES").arg(verb, quoteIdentifier(table.name()))
                            : QStringLiteral("%1 INTO %2 (%3) VALUES (%4)")
                                  .arg(verb, quoteIdentifier(table.name()), names.join(QStringLiteral(", ")),
                                       marks.join(QStringLiteral(", ")));
    connection.execute(sql, binds);
    return connection.lastInsertRowId();
}

qint64 updateColumns(SqliteConnection& connection, const TableDef& table, const ColumnMap& values,
                     const QString& where, const SqliteConnection::Binds& whereBinds)
{
    if (values.empty())
        return 0;
    QStringList sets;
    SqliteConnection::Binds binds;
    for (const auto& [column, value] : values) {
        sets << quoteIdentifier(column) + QStringLiteral(" = ?");
        binds.push_back(value);
    }
    for (const auto& b : whereBinds)
        binds.push_back(b);
    QString sql = QStringLiteral("UPDATE %1 SET %2").arg(quoteIdentifier(table.name()), sets.join(QStringLiteral(", ")));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return connection.execute(sql, binds);
}

} // namespace tarvo::db
