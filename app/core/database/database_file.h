#pragma once

#include <QDateTime>
#include <QString>

namespace tarvo::db {

// The database file "<directory>/<name>.db". Creates the directory with its parents when missing
// and first recovers the file from the legacy "<name>.db.db" left by an earlier build.
QString resolveDatabaseFile(const QString& name, const QString& directory);

// When "<name>.db" is missing and "<name>.db.db" exists, copies it and its "-wal" and "-shm" side
// files under the right name. The orphan stays where it is. Never throws.
void recoverLegacyOrphanIfNeeded(const QString& file, const QString& name);

// Moves a database file that cannot be opened out of the way, with its "-wal", "-shm" and
// "-journal" side files, to "<name>.damaged-<local date and time>.db" beside it ("-2", "-3" and so
// on when that name is taken); nothing is deleted. Answers the path it now has. Either every file
// moves or none does: a side file left behind would be read as part of the new database. Throws
// when a file cannot be moved.
QString setDamagedFileAside(const QString& file, const QDateTime& localNow);

} // namespace tarvo::db
