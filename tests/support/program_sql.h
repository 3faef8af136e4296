#pragma once

#include <QString>
#include <QStringList>

namespace tarvo::test {

// Runs statements (one or several, ';'-separated) on a program's SQLite file while the program may
// be running (it keeps a write-ahead log; a busy database is waited for), and answers the first
// column of each row of the last statement as text. Empty when the file cannot be opened; a
// statement that fails is a recorded test failure.
QStringList programSql(const QString& databasePath, const QString& statements);

// The program's one database under home's Documents folder; empty when there is none yet.
QString programDatabaseIn(const QString& home);

} // namespace tarvo::test
