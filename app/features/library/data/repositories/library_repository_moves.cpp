/*
 * Renames and reparents collections and moves completed downloads, keeping the directories and
 * files on disk in step with the database rows that name them. Each operation checks its input
 * first, then writes a journal row, changes the disk, commits the new locations and removes the
 * row, so that an interruption leaves a record of both paths. When the commit fails, the disk
 * change is turned back where possible, and the journal row goes only after that has worked. A
 * reorder under the same parent touches the database alone. The public methods wrap these
 * coroutines in runCatching, so the helpers report refusals by throwing.
 */
#include "features/library/data/repositories/library_repository_impl.h"

#include "core/database/queries/query_support.h"
#include "core/database/queries/media_identity_queries.h"
#include "features/downloads/domain/entities/download_status.h"
#include "features/library/domain/services/library_errors.h"

#include <QHash>

#include <algorithm>

namespace tarvo {

namespace {

// The result points into the list passed in, so that list must outlive it and stay unmodified.
// Null means the id is not in the list; rename and move copy the collection out before going on.
const LibraryCollection* findById(const QList<LibraryCollection>& collections, const QString& id)
{
    for (const LibraryCollection& c : collections)
        if (c.id == id)
            return &c;
    return nullptr;
}

// The collections under a parent other than one, by position (equal positions keep list order).
QList<LibraryCollection> siblingsOf(const QList<LibraryCollection>& collections, const std::optional<QString>& parentId,
                                    const QString& exceptId)
{
    QList<LibraryCollection> out;
    // Comparing the optionals directly also handles the top level: an empty parentId equals
    // another empty one, so passing no parent gives the collections that have none.
    for (const LibraryCollection& c : collections)
        if (c.parentId == parentId && c.id != exceptId)
            out.append(c);
    std::stable_sort(out.begin(), out.end(), [](const LibraryCollection& a, const LibraryCollection& b) {
        return a.siblingPosition < b.siblingPosition;
    });
    return out;
}

} // namespace

// Repeats passes over the list until one adds nothing, because a child may be listed before its
// parent. With C (under B), B (under A) and A in that order, starting from A, the first pass adds
// B, the second C and the third ends the loop. The result starts with the given id, even if the
// list lacks it, and holds each parent before its children.
QList<QString> LibraryRepositoryImpl::subtreeIds(const QString& collectionId, const QList<LibraryCollection>& collections)
{
    QList<QString> ids{collectionId};
    // Ids already taken are not added twice, which also ends the loop if the parent links form a
    // cycle.
    QSet<QString> seen{collectionId};
    bool added = true;
    while (added) {
        added = false;
        for (const LibraryCollection& c : collections)
            if (c.parentId && seen.contains(*c.parentId) && !seen.contains(c.id)) {
                seen.insert(c.id);
                ids.append(c.id);
                added = true;
            }
    }
    return ids;
}

// Throws when a download in these collections is busy or the usage policy refuses its move.
// Callers await it as the last check before the journal row is written, so a refusal leaves disk
// and database as they were.
QCoro::Task<void> LibraryRepositoryImpl::ensureSubtreeIdle(QList<QString> ids)
{
    const std::optional<QString> currentMedia = m_usage->currentMediaPath();
    // The job captures its own shared pointer, which keeps the policy alive while the job runs
    // without reaching through this object.
    std::shared_ptr<LibraryFileUsagePolicy> usage = m_usage;
    QCoro::Task<void> check = m_datasource->runVoid([ids, usage, currentMedia](db::SqliteConnection& c) {
        if (db::collectionsHaveBusyDownload(c, ids))
            throwLibraryValidation(QStringLiteral("Wait for downloads in this Collection to become idle"));
        for (const db::Download& download : db::downloadsInCollections(c, ids, true))
            usage->ensureMoveAllowed(c, download, false, currentMedia);
    });
    co_await check;
}

// Tests the future path of every collection in the subtree, then of every entry found on disk. It
// changes nothing, so callers run it before the rename: a long name near the top lengthens all
// paths below it, and the deepest one may be the first to break the limit.
void LibraryRepositoryImpl::ensureSubtreePathBudget(const QString& collectionId,
                                                    const QList<LibraryCollection>& collections,
                                                    const QString& newFolder, const QString& oldFolder) const
{
    m_paths.ensureCollectionDirectory(newFolder);
    QHash<QString, const LibraryCollection*> byId;
    for (const LibraryCollection& c : collections)
        byId.insert(c.id, &c);
    for (const QString& id : subtreeIds(collectionId, collections)) {
        QStringList names;
        QString current = id;
        // Climbs from the collection to the top of the subtree, putting each name in front. With A
        // moving to /r/X/A, the collection C in A/B/C collects B, then C, and its future folder is
        // /r/X/A/B/C. The top itself skips the loop, so its names stay empty and its future folder
        // is newFolder.
        while (current != collectionId) {
            const LibraryCollection* c = byId.value(current);
            // A parent missing from the list would otherwise leave the climb with nothing to
            // follow.
            if (!c || !c->parentId)
                throwLibraryValidation(QStringLiteral("Collection hierarchy is incomplete"));
            names.prepend(c->name);
            current = *c->parentId;
        }
        const QString future = names.isEmpty() ? newFolder : LibraryPathPolicy::pathIn(newFolder, names.join(QLatin1Char('/')));
        m_paths.ensureCollectionDirectory(future);
    }
    // Without an old directory there are no entries to measure. Both callers test for that
    // directory afterwards and report its absence as a storage error.
    if (!LibraryFileOperations::isDirectory(oldFolder))
        return;
    // The disk is walked as well as the collections, so files that have no row are held to the
    // limit too.
    for (const QString& entry : LibraryFileOperations::entriesBelow(oldFolder))
        if (!m_paths.fileFits(LibraryPathPolicy::pathIn(newFolder, entry)))
            throwLibraryValidation(kItemExceedsPathLimit);
}

// Replaces the oldFolder prefix in stored paths. With /r/A moving to /r/X/A, a save path of /r/A/B
// has the relative part B and becomes /r/X/A/B. Call it inside the transaction that updates the
// collection, or a failure could leave the paths and the collection disagreeing.
void LibraryRepositoryImpl::rewriteSubtreeDownloadPaths(db::SqliteConnection& c, const QList<QString>& ids,
                                                        const QString& newFolder, const QString& oldFolder) const
{
    for (const db::Download& download : db::downloadsInCollections(c, ids, false)) {
        const QString rel = LibraryPathPolicy::relative(download.savePath, oldFolder);
        // A save path that climbs out of the old folder was never inside it: it stays.
        if (LibraryPathPolicy::climbsOut(rel))
            continue;
        // A download directly in the old folder has the relative path "."; it takes newFolder as
        // it is, so that no dot ends up in the stored path.
        const QString newSavePath = rel == QLatin1String(".") ? newFolder : LibraryPathPolicy::pathIn(newFolder, rel);
        // Conversion inputs are matched by full file path, so each pair joins the folder with the
        // filename. The filename is the same on both sides because only the folder moves.
        m_usage->rewriteInactiveConversionInputs(c, {{LibraryPathPolicy::pathIn(download.savePath, download.filename),
                                                      LibraryPathPolicy::pathIn(newSavePath, download.filename)}});
        db::updateDownloadAndMediaAssetLocation(c, download.id, download.filename, newSavePath);
    }
    // Assets are chosen by path and not by the collection ids, so one without a download is
    // carried along as well. These rows are read after the loop above; an asset that already has
    // its new folder climbs out of the old one and is skipped.
    for (const db::PhysicalAssetRow& asset : db::selectAllPhysicalAssets(c)) {
        const QString rel = LibraryPathPolicy::relative(asset.path, oldFolder);
        if (LibraryPathPolicy::climbsOut(rel))
            continue;
        db::updatePhysicalAssetFolder(c, asset.id, rel == QLatin1String(".") ? newFolder : LibraryPathPolicy::pathIn(newFolder, rel));
    }
}

// Writes the journal row before touching the disk, so a stop at any later point leaves both
// folders on record. The caller must then commit the new paths and close the row. The undo in
// rename and move starts only once this task has finished, so an exception from here leaves the
// row in place.
QCoro::Task<void> LibraryRepositoryImpl::renameFolderJournaled(QString kind, QString operationId, QString collectionId,
                                                               QString oldFolder, QString newFolder)
{
    QCoro::Task<void> journal = m_datasource->runVoid([=](db::SqliteConnection& c) {
        // The empty field is the download id: a folder operation names a collection, while the
        // rows written by moveDownloads name a download and leave the collection empty.
        db::insertLibraryFileOperation(c, {operationId, kind, std::nullopt, collectionId, oldFolder, newFolder});
    });
    co_await journal;
    m_files->step(kind + QStringLiteral(":journaled"));
    m_files->renameDirectory(oldFolder, newFolder);
    m_files->step(kind + QStringLiteral(":renamed"));
    QCoro::Task<void> applied = m_datasource->runVoid([operationId](db::SqliteConnection& c) {
        db::markLibraryFileOperation(c, operationId, db::library_operation::filesystemApplied);
    });
    co_await applied;
    m_files->step(kind + QStringLiteral(":applied"));
}

QCoro::Task<void> LibraryRepositoryImpl::undoFolderRename(QString operationId, QString oldFolder, QString newFolder)
{
    // Back to the old place when that is still possible; otherwise the row stays for recovery.
    if (!LibraryFileOperations::isDirectory(newFolder) || LibraryFileOperations::exists(oldFolder))
        co_return;
    // The directory goes back before the row is deleted. If the rename throws, the row still
    // describes where the folder is.
    m_files->renameDirectory(newFolder, oldFolder);
    QCoro::Task<void> close = closeOperation(operationId);
    co_await close;
}

// Ends a folder operation. Call it only when disk and database agree again, either both on the new
// folder after a commit or both on the old one after an undo.
QCoro::Task<void> LibraryRepositoryImpl::closeOperation(QString operationId)
{
    QCoro::Task<void> close = m_datasource->runVoid(
        [operationId](db::SqliteConnection& c) { db::deleteLibraryFileOperation(c, operationId); });
    co_await close;
}

// ---- rename

QCoro::Task<Result<LibraryCollection>> LibraryRepositoryImpl::renameCollection(QString collectionId,
                                                                               QString libraryRoot, QString newName)
{
    return runCatching<LibraryCollection>(
        [this, collectionId, libraryRoot, newName] { return rename(collectionId, libraryRoot, newName); });
}

// The arguments are taken by value because a coroutine keeps its parameters across suspensions,
// whereas a reference could outlive the caller's string. All checks come before the journal row,
// so a refused name leaves nothing to undo.
QCoro::Task<LibraryCollection> LibraryRepositoryImpl::rename(QString collectionId, QString rootText, QString newName)
{
    const QString root = validatedRoot(rootText);
    QCoro::Task<QList<LibraryCollection>> all = allCollections();
    const QList<LibraryCollection> collections = co_await all;
    const LibraryCollection* found = findById(collections, collectionId);
    if (!found)
        throwLibraryValidation(QStringLiteral("Collection no longer exists"));
    const LibraryCollection collection = *found;
    const NormalizedCollectionName normalized = m_names.normalize(newName);
    // The comparison uses the normalized name, so input that normalizes to the present name
    // returns early, without a new updatedAt or a journal row.
    if (normalized.name == collection.name)
        co_return collection;
    const QString oldFolder = collectionFolder(root, collections, collectionId);
    const QString parentFolder = collection.parentId ? collectionFolder(root, collections, *collection.parentId) : root;
    const QString newFolder = LibraryPathPolicy::resolve(LibraryPathPolicy::pathIn(parentFolder, normalized.name));
    // Checked on the resolved path, so that parts which lead upwards have been worked out before
    // the comparison with the root.
    if (!LibraryPathPolicy::isSameOrWithin(newFolder, root))
        throwLibraryValidation(QStringLiteral("Collection path escapes Library Root"));
    ensureSubtreePathBudget(collectionId, collections, newFolder, oldFolder);
    if (!LibraryFileOperations::isDirectory(oldFolder))
        throwLibraryStorage(QStringLiteral("Collection directory is unavailable"), oldFolder);
    if (LibraryFileOperations::exists(newFolder))
        throwLibraryValidation(QStringLiteral("A file or Collection with this name already exists"));
    // The collection's own id goes along because its present key may equal the new one, as when
    // only the letter case changes.
    ensureNoSiblingWithKey(collections, collection.parentId, normalized.key, collectionId);
    const QList<QString> ids = subtreeIds(collectionId, collections);
    QCoro::Task<void> idle = ensureSubtreeIdle(ids);
    co_await idle;

    const QString operationId = newUuid();
    QCoro::Task<void> renaming =
        renameFolderJournaled(db::library_operation::collectionRename, operationId, collectionId, oldFolder, newFolder);
    co_await renaming;

    const QDateTime now = m_datasource->now();
    LibraryCollection renamed = collection;
    renamed.name = normalized.name;
    renamed.nameKey = normalized.key;
    renamed.updatedAt = now;
    // C++ does not allow co_await inside a catch block, so the exception is kept here and the undo
    // is awaited after the handler has ended.
    std::exception_ptr failure;
    try {
        QCoro::Task<void> commit = m_datasource->transactionVoid(
            [this, operationId, renamed, ids, oldFolder, newFolder](db::SqliteConnection& c) {
                db::LibraryCollectionsCompanion values;
                values.name = renamed.name;
                values.nameKey = renamed.nameKey;
                values.updatedAt = renamed.updatedAt;
                db::updateLibraryCollection(c, renamed.id, values);
                rewriteSubtreeDownloadPaths(c, ids, newFolder, oldFolder);
                // The phase changes in the same transaction as the name and the paths, so a row
                // marked databaseCommitted proves that the new paths are stored.
                db::markLibraryFileOperation(c, operationId, db::library_operation::databaseCommitted);
            });
        co_await commit;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QCoro::Task<void> undo = undoFolderRename(operationId, oldFolder, newFolder);
        co_await undo;
        std::rethrow_exception(failure);
    }
    m_files->step(QStringLiteral("collection_rename:committed"));
    // This stands outside the try block on purpose: once the paths are committed, failing to
    // delete the row must not send the folder back to its old name.
    QCoro::Task<void> close = closeOperation(operationId);
    co_await close;
    co_return renamed;
}

// ---- move and reorder

QCoro::Task<Result<LibraryCollection>> LibraryRepositoryImpl::moveCollection(QString collectionId, QString libraryRoot,
                                                                             std::optional<QString> newParentId,
                                                                             std::optional<qint64> siblingPosition)
{
    return runCatching<LibraryCollection>([this, collectionId, libraryRoot, newParentId, siblingPosition] {
        return move(collectionId, libraryRoot, newParentId, siblingPosition);
    });
}

// Handles both a new parent and a new place among the same siblings. No parent means the top
// level, and no position means the end. Only a change of parent moves the directory and needs the
// journal.
QCoro::Task<LibraryCollection> LibraryRepositoryImpl::move(QString collectionId, QString rootText,
                                                           std::optional<QString> newParentId,
                                                           std::optional<qint64> siblingPosition)
{
    const QString root = validatedRoot(rootText);
    QCoro::Task<QList<LibraryCollection>> all = allCollections();
    const QList<LibraryCollection> collections = co_await all;
    const LibraryCollection* found = findById(collections, collectionId);
    if (!found)
        throwLibraryValidation(QStringLiteral("Collection no longer exists"));
    const LibraryCollection collection = *found;
    // Moving a collection below itself would cut its subtree off from the root and ask the file
    // system to put a directory inside itself.
    if (newParentId && (*newParentId == collectionId || m_tree.isDescendant(collectionId, *newParentId, collections)))
        throwLibraryValidation(QStringLiteral("A Collection cannot be moved inside itself"));
    if (newParentId && !findById(collections, *newParentId))
        throwLibraryValidation(QStringLiteral("Destination Collection no longer exists"));

    const QList<QString> ids = subtreeIds(collectionId, collections);
    const int ownDepth = m_tree.depthOf(collectionId, collections);
    int deepest = ownDepth;
    for (const QString& id : ids)
        deepest = std::max(deepest, m_tree.depthOf(id, collections));
    // The bracket is the number of levels in the moved subtree. If the collection is at depth 2
    // and its deepest descendant at 4, that is 3 levels: under a parent at depth 5 they reach 8,
    // which is allowed, and under one at depth 6 they reach 9, which is refused.
    if (m_tree.depthOf(newParentId, collections) + (deepest - ownDepth + 1) > CollectionTreePolicy::maxDepth)
        throwLibraryValidation(QStringLiteral("Collections can be nested up to 8 levels"));

    const QString oldFolder = collectionFolder(root, collections, collectionId);
    const QString parentFolder = newParentId ? collectionFolder(root, collections, *newParentId) : root;
    const QString newFolder = LibraryPathPolicy::resolve(LibraryPathPolicy::pathIn(parentFolder, collection.name));
    if (!LibraryPathPolicy::isSameOrWithin(newFolder, root))
        throwLibraryValidation(QStringLiteral("Collection path escapes Library Root"));
    if (newFolder != oldFolder)
        ensureSubtreePathBudget(collectionId, collections, newFolder, oldFolder);

    const bool parentChanged = newParentId != collection.parentId;
    const QList<LibraryCollection> oldSiblings =
        parentChanged ? siblingsOf(collections, collection.parentId, collectionId) : QList<LibraryCollection>{};
    // The moved collection is left out even when its parent stays the same, so positions count the
    // other siblings only.
    const QList<LibraryCollection> newSiblings = siblingsOf(collections, newParentId, collectionId);
    // With three other siblings, no position gives 3, the end; 10 is also cut to 3, and -1 becomes
    // 0. The later insert relies on this range.
    const qint64 target = std::clamp<qint64>(siblingPosition.value_or(newSiblings.size()), 0, newSiblings.size());
    if (!parentChanged && collection.siblingPosition == target)
        co_return collection;
    // Only for a new parent: in a plain reorder newFolder is the collection's own directory, and
    // finding it there would refuse the move.
    if (parentChanged) {
        if (LibraryFileOperations::exists(newFolder))
            throwLibraryValidation(QStringLiteral("A file or Collection with this name already exists"));
        ensureNoSiblingWithKey(collections, newParentId, collection.nameKey, collectionId);
    }
    if (!LibraryFileOperations::isDirectory(oldFolder))
        throwLibraryStorage(QStringLiteral("Collection directory is unavailable"), oldFolder);
    QCoro::Task<void> idle = ensureSubtreeIdle(ids);
    co_await idle;

    const QString operationId = newUuid();
    if (parentChanged) {
        QCoro::Task<void> renaming = renameFolderJournaled(db::library_operation::collectionReparent, operationId,
                                                           collectionId, oldFolder, newFolder);
        co_await renaming;
    }

    QList<QString> newOrder;
    for (const LibraryCollection& c : newSiblings)
        newOrder.append(c.id);
    // With siblings A, B, C and target 1, the order becomes A, moved, B, C. The commit writes
    // these indexes as positions 0 to 3, which also removes gaps and duplicates left in the old
    // numbering.
    newOrder.insert(target, collectionId);
    QList<QString> oldOrder;
    for (const LibraryCollection& c : oldSiblings)
        oldOrder.append(c.id);
    const QDateTime now = m_datasource->now();
    std::exception_ptr failure;
    try {
        QCoro::Task<void> commit = m_datasource->transactionVoid([=, this](db::SqliteConnection& c) {
            // Closes the gap among the siblings left behind. The list is empty when the parent
            // stays the same, since newOrder then covers the whole group.
            for (qsizetype i = 0; i < oldOrder.size(); ++i) {
                db::LibraryCollectionsCompanion values;
                values.siblingPosition = qint64(i);
                values.updatedAt = now;
                db::updateLibraryCollection(c, oldOrder[i], values);
            }
            for (qsizetype i = 0; i < newOrder.size(); ++i) {
                db::LibraryCollectionsCompanion values;
                values.siblingPosition = qint64(i);
                values.updatedAt = now;
                // Only the moved collection gets a parent value. It is set even when newParentId
                // is empty, which is how a collection reaches the top level.
                if (newOrder[i] == collectionId)
                    values.parentId = newParentId;
                db::updateLibraryCollection(c, newOrder[i], values);
            }
            if (parentChanged) {
                rewriteSubtreeDownloadPaths(c, ids, newFolder, oldFolder);
                db::markLibraryFileOperation(c, operationId, db::library_operation::databaseCommitted);
            }
        });
        co_await commit;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A failed reorder has changed nothing on disk and has no journal row, so there is only
        // the exception to pass on.
        if (parentChanged) {
            QCoro::Task<void> undo = undoFolderRename(operationId, oldFolder, newFolder);
            co_await undo;
        }
        std::rethrow_exception(failure);
    }
    if (parentChanged) {
        m_files->step(QStringLiteral("collection_reparent:committed"));
        QCoro::Task<void> close = closeOperation(operationId);
        co_await close;
    }
    // The result is built from the values just committed, without reading the row again.
    LibraryCollection moved = collection;
    moved.parentId = newParentId;
    moved.siblingPosition = target;
    moved.updatedAt = now;
    co_return moved;
}

// ---- completed downloads

QCoro::Task<Result<void>> LibraryRepositoryImpl::moveCompletedDownloads(std::optional<QString> targetCollectionId,
                                                                        QList<qint64> downloadIds, QString libraryRoot)
{
    return runCatching<void>([this, targetCollectionId, downloadIds, libraryRoot] {
        return moveDownloads(targetCollectionId, downloadIds, libraryRoot);
    });
}

// Works on the batch as a whole: check all downloads, choose all target names, journal all rows,
// move the files one by one, then commit once. A failure while moving or committing sends the
// files already moved back. Without a target id the files go to the library root and belong to no
// collection.
QCoro::Task<void> LibraryRepositoryImpl::moveDownloads(std::optional<QString> targetId, QList<qint64> downloadIds,
                                                       QString rootText)
{
    if (downloadIds.isEmpty())
        co_return;
    const QString root = validatedRoot(rootText);
    QCoro::Task<QList<LibraryCollection>> all = allCollections();
    const QList<LibraryCollection> collections = co_await all;
    const QString targetFolder = targetId ? collectionFolder(root, collections, *targetId) : root;
    m_paths.ensureCollectionDirectory(targetFolder);
    if (!LibraryFileOperations::isDirectory(targetFolder))
        throwLibraryStorage(QStringLiteral("Collection directory is unavailable"), targetFolder);

    // One download's share of the batch. The filename and targetPath must change together, since
    // the commit stores the first and the journal row holds the second.
    struct Plan {
        db::Download download;
        QString sourcePath;
        QString targetPath;
        QString filename;
        QString operationId;
        // The file already lies in the target folder, so it is not moved or renamed; its row still
        // goes through the commit, which sets the collection.
        bool sameDirectory = false;
    };
    // Reading every download first, then deciding on the GUI thread: nothing is touched until
    // every download of the batch may move.
    const QList<qint64> ids = db::distinctInOrder(downloadIds);
    const std::optional<QString> currentMedia = m_usage->currentMediaPath();
    std::shared_ptr<LibraryFileUsagePolicy> usage = m_usage;
    QCoro::Task<std::vector<db::Download>> read =
        m_datasource->run<std::vector<db::Download>>([ids, targetFolder, usage, currentMedia](db::SqliteConnection& c) {
            std::vector<db::Download> rows;
            // Read once for the whole batch and handed to each check below.
            const std::vector<db::ConversionJob> jobs = db::conversionJobsPossiblyLinkedTo(c, ids);
            for (const std::optional<db::Download>& download : db::selectLibraryDownloads(c, ids)) {
                if (!download)
                    throwLibraryValidation(QStringLiteral("A selected file no longer exists"));
                if (downloadStatusFromDbString(download->status) != DownloadStatus::completed)
                    throwLibraryValidation(QStringLiteral("Only completed files can be moved between Collections"));
                const QString source = LibraryPathPolicy::pathIn(download->savePath, download->filename);
                if (!LibraryFileOperations::isFile(source))
                    throwLibraryStorage(QStringLiteral("Downloaded file is missing"), source);
                // A file that stays in its folder keeps its path, so its use elsewhere is no
                // reason to refuse.
                if (!LibraryPathPolicy::samePath(download->savePath, targetFolder))
                    usage->ensureMoveAllowed(*download, true, currentMedia, jobs);
                rows.push_back(*download);
            }
            return rows;
        });
    const std::vector<db::Download> downloads = co_await read;

    // Names promised to earlier plans, which are not on disk yet. If two folders each hold
    // clip.mp4, the first plan takes the name and the second finds it here and gets another. Lower
    // case makes Clip.mp4 and clip.mp4 count as one name.
    QSet<QString> reserved;
    QList<Plan> plans;
    for (const db::Download& download : downloads) {
        Plan plan;
        plan.download = download;
        plan.sourcePath = LibraryPathPolicy::pathIn(download.savePath, download.filename);
        plan.sameDirectory = LibraryPathPolicy::samePath(download.savePath, targetFolder);
        plan.filename = download.filename;
        if (!plan.sameDirectory) {
            if (reserved.contains(plan.filename.toLower())
                || LibraryFileOperations::exists(LibraryPathPolicy::pathIn(targetFolder, plan.filename)))
                plan.filename = nextReservedFilename(targetFolder, plan.filename, reserved);
            reserved.insert(plan.filename.toLower());
        }
        plan.targetPath = LibraryPathPolicy::pathIn(targetFolder, plan.filename);
        if (!plan.sameDirectory && !m_paths.fileFits(plan.targetPath))
            throwLibraryValidation(kItemExceedsPathLimit);
        plan.operationId = newUuid();
        plans.append(plan);
    }

    // Plans are added only after their move has succeeded, so the undo leaves alone a file whose
    // move threw.
    QList<Plan> applied;
    std::exception_ptr failure;
    try {
        // Every row is written before its file moves; a row whose file never moved is dropped by
        // the recovery, so the batch writes them all in one job rather than one job per file.
        const QList<Plan> journaled = plans;
        QCoro::Task<void> journal = m_datasource->transactionVoid([journaled](db::SqliteConnection& c) {
            for (const Plan& plan : journaled)
                db::insertLibraryFileOperation(c, {plan.operationId, db::library_operation::downloadMove,
                                                   plan.download.id, std::nullopt, plan.sourcePath, plan.targetPath});
        });
        co_await journal;
        m_files->step(QStringLiteral("download_move:journaled"));
        for (Plan& plan : plans) {
            if (!plan.sameDirectory) {
                // A name taken since it was chosen is never replaced: the next free number is.
                while (!m_files->moveFile(plan.sourcePath, plan.targetPath)) {
                    plan.filename = nextReservedFilename(targetFolder, plan.filename, reserved);
                    reserved.insert(plan.filename.toLower());
                    plan.targetPath = LibraryPathPolicy::pathIn(targetFolder, plan.filename);
                    if (!m_paths.fileFits(plan.targetPath))
                        throwLibraryValidation(kItemExceedsPathLimit);
                    const QString operationId = plan.operationId;
                    const QString retarget = plan.targetPath;
                    // The row gets the new target before the next attempt. Otherwise a stop right
                    // after the move would leave the journal pointing at a path where another file
                    // lies.
                    QCoro::Task<void> retargeting = m_datasource->runVoid([operationId, retarget](db::SqliteConnection& c) {
                        db::updateLibraryFileOperationTarget(c, operationId, retarget);
                    });
                    co_await retargeting;
                }
                m_files->step(QStringLiteral("download_move:moved"));
            }
            applied.append(plan);
        }
        // The new locations and the end of the journal rows commit together: a crash before this
        // commit leaves every row for the recovery to finish from the files, one after it leaves
        // nothing to finish. Neither the recovery nor anything else reads a row's phase between the
        // renames and this commit, so no transaction of its own (and no wait on the disk) records it.
        const QList<Plan> committed = plans;
        QCoro::Task<void> commit = m_datasource->transactionVoid([committed, targetId, targetFolder, usage](db::SqliteConnection& c) {
            QList<db::DownloadRelocation> relocations;
            QList<std::pair<QString, QString>> movedFiles;
            QStringList operationIds;
            for (const Plan& plan : committed) {
                // Relocations include files that stayed in place, because their collection may
                // change. The list of moved files leaves them out, as their paths are the same.
                relocations.append({plan.download.id, plan.filename});
                if (!plan.sameDirectory)
                    movedFiles.append({plan.sourcePath, plan.targetPath});
                operationIds << plan.operationId;
            }
            db::relocateDownloads(c, relocations, targetFolder, targetId);
            usage->rewriteInactiveConversionInputs(c, movedFiles);
            db::deleteLibraryFileOperations(c, operationIds);
        });
        co_await commit;
        m_files->step(QStringLiteral("download_move:committed"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Undo what moved, newest first. A file that cannot go back keeps its row for recovery.
        QStringList settled;
        for (auto it = applied.crbegin(); it != applied.crend(); ++it) {
            // A plan without a disk move counts as undone at once, so its row can be dropped.
            bool back = true;
            if (!it->sameDirectory) {
                back = false;
                // An error for one file is caught here so that the remaining files still get their
                // turn to go back.
                try {
                    // The file goes back only if it is still at the target and nothing has taken
                    // its old place, so the undo overwrites nothing.
                    if (LibraryFileOperations::isFile(it->targetPath) && !LibraryFileOperations::exists(it->sourcePath))
                        back = m_files->moveFile(it->targetPath, it->sourcePath);
                } catch (...) {
                    back = false;
                }
            }
            if (back)
                settled << it->operationId;
        }
        QCoro::Task<void> close =
            m_datasource->transactionVoid([settled](db::SqliteConnection& c) { db::deleteLibraryFileOperations(c, settled); });
        co_await close;
        std::rethrow_exception(failure);
    }
}

} // namespace tarvo
