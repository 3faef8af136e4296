/*
 * Writes cookie text to short-lived files and hands them out as leases that delete their file when
 * the last holder lets go. LeasedCookieFiles first looks for a lease still held for the same URL;
 * otherwise it takes a snapshot, clears out old files and has CookieLeaseFolder write a new one.
 * The folder is checked through an open descriptor, and the file is created relative to that
 * descriptor. The table by URL holds weak references, so it does not keep a file on disk by
 * itself.
 */
#include "features/downloads/data/services/cookie_lease_files.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "core/utils/descriptor_writes.h"
#include "core/utils/file_system_exception.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo {

namespace {

// The error number is passed in because calls made before the throw, such as close, may overwrite
// errno.
[[noreturn]] void fail(const QString& message, const QString& path, int error)
{
    throw FileSystemException(message, path, QString::fromLocal8Bit(std::strerror(error)), error);
}

class LeaseFile : public CookieFileLease {
public:
    explicit LeaseFile(QString path) : m_path(std::move(path)) {}
    // The result is ignored: a destructor has nobody to report to, and a file already gone needs
    // no work.
    ~LeaseFile() override { ::unlink(QFile::encodeName(m_path).constData()); }
    QString path() const override { return m_path; }

private:
    QString m_path;
};

// Closes the descriptor on every way out, exceptions included. Copying is deleted because two
// owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

CookieLeaseFolder::CookieLeaseFolder(QString folder, TimeSource now) : m_folder(std::move(folder)), m_now(std::move(now)) {}

QString CookieLeaseFolder::defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
        .filePath(QStringLiteral("tarvo_cookie_leases"));
}

int CookieLeaseFolder::openPrivateFolder() const
{
    // Only the parents are made here. The folder itself comes from mkdir with mode 0700, so it is
    // never open to others in between; one that already exists is accepted and goes through the
    // checks below.
    QDir().mkpath(QFileInfo(m_folder).absolutePath());
    const QByteArray native = QFile::encodeName(m_folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        fail(QStringLiteral("Cannot create the cookie lease folder"), m_folder, errno);
    // Opened without following a link, then checked and tightened through the descriptor, so
    // that what is checked is what the files go into.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        fail(QStringLiteral("The cookie lease folder is not a private folder"), m_folder, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        fail(QStringLiteral("Cannot read the cookie lease folder"), m_folder, error);
    }
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        fail(QStringLiteral("The cookie lease folder belongs to another user"), m_folder, EPERM);
    }
    // The mask includes the setuid, setgid and sticky bits, so anything but exactly 0700 is reset.
    if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        const int error = errno;
        ::close(fd);
        fail(QStringLiteral("Cannot make the cookie lease folder private"), m_folder, error);
    }
    return fd;
}

std::shared_ptr<const CookieFileLease> CookieLeaseFolder::lease(const QString& text) const
{
    // Takes over the returned descriptor, which openPrivateFolder leaves for its caller to close.
    const Descriptor folder(openPrivateFolder());
    const QString name =
        QLatin1String(kPrefix) + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".txt");
    const QString path = m_folder + QLatin1Char('/') + name;
    const QByteArray nativeName = QFile::encodeName(name);
    // O_EXCL makes an existing name an error, so a lease never takes over a file it did not
    // create.
    const int fd = ::openat(folder.get(), nativeName.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(QStringLiteral("Cannot create a cookie lease file"), path, errno);
    // From here on the lease owns the file: a failed write removes it with the lease.
    auto lease = std::make_shared<const LeaseFile>(path);
    const QByteArray bytes = text.toUtf8();
    if (const int error = writeAllToDescriptor(fd, bytes.constData(), size_t(bytes.size()))) {
        ::close(fd);
        fail(QStringLiteral("Cannot write a cookie lease file"), path, error);
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        fail(QStringLiteral("Cannot write a cookie lease file"), path, error);
    }
    ::close(fd);
    return lease;
}

void CookieLeaseFolder::removeStale() const
{
    const QByteArray native = QFile::encodeName(m_folder);
    // A folder that is missing or cannot be opened ends the clean-up quietly; it is best effort
    // and reports nothing.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    // On success the stream owns the descriptor: it stays usable for the calls below, and closedir
    // closes it.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    const qint64 now = m_now().toSecsSinceEpoch();
    const QByteArray prefix(kPrefix);
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(prefix))
            continue;
        struct stat st {};
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            break;
        // Only regular files strictly older than the limit go. One exactly kStaleAfterSecs old
        // stays, as does one dated in the future, whose age is negative.
        if (!S_ISREG(st.st_mode) || now - qint64(st.st_mtim.tv_sec) <= kStaleAfterSecs)
            continue;
        if (::unlinkat(fd, entry->d_name, 0) != 0)
            break;
    }
    ::closedir(dir);
}

struct LeasedCookieFiles::State {
    std::shared_ptr<WebViewCookieSnapshots> snapshots;
    std::shared_ptr<CookieLeaseFolder> folder;
    QHash<QString, std::weak_ptr<const CookieFileLease>> held;
};

LeasedCookieFiles::LeasedCookieFiles(std::shared_ptr<WebViewCookieSnapshots> snapshots,
                                     std::shared_ptr<CookieLeaseFolder> folder)
    : m_state(std::make_shared<State>())
{
    m_state->snapshots = std::move(snapshots);
    m_state->folder = std::move(folder);
}

// Drops only the table entry, so the next read takes a new snapshot; current holders keep their
// file until they release it.
void LeasedCookieFiles::invalidate(const QString& url) { m_state->held.remove(url); }

QCoro::Task<std::shared_ptr<const CookieFileLease>> LeasedCookieFiles::read(QString url)
{
    // This copy keeps the state alive across the await even if the object is destroyed meanwhile.
    const std::shared_ptr<State> state = m_state;
    // An unknown URL gives an empty weak pointer, which locks to null just like an expired lease,
    // so both lead to a new snapshot.
    if (std::shared_ptr<const CookieFileLease> held = state->held.value(url).lock())
        co_return held;
    std::optional<QString> text;
    try {
        QCoro::Task<std::optional<QString>> snapshot = state->snapshots->netscapeForDownloadUrlOrThrow(url);
        text = co_await snapshot;
    } catch (const WebViewCookieSnapshotTimeoutException&) {
        // A timeout reaches the caller, while the other failures handled here end in a null lease.
        throw;
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("Cookie snapshot failed: ") + readableMessage(e));
        co_return std::shared_ptr<const CookieFileLease>();
    }
    if (!text || text->trimmed().isEmpty())
        co_return std::shared_ptr<const CookieFileLease>();
    state->folder->removeStale();
    std::shared_ptr<const CookieFileLease> lease;
    try {
        lease = state->folder->lease(*text);
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Cookie file could not be written: ") + readableMessage(e));
        co_return std::shared_ptr<const CookieFileLease>();
    }
    // Stored only after a successful write; it replaces an expired entry for the same URL.
    state->held.insert(url, lease);
    co_return lease;
}

} // namespace tarvo
