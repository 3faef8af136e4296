/*
 * Turns a numbered SQL script into a database file, and a database's schema into a list of lines,
 * so that tests can compare an upgraded file with a new one. A test loads a script with
 * loadFixture(), works on the file over a connection of its own and takes schemaSnapshot() of the
 * result. The snapshot passes its values through text(), which makes SQL NULL a visible word.
 * todaysLog() returns the current log as one string for tests that look for lines in it.
 */
#pragma once

#include "support/await.h"

#include "core/database/sqlite_connection.h"
#include "core/logging/app_logger.h"

#include <QFile>
#include <QFuture>
#include <QStringList>

#include <qcorofuture.h>
#include <qcorotask.h>
#include <QCoroSignal>

#include <gtest/gtest.h>

#include <algorithm>
#include "support/test_paths.h"

namespace tarvo::test {

inline QString fixturePath(int version)
{
    return (tarvo::test::fixturesDir() + QStringLiteral("/database/v%1.sql")).arg(version);
}

// Writes a database file from a fixture's SQL and returns its path.
inline QString loadFixture(const QString& dbPath, int version)
{
    QFile sql(fixturePath(version));
    // EXPECT_TRUE records a failure without leaving the function; ASSERT_TRUE would need a void
    // return type. A missing script therefore goes on as an empty one, and the path printed here
    // tells which it was.
    EXPECT_TRUE(sql.open(QIODevice::ReadOnly)) << fixturePath(version).toStdString();
    db::SqliteConnection c;
    c.open(dbPath);
    c.executeScript(QString::fromUtf8(sql.readAll()));
    return dbPath;
}

inline QString text(const db::SqlValue& v) { return db::isNull(v) ? QStringLiteral("NULL") : db::sqlValueDebugText(v); }

// Everything that makes two schemas the same, in a form that ignores column order (columns added
// by ALTER TABLE land at the end) and the spelling of equivalent unique constraints.
inline QStringList schemaSnapshot(db::SqliteConnection& c)
{
    QStringList out;
    const auto tables = c.select(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    for (const auto& row : tables) {
        const QString table = text(row.value(QStringLiteral("name")));
        out << QStringLiteral("table ") + table;
        QStringList columns;
        for (const auto& col : c.select(QStringLiteral("PRAGMA table_info('%1')").arg(table)))
            columns << QStringLiteral("  column %1 %2 notnull=%3 default=%4 pk=%5")
                           .arg(text(col.value(QStringLiteral("name"))), text(col.value(QStringLiteral("type"))),
                                text(col.value(QStringLiteral("notnull"))), text(col.value(QStringLiteral("dflt_value"))),
                                text(col.value(QStringLiteral("pk"))));
        QStringList keys;
        for (const auto& fk : c.select(QStringLiteral("PRAGMA foreign_key_list('%1')").arg(table)))
            keys << QStringLiteral("  fk %1 -> %2(%3) on delete %4")
                        .arg(text(fk.value(QStringLiteral("from"))), text(fk.value(QStringLiteral("table"))),
                             text(fk.value(QStringLiteral("to"))), text(fk.value(QStringLiteral("on_delete"))));
        QStringList indexes;
        for (const auto& idx : c.select(QStringLiteral("PRAGMA index_list('%1')").arg(table))) {
            QStringList cols;
            for (const auto& info : c.select(
                     QStringLiteral("PRAGMA index_info('%1')").arg(text(idx.value(QStringLiteral("name"))))))
                cols << text(info.value(QStringLiteral("name")));
            // The index's own name is left out, since SQLite makes up the names of the indexes
            // behind UNIQUE constraints. The columns keep their order, because (a,b) and (b,a) are
            // different indexes.
            indexes << QStringLiteral("  index unique=%1 partial=%2 (%3)")
                           .arg(text(idx.value(QStringLiteral("unique"))), text(idx.value(QStringLiteral("partial"))),
                                cols.join(QLatin1Char(',')));
        }
        // Sorting within one table keeps its lines below its name, while the order in which
        // columns, keys and indexes were made no longer counts.
        columns.sort();
        keys.sort();
        indexes.sort();
        out << columns << keys << indexes;
    }
    // Created indexes and triggers by their text; the step-28 unique index stands for the
    // column's own UNIQUE constraint of a new file (both show above as a unique index).
    for (const auto& row : c.select(QStringLiteral(
             "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE type IN ('index', 'trigger') AND sql IS NOT "
             "NULL AND name <> 'downloads_media_item_id_uq' ORDER BY type, name"))) {
        // Line breaks and indentation of the stored CREATE text do not count, but other
        // differences in its wording do.
        QString sql = text(row.value(QStringLiteral("sql"))).simplified();
        out << QStringLiteral("%1 %2 on %3: %4")
                   .arg(text(row.value(QStringLiteral("type"))), text(row.value(QStringLiteral("name"))),
                        text(row.value(QStringLiteral("tbl_name"))), sql);
    }
    return out;
}

inline QString todaysLog()
{
    // A log that cannot be opened reads the same as an empty one.
    QFile f(appLogger().currentFilePath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}


} // namespace tarvo::test
