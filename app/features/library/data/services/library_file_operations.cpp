/*
 * Wraps Linux file calls and Qt directory helpers for the library's changes on disk, turning
 * failed creations, directory renames and deletions into FileSystemException with the path and
 * system error. The reads go through lstat or a directory listing and answer with plain values
 * instead of throwing. Targets are not replaced: the kernel refuses a taken name where it can, and
 * a check before the rename stands in elsewhere.
 */
#include "features/library/data/services/library_file_operations.h"

#include "core/utils/file_system_exception.h"
#include "core/utils/no_replace_promotion.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo {

namespace {

[[noreturn]] void failOn(const QString& message, const QString& path, int error)
{
    throw FileSystemException(message, path, QString::fromLocal8Bit(std::strerror(error)), error);
}

// lstat describes a link itself and not its target, so a dangling link still exists and a link to
// a folder is no directory. Any lstat failure, a denied parent folder included, reads as false.
bool lstatOf(const QString& path, struct stat& st) { return ::lstat(QFile::encodeName(path).constData(), &st) == 0; }

} // namespace

void LibraryFileOperations::createDirectory(const QString& path)
{
    // mkdir makes one level: a missing parent fails with ENOENT, a taken name with EEXIST. The
    // umask narrows 0777.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0)
        failOn(QStringLiteral("Creation failed"), path, errno);
}

void LibraryFileOperations::createDirectories(const QString& path)
{
    if (isDirectory(path))
        return;
    if (!QDir().mkpath(path))
        failOn(QStringLiteral("Creation failed"), path, errno ? errno : EIO);
}

void LibraryFileOperations::renameDirectory(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray dest = QFile::encodeName(to);
    // With RENAME_NOREPLACE the kernel checks and renames in one step, so a target that appears at
    // the last moment gives EEXIST and stays untouched.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, dest.constData(), RENAME_NOREPLACE) == 0)
        return;
    const int error = errno;
    // These three errors lead to the fallback below. Others are final: EXDEV, for example, throws,
    // as nothing is copied between file systems.
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
        failOn(QStringLiteral("Cannot rename directory"), from, error);
    // A file system without the flag: the check and the rename are two steps there.
    if (exists(to))
        failOn(QStringLiteral("Cannot rename directory"), to, EEXIST);
    // Plain rename would silently replace a file or an empty folder, hence the check before it.
    if (::rename(source.constData(), dest.constData()) != 0)
        failOn(QStringLiteral("Cannot rename directory"), from, errno);
}

bool LibraryFileOperations::moveFile(const QString& from, const QString& to) { return NoReplacePromotion::moveTo(from, to); }

void LibraryFileOperations::removeEmptyDirectory(const QString& path)
{
    if (::rmdir(QFile::encodeName(path).constData()) != 0)
        failOn(QStringLiteral("Deletion failed"), path, errno);
}

void LibraryFileOperations::removeTree(const QString& path)
{
    if (!QDir(path).removeRecursively())
        failOn(QStringLiteral("Deletion failed"), path, errno ? errno : EIO);
}

QStringList LibraryFileOperations::entriesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

bool LibraryFileOperations::exists(const QString& path)
{
    struct stat st;
    return lstatOf(path, st);
}

bool LibraryFileOperations::isDirectory(const QString& path)
{
    struct stat st;
    return lstatOf(path, st) && S_ISDIR(st.st_mode);
}

bool LibraryFileOperations::isFile(const QString& path)
{
    struct stat st;
    return lstatOf(path, st) && S_ISREG(st.st_mode);
}

bool LibraryFileOperations::hasEntries(const QString& folder)
{
    // Read by bytes: Qt's listing leaves out names that are not UTF-8, and such a file is an entry too.
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    // A folder that cannot be opened gives the same answer as an empty one.
    if (!dir)
        return false;
    bool any = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            any = true;
            break;
        }
    }
    ::closedir(dir);
    return any;
}

QStringList LibraryFileOperations::entriesBelow(const QString& folder)
{
    QStringList out;
    const QDir base(folder);
    // Without FollowSymlinks a linked folder is listed but not entered. Under "/lib",
    // "/lib/a/b.mp3" comes back as "a/b.mp3".
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << base.relativeFilePath(it.next());
    return out;
}

} // namespace tarvo
