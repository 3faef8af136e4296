#include "features/vault/data/vault_private_files.h"

#include "core/utils/descriptor_writes.h"
#include "core/utils/file_system_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo {

namespace {

[[noreturn]] void vaultFileError(const QString& message, const QString& path, int error)
{
    throw FileSystemException(message, path, QString::fromLocal8Bit(std::strerror(error)), error);
}

} // namespace

void writeVaultFileAtomically(const QString& path, const QByteArray& bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    QByteArray pattern = QFile::encodeName(folder + QStringLiteral("/.") + QFileInfo(path).fileName() + QStringLiteral(".XXXXXX"));
    // mkstemp creates the file readable and writable by its owner only.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        vaultFileError(QStringLiteral("Cannot create a temporary file"), folder, errno);
    const QByteArray target = QFile::encodeName(path);
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(pattern.constData());
        vaultFileError(QStringLiteral("Cannot write the file"), path, error);
    };
    if (const int error = writeAllToDescriptor(fd, bytes.constData(), size_t(bytes.size())))
        fail(error);
    if (::fsync(fd) != 0)
        fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(pattern.constData());
        vaultFileError(QStringLiteral("Cannot write the file"), path, error);
    }
    if (std::rename(pattern.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(pattern.constData());
        vaultFileError(QStringLiteral("Cannot replace the file"), path, error);
    }
    // The rename is durable only once the folder's entry is on disk.
    syncVaultFolder(folder);
}

bool syncVaultFolder(const QString& folder)
{
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    const bool synced = ::fsync(dir) == 0;
    ::close(dir);
    return synced;
}

void ensureVaultPrivateDir(const QString& path)
{
    if (!QDir().mkpath(path))
        vaultFileError(QStringLiteral("Cannot create the folder"), path, errno ? errno : EACCES);
    if (::chmod(QFile::encodeName(path).constData(), 0700) != 0)
        vaultFileError(QStringLiteral("Cannot protect the folder"), path, errno);
}

} // namespace tarvo
