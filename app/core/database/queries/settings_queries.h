#pragma once

// Key/value settings kept in the database (app_settings), for state that must commit together
// with other database work.

#include "core/database/app_database.h"

#include <QFuture>

#include <optional>

namespace tarvo::db {

std::optional<QString> getSetting(SqliteConnection& connection, const QString& key);
QFuture<std::optional<QString>> getSetting(AppDatabase& database, const QString& key);

// Inserts the key or replaces its value.
void setSetting(SqliteConnection& connection, const QString& key, const QString& value);
QFuture<void> setSetting(AppDatabase& database, const QString& key, const QString& value);

qint64 deleteSetting(SqliteConnection& connection, const QString& key);
QFuture<qint64> deleteSetting(AppDatabase& database, const QString& key);

} // namespace tarvo::db
