/*
 * Walks a home folder after a run, either for one file a user would find or for the files whose
 * bytes contain a given text.
 */
#include "support/program_home_files.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tarvo::test {

QString landedUserFile(const QString& home, const QString& pattern)
{
    // The walk has no set order, so among several matches the one returned is not fixed.
    QDirIterator files(home, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (!path.contains(QStringLiteral("/.local/share/")) && !path.contains(QStringLiteral("/.cache/")) && QFileInfo(path).size() > 0)
            return path;
    }
    return {};
}

HeldIn filesHolding(const QString& home, const QByteArray& needle, const QStringList& patterns, const QStringList& skippedFolders)
{
    HeldIn held;
    QDirIterator files(home, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // The slashes on both sides match whole folder names: "cache" skips /cache/ but not
        // /mycache/.
        if (std::any_of(skippedFolders.begin(), skippedFolders.end(),
                        [&](const QString& folder) { return path.contains(QLatin1Char('/') + folder + QLatin1Char('/')); }))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Counted only once opened, so a caller can tell a scan of nothing from one without a hit.
        ++held.scanned;
        if (file.readAll().contains(needle))
            held.files << path;
    }
    return held;
}

} // namespace tarvo::test
