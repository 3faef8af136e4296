/*
 * Builds each move on claimSameDevice, which answers claimed, taken or cross-device and throws for
 * other errors. When the devices differ, claim copies the bytes into the destination folder and
 * claims that copy. promoteGroup tries numbered stems until one fits the whole group, and promote
 * is a group of one; moveTo tries a single name. The staged path handed between them records a
 * hidden copy still waiting, and empty means there is none.
 */
#include "core/utils/no_replace_promotion.h"

#include "core/utils/descriptor_writes.h"
#include "core/utils/file_system_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo {

namespace {

QString osText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Takes the error number as a parameter because close and unlink calls made before it may change
// errno.
[[noreturn]] void fail(const QString& message, const QString& path, int error)
{
    throw FileSystemException(message, path, osText(error), error);
}

enum class Claim { claimed, taken, crossDevice };

// Claims dest for source on one file system; never replaces.
Claim claimSameDevice(const QByteArray& source, const QByteArray& dest)
{
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, dest.constData(), RENAME_NOREPLACE) == 0)
        return Claim::claimed;
    const int error = errno;
    if (error == EEXIST)
        return Claim::taken;
    if (error == EXDEV)
        return Claim::crossDevice;
    // These three errors mean the rename flag is not supported, so the link is worth trying;
    // anything else is a real failure.
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
        fail(QStringLiteral("Cannot move file"), QString::fromLocal8Bit(dest), error);
    // The file system does not know the flag: a hard link claims the name just as atomically.
    if (::link(source.constData(), dest.constData()) != 0) {
        const int linkError = errno;
        if (linkError == EEXIST)
            return Claim::taken;
        if (linkError == EXDEV)
            return Claim::crossDevice;
        fail(QStringLiteral("Cannot move file"), QString::fromLocal8Bit(dest), linkError);
    }
    ::unlink(source.constData());
    return Claim::claimed;
}

// Copies source into a hidden temporary file in destDir and answers its path.
QByteArray copyToHiddenTemp(const QByteArray& source, const QString& destDir)
{
    // mkstemp writes the chosen name over the X characters in this buffer, so afterwards pattern
    // holds the real path. The copy sits in destDir so that the later claim is a rename within
    // that folder.
    QByteArray pattern = QFile::encodeName(QDir(destDir).filePath(QStringLiteral(".tarvo-promote-XXXXXX")));
    const int out = ::mkstemp(pattern.data());
    if (out < 0)
        fail(QStringLiteral("Cannot create a temporary file"), destDir, errno);
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        const int error = errno;
        ::close(out);
        ::unlink(pattern.constData());
        fail(QStringLiteral("Cannot open file"), QString::fromLocal8Bit(source), error);
    }
    int error = 0;
    for (;;) {
        // Null offsets make the call use and advance both descriptors' own positions. Each round
        // copies at most 1 GiB, and 0 means the end of the source.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n > 0)
            continue;
        if (n == 0)
            break;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL) {
            error = errno;
            break;
        }
        // No kernel copy between these file systems: copy through a buffer.
        char buffer[1 << 16];
        // Both positions stand where the kernel copy stopped, so this loop carries on from there
        // without repeating bytes.
        for (;;) {
            const ssize_t r = ::read(in, buffer, sizeof buffer);
            if (r == 0)
                break;
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                break;
            }
            error = writeAllToDescriptor(out, buffer, size_t(r));
            if (error)
                break;
        }
        break;
    }
    // mkstemp creates the file readable by its owner only, so the source's permission bits are
    // carried over.
    struct stat st {};
    if (!error && ::fstat(in, &st) == 0)
        ::fchmod(out, st.st_mode & 07777);
    // The data is flushed before the caller gives the copy its final name and unlinks the source.
    if (!error && ::fsync(out) != 0)
        error = errno;
    ::close(in);
    ::close(out);
    if (error) {
        ::unlink(pattern.constData());
        fail(QStringLiteral("Cannot copy file"), destDir, error);
    }
    return pattern;
}

// Claims dest for the file at source, crossing file systems when needed; false when taken.
// `staged` carries a hidden copy made for a cross-device move from one name to the next.
bool claim(const QByteArray& source, const QByteArray& dest, const QString& destDir, QByteArray& staged)
{
    // A copy left from an earlier name is used again, so a large file is not copied once per
    // candidate.
    if (staged.isEmpty()) {
        switch (claimSameDevice(source, dest)) {
        case Claim::claimed: return true;
        case Claim::taken: return false;
        case Claim::crossDevice: staged = copyToHiddenTemp(source, destDir); break;
        }
    }
    const Claim result = claimSameDevice(staged, dest);
    if (result == Claim::crossDevice)
        fail(QStringLiteral("Cannot move file"), QString::fromLocal8Bit(dest), EXDEV);
    if (result == Claim::taken)
        return false;
    // The hidden name is gone once claimed; clearing it tells the caller that nothing is left to
    // remove.
    staged.clear();
    ::unlink(source.constData());
    return true;
}

QString candidateStem(const QString& stem, int n)
{
    // Number 0 is the plain stem: "Talk", then "Talk (1)", "Talk (2)".
    return n == 0 ? stem : stem + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
}

} // namespace

std::pair<QString, QString> NoReplacePromotion::splitName(const QString& fileName)
{
    // Only the last dot splits: "a.tar.gz" gives "a.tar" and ".gz". With the dot at index 0, as in
    // ".profile", the whole name is the stem.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {fileName, QString()};
    return {fileName.left(dot), fileName.mid(dot)};
}

bool NoReplacePromotion::moveTo(const QString& sourcePath, const QString& destPath)
{
    QByteArray staged;
    try {
        const bool moved = claim(QFile::encodeName(sourcePath), QFile::encodeName(destPath), QFileInfo(destPath).path(), staged);
        // Still set when the name was taken after a cross-device copy; the source is in place, so
        // the copy can go.
        if (!staged.isEmpty())
            ::unlink(staged.constData());
        return moved;
    } catch (...) {
        if (!staged.isEmpty())
            ::unlink(staged.constData());
        throw;
    }
}

QString NoReplacePromotion::promote(const QString& sourcePath, const QString& destDir, const QString& fileName)
{
    const auto [stem, suffix] = splitName(fileName);
    return promoteGroup({Item{sourcePath, suffix}}, destDir, stem).first();
}

QStringList NoReplacePromotion::promoteGroup(const QList<Item>& items, const QString& destDir, const QString& stem)
{
    if (items.isEmpty())
        return {};
    // One slot per item, kept across stems, so that a copy made for one number serves the next.
    QList<QByteArray> staged(items.size());
    auto dropStaged = [&staged] {
        for (auto& s : staged)
            if (!s.isEmpty())
                ::unlink(s.constData());
    };
    // With suffixes ".mp4" and ".en.vtt" and an existing "Talk.en.vtt", n = 0 claims "Talk.mp4",
    // finds the second name taken and puts the first back; n = 1 then tries "Talk (1)" for both.
    for (int n = 0; n < kMaxAttempts; ++n) {
        const QString base = candidateStem(stem, n);
        QStringList placed;
        bool taken = false;
        try {
            for (qsizetype i = 0; i < items.size(); ++i) {
                const QString dest = QDir(destDir).filePath(base + items[i].suffix);
                if (!claim(QFile::encodeName(items[i].sourcePath), QFile::encodeName(dest), destDir, staged[i])) {
                    taken = true;
                    break;
                }
                placed.append(dest);
            }
        } catch (...) {
            for (qsizetype i = 0; i < placed.size(); ++i)
                ::rename(QFile::encodeName(placed[i]).constData(), QFile::encodeName(items[i].sourcePath).constData());
            dropStaged();
            throw;
        }
        if (!taken) {
            dropStaged();
            return placed;
        }
        // Put back what this stem claimed so that the whole group moves to the next one.
        for (qsizetype i = 0; i < placed.size(); ++i) {
            const QByteArray from = QFile::encodeName(placed[i]);
            const QByteArray back = QFile::encodeName(items[i].sourcePath);
            if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, back.constData(), RENAME_NOREPLACE) != 0) {
                // The source side is another file system: keep the bytes staged for the next try.
                QByteArray pattern = QFile::encodeName(QDir(destDir).filePath(QStringLiteral(".tarvo-promote-XXXXXX")));
                // mkstemp reserves a unique name with an empty file, which the rename below
                // replaces.
                const int fd = ::mkstemp(pattern.data());
                if (fd >= 0)
                    ::close(fd);
                if (fd < 0 || ::rename(from.constData(), pattern.constData()) != 0) {
                    const int error = errno;
                    dropStaged();
                    fail(QStringLiteral("Cannot move file"), placed[i], error);
                }
                // The next claim for this item starts from this path instead of the source.
                staged[i] = pattern;
            }
        }
    }
    dropStaged();
    throw FileSystemException(QStringLiteral("No free file name"), QDir(destDir).filePath(stem + items.first().suffix));
}

} // namespace tarvo
