/*
 * Runs SQL text on a SQLite file through the C API, statement by statement, and finds the single
 * database file under a home folder.
 */
#include "support/program_sql.h"

#include <QDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace tarvo::test {

QStringList programSql(const QString& databasePath, const QString& statements)
{
    QStringList rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite can hand out a handle even when opening fails, so it is released on this path
        // too; closing null does nothing.
        sqlite3_close(db);
        return rows;
    }
    sqlite3_busy_timeout(db, 30000);
    const QByteArray text = statements.toUtf8();
    const char* next = text.constData();
    while (next && *next) {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, next, -1, &statement, &tail) != SQLITE_OK) {
            ADD_FAILURE() << "SQL refused: " << sqlite3_errmsg(db) << " in " << next;
            break;
        }
        // `tail` stands just past the compiled statement. Moving on before the null test keeps a
        // trailing comment from being compiled again forever.
        next = tail;
        if (!statement)
            continue; // only white space or a comment was left
        // Only the last statement's rows survive: "UPDATE ...; SELECT ..." gives the SELECT's, the
        // reverse order gives none.
        rows.clear();
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            rows << (value ? QString::fromUtf8(value) : QString());
        }
        if (step != SQLITE_DONE)
            ADD_FAILURE() << "SQL failed: " << sqlite3_errmsg(db);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

QString programDatabaseIn(const QString& home)
{
    const QDir documents(home + QStringLiteral("/Documents"));
    const QStringList files = documents.entryList({QStringLiteral("*.db")}, QDir::Files);
    // Several .db files give an empty path too, as none can be picked.
    return files.size() == 1 ? documents.filePath(files.first()) : QString();
}

} // namespace tarvo::test
