#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tarvo::test {

// What the real program left in its home, read after it ran.

// The first non-empty file matching pattern (e.g. "*.mp4") that the user would see: outside the
// program's own data and cache folders. Empty when there is none.
QString landedUserFile(const QString& home, const QString& pattern);

// The files matching the patterns (below home, outside skipped folders) that hold needle; scanned
// counts every file read.
struct HeldIn {
    QStringList files;
    int scanned = 0;
};
HeldIn filesHolding(const QString& home, const QByteArray& needle, const QStringList& patterns,
                    const QStringList& skippedFolders = {});

} // namespace tarvo::test
