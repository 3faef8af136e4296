#include "features/library/data/services/library_import_service.h"

#include "core/utils/concurrent_run.h"
#include "core/utils/file_system_exception.h"
#include "core/utils/no_replace_promotion.h"
#include "features/library/data/services/library_file_operations.h"
#include "features/library/domain/services/library_errors.h"

#include <QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>
#include <QtConcurrent>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo {

namespace {

constexpr int kImportNameAttempts = 10000;

struct ImportOutcome {
    qint64 count = 0;
    QList<LibraryImportSkip> skipped;
    std::exception_ptr error;
};

[[noreturn]] void failImport(const QString& message, const QString& path, int error)
{
    throw FileSystemException(message, path, QString::fromLocal8Bit(std::strerror(error)), error);
}

// The bytes of source in a new file at temp. A move syncs them to the disk before the file gets its
// name, since the source is deleted next; a copy keeps its source and skips the wait.
void copyImportBytes(const QString& source, const QString& temp, bool sync)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        failImport(QStringLiteral("Cannot open file"), source, EACCES);
    const int fd = ::open(QFile::encodeName(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        failImport(QStringLiteral("Cannot copy file"), temp, errno);
    QFile out;
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        failImport(QStringLiteral("Cannot copy file"), temp, EIO);
    }
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size())
            failImport(QStringLiteral("Cannot copy file"), temp, ENOSPC);
    }
    if (in.error() != QFileDevice::NoError)
        failImport(QStringLiteral("Cannot read file"), source, EIO);
    if (!out.flush() || (sync && ::fsync(out.handle()) != 0))
        failImport(QStringLiteral("Cannot copy file"), temp, errno ? errno : EIO);
}

// The longest name the folder's file system takes.
qsizetype nameLimitOf(const QString& folder)
{
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return limit > 0 ? qsizetype(limit) : LibraryPathPolicy::kNameMax;
}

// "<name>.pelkin-<uuid>.part" beside the target, with as much of the name as leaves the whole within
// the folder's name limit: a name that is itself near the limit still gets a temporary name.
QString temporaryNameFor(const QString& folder, const QString& name)
{
    const QString tag = QStringLiteral(".pelkin-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".part");
    const qsizetype room = nameLimitOf(folder) - QFile::encodeName(tag).size();
    QString kept = name;
    while (!kept.isEmpty() && QFile::encodeName(kept).size() > room) {
        kept.chop(1);
        // Never half of a surrogate pair.
        if (!kept.isEmpty() && kept.back().isHighSurrogate())
            kept.chop(1);
    }
    return LibraryPathPolicy::pathIn(folder, kept + tag);
}

// Copies source into folder under name, or the first free "stem (n)ext"; each name is claimed
// without replacing whatever took it first. A source already in the folder holds its own name, so it
// comes again under the next free one. Returns whether a file was transferred.
bool transferImportFile(const QString& source, const QString& folder, const QString& name, LibraryImportMode mode)
{
    const auto [stem, suffix] = NoReplacePromotion::splitName(name);
    LibraryFileOperations ops;
    const QString temp = temporaryNameFor(folder, name);
    try {
        copyImportBytes(source, temp, mode == LibraryImportMode::move);
        bool placed = false;
        for (int n = 0; n < kImportNameAttempts && !placed; ++n) {
            const QString candidate = n == 0 ? name : stem + QStringLiteral(" (%1)").arg(n) + suffix;
            const QString target = LibraryPathPolicy::pathIn(folder, candidate);
            if (LibraryPathPolicy::samePath(source, target))
                continue;
            placed = ops.moveFile(temp, target);
        }
        if (!placed) {
            QFile::remove(temp);
            return false;
        }
        if (mode == LibraryImportMode::move && !QFile::remove(source))
            failImport(QStringLiteral("Cannot delete file"), source, EACCES);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    return true;
}

bool importEntryIsDirectory(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool importEntryExists(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Whether a listed name survives the trip through text: only such a name can be given to the
// library, which lists and names its files as text.
bool nameIsText(const QByteArray& name) { return QFile::encodeName(QFile::decodeName(name)) == name; }

// A folder's entry names as bytes, "." and ".." left out; read whole before anything changes the folder.
QList<QByteArray> entryNamesOf(const QString& folder)
{
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        failImport(QStringLiteral("Cannot read folder"), folder, errno);
    QList<QByteArray> names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names << QByteArray(entry->d_name);
        errno = 0;
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0)
        failImport(QStringLiteral("Cannot read folder"), folder, error);
    return names;
}

struct FolderImport {
    QString target;
    LibraryImportMode mode;
    const LibraryPathPolicy& paths;
    LibraryFileOperations ops;
    ImportOutcome& outcome;

    // The entries of folder (at relative inside the imported folder, depth segments down), by each
    // entry's own type; links are not followed.
    void walk(const QString& folder, const QString& relativeFolder, int depth)
    {
        for (const QByteArray& bytes : entryNamesOf(folder)) {
            const QString name = QFile::decodeName(bytes);
            const QString relative = relativeFolder.isEmpty() ? name : relativeFolder + QLatin1Char('/') + name;
            // Whatever stays where it was is named in the report: in a move it is left behind.
            if (depth + 1 > LibraryImportService::kMaxDepth) {
                outcome.skipped << LibraryImportSkip{relative, LibraryImportSkip::Reason::tooDeep, {}};
                continue;
            }
            if (!nameIsText(bytes)) {
                outcome.skipped << LibraryImportSkip{relative, LibraryImportSkip::Reason::nameNotText, {}};
                continue;
            }
            const QString entry = LibraryPathPolicy::pathIn(folder, name);
            const QString to = LibraryPathPolicy::resolve(LibraryPathPolicy::pathIn(target, relative));
            if (!paths.fileFits(to))
                throwLibraryValidation(kItemExceedsPathLimit);
            struct stat st {};
            if (::lstat(QFile::encodeName(entry).constData(), &st) != 0) {
                // Gone since the folder was listed: nothing of it is left behind.
                if (errno != ENOENT)
                    outcome.skipped << LibraryImportSkip{relative, LibraryImportSkip::Reason::transferFailed,
                                                         QString::fromLocal8Bit(std::strerror(errno))};
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                ops.createDirectories(to);
                walk(entry, relative, depth + 1);
            } else if (S_ISREG(st.st_mode)) {
                try {
                    ops.createDirectories(LibraryPathPolicy::parentOf(to));
                    if (transferImportFile(entry, LibraryPathPolicy::parentOf(to), LibraryPathPolicy::nameOf(to), mode))
                        ++outcome.count;
                } catch (...) {
                    outcome.skipped << LibraryImportSkip{relative, LibraryImportSkip::Reason::transferFailed,
                                                         currentExceptionValue()->toString()};
                }
            } else {
                outcome.skipped << LibraryImportSkip{relative, LibraryImportSkip::Reason::notAFile, {}};
            }
        }
    }
};

ImportOutcome importFolderTree(const QString& source, const QString& destination, LibraryImportMode mode,
                               const LibraryPathPolicy& paths)
{
    ImportOutcome outcome;
    QString target;
    try {
        // The new folder's name is claimed by an exclusive mkdir: a name taken meanwhile moves on.
        const QString base = LibraryPathPolicy::nameOf(source);
        for (int n = 1; n < kImportNameAttempts; ++n) {
            const QString name = n == 1 ? base : base + QStringLiteral(" (%1)").arg(n);
            const QString candidate = LibraryPathPolicy::pathIn(destination, name);
            if (importEntryExists(candidate))
                continue;
            if (::mkdir(QFile::encodeName(candidate).constData(), 0777) == 0) {
                target = candidate;
                break;
            }
            if (errno != EEXIST)
                failImport(QStringLiteral("Creation failed"), candidate, errno);
        }
        if (target.isEmpty())
            failImport(QStringLiteral("Creation failed"), destination, EEXIST);

        FolderImport{target, mode, paths, LibraryFileOperations{}, outcome}.walk(source, QString(), 0);
        if (mode == LibraryImportMode::move && importEntryIsDirectory(source)) {
            LibraryFileOperations ops;
            QStringList folders;
            QDirIterator dirs(source, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                              QDirIterator::Subdirectories);
            while (dirs.hasNext())
                folders << dirs.next();
            std::stable_sort(folders.begin(), folders.end(),
                             [](const QString& a, const QString& b) { return a.size() > b.size(); });
            folders << source;
            for (const QString& folder : folders) {
                if (importEntryIsDirectory(folder) && !LibraryFileOperations::hasEntries(folder))
                    ops.removeEmptyDirectory(folder);
            }
        }
    } catch (...) {
        if (!target.isEmpty() && importEntryIsDirectory(target) && !LibraryFileOperations::hasEntries(target))
            ::rmdir(QFile::encodeName(target).constData());
        outcome.error = std::current_exception();
    }
    return outcome;
}

} // namespace

LibraryImportService::LibraryImportService(std::shared_ptr<LibraryRepository> repository)
    : m_repository(std::move(repository))
{
}

QString LibraryImportService::toString(LibraryImportMode mode)
{
    return mode == LibraryImportMode::copy ? QStringLiteral("LibraryImportMode.copy")
                                           : QStringLiteral("LibraryImportMode.move");
}

QCoro::Task<QString> LibraryImportService::destination(std::optional<QString> collectionId, QString libraryRoot)
{
    QString folder = LibraryPathPolicy::resolve(libraryRoot);
    if (collectionId) {
        QCoro::Task<Result<QString>> resolving = m_repository->resolveCollectionPath(*collectionId, folder);
        const Result<QString> resolved = co_await resolving;
        folder = LibraryPathPolicy::resolve(resolved.dataOrThrow());
    }
    m_paths.ensureCollectionDirectory(folder);
    if (!QFileInfo(folder).isDir())
        throwLibraryStorage(QStringLiteral("The destination folder is unavailable"), folder);
    co_return folder;
}

QCoro::Task<Result<LibraryImportReport>> LibraryImportService::importFiles(std::optional<QString> collectionId,
                                                                           QString libraryRoot, LibraryImportMode mode,
                                                                           QStringList files)
{
    return runCatching<LibraryImportReport>(
        [this, collectionId, libraryRoot, mode, files] { return doImportFiles(collectionId, libraryRoot, mode, files); });
}

QCoro::Task<Result<LibraryImportReport>> LibraryImportService::importFolder(std::optional<QString> collectionId,
                                                                            QString libraryRoot, LibraryImportMode mode,
                                                                            QString folder)
{
    return runCatching<LibraryImportReport>(
        [this, collectionId, libraryRoot, mode, folder] { return doImportFolder(collectionId, libraryRoot, mode, folder); });
}

QCoro::Task<LibraryImportReport> LibraryImportService::doImportFiles(std::optional<QString> collectionId,
                                                                     QString libraryRoot, LibraryImportMode mode,
                                                                     QStringList files)
{
    QCoro::Task<QString> resolving = destination(collectionId, libraryRoot);
    const QString folder = co_await resolving;
    QStringList sources;
    QSet<QString> taken;
    for (const QString& file : files) {
        const QString path = LibraryPathPolicy::resolve(file);
        if (taken.contains(path))
            continue;
        taken.insert(path);
        sources << path;
    }
    QFuture<ImportOutcome> copying = runConcurrently([sources, folder, mode] {
        ImportOutcome outcome;
        try {
            for (const QString& source : sources) {
                // A folder, or nothing, at a given path is passed over without counting. A name whose
                // bytes were not text reaches here with them replaced, and so names no file: it is
                // still a file the user picked, and is named as one that did not come.
                if (!QFileInfo(source).isFile()) {
                    if (source.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(source))
                        outcome.skipped << LibraryImportSkip{source, LibraryImportSkip::Reason::nameNotText, {}};
                    continue;
                }
                if (transferImportFile(source, folder, LibraryPathPolicy::nameOf(source), mode))
                    ++outcome.count;
            }
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    const ImportOutcome outcome = co_await copying;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return LibraryImportReport{outcome.count, outcome.skipped};
}

QCoro::Task<LibraryImportReport> LibraryImportService::doImportFolder(std::optional<QString> collectionId,
                                                                      QString libraryRoot, LibraryImportMode mode,
                                                                      QString folder)
{
    const QString source = LibraryPathPolicy::resolve(folder);
    if (!importEntryIsDirectory(source))
        throwLibraryStorage(QStringLiteral("The selected folder is unavailable"), source);
    QCoro::Task<QString> resolving = destination(collectionId, libraryRoot);
    const QString target = co_await resolving;
    const QString realSource = LibraryPathPolicy::resolve(QFileInfo(source).canonicalFilePath());
    const QString realTarget = LibraryPathPolicy::resolve(QFileInfo(target).canonicalFilePath());
    if (LibraryPathPolicy::isSameOrWithin(realTarget, realSource))
        throwLibraryStorage(QStringLiteral("The selected folder contains the Library destination"), source);
    const LibraryPathPolicy paths = m_paths;
    QFuture<ImportOutcome> copying =
        runConcurrently([source, target, mode, paths] { return importFolderTree(source, target, mode, paths); });
    const ImportOutcome outcome = co_await copying;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return LibraryImportReport{outcome.count, outcome.skipped};
}

} // namespace tarvo
