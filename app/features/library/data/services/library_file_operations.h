#pragma once

#include <QString>
#include <QStringList>

namespace tarvo {

// Every change the library makes on disk goes through here, and every step of a journaled
// operation is announced to step(): a test program stops there to be killed mid-operation.
// Failures throw FileSystemException (or the library's storage and validation errors).
class LibraryFileOperations {
public:
    virtual ~LibraryFileOperations() = default;

    // Called after each step of a journaled operation (a journal write, a change on disk, a
    // commit); the name says which, e.g. "download_move:renamed".
    virtual void step(const QString& name) { Q_UNUSED(name); }

    // Creates one folder; its parent must exist.
    virtual void createDirectory(const QString& path);
    // Creates the folder with every missing parent; an existing folder is fine.
    virtual void createDirectories(const QString& path);
    // Renames a folder (or any entry) without ever replacing what is at the target.
    virtual void renameDirectory(const QString& from, const QString& to);
    // Moves a file to exactly `to` without replacing anything; false when that name is taken.
    virtual bool moveFile(const QString& from, const QString& to);
    // Removes an empty folder.
    virtual void removeEmptyDirectory(const QString& path);
    // Removes a folder with everything in it (links are removed, never followed).
    virtual void removeTree(const QString& path);

    // Reads (no changes; links are not followed).
    static bool exists(const QString& path);
    static bool isDirectory(const QString& path);
    static bool isFile(const QString& path);
    static bool hasEntries(const QString& folder);
    // Every entry below the folder, relative to it.
    static QStringList entriesBelow(const QString& folder);
    // The names directly in the folder.
    static QStringList entriesIn(const QString& folder);
};

} // namespace tarvo
