#include "core/database/queries/settings_queries.h"

namespace tarvo::db {

std::optional<QString> getSetting(SqliteConnection& connection, const QString& key)
{
    const SqlValue value = connection.selectValue(QStringLiteral("SELECT value FROM app_settings WHERE key = ?"), {key});
    if (const auto* text = std::get_if<QString>(&value))
        return *text;
    return std::nullopt;
}

QFuture<std::optional<QString>> getSetting(AppDatabase& database, const QString& key)
{
    return database.run<std::optional<QString>>([=](SqliteConnection& c) { return getSetting(c, key); });
}

void setSetting(SqliteConnection& connection, const QString& key, const QString& value)
{
    connection.execute(QStringLiteral("INSERT INTO app_settings (key, value) VALUES (?, ?) "
                                      "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                       {key, value});
}

QFuture<void> setSetting(AppDatabase& database, const QString& key, const QString& value)
{
    return database.run<void>([=](SqliteConnection& c) { setSetting(c, key, value); });
}

qint64 deleteSetting(SqliteConnection& connection, const QString& key)
{
    return connection.execute(QStringLiteral("DELETE FROM app_settings WHERE key = ?"), {key});
}

QFuture<qint64> deleteSetting(AppDatabase& database, const QString& key)
{
    return database.run<qint64>([=](SqliteConnection& c) { return deleteSetting(c, key); });
}

} // namespace tarvo::db
