/*
 * Gives the vault its low-level file work: folders held by descriptor, removal that does not
 * follow links, and crash-proof file replacement. A VaultFolder starts at a path and reaches
 * sub-folders from its own descriptor, so once a folder is open, a later change to the path above
 * it cannot redirect the work. Opening does not throw but records a state, which child passes down
 * and removeEntry turns into an answer; ensureChild and ensureVaultPrivateDir throw instead. The
 * write helper keeps a strict order of write, sync, close, rename and folder sync.
 */
#include "features/vault/data/vault_private_files.h"

#include "core/logging/app_logger.h"
#include "core/utils/descriptor_writes.h"
#include "core/utils/file_system_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo {

namespace {

// The error number is taken as an argument because cleanup done before the throw can overwrite
// errno.
[[noreturn]] void vaultFileError(const QString& message, const QString& path, int error)
{
    throw FileSystemException(message, path, QString::fromLocal8Bit(std::strerror(error)), error);
}

// With O_NOFOLLOW and O_DIRECTORY the open itself fails on a link or a file, so there is no gap
// between checking and opening.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

QStringList namesIn(int fd)
{
    QStringList names;
    // fdopendir takes over the descriptor and closedir closes it, so a copy is handed over and the
    // caller's stays open.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return names;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names << QFile::decodeName(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

bool nothingAt(int parent, const char* name)
{
    struct stat info {};
    // Only ENOENT proves absence. Another error, such as a denied access, gives false, so a
    // removal is not reported as done when that is unknown.
    return ::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// Removes one entry of the folder, a folder with its contents, each opened from its parent without
// following a link, so that nothing outside is ever reached.
bool removeAt(int parent, const char* name, bool refuseSpecial)
{
    struct stat info {};
    // An entry that is already gone counts as removed, which lets a removal be repeated.
    if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (refuseSpecial && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)))
        return false;
    if (S_ISDIR(info.st_mode)) {
        // Fails if the entry was swapped for a link after the check above.
        const int folder = ::openat(parent, name, kFolderFlags);
        if (folder < 0)
            return false;
        // The children's results are not needed: if one stays, removing the folder fails and the
        // final check finds it still there. Pipes and sockets inside are removed, as the refusal
        // covers the named entry only.
        for (const QString& child : namesIn(folder))
            removeAt(folder, QFile::encodeName(child).constData(), false);
        ::close(folder);
        ::unlinkat(parent, name, AT_REMOVEDIR);
    } else {
        ::unlinkat(parent, name, 0);
    }
    return nothingAt(parent, name);
}

void reportDamagedFolder(const QString& path)
{
    appLogger().warning(QStringLiteral("[Vault] A link or a file stands where a vault folder should be; left alone"), path);
}

} // namespace

VaultFolder VaultFolder::opened(QString path, int parent, int fd, int error)
{
    // Sorts the outcome of an open: a descriptor means open, ENOENT means missing, and every other
    // error is treated as damage and logged.
    if (fd >= 0)
        return VaultFolder(std::move(path), fd, State::open);
    if (error == ENOENT)
        return VaultFolder(std::move(path), -1, State::missing);
    reportDamagedFolder(path);
    // The lookup must match how the folder was opened: by the whole path from AT_FDCWD, or by its
    // last part from the parent's descriptor.
    const QByteArray name = parent == AT_FDCWD ? QFile::encodeName(path) : QFile::encodeName(QFileInfo(path).fileName());
    struct stat info {};
    const bool plainFile = ::fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
    return VaultFolder(std::move(path), -1, State::damaged, !plainFile);
}

VaultFolder VaultFolder::at(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), kFolderFlags);
    return opened(path, AT_FDCWD, fd, fd < 0 ? errno : 0);
}

VaultFolder VaultFolder::child(const QString& name) const
{
    const QString path = m_path + QLatin1Char('/') + name;
    // The state is inherited without touching the disk. Below a missing root a removal therefore
    // succeeds, and below a link it fails.
    if (!isOpen())
        return VaultFolder(path, -1, m_state, m_canHold);
    const int fd = ::openat(m_fd, QFile::encodeName(name).constData(), kFolderFlags);
    return opened(path, m_fd, fd, fd < 0 ? errno : 0);
}

VaultFolder VaultFolder::ensureChild(const QString& name) const
{
    const QString path = m_path + QLatin1Char('/') + name;
    if (!isOpen())
        throw FileSystemException(QStringLiteral("vault_folder_damaged"), m_path);
    // An existing entry is accepted here whatever it is; opening it next tells a folder from a
    // link or a file.
    if (::mkdirat(m_fd, QFile::encodeName(name).constData(), 0700) != 0 && errno != EEXIST)
        vaultFileError(QStringLiteral("Cannot create the folder"), path, errno);
    VaultFolder folder = child(name);
    if (!folder.isOpen())
        throw FileSystemException(QStringLiteral("vault_folder_damaged"), path);
    // Needed even after mkdirat, since a folder that was already there may have a wider mode.
    // Going through the descriptor changes exactly the folder that was opened.
    if (::fchmod(folder.fd(), 0700) != 0)
        vaultFileError(QStringLiteral("Cannot protect the folder"), path, errno);
    return folder;
}

VaultFolder::~VaultFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The source gives up its descriptor and holds -1, so the two destructors close it once.
VaultFolder::VaultFolder(VaultFolder&& other) noexcept
    : m_path(std::move(other.m_path)), m_fd(std::exchange(other.m_fd, -1)), m_state(other.m_state),
      m_canHold(other.m_canHold)
{
}

QStringList VaultFolder::entryNames() const { return isOpen() ? namesIn(m_fd) : QStringList(); }

bool VaultFolder::removeEntry(const QString& name, bool refuseSpecial) const
{
    if (m_state == State::missing || !m_canHold)
        return true;
    // A slash would let the name reach beyond this folder's own entries.
    if (!isOpen() || name.isEmpty() || name.contains(QLatin1Char('/')))
        return false;
    return removeAt(m_fd, QFile::encodeName(name).constData(), refuseSpecial);
}

void writeVaultFileAtomically(const QString& path, const QByteArray& bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    // The temporary file lies beside the target because a rename replaces atomically only within
    // one file system. For "/v/keystore.json" the pattern is "/v/.keystore.json.XXXXXX".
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
    // The contents must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(fd) != 0)
        fail(errno);
    // The fail helper is not used from here on because it would close the descriptor a second
    // time.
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
    const QString parent = QFileInfo(path).absolutePath();
    // Missing parents are created with ordinary permissions; only the last folder is made private.
    // EACCES stands in when errno holds no reason.
    if (!QDir().mkpath(parent))
        vaultFileError(QStringLiteral("Cannot create the folder"), parent, errno ? errno : EACCES);
    // Made and protected in its own place only: a link standing there is not followed.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        vaultFileError(QStringLiteral("Cannot create the folder"), path, errno);
    const VaultFolder folder = VaultFolder::at(path);
    if (!folder.isOpen())
        throw FileSystemException(QStringLiteral("vault_folder_damaged"), path);
    if (::fchmod(folder.fd(), 0700) != 0)
        vaultFileError(QStringLiteral("Cannot protect the folder"), path, errno);
}

} // namespace tarvo
