#pragma once

#include <QString>

namespace tarvo::db {

// The database file "<directory>/<name>.db". Creates the directory with its parents when missing
// and first recovers the file from the legacy "<name>.db.db" left by an earlier build.
QString resolveDatabaseFile(const QString& name, const QString& directory);

// When "<name>.db" is missing and "<name>.db.db" exists, copies it and its "-wal" and "-shm" side
// files under the right name. The orphan stays where it is. Never throws.
void recoverLegacyOrphanIfNeeded(const QString& file, const QString& name);

} // namespace tarvo::db
