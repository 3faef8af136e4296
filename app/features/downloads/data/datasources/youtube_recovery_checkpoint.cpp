/*
 * Copies partial download files beside the originals and puts them back on request. create makes
 * one copy and returns an entry describing it; restore takes a list of such entries and checks the
 * whole list before it replaces a file. Both turn relative paths into absolute ones through
 * resolveInside, which holds them to the workspace. The two yes-or-no queries go by names and
 * sizes on disk and need no entries.
 */
#include "features/downloads/data/datasources/youtube_recovery_checkpoint.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo {

namespace {

// Copies from to to (created 0600, replaced); true when every byte arrived.
bool copyFile(const QString& from, const QString& to)
{
    // O_NOFOLLOW makes the open fail when the last part of the path is a link; the target is
    // opened the same way.
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return false;
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(in, &st) == 0;
    // The size is taken once, so bytes appended to the source after this point are not copied.
    qint64 left = ok ? qint64(st.st_size) : 0;
    while (ok && left > 0) {
        // One call may copy less than asked, hence the loop. With null offsets both descriptors
        // advance their own positions, so the next call goes on where this one stopped.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
        // Zero means the source ended early: if 1000 bytes were expected and it was cut to 600,
        // the copy fails.
        if (n <= 0) {
            ok = false;
            break;
        }
        left -= n;
    }
    // The bytes are flushed before success is reported, because restore renames such a copy over
    // the working file.
    ok = ok && ::fsync(out) == 0;
    ::close(in);
    ::close(out);
    // A short copy must not stay behind looking like a whole one. What the target held before is
    // already gone through O_TRUNC.
    if (!ok)
        ::unlink(QFile::encodeName(to).constData());
    return ok;
}

template <class Predicate>
bool anyNonEmptyFile(const QString& workspace, Predicate matches)
{
    if (workspace.isEmpty() || !QFileInfo(workspace).isDir())
        return false;
    QDirIterator it(workspace, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().size() > 0 && matches(it.fileName()))
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> YouTubeRecoveryCheckpoint::resolveInside(const QString& workspace, const QString& relativePath)
{
    if (relativePath.isEmpty() || QDir::isAbsolutePath(relativePath) || relativePath.contains(QChar(0)) ||
        relativePath.contains(QLatin1Char('\\')))
        return std::nullopt;
    for (const QString& part : relativePath.split(QLatin1Char('/')))
        if (part == QLatin1String("..") || part == QLatin1String("."))
            return std::nullopt;
    const QString root = QFileInfo(workspace).canonicalFilePath();
    // The canonical path is empty when the workspace does not exist.
    if (root.isEmpty())
        return std::nullopt;
    const QString path = QDir(root).filePath(relativePath);
    // A link anywhere on the way could lead outside.
    const QString parent = QFileInfo(QFileInfo(path).path()).canonicalFilePath();
    // The added "/" keeps "/w/ab" from passing as inside "/w/a". A missing parent folder has an
    // empty canonical path and is refused here too.
    if (parent != root && !parent.startsWith(root + QLatin1Char('/')))
        return std::nullopt;
    if (QFileInfo(path).isSymLink())
        return std::nullopt;
    return path;
}

std::optional<YouTubeRecoveryCheckpointEntry> YouTubeRecoveryCheckpoint::create(const QString& workspace,
                                                                               const QString& workingRelativePath)
{
    const auto working = resolveInside(workspace, workingRelativePath);
    if (!working || !QFileInfo(*working).isFile() || QFileInfo(*working).size() == 0)
        return std::nullopt;
    const QString checkpointRelative = workingRelativePath + QLatin1String(kSuffix);
    const QString checkpoint = *working + QLatin1String(kSuffix);
    if (!copyFile(*working, checkpoint))
        return std::nullopt;
    return YouTubeRecoveryCheckpointEntry{workingRelativePath, checkpointRelative, QFileInfo(checkpoint).size()};
}

bool YouTubeRecoveryCheckpoint::hasCheckpoint(const QString& workspace)
{
    return anyNonEmptyFile(workspace, [](const QString& name) { return name.endsWith(QLatin1String(kSuffix)); });
}

bool YouTubeRecoveryCheckpoint::hasWorkingMediaPartial(const QString& workspace)
{
    return anyNonEmptyFile(workspace, [](const QString& name) {
        // The suffix is looked for anywhere in the name, so copies and files derived from them,
        // such as a ".restore" one, do not count as working files.
        return !name.contains(QLatin1String(kSuffix)) &&
               (name.endsWith(QLatin1String(".part")) || name.contains(QLatin1String(".part-Frag")));
    });
}

bool YouTubeRecoveryCheckpoint::restore(const QList<YouTubeRecoveryCheckpointEntry>& entries, const QString& workspace)
{
    if (entries.isEmpty())
        return false;
    // Checking and replacing are separate passes, so a bad last entry is found before the first
    // file is touched.
    QList<std::pair<QString, QString>> plan;
    for (const auto& entry : entries) {
        const auto working = resolveInside(workspace, entry.workingRelativePath);
        const auto checkpoint = resolveInside(workspace, entry.checkpointRelativePath);
        if (!working || !checkpoint || *working == *checkpoint)
            return false;
        const QFileInfo saved(*checkpoint);
        if (!saved.isFile() || saved.size() != entry.checkpointBytes || entry.checkpointBytes <= 0)
            return false;
        const QFileInfo current(*working);
        // A missing working file is fine, since the rename creates it; a folder in its place is
        // not.
        if (current.exists() && !current.isFile())
            return false;
        plan.append({*checkpoint, *working});
    }
    for (const auto& [checkpoint, working] : plan) {
        // The staging file lies in the same folder, so the rename swaps it in as one step and the
        // working file is either the old or the restored one. The checkpoint is copied, not moved,
        // and stays available for another restore.
        const QString staging = working + QStringLiteral(".restore");
        if (!copyFile(checkpoint, staging) || QFileInfo(staging).size() != QFileInfo(checkpoint).size() ||
            ::rename(QFile::encodeName(staging).constData(), QFile::encodeName(working).constData()) != 0) {
            QFile::remove(staging);
            return false;
        }
    }
    return true;
}

} // namespace tarvo
