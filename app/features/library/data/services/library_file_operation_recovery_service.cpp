/*
 * Finishes or closes journalled library operations that were interrupted between their disk step
 * and their database step. recover reads the journal once and passes the rows one by one to
 * recoverRow, which picks a handler by kind. A handler compares what is on disk with what the rows
 * say, then drops the entry, brings the database or folder into line, or answers unresolved. An
 * unresolved entry stays in the journal, so a later pass meets it again. Handlers must therefore
 * cope with work that an earlier pass had already committed.
 */
#include "features/library/data/services/library_file_operation_recovery_service.h"

#include "core/errors/caught_error_text.h"
#include "core/database/queries/library_queries.h"
#include "core/database/queries/media_identity_queries.h"
#include "core/errors/app_exception.h"
#include "core/errors/general_errors.h"
#include "core/errors/result.h"
#include "core/logging/app_logger.h"
#include "features/library/domain/rules/collection_name_policy.h"
#include "features/library/domain/services/library_path_policy.h"

#include <QHash>
#include <QSet>

namespace tarvo {

namespace {

using Rows = db::LibraryCollectionRows;

// The collection's folder from the rows: the root joined with the names from the top down.
QString folderOf(const QString& root, const Rows& rows, const QString& collectionId)
{
    // The map points into rows, so it is valid only while rows is unchanged.
    QHash<QString, const db::LibraryCollectionRow*> byId;
    for (const auto& row : rows)
        byId.insert(row.id, &row);
    QStringList names;
    // Parent links come from stored data; without this set, a loop such as A under B under A would
    // never end.
    QSet<QString> visited;
    std::optional<QString> current = collectionId;
    while (current) {
        if (visited.contains(*current))
            throw StateError(QStringLiteral("Collection cycle detected"));
        visited.insert(*current);
        const db::LibraryCollectionRow* row = byId.value(*current);
        if (!row)
            throw StateError(QStringLiteral("Collection missing: ") + *current);
        // The walk climbs from the collection to the top, so prepending gives top-down order. With
        // root /lib, Noir under Films gives [Noir], then [Films, Noir], and so /lib/Films/Noir.
        names.prepend(row->name);
        current = row->parentId;
    }
    return LibraryPathPolicy::resolve(root + QLatin1Char('/') + names.join(QLatin1Char('/')));
}

// Tells the root apart from an unknown folder, since neither has a collection id: found without an
// id is the root, not found means no collection has that folder.
struct DirectoryMatch {
    bool found = false;
    std::optional<QString> collectionId;
};

DirectoryMatch collectionForDirectory(const QString& root, const Rows& rows, const QString& folder)
{
    if (LibraryPathPolicy::samePath(root, folder))
        return {true, std::nullopt};
    // Paths are derived from the names for one row after another until one matches. A cycle or
    // missing parent met on the way throws, even when that row has nothing to do with the folder
    // sought.
    for (const auto& row : rows)
        if (LibraryPathPolicy::samePath(folderOf(root, rows, row.id), folder))
            return {true, row.id};
    return {};
}

// Re-roots the recorded folders of the subtree's downloads (their files go with them).
void rewriteDownloadPaths(db::SqliteConnection& c, const LibraryFileUsagePolicy& usage, const QString& collectionId,
                          const QString& oldPath, const QString& newPath)
{
    // Runs inside the caller's transaction, so the paths change together with the collection row
    // or not at all. Moving /lib/A to /lib/B turns a save path /lib/A/x into relative x and then
    // /lib/B/x.
    for (const db::Download& download : db::downloadsInCollectionSubtree(c, collectionId)) {
        const QString rel = LibraryPathPolicy::relative(download.savePath, oldPath);
        // A save path that climbs out of the old folder was never inside it: it stays.
        if (LibraryPathPolicy::climbsOut(rel))
            continue;
        // The relative path is "." when the download sits directly in the moved folder; the new
        // folder is then used as it is, with nothing joined to it.
        const QString newSavePath = rel == QLatin1String(".") ? LibraryPathPolicy::resolve(newPath)
                                                              : LibraryPathPolicy::pathIn(newPath, rel);
        // Conversion inputs name whole files, so the pair is built from folder and file name. The
        // old half needs the save path as it was before the update below.
        usage.rewriteInactiveConversionInputs(c, {{LibraryPathPolicy::pathIn(download.savePath, download.filename),
                                                   LibraryPathPolicy::pathIn(newSavePath, download.filename)}});
        db::updateDownloadAndMediaAssetLocation(c, download.id, download.filename, newSavePath);
    }
    // Files found on disk in the subtree follow their folder too.
    for (const db::PhysicalAssetRow& asset : db::selectAllPhysicalAssets(c)) {
        // These assets are not selected by collection, so the path test alone decides which of
        // them belong to the moved folder.
        const QString rel = LibraryPathPolicy::relative(asset.path, oldPath);
        if (LibraryPathPolicy::climbsOut(rel))
            continue;
        db::updatePhysicalAssetFolder(c, asset.id,
                                      rel == QLatin1String(".") ? LibraryPathPolicy::resolve(newPath)
                                                                : LibraryPathPolicy::pathIn(newPath, rel));
    }
}

} // namespace

LibraryFileOperationRecoveryService::LibraryFileOperationRecoveryService(
    std::shared_ptr<LibraryLocalDatasource> datasource, std::shared_ptr<LibraryFileUsagePolicy> usagePolicy,
    std::shared_ptr<LibraryFileOperations> files)
    : m_datasource(std::move(datasource)), m_usage(std::move(usagePolicy)), m_files(std::move(files))
{
}

QCoro::Task<LibraryRecoveryReport> LibraryFileOperationRecoveryService::recover(QString libraryRoot)
{
    const QString root = LibraryPathPolicy::resolve(libraryRoot.trimmed());
    QCoro::Task<std::vector<db::LibraryFileOperationRow>> read = m_datasource->run<std::vector<db::LibraryFileOperationRow>>(
        [](db::SqliteConnection& c) { return db::selectLibraryFileOperations(c); });
    const std::vector<db::LibraryFileOperationRow> rows = co_await read;
    LibraryRecoveryReport report;
    for (const db::LibraryFileOperationRow& row : rows) {
        Outcome outcome = Outcome::unresolved;
        std::exception_ptr failure;
        // The try block surrounds a single entry, so one that fails is logged and counted as
        // unresolved while the loop goes on with the rest.
        try {
            QCoro::Task<Outcome> handling = recoverRow(root, row);
            outcome = co_await handling;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            appLogger().error(QStringLiteral("Library recovery failed for ") + row.kind + QLatin1Char('/') + row.id,
                              caughtErrorText(failure));
            outcome = Outcome::unresolved;
        }
        switch (outcome) {
        case Outcome::recovered: ++report.recovered; break;
        case Outcome::discarded: ++report.discarded; break;
        case Outcome::unresolved: ++report.unresolved; break;
        }
    }
    co_return report;
}

QCoro::Task<LibraryFileOperationRecoveryService::Outcome>
LibraryFileOperationRecoveryService::recoverRow(QString root, db::LibraryFileOperationRow row)
{
    namespace op = db::library_operation;
    // The move, rename and reparent handlers get the root because they must match folders to
    // collections; the others work from the paths and ids in the entry alone.
    if (row.kind == op::downloadMove) {
        QCoro::Task<Outcome> t = downloadMove(root, row);
        co_return co_await t;
    }
    if (row.kind == op::collectionCreate) {
        QCoro::Task<Outcome> t = collectionCreate(row);
        co_return co_await t;
    }
    if (row.kind == op::organizationCollectionPrepare) {
        QCoro::Task<Outcome> t = provisionalCollection(row);
        co_return co_await t;
    }
    if (row.kind == op::collectionDelete) {
        QCoro::Task<Outcome> t = collectionDelete(row);
        co_return co_await t;
    }
    if (row.kind == op::collectionRename || row.kind == op::collectionReparent) {
        QCoro::Task<Outcome> t = collectionRenameOrReparent(root, row);
        co_return co_await t;
    }
    // An unknown kind is left in the journal untouched.
    co_return Outcome::unresolved;
}

// Closes an entry and hands the given outcome back, so a handler can end with it. Where a handler
// has database changes to make, this comes after their commit: if it fails, the entry survives and
// the next pass finds the work done.
QCoro::Task<LibraryFileOperationRecoveryService::Outcome>
LibraryFileOperationRecoveryService::dropOperation(QString id, Outcome outcome)
{
    QCoro::Task<void> t = m_datasource->runVoid([id](db::SqliteConnection& c) { db::deleteLibraryFileOperation(c, id); });
    co_await t;
    co_return outcome;
}

QCoro::Task<LibraryFileOperationRecoveryService::Outcome>
LibraryFileOperationRecoveryService::downloadMove(QString root, db::LibraryFileOperationRow row)
{
    if (!row.downloadId || !row.oldPath || !row.newPath)
        co_return Outcome::unresolved;
    const qint64 downloadId = *row.downloadId;
    // Both parts are read in one database call, so the download and the collections are seen
    // together.
    struct State {
        std::optional<db::Download> download;
        Rows collections;
    };
    QCoro::Task<State> read = m_datasource->run<State>([downloadId](db::SqliteConnection& c) {
        return State{db::selectDownloadRow(c, downloadId), db::selectLibraryCollections(c)};
    });
    const State state = co_await read;
    // The download's row is gone, so there is no location left to correct.
    if (!state.download) {
        QCoro::Task<Outcome> dropped = dropOperation(row.id, Outcome::discarded);
        co_return co_await dropped;
    }
    const QString oldPath = *row.oldPath;
    const QString newPath = *row.newPath;
    // When both paths name the same file, atOld and atNew are true together. The tests below must
    // not take that for two copies.
    const bool samePaths = LibraryPathPolicy::samePath(oldPath, newPath);
    const bool atOld = LibraryFileOperations::isFile(oldPath);
    const bool atNew = LibraryFileOperations::isFile(newPath);
    const QString recorded = LibraryPathPolicy::pathIn(state.download->savePath, state.download->filename);
    // The record already points at the new path and the file is there, so only the entry was left
    // over. A pass that committed the transaction below but did not drop the entry ends here next
    // time.
    if (LibraryPathPolicy::samePath(recorded, newPath) && atNew) {
        QCoro::Task<Outcome> dropped = dropOperation(row.id, Outcome::recovered);
        co_return co_await dropped;
    }
    // The file is only at the old path, so there is no finished move on disk to record.
    if (!samePaths && atOld && !atNew) {
        QCoro::Task<Outcome> dropped = dropOperation(row.id, Outcome::discarded);
        co_return co_await dropped;
    }
    // Either the file is missing from the new path, or different files exist at both paths and
    // nothing tells which one counts. Past this point the file is at the new path alone, or both
    // paths are the same.
    if (!atNew || (!samePaths && atOld))
        co_return Outcome::unresolved;
    // The collection is taken from the folder the file now lies in, not from the entry. For
    // /lib/Films/a.mp4 that is the collection whose folder is /lib/Films; for /lib/a.mp4 it is the
    // root, which has no id.
    const DirectoryMatch match = collectionForDirectory(root, state.collections, LibraryPathPolicy::parentOf(newPath));
    if (!match.found)
        co_return Outcome::unresolved;
    std::shared_ptr<LibraryFileUsagePolicy> usage = m_usage;
    const QString operationId = row.id;
    // Conversion inputs, location and assignment change in one transaction, so the record cannot
    // point to the new folder while still filed under the old collection. The closure copies its
    // values and shares ownership of the usage policy.
    QCoro::Task<void> finish = m_datasource->transactionVoid([=](db::SqliteConnection& c) {
        usage->rewriteInactiveConversionInputs(c, {{oldPath, newPath}});
        db::updateDownloadAndMediaAssetLocation(c, downloadId, LibraryPathPolicy::nameOf(newPath),
                                                LibraryPathPolicy::parentOf(newPath));
        // A file lying directly in the root belongs to no collection, so its assignments are
        // removed instead of replaced.
        if (match.collectionId)
            db::upsertCollectionAssignment(c, *match.collectionId, downloadId);
        else
            db::deleteCollectionAssignmentsOfDownload(c, downloadId);
        db::markLibraryFileOperation(c, operationId, db::library_operation::databaseCommitted);
    });
    co_await finish;
    QCoro::Task<Outcome> dropped = dropOperation(row.id, Outcome::recovered);
    co_return co_await dropped;
}

QCoro::Task<LibraryFileOperationRecoveryService::Outcome>
LibraryFileOperationRecoveryService::collectionCreate(db::LibraryFileOperationRow row)
{
    if (!row.collectionId || !row.newPath)
        co_return Outcome::unresolved;
    const QString collectionId = *row.collectionId;
    QCoro::Task<std::optional<db::LibraryCollectionRow>> read = m_datasource->run<std::optional<db::LibraryCollectionRow>>(
        [collectionId](db::SqliteConnection& c) { return db::selectLibraryCollection(c, collectionId); });
    const auto collection = co_await read;
    // Without a collection row the creation never took hold in the database. The entry is dropped
    // and the disk is not touched.
    if (!collection) {
        QCoro::Task<Outcome> dropped = dropOperation(row.id, Outcome::discarded);
        co_return co_await dropped;
    }
    // The row exists, so only the folder may be lacking. It is made before the entry is closed; if
    // this throws, the entry remains for another pass.
    m_files->createDirectories(*row.newPath);
    const QString operationId = row.id;
    QCoro::Task<void> close = m_datasource->runVoid([operationId](db::SqliteConnection& c) {
        db::markLibraryFileOperation(c, operationId, db::library_operation::databaseCommitted);
        db::deleteLibraryFileOperation(c, operationId);
    });
    co_await close;
    co_return Outcome::recovered;
}

// A provisional collection is kept once a download is assigned to it. Otherwise it is undone,
// unless its folder holds something.
QCoro::Task<LibraryFileOperationRecoveryService::Outcome>
LibraryFileOperationRecoveryService::provisionalCollection(db::LibraryFileOperationRow row)
{
    if (!row.collectionId || !row.newPath)
        co_return Outcome::unresolved;
    const QString collectionId = *row.collectionId;
    struct State {
        bool exists = false;
        qint64 assignments = 0;
    };
    QCoro::Task<State> read = m_datasource->run<State>([collectionId](db::SqliteConnection& c) {
        return State{db::selectLibraryCollection(c, collectionId).has_value(),
                     db::countCollectionAssignments(c, collectionId)};
    });
    const State state = co_await read;
    if (!state.exists) {
        QCoro::Task<Outcome> dropped = dropOperation(row.id, Outcome::discarded);
        co_return co_await dropped;
    }
    // At least one download is filed here, so the collection is in use and only the entry goes.
    if (state.assignments > 0) {
        QCoro::Task<Outcome> dropped = dropOperation(row.id, Outcome::recovered);
        co_return co_await dropped;
    }
    // Entries on disk without an assignment may be files the database does not know, so folder and
    // collection are both kept.
    const QString folder = *row.newPath;
    if (LibraryFileOperations::isDirectory(folder) && LibraryFileOperations::hasEntries(folder))
        co_return Outcome::unresolved;
    // The folder goes before the rows. If the pass stops in between, the next one finds no folder,
    // skips this step and still deletes the collection.
    if (LibraryFileOperations::isDirectory(folder))
        m_files->removeEmptyDirectory(folder);
    const QString operationId = row.id;
    // The collection and its entry are deleted in the same transaction, so dropOperation is not
    // needed afterwards.
    QCoro::Task<void> drop = m_datasource->transactionVoid([collectionId, operationId](db::SqliteConnection& c) {
        db::deleteLibraryCollection(c, collectionId);
        db::deleteLibraryFileOperation(c, operationId);
    });
    co_await drop;
    co_return Outcome::discarded;
}

QCoro::Task<LibraryFileOperationRecoveryService::Outcome>
LibraryFileOperationRecoveryService::collectionDelete(db::LibraryFileOperationRow row)
{
    if (!row.collectionId || !row.oldPath)
        co_return Outcome::unresolved;
    const QString collectionId = *row.collectionId;
    QCoro::Task<bool> read = m_datasource->run<bool>(
        [collectionId](db::SqliteConnection& c) { return db::selectLibraryCollection(c, collectionId).has_value(); });
    const bool rowExists = co_await read;
    const bool folderExists = LibraryFileOperations::isDirectory(*row.oldPath);
    // Row and folder agree in two cases: both present means the deletion did not happen
    // (discarded), both absent means it was completed (recovered).
    if (rowExists == folderExists) {
        QCoro::Task<Outcome> dropped = dropOperation(row.id, rowExists ? Outcome::discarded : Outcome::recovered);
        co_return co_await dropped;
    }
    // A folder without a row is left alone, because no collection row is there to say what it
    // belongs to.
    if (!rowExists)
        co_return Outcome::unresolved;
    const QString operationId = row.id;
    // Here the row is left but the folder is gone, so the deletion is finished in the database. If
    // the entry outlives this commit, the next pass finds both absent and reports it recovered.
    QCoro::Task<void> finish = m_datasource->transactionVoid([collectionId, operationId](db::SqliteConnection& c) {
        db::deleteLibraryCollection(c, collectionId);
        db::markLibraryFileOperation(c, operationId, db::library_operation::databaseCommitted);
    });
    co_await finish;
    QCoro::Task<Outcome> dropped = dropOperation(row.id, Outcome::recovered);
    co_return co_await dropped;
}

QCoro::Task<LibraryFileOperationRecoveryService::Outcome>
LibraryFileOperationRecoveryService::collectionRenameOrReparent(QString root, db::LibraryFileOperationRow row)
{
    if (!row.collectionId || !row.oldPath || !row.newPath)
        co_return Outcome::unresolved;
    const QString collectionId = *row.collectionId;
    QCoro::Task<Rows> read = m_datasource->run<Rows>([](db::SqliteConnection& c) { return db::selectLibraryCollections(c); });
    const Rows collections = co_await read;
    // Points into collections, which stays alive and unchanged in the coroutine until the end.
    const db::LibraryCollectionRow* collection = nullptr;
    for (const auto& r : collections)
        if (r.id == collectionId)
            collection = &r;
    if (!collection)
        co_return Outcome::unresolved;
    const QString oldPath = *row.oldPath;
    const QString newPath = *row.newPath;
    const bool atOld = LibraryFileOperations::isDirectory(oldPath);
    const bool atNew = LibraryFileOperations::isDirectory(newPath);
    // The folder is still only in its old place, so the rows need no change.
    if (atOld && !atNew) {
        QCoro::Task<Outcome> dropped = dropOperation(row.id, Outcome::discarded);
        co_return co_await dropped;
    }
    if (!atOld && !atNew)
        co_return Outcome::unresolved;
    // Both paths can test as present, for instance after a rename that changes only letter case on
    // a case-insensitive file system. The rows decide: if the names already lead to the new path,
    // the database step was done; if not, the entry stays.
    if (atOld && atNew) {
        if (folderOf(root, collections, collectionId) != LibraryPathPolicy::resolve(newPath))
            co_return Outcome::unresolved;
        QCoro::Task<Outcome> dropped = dropOperation(row.id, Outcome::recovered);
        co_return co_await dropped;
    }

    // From here the folder exists only at the new path and the rows must follow it. Doing this a
    // second time does no harm to the paths: those already under the new folder lie outside the
    // old one and are skipped.
    std::shared_ptr<LibraryFileUsagePolicy> usage = m_usage;
    const QString operationId = row.id;
    const QDateTime now = m_datasource->now();
    if (row.kind == db::library_operation::collectionRename) {
        // The new name is read from the folder on disk: /lib/Cinema gives Cinema. Name and key
        // come from the same normalisation and are written together, so they cannot drift apart.
        const NormalizedCollectionName name = CollectionNamePolicy().normalize(LibraryPathPolicy::nameOf(newPath));
        QCoro::Task<void> finish = m_datasource->transactionVoid([=](db::SqliteConnection& c) {
            db::LibraryCollectionsCompanion values;
            values.name = name.name;
            values.nameKey = name.key;
            values.updatedAt = now;
            db::updateLibraryCollection(c, collectionId, values);
            rewriteDownloadPaths(c, *usage, collectionId, oldPath, newPath);
            db::markLibraryFileOperation(c, operationId, db::library_operation::databaseCommitted);
        });
        co_await finish;
    } else {
        // The new parent is whichever collection owns the folder above: for /lib/Films/Noir it is
        // the one at /lib/Films, for /lib/Noir the root.
        const DirectoryMatch match = collectionForDirectory(root, collections, LibraryPathPolicy::parentOf(newPath));
        // A collection must not become its own parent; that would make a loop on which folderOf
        // throws.
        if (!match.found || match.collectionId == collectionId)
            co_return Outcome::unresolved;
        // Empty when the folder now lies directly under the root, which makes the collection a
        // top-level one.
        const std::optional<QString> parentId = match.collectionId;
        QCoro::Task<void> finish = m_datasource->transactionVoid([=](db::SqliteConnection& c) {
            db::LibraryCollectionsCompanion values;
            values.parentId = parentId;
            // The position is worked out among the new parent's children, inside the transaction
            // that writes it.
            values.siblingPosition = db::nextCollectionSiblingPosition(c, parentId);
            values.updatedAt = now;
            db::updateLibraryCollection(c, collectionId, values);
            rewriteDownloadPaths(c, *usage, collectionId, oldPath, newPath);
            db::markLibraryFileOperation(c, operationId, db::library_operation::databaseCommitted);
        });
        co_await finish;
    }
    // Reached by both branches only after their transaction has committed; dropping the entry
    // earlier would lose the record of a move the rows do not show yet.
    QCoro::Task<Outcome> dropped = dropOperation(row.id, Outcome::recovered);
    co_return co_await dropped;
}

} // namespace tarvo
