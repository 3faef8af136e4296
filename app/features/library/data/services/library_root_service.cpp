/*
 * Keeps the library's root folder as a database setting and moves the library to another folder on
 * request. A change that copies files writes a JSON record of both roots and a phase, copies and
 * compares the trees, rewrites stored paths, stores the new root and then clears the record; a
 * later call for the same target picks up a record left behind. While a record is pending,
 * isConfirmed answers false and doConfirm refuses. A change without copying leaves files and paths
 * in place and refreshes only the availability of the old root's assets.
 */
#include "features/library/data/services/library_root_service.h"

#include "core/database/download_statuses.h"
#include "core/database/queries/library_queries.h"
#include "core/database/queries/settings_queries.h"
#include "core/utils/concurrent_run.h"
#include "features/library/data/services/library_file_operations.h"
#include "core/database/table_family.h"
#include "core/utils/file_system_exception.h"
#include "features/library/domain/services/library_errors.h"
#include "features/library/domain/services/library_path_policy.h"

#include <QCoroFuture>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace tarvo {

// Both optional parts switch a check off when absent: with an empty lease function changeRoot runs
// without asking for admission, and without a home directory the home test in
// ensureSafeDestination is skipped.
LibraryRootService::LibraryRootService(std::shared_ptr<LibraryLocalDatasource> datasource, InstallLease lease,
                                       std::optional<QString> homeDirectory, std::shared_ptr<LibraryFileOperations> steps)
    : m_datasource(std::move(datasource)), m_lease(std::move(lease)), m_home(std::move(homeDirectory)),
      m_steps(std::move(steps))
{
}

// The form in which roots are compared: two paths count as the same root when these strings are
// equal. It is static so that the database callbacks can use it without the service.
QString LibraryRootService::identity(const QString& path) { return LibraryPathPolicy::resolve(path.trimmed()); }

QCoro::Task<std::optional<QString>> LibraryRootService::confirmedRoot()
{
    QCoro::Task<std::optional<QString>> read = m_datasource->run<std::optional<QString>>(
        [](db::SqliteConnection& c) { return db::getSetting(c, kConfirmedRootSetting); });
    co_return co_await read;
}

// More than a query: it may clear a finished change's record, and it settles every asset marked
// detached by looking for its file. Only then is the path compared with the stored root.
QCoro::Task<bool> LibraryRootService::isConfirmed(QString path)
{
    QCoro::Task<void> settling = settleRecordOfConfirmedRoot();
    co_await settling;
    struct State {
        bool pending = false;
        std::vector<db::PhysicalAssetRow> detached;
        std::optional<QString> confirmed;
    };
    QCoro::Task<State> read = m_datasource->run<State>([](db::SqliteConnection& c) {
        State state;
        state.pending = !db::getSetting(c, kRootOperationSetting).value_or(QString()).trimmed().isEmpty();
        // The answer is already no, so the assets are not read and the detached ones keep their
        // mark until the change is over.
        if (state.pending)
            return state;
        for (const db::PhysicalAssetRow& asset : db::selectAllPhysicalAssets(c))
            if (asset.availability == QLatin1String("detached"))
                state.detached.push_back(asset);
        state.confirmed = db::getSetting(c, kConfirmedRootSetting);
        return state;
    });
    const State state = co_await read;
    if (state.pending)
        co_return false;
    if (!state.detached.empty()) {
        std::vector<std::pair<QString, QString>> availability;
        // The disk is looked at between the two database calls, so neither the read nor the
        // transaction waits on file access.
        for (const db::PhysicalAssetRow& asset : state.detached)
            availability.emplace_back(asset.id, LibraryFileOperations::isFile(LibraryPathPolicy::pathIn(asset.path, asset.filename))
                                                    ? QStringLiteral("available")
                                                    : QStringLiteral("missing"));
        QCoro::Task<void> write = m_datasource->transactionVoid([availability](db::SqliteConnection& c) {
            for (const auto& [id, value] : availability)
                db::setPhysicalAssetAvailability(c, id, value);
        });
        co_await write;
    }
    // The stored root was put through identity() by storeConfirmed, so only the argument needs it
    // here. With no root stored yet the answer is false.
    co_return state.confirmed && *state.confirmed == identity(path);
}

} // namespace tarvo

// ---- confirming and changing the root

namespace tarvo {

namespace {

// True when the folders are equal or either one holds the other, so both directions are tested: /a
// and /a/b intersect, /a/b and /a/c do not.
bool intersect(const QString& a, const QString& b)
{
    return LibraryPathPolicy::isSameOrWithin(a, b) || LibraryPathPolicy::isSameOrWithin(b, a);
}

// Directories and file lengths below a folder, relative to it; a link anywhere refuses.
struct TreeSnapshot {
    QSet<QString> directories;
    QHash<QString, qint64> files;
    // Compares names and file lengths, not contents. Equal counts make a one-way lookup enough:
    // {a, b} against {a, b, c} fails on the count, and {a, b} against {a, c} fails when b is not
    // found.
    bool matches(const TreeSnapshot& other) const
    {
        if (directories.size() != other.directories.size() || files.size() != other.files.size())
            return false;
        for (const QString& d : directories)
            if (!other.directories.contains(d))
                return false;
        for (auto it = files.begin(); it != files.end(); ++it)
            if (!other.files.contains(it.key()) || other.files.value(it.key()) != it.value())
                return false;
        return true;
    }
};

// The directory iterator passes over a folder it may not open as if it were empty, which would let
// a move verify a copy that lacks that folder's files; such a folder ends the listing instead.
void requireListableRootFolder(const QString& folder)
{
    DIR* listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing) {
        // Saved at once, because a later library call may overwrite errno.
        const int code = errno;
        throw FileSystemException(QStringLiteral("Cannot read folder"), folder, QString::fromLocal8Bit(std::strerror(code)),
                                  code);
    }
    ::closedir(listing);
}

// Lists everything below the folder at any depth. Hidden and System bring in dot files and links
// whose target is gone, which the default filters would leave out.
QList<QFileInfo> listBelow(const QString& folder)
{
    QList<QFileInfo> out;
    requireListableRootFolder(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Links are not opened and the iterator does not descend into them, but they stay in the
        // list so that the callers can refuse them.
        if (info.isDir() && !info.isSymLink())
            requireListableRootFolder(info.filePath());
        out << info;
    }
    return out;
}

TreeSnapshot snapshotOf(const QString& folder)
{
    TreeSnapshot snapshot;
    const QDir base(folder);
    for (const QFileInfo& info : listBelow(folder)) {
        const QString rel = base.relativeFilePath(info.filePath());
        // The link test has to come first: isDir() and isFile() follow a link and would describe
        // its target instead.
        if (info.isSymLink())
            throwLibraryValidation(
                QStringLiteral("Library Root contains a symbolic link or reparse point that cannot be copied safely"));
        if (info.isDir())
            snapshot.directories.insert(rel);
        else if (info.isFile())
            snapshot.files.insert(rel, info.size());
    }
    return snapshot;
}

// Copies the tree over whatever is at the destination and may be run again on a partial copy. It
// stops at the first failure and leaves what was copied so far; the source is only read.
void copyTree(const QString& from, const QString& to)
{
    const QDir base(from);
    for (const QFileInfo& info : listBelow(from)) {
        const QString target = LibraryPathPolicy::pathIn(to, base.relativeFilePath(info.filePath()));
        if (info.isSymLink())
            throwLibraryValidation(
                QStringLiteral("Library Root contains a symbolic link or reparse point that cannot be moved safely"));
        if (info.isDir()) {
            LibraryFileOperations().createDirectories(target);
        } else if (info.isFile()) {
            // Creating the parent here as well means that a file does not depend on its folder
            // having been listed first.
            LibraryFileOperations().createDirectories(QFileInfo(target).path());
            // QFile::copy refuses an existing target, so a file left by an interrupted copy has to
            // go first. It is copied again in full, even when its length already matches.
            QFile::remove(target);
            if (!QFile::copy(info.filePath(), target))
                throw FileSystemException(QStringLiteral("Cannot copy file"), info.filePath());
        }
    }
}

// Tells whether a stored place has its counterpart in the new root. Both must exist, be no link
// and be of the same kind; files must also have equal lengths, while two folders match without a
// look inside.
bool sameCopiedEntity(const QString& copy, const QString& source)
{
    const QFileInfo a(copy), b(source);
    if (a.isSymLink() || b.isSymLink() || !a.exists() || !b.exists())
        return false;
    if (a.isDir() && b.isDir())
        return true;
    return a.isFile() && b.isFile() && a.size() == b.size();
}

bool isTerminal(const QString& status)
{
    return isIn(downloadStatusFromDbString(status), DownloadStatusSet::finished);
}

} // namespace

// Throws unless the target may become the root. Only the home folder itself is refused, so with
// home /home/u the folder /home/u/Media passes. Overlap with the current root is refused in both
// directions, because a target inside it would become part of the tree being copied. Passing no
// current root skips that last test.
void LibraryRootService::ensureSafeDestination(const std::optional<QString>& currentRoot, const QString& target) const
{
    const QString id = identity(target);
    if (id == QLatin1String("/"))
        throwLibraryValidation(QStringLiteral("Choose a folder instead of a drive or filesystem root"));
    if (m_home && !m_home->trimmed().isEmpty() && identity(*m_home) == id)
        throwLibraryValidation(QStringLiteral("Choose a folder inside your home directory, not home itself"));
    if (currentRoot && intersect(identity(*currentRoot), id))
        throwLibraryValidation(QStringLiteral("Choose a folder outside the current Library Root to avoid losing files"));
}

// Proves write access by writing one byte instead of reading permission flags, and creates the
// folder if needed. The random name keeps the probe from hitting an existing file.
void LibraryRootService::verifyWritable(const QString& folder)
{
    LibraryFileOperations().createDirectories(folder);
    const QString probe = LibraryPathPolicy::pathIn(
        folder, QStringLiteral(".pelkin-write-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".tmp"));
    QFile file(probe);
    const bool written = file.open(QIODevice::WriteOnly) && file.write(QByteArray(1, '\0')) == 1 && file.flush();
    // Taken before close(), which resets the error text.
    const QString error = file.errorString();
    file.close();
    // Removed whether or not the write worked: in a copying change the target is later compared
    // with the source, and a leftover probe would make them differ.
    QFile::remove(probe);
    if (!written)
        throw PermissionException(AppException::permission(QStringLiteral("Library Root is not writable: ") + error, folder));
}

// Replaces the whole record, so at most one change is pending at a time. The step is reported only
// after the record is stored.
QCoro::Task<void> LibraryRootService::writeRecord(QString oldRoot, QString newRoot, QString phase)
{
    const QString record = QString::fromUtf8(db::orderedJsonText(
        {{QStringLiteral("oldRoot"), oldRoot}, {QStringLiteral("newRoot"), newRoot}, {QStringLiteral("phase"), phase}}));
    QCoro::Task<void> write = m_datasource->runVoid([record](db::SqliteConnection& c) { db::setSetting(c, kRootOperationSetting, record); });
    co_await write;
    m_steps->step(QStringLiteral("root_change:") + phase);
}

// An empty text stands for no record; the readers trim the setting and test it for emptiness, so a
// missing setting and an empty one mean the same.
QCoro::Task<void> LibraryRootService::clearRecord()
{
    QCoro::Task<void> write = m_datasource->runVoid([](db::SqliteConnection& c) { db::setSetting(c, kRootOperationSetting, QString()); });
    co_await write;
}

QCoro::Task<void> LibraryRootService::storeConfirmed(QString root)
{
    const QString id = identity(root);
    QCoro::Task<void> write = m_datasource->runVoid([id](db::SqliteConnection& c) { db::setSetting(c, kConfirmedRootSetting, id); });
    co_await write;
}

// Runs before anything else reads the record, so that what the callers then find is a change still
// unfinished. With /b recorded as the new root, a confirmed root of /b clears the record, while a
// confirmed root of /a leaves it pending.
QCoro::Task<void> LibraryRootService::settleRecordOfConfirmedRoot()
{
    // A stop between storing the new root and clearing the record leaves a record whose change
    // is done: it would otherwise block the library for good.
    QCoro::Task<bool> check = m_datasource->run<bool>([](db::SqliteConnection& c) {
        const QString record = db::getSetting(c, kRootOperationSetting).value_or(QString()).trimmed();
        const auto confirmed = db::getSetting(c, kConfirmedRootSetting);
        if (record.isEmpty() || !confirmed)
            return false;
        // Text that is not a JSON object gives an empty object here, hence an empty newRoot, and
        // the record is left as it is.
        const QJsonObject object = QJsonDocument::fromJson(record.toUtf8()).object();
        const QString newRoot = object.value(QStringLiteral("newRoot")).toString();
        if (newRoot.isEmpty() || LibraryRootService::identity(newRoot) != *confirmed)
            return false;
        db::setSetting(c, kRootOperationSetting, QString());
        return true;
    });
    co_await check;
}

QCoro::Task<Result<void>> LibraryRootService::confirm(QString path)
{
    return runCatching<void>([this, path] { return doConfirm(path); });
}

// Makes a folder the root without copying or rewriting anything. The checks run from the path
// itself to the database state to a trial write, and the setting is stored last, so a refusal
// leaves the earlier root in force.
QCoro::Task<void> LibraryRootService::doConfirm(QString path)
{
    if (path.trimmed().isEmpty())
        throwLibraryValidation(QStringLiteral("Choose a Library Root before continuing"));
    const QString target = LibraryPathPolicy::resolve(path.trimmed());
    ensureSafeDestination(std::nullopt, target);
    LibraryPathPolicy().ensureCollectionDirectory(target);
    QCoro::Task<void> settling = settleRecordOfConfirmedRoot();
    co_await settling;
    struct State {
        bool pending = false;
        std::optional<QString> confirmed;
        qint64 collections = 0;
        qint64 journal = 0;
    };
    QCoro::Task<State> read = m_datasource->run<State>([](db::SqliteConnection& c) {
        State s;
        s.pending = !db::getSetting(c, kRootOperationSetting).value_or(QString()).trimmed().isEmpty();
        s.confirmed = db::getSetting(c, kConfirmedRootSetting);
        s.collections = db::selectLibraryCollections(c).size();
        s.journal = db::countLibraryFileOperations(c);
        return s;
    });
    const State state = co_await read;
    if (state.pending)
        throwLibraryValidation(QStringLiteral("Finish the pending Library Root recovery first"));
    // Confirming the same root again is allowed at any time; a different one is accepted only
    // while there are no collections.
    if (state.confirmed && *state.confirmed != identity(target) && state.collections > 0)
        throwLibraryValidation(QStringLiteral("Library Root cannot change while Collections exist"));
    if (state.journal > 0)
        throwLibraryValidation(QStringLiteral("Finish Library recovery before changing Library Root"));
    verifyWritable(target);
    QCoro::Task<void> store = storeConfirmed(target);
    co_await store;
}

// Holds the lease for the whole change when there is a lease function, and refuses at once when
// none is granted.
QCoro::Task<Result<void>> LibraryRootService::changeRoot(bool copyExisting, QString newRoot)
{
    ProcessWorkAdmissionGate::Lease lease;
    if (m_lease) {
        lease = m_lease();
        if (!lease) {
            // The refusal is thrown inside runCatching so that it reaches the caller as a Result,
            // like the other failures. The co_return after the throw is what makes the lambda a
            // coroutine.
            QCoro::Task<Result<void>> refused = runCatching<void>([]() -> QCoro::Task<void> {
                throwLibraryValidation(QStringLiteral("Wait for the current download action before changing the Library Root"));
                co_return;
            });
            co_return co_await refused;
        }
    }
    QCoro::Task<Result<void>> change = runCatching<void>([this, copyExisting, newRoot] { return doChange(copyExisting, newRoot); });
    // A failure arrives here as a value, not as an exception, so the release below is reached
    // after a failed change too.
    const Result<void> result = co_await change;
    if (lease)
        lease->release();
    co_return result;
}

// Takes one of four ways: resume a pending record, confirm a first root, copy the library, or
// switch folders and leave the old files where they are.
QCoro::Task<void> LibraryRootService::doChange(bool copyExisting, QString newRoot)
{
    QCoro::Task<void> settling = settleRecordOfConfirmedRoot();
    co_await settling;
    QCoro::Task<std::optional<QString>> reading = confirmedRoot();
    const std::optional<QString> current = co_await reading;
    if (newRoot.trimmed().isEmpty())
        throwLibraryValidation(QStringLiteral("Choose a Library Root before continuing"));
    const QString target = LibraryPathPolicy::resolve(newRoot.trimmed());
    ensureSafeDestination(current, target);

    QCoro::Task<std::pair<QString, qint64>> state = m_datasource->run<std::pair<QString, qint64>>([](db::SqliteConnection& c) {
        return std::pair<QString, qint64>(db::getSetting(c, kRootOperationSetting).value_or(QString()).trimmed(),
                                          db::countLibraryFileOperations(c));
    });
    const auto [record, journalRows] = co_await state;
    // A pending record decides the course: the call must name the recorded new root, and the old
    // root comes from the record. The copyExisting argument plays no part here.
    if (!record.isEmpty()) {
        const QJsonObject object = QJsonDocument::fromJson(record.toUtf8()).object();
        const QString oldRoot = object.value(QStringLiteral("oldRoot")).toString();
        const QString recordedNew = object.value(QStringLiteral("newRoot")).toString();
        const QString phase = object.value(QStringLiteral("phase")).toString();
        if (oldRoot.isEmpty() || recordedNew.isEmpty() || identity(recordedNew) != identity(target))
            throwLibraryValidation(QStringLiteral("Finish the pending Library Root recovery first"));
        // The recorded pair is tested again, because the check above used the confirmed root and
        // not the recorded old one.
        ensureSafeDestination(oldRoot, recordedNew);
        if (phase != QLatin1String("copying") && phase != QLatin1String("copied"))
            throwLibraryValidation(QStringLiteral("The pending Library copy state is invalid"));
        QCoro::Task<void> active = ensureNoActiveDownloads(oldRoot, recordedNew);
        co_await active;
        QCoro::Task<void> resuming = resume(phase == QLatin1String("copied"), recordedNew, oldRoot);
        co_await resuming;
        co_return;
    }
    if (!current) {
        QCoro::Task<void> confirming = doConfirm(target);
        co_await confirming;
        co_return;
    }
    if (journalRows > 0)
        throwLibraryValidation(QStringLiteral("Finish Library recovery before changing Library Root"));
    if (copyExisting) {
        if (!LibraryFileOperations::isDirectory(*current))
            throwLibraryStorage(QStringLiteral("The current Library Root is unavailable"), *current);
        // An empty target is needed for the later comparison, in which any extra file or folder
        // would count as a mismatch.
        if (LibraryFileOperations::exists(target) && LibraryFileOperations::hasEntries(target))
            throwLibraryValidation(QStringLiteral("Choose an empty folder when moving the Library"));
        // Recorded before the target is touched, so a stop during the copy leaves a trace that the
        // next call for this target can resume.
        QCoro::Task<void> copying = writeRecord(*current, target, QStringLiteral("copying"));
        co_await copying;
        std::exception_ptr failure;
        try {
            QCoro::Task<void> active = ensureNoActiveDownloads(*current, target);
            co_await active;
            verifyWritable(target);
            QCoro::Task<void> copy = copyAndVerify(*current, target);
            co_await copy;
            QCoro::Task<void> copied = writeRecord(*current, target, QStringLiteral("copied"));
            co_await copied;
        } catch (...) {
            failure = std::current_exception();
        }
        // The clean-up waits until after the handler because co_await is not allowed inside a
        // catch block. With the record cleared, the old root simply stays the confirmed one.
        if (failure) {
            QCoro::Task<void> clear = clearRecord();
            co_await clear;
            std::rethrow_exception(failure);
        }
        // A download may have started during the copy, so the test is repeated before paths
        // change. From here on a failure leaves the "copied" record in place, and a call for the
        // same target resumes it.
        QCoro::Task<void> again = ensureNoActiveDownloads(*current, target);
        co_await again;
        QCoro::Task<void> rewrite = rewriteRootPaths(*current, target);
        co_await rewrite;
    } else {
        verifyWritable(target);
        // No record is needed on this path, since no files are copied and no stored paths change.
        QCoro::Task<void> retain = retainOldLibrary(*current);
        co_await retain;
    }
    // The order matters: a stop after this write is recognised by settleRecordOfConfirmedRoot,
    // which clears the record. Clearing first would lose the pending change if the new root were
    // then not stored.
    QCoro::Task<void> store = storeConfirmed(target);
    co_await store;
    QCoro::Task<void> clear = clearRecord();
    co_await clear;
}

QCoro::Task<void> LibraryRootService::resume(bool copied, QString newRoot, QString oldRoot)
{
    // An old root that is still there is copied and compared again in full, whatever phase was
    // recorded, because its files may have changed since the stop.
    if (LibraryFileOperations::isDirectory(oldRoot)) {
        verifyWritable(newRoot);
        std::exception_ptr failure;
        try {
            QCoro::Task<void> copy = copyAndVerify(oldRoot, newRoot);
            co_await copy;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            QCoro::Task<void> clear = clearRecord();
            co_await clear;
            std::rethrow_exception(failure);
        }
        QCoro::Task<void> mark = writeRecord(oldRoot, newRoot, QStringLiteral("copied"));
        co_await mark;
    } else if (!(copied && LibraryFileOperations::isDirectory(newRoot))) {
        QCoro::Task<void> clear = clearRecord();
        co_await clear;
        throwLibraryStorage(QStringLiteral("The current Library Root is unavailable. The incomplete copy was kept."), oldRoot);
    } else {
        verifyWritable(newRoot);
    }
    QCoro::Task<void> active = ensureNoActiveDownloads(oldRoot, newRoot);
    co_await active;
    QCoro::Task<void> rewrite = rewriteRootPaths(oldRoot, newRoot);
    co_await rewrite;
    QCoro::Task<void> store = storeConfirmed(newRoot);
    co_await store;
    QCoro::Task<void> clear = clearRecord();
    co_await clear;
}

// Throws when an unfinished download saves into, below or above either root. With /lib as a root,
// a save path of /lib/videos refuses the change. Finished downloads and rows with a blank save
// path do not count.
QCoro::Task<void> LibraryRootService::ensureNoActiveDownloads(QString first, QString second)
{
    QCoro::Task<bool> check = m_datasource->run<bool>([first, second](db::SqliteConnection& c) {
        for (const db::DownloadPlace& row : db::selectDownloadPlaces(c))
            if (!isTerminal(row.status) && !row.savePath.trimmed().isEmpty()
                && (intersect(row.savePath, first) || intersect(row.savePath, second)))
                return true;
        return false;
    });
    if (co_await check)
        throwLibraryValidation(QStringLiteral("Finish or cancel active downloads before changing the Library Root"));
}

// Compares three listings. The source before and after the copy must agree, which catches a file
// that grew from 100 to 150 bytes meanwhile; the source and the copy must agree too, which catches
// missing and extra entries. Nothing is deleted on either side when this fails.
QCoro::Task<void> LibraryRootService::copyAndVerify(QString from, QString to)
{
    // The walks and copies run off the GUI thread; their failure comes back as a value.
    QFuture<std::exception_ptr> work = runConcurrently([from, to]() -> std::exception_ptr {
        try {
            const TreeSnapshot before = snapshotOf(from);
            copyTree(from, to);
            const TreeSnapshot after = snapshotOf(from);
            const TreeSnapshot copy = snapshotOf(to);
            if (!before.matches(after) || !after.matches(copy))
                throwLibraryStorage(QStringLiteral("Library copy could not be verified. The original files were kept."), QString());
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    });
    const std::exception_ptr failure = co_await work;
    if (failure)
        std::rethrow_exception(failure);
}

// Plans new folders for downloads and assets first and writes them together afterwards. Running it
// again does no harm: a row already under the new root lies outside the old one and is passed
// over.
QCoro::Task<void> LibraryRootService::rewriteRootPaths(QString oldRoot, QString newRoot)
{
    QCoro::Task<std::pair<std::vector<db::DownloadPlace>, std::vector<db::PhysicalAssetRow>>> read =
        m_datasource->run<std::pair<std::vector<db::DownloadPlace>, std::vector<db::PhysicalAssetRow>>>([](db::SqliteConnection& c) {
            std::vector<db::DownloadPlace> downloads;
            for (const db::DownloadPlace& place : db::selectDownloadPlaces(c))
                if (!place.isVaulted)
                    downloads.push_back(place);
            return std::make_pair(downloads, db::selectAllPhysicalAssets(c));
        });
    const auto [downloads, assets] = co_await read;
    // Maps a folder from the old root to the new one. From /a to /b, /a/x/y becomes /b/x/y and /a
    // itself, whose relative path is ".", becomes /b; /c lies outside and gives nothing.
    auto moved = [&](const QString& folder) -> std::optional<QString> {
        const QString rel = LibraryPathPolicy::relative(folder, oldRoot);
        if (LibraryPathPolicy::climbsOut(rel))
            return std::nullopt;
        return rel == QLatin1String(".") ? LibraryPathPolicy::resolve(newRoot) : LibraryPathPolicy::pathIn(newRoot, rel);
    };
    QList<std::pair<qint64, QString>> downloadPlans;
    for (const db::DownloadPlace& d : downloads) {
        if (!isTerminal(d.status))
            continue;
        const auto folder = moved(d.savePath);
        // The row is planned only when the entry is found at both places and matches; otherwise it
        // keeps its old folder.
        if (folder && sameCopiedEntity(LibraryPathPolicy::pathIn(*folder, d.filename), LibraryPathPolicy::pathIn(d.savePath, d.filename)))
            downloadPlans.append({d.id, *folder});
    }
    QList<std::pair<QString, QString>> assetPlans;
    for (const db::PhysicalAssetRow& a : assets) {
        const auto folder = moved(a.path);
        if (folder && sameCopiedEntity(LibraryPathPolicy::pathIn(*folder, a.filename), LibraryPathPolicy::pathIn(a.path, a.filename)))
            assetPlans.append({a.id, *folder});
    }
    // One transaction for both lists, so downloads and assets cannot end up naming different roots
    // for the same files.
    QCoro::Task<void> write = m_datasource->transactionVoid([downloadPlans, assetPlans](db::SqliteConnection& c) {
        db::rewriteRootPaths(c, downloadPlans, assetPlans);
    });
    co_await write;
    m_steps->step(QStringLiteral("root_change:rewritten"));
}

// Used when the library is not copied: assets below the old root keep their paths and are marked
// by whether their file is there now. Assets elsewhere are not touched.
QCoro::Task<void> LibraryRootService::retainOldLibrary(QString oldRoot)
{
    QCoro::Task<std::vector<db::PhysicalAssetRow>> read = m_datasource->run<std::vector<db::PhysicalAssetRow>>(
        [](db::SqliteConnection& c) { return db::selectAllPhysicalAssets(c); });
    const std::vector<db::PhysicalAssetRow> assets = co_await read;
    std::vector<std::pair<QString, QString>> availability;
    for (const db::PhysicalAssetRow& a : assets) {
        const QString file = LibraryPathPolicy::pathIn(a.path, a.filename);
        if (LibraryPathPolicy::isSameOrWithin(file, oldRoot))
            availability.emplace_back(a.id, LibraryFileOperations::isFile(file) ? QStringLiteral("available")
                                                                               : QStringLiteral("missing"));
    }
    if (availability.empty())
        co_return;
    QCoro::Task<void> write = m_datasource->transactionVoid([availability](db::SqliteConnection& c) {
        for (const auto& [id, value] : availability)
            db::setPhysicalAssetAvailability(c, id, value);
    });
    co_await write;
}

} // namespace tarvo
