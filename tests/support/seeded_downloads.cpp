/*
 * Inserts rows straight into an existing SQLite file, so a test gets a download history without
 * downloading anything. One prepared INSERT is bound, stepped and reset for each row, and the
 * first failure ends the loop with false. No transaction encloses the loop, so rows inserted
 * before a refused one stay in the table.
 */
#include "support/seeded_downloads.h"

#include <QDir>
#include <QDirIterator>

#include <sqlite3.h>

namespace tarvo::test {

namespace {

bool bindSeededText(sqlite3_stmt* statement, int index, const QString& text, bool nullWhenEmpty = false)
{
    // SQL tells NULL from an empty string; the error message is the one column that asks for NULL
    // here.
    if (nullWhenEmpty && text.isEmpty())
        return sqlite3_bind_null(statement, index) == SQLITE_OK;
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 is gone once this function
    // returns.
    return sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

} // namespace

bool seedProgramDownloads(const QString& home, const QList<SeededDownload>& downloads)
{
    QString database;
    QDirIterator it(home, {QStringLiteral("*.db")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext() && database.isEmpty())
        database = it.next();
    if (database.isEmpty())
        return false;
    sqlite3* db = nullptr;
    if (sqlite3_open(database.toUtf8().constData(), &db) != SQLITE_OK) {
        // Even a failed open normally leaves a handle that has to be closed.
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    bool ok = sqlite3_prepare_v2(db,
                                 "INSERT INTO downloads (url, filename, save_path, status, title, platform, download_method, "
                                 "error_message, total_bytes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                 -1, &statement, nullptr) == SQLITE_OK;
    for (const SeededDownload& d : downloads) {
        if (!ok)
            break;
        ok = bindSeededText(statement, 1, d.url) && bindSeededText(statement, 2, d.filename) && bindSeededText(statement, 3, d.savePath) &&
             bindSeededText(statement, 4, d.status) && bindSeededText(statement, 5, d.title) && bindSeededText(statement, 6, d.platform) &&
             bindSeededText(statement, 7, d.downloadMethod) && bindSeededText(statement, 8, d.errorMessage, true) &&
             sqlite3_bind_int64(statement, 9, d.totalBytes) == SQLITE_OK && sqlite3_step(statement) == SQLITE_DONE;
        // A stepped statement refuses new bindings until it is reset.
        sqlite3_reset(statement);
    }
    // This has to come before sqlite3_close, which refuses to close a connection with a live
    // statement.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return ok;
}

} // namespace tarvo::test
