#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tarvo {

// Moves finished files into a user's folder without ever replacing a file that is there: a name
// that is taken becomes "<stem> (N)<suffix>", N = 1, 2, ... Each name is claimed atomically
// (renameat2 with RENAME_NOREPLACE; a hard link and unlink where the file system refuses that
// flag), so two promotions of one name at once end in two files. Across file systems the bytes go
// first to a hidden temporary file in the destination folder, then are claimed the same way.
// Failures throw FileSystemException; the source stays where it was.
class NoReplacePromotion {
public:
    struct Item {
        QString sourcePath;
        // What follows the stem in the final name, e.g. ".mp4", ".en.vtt", ".jpg".
        QString suffix;
    };

    static constexpr int kMaxAttempts = 10000;

    // Moves the file to "<destDir>/<fileName>", or the first free "<stem> (N)<ext>"; returns the
    // final path.
    static QString promote(const QString& sourcePath, const QString& destDir, const QString& fileName);

    // Moves a group of files under one stem: "<stem><suffix>" for each item, or "<stem> (N)<suffix>"
    // for the first N at which every name is free. The first item is the main output. Returns the
    // final paths in the items' order. A group that cannot be placed whole is rolled back.
    static QStringList promoteGroup(const QList<Item>& items, const QString& destDir, const QString& stem);

    // Moves the file to exactly destPath (crossing file systems when needed); false, with the
    // source left in place, when that name is taken. Other failures throw FileSystemException.
    static bool moveTo(const QString& sourcePath, const QString& destPath);

    // "Title.mp4" -> ("Title", ".mp4"); a name without a dot after its first character has no suffix.
    static std::pair<QString, QString> splitName(const QString& fileName);
};

} // namespace tarvo
