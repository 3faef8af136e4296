/*
 * Moves files without overwriting, by an exclusive rename or, failing that, a hard link.
 * moveFileToUniqueName leaves exclusivity to moveFileNoReplace and takes its false result as a cue
 * to ask for another name.
 */
#include "core/utils/no_replace_move.h"

#include "core/utils/file_system_exception.h"
#include "core/utils/file_utils.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tarvo {

bool moveFileNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Copied at once, since a later call may change errno.
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // No RENAME_NOREPLACE here: a hard link is just as exclusive.
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return true;
        }
        // The link's error replaces the rename's, so EEXIST from either route gives false below,
        // and other errors throw.
        error = errno;
    }
    if (error == EEXIST)
        return false;
    throw FileSystemException(QStringLiteral("Cannot move file (%1)").arg(QString::fromLocal8Bit(std::strerror(error))), to,
                              QString::fromLocal8Bit(std::strerror(error)), error);
}

QString moveFileToUniqueName(const QString& from, const QString& folder, const QString& name)
{
    // Another writer may claim the free name between the look and the move: look again.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString target = QDir(folder).filePath(FileUtils::getUniqueFilename(folder, name));
        if (moveFileNoReplace(from, target))
            return target;
    }
    // Reached only after 1000 taken names; other failures leave the loop earlier as exceptions
    // from moveFileNoReplace.
    throw FileSystemException(QStringLiteral("Cannot find a free file name"), QDir(folder).filePath(name));
}

} // namespace tarvo
