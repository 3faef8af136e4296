#pragma once

#include "core/database/sqlite_connection.h"
#include "core/database/table_family.h"

namespace tarvo::db {

// Writes of the typed layer: each checks the value set against its table first
// (validateIntegrity) and then writes exactly the value set's column map.
qint64 insertColumns(SqliteConnection& connection, const TableDef& table, const ColumnMap& values,
                     const QString& verb = QStringLiteral("INSERT"));
qint64 updateColumns(SqliteConnection& connection, const TableDef& table, const ColumnMap& values,
                     const QString& where, const SqliteConnection::Binds& whereBinds);

// Inserts a row or companion; returns the new row id.
template <class ValueSet> qint64 insertInto(SqliteConnection& connection, const ValueSet& values)
{
    const ColumnMap map = values.toColumns();
    validateIntegrity(ValueSet::table(), map, values.toString(), true);
    return insertColumns(connection, ValueSet::table(), map);
}

// Updates the rows matching `where` (SQL with ?-binds) with the present fields; an empty
// companion sends nothing and reports 0.
template <class ValueSet>
qint64 updateWhere(SqliteConnection& connection, const ValueSet& values, const QString& where,
                   const SqliteConnection::Binds& whereBinds = {})
{
    const ColumnMap map = values.toColumns();
    validateIntegrity(ValueSet::table(), map, values.toString(), false);
    return updateColumns(connection, ValueSet::table(), map, where, whereBinds);
}

} // namespace tarvo::db
