/*
 * Creates, recognises, measures and deletes the folders yt-dlp runs work in, each a direct child
 * of one root inside the cache folder. ownedWorkspace() and discard() pass the given path through
 * directChildOfRoot(), which answers it rebuilt on the resolved root, and later steps use that
 * rebuilt path. discard() and sweep() both end in removeTree(), which does not check where a path
 * lies, so its callers must. Nothing is held in memory: the file system is the only record and is
 * read anew on each call.
 */
#include "features/downloads/data/datasources/yt_dlp_workspace.h"

#include "core/config/brand_config.h"
#include "core/storage/app_paths.h"
#include "core/utils/file_system_exception.h"

#include <QCoroTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo {

namespace {

std::optional<QString> canonicalRoot()
{
    // canonicalFilePath() answers an empty string for a missing folder, so a root that was not
    // created yet becomes none here: directChildOfRoot() then refuses every path and sweep() has
    // nothing to do.
    const QString canonical = QFileInfo(YtDlpWorkspace::root()).canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    return canonical;
}

// The path when it names, without following links, a folder directly inside the root.
std::optional<QString> directChildOfRoot(const QString& path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return std::nullopt;
    const QString cleaned = QDir::cleanPath(path);
    // One trailing slash is tolerated: "/r/42_00317/" cleans to "/r/42_00317" and passes, while
    // "/r/x/../42_00317" differs by more than the slash and is refused.
    if (cleaned != path && cleaned + QLatin1Char('/') != path)
        return std::nullopt; // "..", "." or doubled separators: not a name we hand out
    const auto root = canonicalRoot();
    if (!root)
        return std::nullopt;
    // Only the parent is resolved. Resolving the whole path would replace a link inside the root
    // by its target, and the target would then be judged instead of the entry.
    const QFileInfo info(cleaned);
    const QString parent = QFileInfo(info.path()).canonicalFilePath();
    if (parent != *root)
        return std::nullopt;
    struct stat st {};
    if (::lstat(QFile::encodeName(cleaned).constData(), &st) != 0)
        return std::nullopt;
    return QDir(*root).filePath(info.fileName());
}

// The nftw() callback. FTW_DEPTH reports a folder as FTW_DP after its contents, so rmdir() finds
// it empty; files and links are unlinked. A non-zero answer stops the walk at the first entry that
// cannot be removed.
int removeEntry(const char* path, const struct stat*, int type, struct FTW*)
{
    return (type == FTW_DP ? ::rmdir(path) : ::unlink(path)) == 0 ? 0 : -1;
}

bool isCheckpointName(const QString& name) { return name.contains(QLatin1String(".tarvo-checkpoint")); }

template <class Predicate>
qint64 bytesMatching(const QString& folder, Predicate matches)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return 0;
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (matches(it.fileName()))
            total += it.fileInfo().size();
    }
    return total;
}

} // namespace

QString YtDlpWorkspace::root()
{
    return QDir(AppPaths::cacheDir()).filePath(BrandConfig::current().brandWord().toLower() + QStringLiteral("_downloads"));
}

QString YtDlpWorkspace::worstCaseIsolatedTempDir()
{
    return QDir(root()).filePath(QStringLiteral("9999999999999_99999"));
}

QString YtDlpWorkspace::create(qint64 downloadId)
{
    const QString rootPath = root();
    if (!QDir().mkpath(rootPath))
        throw FileSystemException(QStringLiteral("Cannot create the download workspace folder"), rootPath);
    ::chmod(QFile::encodeName(rootPath).constData(), 0700);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Id 42 and the draw 317 give "42_00317". mkdir() tests and claims the name in one step,
        // so two runs cannot get the same folder; a taken name leads to another draw, any other
        // error ends the search at once.
        const QString name =
            QStringLiteral("%1_%2").arg(downloadId).arg(QRandomGenerator::system()->bounded(100000), 5, 10, QLatin1Char('0'));
        const QString path = QDir(rootPath).filePath(name);
        if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0)
            return path;
        if (errno != EEXIST) {
            const int error = errno;
            throw FileSystemException(QStringLiteral("Cannot create the download workspace"), path,
                                      QString::fromLocal8Bit(std::strerror(error)), error);
        }
    }
    throw FileSystemException(QStringLiteral("No free workspace name"), rootPath);
}

std::optional<QString> YtDlpWorkspace::ownedWorkspace(qint64 downloadId, const QString& path)
{
    const auto child = directChildOfRoot(path);
    if (!child)
        return std::nullopt;
    // The underscore belongs to the test: "42_00317" starts with "4" but not with "4_", so
    // download 4 cannot claim it.
    if (!QFileInfo(*child).fileName().startsWith(QString::number(downloadId) + QLatin1Char('_')))
        return std::nullopt;
    struct stat st {};
    if (::lstat(QFile::encodeName(*child).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return child;
}

bool YtDlpWorkspace::removeTree(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(native.constData()) == 0;
    ::nftw(native.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    // The answer rests on whether the path still exists, not on what the walk returned: an entry
    // that could not be removed keeps its parent folders, and this lstat() finds them.
    return ::lstat(native.constData(), &st) != 0 && errno == ENOENT;
}

QCoro::Task<bool> YtDlpWorkspace::discard(qint64 downloadId, QString path)
{
    const auto child = directChildOfRoot(path);
    if (!child) {
        // Gone already counts as discarded; anything else outside the root is refused.
        struct stat st {};
        const bool gone = !path.isEmpty() && QDir::isAbsolutePath(path) &&
                          ::lstat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT &&
                          QFileInfo(QFileInfo(path).path()).canonicalFilePath() == canonicalRoot().value_or(QString()) &&
                          QFileInfo(path).fileName().startsWith(QString::number(downloadId) + QLatin1Char('_'));
        co_return gone;
    }
    // Only a real folder named for the download is its workspace; a link there is not followed
    // and not taken for one.
    if (!ownedWorkspace(downloadId, *child))
        co_return false;
    for (int attempt = 0; attempt < kDiscardTries; ++attempt) {
        if (removeTree(*child))
            co_return true;
        if (attempt + 1 < kDiscardTries)
            co_await QCoro::sleepFor(std::chrono::milliseconds(200));
    }
    co_return false;
}

int YtDlpWorkspace::sweep(const QSet<QString>& protectedPaths, const QDateTime& now)
{
    const auto rootPath = canonicalRoot();
    if (!rootPath)
        return 0;
    // Records keep the path as it was handed out, which may reach the root through a link (a
    // linked home or cache folder); the entries below are named from the resolved root. Both sides
    // are compared in the resolved form, or a kept workspace would look unprotected and be deleted.
    QSet<QString> kept;
    for (const QString& p : protectedPaths) {
        if (p.isEmpty())
            continue;
        const QString absolute = QDir::cleanPath(QDir(*rootPath).absoluteFilePath(p));
        kept.insert(absolute);
        const QFileInfo info(absolute);
        const QString parent = QFileInfo(info.path()).canonicalFilePath();
        if (!parent.isEmpty())
            kept.insert(QDir(parent).filePath(info.fileName()));
    }
    int removed = 0;
    const QFileInfoList entries =
        QDir(*rootPath).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString path = QDir(*rootPath).filePath(entry.fileName());
        if (kept.contains(path))
            continue;
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        // An entry of exactly 86400 seconds stays, one of 86401 goes, and a time in the future
        // stays. A folder's own time changes when entries are added, removed or renamed in it, not
        // while a file inside grows, so a long run is kept by protectedPaths rather than by its
        // activity.
        if (now.toSecsSinceEpoch() - qint64(st.st_mtime) <= kSweepAgeSeconds)
            continue;
        if (removeTree(path))
            ++removed;
    }
    return removed;
}

qint64 YtDlpWorkspace::partialBytesInDirectory(const QString& folder)
{
    return bytesMatching(folder, [](const QString& name) {
        return name.contains(QLatin1String(".part")) && !isCheckpointName(name);
    });
}

qint64 YtDlpWorkspace::intermediateBytesInDirectory(const QString& folder)
{
    // "clip.f137.mp4" matches; "clip.f137.mp4.part" does not, since the extension must end the
    // name, so it counts only as a partial file.
    static const QRegularExpression intermediate(QStringLiteral("\\.f[^./]+\\.[A-Za-z0-9]+$"));
    return bytesMatching(folder, [](const QString& name) {
        return !isCheckpointName(name) && intermediate.match(name).hasMatch();
    });
}

} // namespace tarvo
