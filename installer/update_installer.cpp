/*
 * Turns a downloaded package into the current version below an install root. installUpdate checks
 * the checksum and the detached signature, has extractPackage unpack into a staging folder,
 * renames that folder to its version and finally repoints the "current" link. Failures travel back
 * as text and nullopt means success, so a returned value is an error. waitForProcessExit stands
 * apart: the caller runs it first, so the old program has ended before its files are replaced.
 */
#include "update_installer.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo::installer {

namespace {

// Hashes through the open device, so the package is not loaded whole. An empty result means
// unreadable, which no real digest of 64 hex digits can be mistaken for.
QString sha256Hex(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

std::optional<QString> verifySignature(const QString& package, const QByteArray& publicKey)
{
    if (sodium_init() < 0)
        return QStringLiteral("the crypto library could not start");
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return QStringLiteral("this build has no signing key");
    QFile signatureFile(package + QStringLiteral(".sig"));
    if (!signatureFile.open(QIODevice::ReadOnly))
        return QStringLiteral("the package has no signature");
    // Asks for one byte more than a signature holds, so an overlong file shows up as a wrong size
    // instead of being cut to fit.
    const QByteArray signature = signatureFile.read(crypto_sign_BYTES + 1);
    if (signature.size() != crypto_sign_BYTES)
        return QStringLiteral("the package is not signed by the maker");
    QFile file(package);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("the package cannot be read");
    const qint64 size = file.size();
    // A mapping of length zero fails, so an empty package gets a valid pointer to verify with size
    // 0. Otherwise the mapping belongs to file, which must stay in scope until the verification is
    // done.
    static const uchar empty = 0;
    const uchar* bytes = size > 0 ? file.map(0, size) : &empty;
    if (!bytes)
        return QStringLiteral("the package cannot be read");
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()), bytes,
                                    static_cast<unsigned long long>(size),
                                    reinterpret_cast<const unsigned char*>(publicKey.constData())) != 0)
        return QStringLiteral("the package is not signed by the maker");
    return std::nullopt;
}

// A relative path that stays below its folder: no empty, "." or ".." parts climbing out.
bool staysInside(const QString& relative)
{
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')))
        return false;
    // Counts real names, so "./" ends at 0 and is refused while "a/./b" gives 2. Any ".." is
    // refused outright, even in "a/../b".
    int depth = 0;
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return false;
        if (part != QLatin1String("."))
            ++depth;
    }
    return depth > 0;
}

// A symbolic link's target, resolved against the link's own folder, must stay inside too.
bool linkStaysInside(const QString& entryPath, const QString& target)
{
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')))
        return false;
    // Starts from the link's folder and walks the target textually. For "bin/x", the target
    // "../lib/y" goes from [bin] to [] to [lib, y] and passes; "../../y" meets an empty list and
    // fails. removeLast needs at least one part, which staysInside has established for the entry
    // name.
    QStringList parts = entryPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts.removeLast();
    for (const QString& part : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (parts.isEmpty())
                return false;
            parts.removeLast();
        } else {
            parts.append(part);
        }
    }
    return true;
}

// These two owners free the handles on every early return. Freeing the disk writer also closes it,
// which applies the folder times and permissions libarchive holds back until the end.
struct ArchiveReader {
    archive* handle = archive_read_new();
    ~ArchiveReader() { archive_read_free(handle); }
};
struct ArchiveWriter {
    archive* handle = archive_write_disk_new();
    ~ArchiveWriter() { archive_write_free(handle); }
};

} // namespace

QByteArray pinnedUpdateSigningKey() { return QByteArray::fromHex(QByteArrayLiteral(TARVO_UPDATE_SIGNING_PUBLIC_KEY)); }

bool waitForProcessExit(qint64 pid, int limitMs)
{
    // A missing pid parses as 0, which means nothing to wait for. It must not reach kill, where
    // zero and negative numbers address process groups.
    if (pid <= 0)
        return true;
    QDeadlineTimer deadline(limitMs);
    // Signal 0 only tests for existence. EPERM means the process exists but belongs to someone
    // else, so it still counts as running.
    while (::kill(pid_t(pid), 0) == 0 || errno == EPERM) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

// Unpacks in one pass, checking each entry just before writing it. A failure midway leaves the
// earlier entries on disk, so the caller must delete the destination.
std::optional<QString> extractPackage(const QString& package, const QString& destination)
{
    ArchiveReader reader;
    archive_read_support_filter_all(reader.handle);
    archive_read_support_format_tar(reader.handle);
    const QByteArray packagePath = QFile::encodeName(package);
    if (archive_read_open_filename(reader.handle, packagePath.constData(), 64 * 1024) != ARCHIVE_OK)
        return QStringLiteral("cannot open the package: ") + QString::fromUtf8(archive_error_string(reader.handle));
    ArchiveWriter writer;
    // The secure-symlinks option refuses to write through a link already on disk, such as one from
    // an earlier entry, which checks on the name's text cannot notice.
    archive_write_disk_set_options(writer.handle, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                      ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                      ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    // Entry names are checked above and written below this absolute folder, so libarchive's own
    // absolute-path refusal would refuse every entry.
    const QString root = QDir::cleanPath(QDir(destination).absolutePath());
    int entries = 0;
    while (true) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.handle, &entry);
        if (status == ARCHIVE_EOF)
            break;
        // Warnings are refused too, not only fatal errors.
        if (status != ARCHIVE_OK)
            return QStringLiteral("the package is damaged: ") + QString::fromUtf8(archive_error_string(reader.handle));
        const QString name = QString::fromUtf8(archive_entry_pathname_utf8(entry) ? archive_entry_pathname_utf8(entry)
                                                                                  : archive_entry_pathname(entry));
        // The archive's own top folder ("./") is the destination itself.
        if (archive_entry_filetype(entry) == AE_IFDIR && !name.startsWith(QLatin1Char('/')) &&
            QDir::cleanPath(name) == QLatin1String(".")) {
            archive_read_data_skip(reader.handle);
            continue;
        }
        if (!staysInside(name))
            return QStringLiteral("the package names a path outside its folder: ") + name;
        const mode_t type = archive_entry_filetype(entry);
        // A hard link's target is a second path that the name check has not covered, so the kind
        // is refused whole.
        if (archive_entry_hardlink(entry))
            return QStringLiteral("the package holds a hard link: ") + name;
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (!target || !linkStaysInside(name, QString::fromUtf8(target)))
                return QStringLiteral("the package holds a link leading outside its folder: ") + name;
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return QStringLiteral("the package holds a special file: ") + name;
        }
        // No set-id bits from a download.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
        // The prefix goes on only after the checks, which need the relative name.
        const QByteArray target = QFile::encodeName(root + QLatin1Char('/') + name);
        archive_entry_set_pathname(entry, target.constData());
        if (archive_write_header(writer.handle, entry) != ARCHIVE_OK)
            return QStringLiteral("cannot unpack ") + name + QStringLiteral(": ") +
                   QString::fromUtf8(archive_error_string(writer.handle));
        if (archive_entry_size(entry) > 0) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            int r;
            // Each block carries its own offset, so holes in sparse files are kept. Only
            // ARCHIVE_EOF ends the data properly; another status means a truncated or corrupt
            // package.
            while ((r = archive_read_data_block(reader.handle, &block, &size, &offset)) == ARCHIVE_OK) {
                if (archive_write_data_block(writer.handle, block, size, offset) != ARCHIVE_OK)
                    return QStringLiteral("cannot write ") + name + QStringLiteral(": ") +
                           QString::fromUtf8(archive_error_string(writer.handle));
            }
            if (r != ARCHIVE_EOF)
                return QStringLiteral("the package is damaged: ") + QString::fromUtf8(archive_error_string(reader.handle));
        }
        if (archive_write_finish_entry(writer.handle) != ARCHIVE_OK)
            return QStringLiteral("cannot finish ") + name;
        ++entries;
    }
    // The top folder is skipped before counting, so an archive holding just "./" is empty too.
    if (entries == 0)
        return QStringLiteral("the package is empty");
    return std::nullopt;
}

// Nothing below the root changes until the version, checksum and signature have passed.
std::optional<QString> installUpdate(const InstallRequest& request, const QByteArray& publicKey, const InstallLog& log)
{
    // The version becomes a folder name and part of a link target, so slashes must not get in:
    // "1.2.3" passes, "1.2" and "../1.2.3" do not.
    static const QRegularExpression versionPattern(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"));
    if (!versionPattern.match(request.version).hasMatch())
        return QStringLiteral("the version is not valid");
    const QString actual = sha256Hex(request.package);
    if (actual.isEmpty())
        return QStringLiteral("the package cannot be read");
    if (actual != request.checksum.trimmed().toLower())
        return QStringLiteral("the package changed after it was verified");
    // The checksum comes with the request, so a match only shows the file is the one the caller
    // meant. The signature ties it to the signing key.
    if (auto problem = verifySignature(request.package, publicKey))
        return problem;
    log(QStringLiteral("Package verified: ") + request.package);

    const QDir root(request.root);
    const QString versions = root.filePath(QStringLiteral("versions"));
    const QString target = versions + QLatin1Char('/') + request.version;
    // Staging sits beside the target, for example versions/1.2.3.staging, so the later rename
    // stays on one file system.
    const QString staging = target + QStringLiteral(".staging");
    const QString current = root.filePath(QStringLiteral("current"));
    if (!QDir().mkpath(versions))
        return QStringLiteral("cannot create ") + versions;
    // canonicalFilePath is empty for a missing path, so on a first install both sides are equal;
    // the existence test keeps that from counting as current. This check also protects the version
    // in use from the removal of target below.
    if (QFileInfo(current).canonicalFilePath() == QFileInfo(target).canonicalFilePath() && QFileInfo::exists(target))
        return QStringLiteral("this version is already the current one");
    // Files left by an interrupted run would otherwise mix with the new ones, since mkpath accepts
    // an existing folder.
    QDir(staging).removeRecursively();
    if (!QDir().mkpath(staging))
        return QStringLiteral("cannot create ") + staging;
    if (auto problem = extractPackage(request.package, staging)) {
        QDir(staging).removeRecursively();
        return problem;
    }
    // Tested before the old target is removed, so an unusable package costs nothing already
    // installed.
    if (!QFileInfo(staging + QStringLiteral("/bin/tarvo")).isExecutable()) {
        QDir(staging).removeRecursively();
        return QStringLiteral("the package holds no bin/tarvo");
    }
    // A left-over copy of this version that is not current gives way to the fresh one.
    QDir(target).removeRecursively();
    // Renaming a folder onto a non-empty one fails, hence the removal just before.
    if (::rename(QFile::encodeName(staging).constData(), QFile::encodeName(target).constData()) != 0) {
        QDir(staging).removeRecursively();
        return QStringLiteral("cannot move the unpacked version into place");
    }
    // symlink cannot overwrite, so a stale ".next" goes first. Renaming it over "current" then
    // swaps the link in one step, with no moment at which "current" is missing.
    const QString next = current + QStringLiteral(".next");
    QFile::remove(next);
    // Relative to the root, where the link lives, so it still resolves if the whole root is moved.
    const QByteArray relativeTarget = QByteArrayLiteral("versions/") + request.version.toUtf8();
    if (::symlink(relativeTarget.constData(), QFile::encodeName(next).constData()) != 0 ||
        ::rename(QFile::encodeName(next).constData(), QFile::encodeName(current).constData()) != 0) {
        // The unpacked version stays in place after a failed switch; a retry replaces it as a
        // left-over copy.
        QFile::remove(next);
        return QStringLiteral("cannot switch the current version");
    }
    log(QStringLiteral("Current version is now ") + request.version);
    return std::nullopt;
}

} // namespace tarvo::installer
