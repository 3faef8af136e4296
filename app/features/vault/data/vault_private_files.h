#pragma once

#include <QByteArray>
#include <QString>

namespace tarvo {

// Writes bytes that must survive a crash whole: a temporary file beside the target (0600),
// synced, renamed over the target, and the folder synced; a crash leaves the old file or the new
// one, never a torn one. Throws FileSystemException.
void writeVaultFileAtomically(const QString& path, const QByteArray& bytes);

// Puts the folder's entries (renames into it, removals) on disk; false when it cannot be opened
// or synced.
bool syncVaultFolder(const QString& folder);

// Creates the folder and its missing parents, then makes it the owner's only (0700).
void ensureVaultPrivateDir(const QString& path);

} // namespace tarvo
