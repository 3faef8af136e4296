#pragma once

#include <QString>

namespace tarvo {

// Moves a file to `to` only when nothing exists there, atomically (renameat2 with
// RENAME_NOREPLACE, or link and unlink where the file system lacks it), so that two writers never
// overwrite each other's result. False when `to` exists; throws FileSystemException otherwise.
bool moveFileNoReplace(const QString& from, const QString& to);

// Moves a file into folder under the first free name FileUtils::getUniqueFilename gives for name
// ("a.mp3", "a (1).mp3", ...), claimed atomically; returns the final path.
QString moveFileToUniqueName(const QString& from, const QString& folder, const QString& name);

} // namespace tarvo
