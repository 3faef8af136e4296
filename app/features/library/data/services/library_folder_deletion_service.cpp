/*
 * Measures and deletes library collections together with their folders. An emptyOnly deletion goes
 * to the repository; the other modes run through doDelete, which resolves the folders first.
 * deleteContents renames the folder to a staging name, deletes the rows in a transaction and then
 * removes the staged tree, while a JSON record in one setting tracks the phase.
 * recoverPendingDelete reads that record to undo or finish an interrupted deletion, and an empty
 * record means none is pending. moveContentsToParent writes no record: it checks for name clashes,
 * moves the entries on disk and then updates the rows.
 */
#include "features/library/data/services/library_folder_deletion_service.h"

#include "core/database/queries/library_queries.h"
#include "core/database/queries/settings_queries.h"
#include "core/database/table_family.h"
#include "core/errors/general_errors.h"
#include "features/library/domain/services/library_errors.h"
#include "features/library/domain/services/library_path_policy.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace tarvo {

QString libraryEnumText(LibraryFolderDeleteMode mode)
{
    switch (mode) {
    case LibraryFolderDeleteMode::emptyOnly: return QStringLiteral("LibraryFolderDeleteMode.emptyOnly");
    case LibraryFolderDeleteMode::deleteContents: return QStringLiteral("LibraryFolderDeleteMode.deleteContents");
    case LibraryFolderDeleteMode::moveContentsToParent: return QStringLiteral("LibraryFolderDeleteMode.moveContentsToParent");
    }
    // Reached just by a value outside the enumeration, since each named mode returns above.
    return {};
}

LibraryFolderDeletionService::LibraryFolderDeletionService(std::shared_ptr<LibraryLocalDatasource> datasource,
                                                           std::shared_ptr<LibraryRepository> repository,
                                                           std::shared_ptr<LibraryFileOperations> files, UuidSource uuids)
    : m_datasource(std::move(datasource)), m_repository(std::move(repository)), m_files(std::move(files)),
      m_uuids(std::move(uuids))
{
}

QCoro::Task<QString> LibraryFolderDeletionService::folderOf(QString collectionId, QString root)
{
    QCoro::Task<Result<QString>> resolving = m_repository->resolveCollectionPath(collectionId, root);
    const Result<QString> folder = co_await resolving;
    // Turns a failed Result into an exception, so the coroutines here can await the folder without
    // checking for an error themselves.
    co_return folder.dataOrThrow();
}

// Filters the asset rows by their stored path and does not look at the disk. It therefore still
// finds the assets of a folder that has just been moved away, as long as their rows are unchanged;
// moveContentsToParent relies on this.
QCoro::Task<std::vector<db::PhysicalAssetRow>> LibraryFolderDeletionService::assetsWithin(QString folder)
{
    QCoro::Task<std::vector<db::PhysicalAssetRow>> read = m_datasource->run<std::vector<db::PhysicalAssetRow>>(
        [](db::SqliteConnection& c) { return db::selectAllPhysicalAssets(c); });
    const std::vector<db::PhysicalAssetRow> all = co_await read;
    std::vector<db::PhysicalAssetRow> within;
    for (const db::PhysicalAssetRow& asset : all)
        if (LibraryPathPolicy::isSameOrWithin(asset.path, folder))
            within.push_back(asset);
    co_return within;
}

// There is a single setting for the record, so each write replaces the one before and one deletion
// at most can be pending. An empty value clears it.
QCoro::Task<void> LibraryFolderDeletionService::writeRecord(QString value)
{
    QCoro::Task<void> write = m_datasource->runVoid([value](db::SqliteConnection& c) { db::setSetting(c, kFolderDeleteSetting, value); });
    co_await write;
}

QCoro::Task<Result<LibraryFolderDeleteImpact>> LibraryFolderDeletionService::measure(QString collectionId, QString libraryRoot)
{
    return runCatching<LibraryFolderDeleteImpact>([this, collectionId, libraryRoot] { return doMeasure(collectionId, libraryRoot); });
}

// Counts asset rows and adds up their recorded sizes. Files on disk without a row do not show in
// the impact, though deleteContents removes them with the folder.
QCoro::Task<LibraryFolderDeleteImpact> LibraryFolderDeletionService::doMeasure(QString collectionId, QString root)
{
    QCoro::Task<QString> resolving = folderOf(collectionId, root);
    const QString folder = co_await resolving;
    QCoro::Task<std::vector<db::PhysicalAssetRow>> reading = assetsWithin(folder);
    const std::vector<db::PhysicalAssetRow> assets = co_await reading;
    LibraryFolderDeleteImpact impact;
    for (const db::PhysicalAssetRow& asset : assets) {
        ++impact.itemCount;
        impact.totalBytes += asset.sizeBytes;
    }
    co_return impact;
}

QCoro::Task<Result<void>> LibraryFolderDeletionService::deleteCollection(LibraryCollection collection, QString libraryRoot,
                                                                         LibraryFolderDeleteMode mode)
{
    if (mode == LibraryFolderDeleteMode::emptyOnly)
        return m_repository->deleteEmptyCollection(collection.id, libraryRoot);
    // The lambda captures copies, so the coroutine it starts does not depend on the caller's
    // arguments.
    return runCatching<void>([this, collection, libraryRoot, mode] { return doDelete(collection, libraryRoot, mode); });
}

QCoro::Task<void> LibraryFolderDeletionService::doDelete(LibraryCollection collection, QString root, LibraryFolderDeleteMode mode)
{
    QCoro::Task<QString> resolving = folderOf(collection.id, root);
    const QString folder = co_await resolving;
    // A collection without a parent sits at the top, so its contents would go to the library root
    // itself.
    QString parentFolder = LibraryPathPolicy::resolve(root.trimmed());
    if (collection.parentId) {
        QCoro::Task<QString> parent = folderOf(*collection.parentId, root);
        parentFolder = co_await parent;
    }
    if (mode == LibraryFolderDeleteMode::deleteContents) {
        QCoro::Task<void> deleting = deleteContents(collection, root, folder);
        co_await deleting;
    } else {
        QCoro::Task<void> moving = moveContentsToParent(collection, folder, parentFolder);
        co_await moving;
    }
}

QCoro::Task<void> LibraryFolderDeletionService::deleteContents(LibraryCollection collection, QString root, QString folder)
{
    // A deletion still recorded is settled first: overwriting its record would leave a staging
    // folder of the user's files that nothing ever shows again.
    QCoro::Task<bool> settling = recoverPendingDelete();
    co_await settling;
    QCoro::Task<QString> pending = m_datasource->run<QString>(
        [](db::SqliteConnection& c) { return db::getSetting(c, kFolderDeleteSetting).value_or(QString()).trimmed(); });
    // recoverPendingDelete returns false both when there is no record and when it could not settle
    // one, so the setting is read again: text still there means a deletion is unsettled.
    if (!(co_await pending).isEmpty())
        throwLibraryValidation(QStringLiteral("Finish the pending folder deletion first"));

    const QString collectionId = collection.id;
    QCoro::Task<db::LibraryCollectionRows> reading =
        m_datasource->run<db::LibraryCollectionRows>([](db::SqliteConnection& c) { return db::selectLibraryCollections(c); });
    const db::LibraryCollectionRows rows = co_await reading;
    QList<QString> subtree{collectionId};
    // Repeats until a pass adds nothing, because a child row may come before its parent's. With A
    // deleted and rows C (in B), B (in A), the first pass adds B, the second adds C and the third
    // ends the loop. The check for ids already listed also ends it if parents form a cycle.
    for (bool added = true; added;) {
        added = false;
        for (const auto& row : rows)
            if (row.parentId && subtree.contains(*row.parentId) && !subtree.contains(row.id)) {
                subtree << row.id;
                added = true;
            }
    }
    QCoro::Task<std::vector<db::PhysicalAssetRow>> within = assetsWithin(folder);
    const std::vector<db::PhysicalAssetRow> assets = co_await within;
    QList<QString> mediaItemIds;
    for (const db::PhysicalAssetRow& asset : assets)
        mediaItemIds << asset.mediaItemId;

    // Staging lies directly in the library root, under a fresh id, so that the folder can be set
    // aside by a rename instead of a copy. A rename to another file system would throw.
    const QString staging = LibraryPathPolicy::pathIn(LibraryPathPolicy::resolve(root.trimmed()),
                                                    QStringLiteral(".pelkin-trash-") +
                                                        (m_uuids ? m_uuids() : QUuid::createUuid().toString(QUuid::WithoutBraces)));
    // Builds the record for either phase, so the two differ in "phase" alone. It captures locals
    // by reference, which is why the database job below gets the finished text and not this
    // lambda.
    auto record = [&](const QString& phase) {
        return QString::fromUtf8(db::orderedJsonText({{QStringLiteral("original"), folder},
                                                      {QStringLiteral("staging"), staging},
                                                      {QStringLiteral("collectionId"), collectionId},
                                                      {QStringLiteral("phase"), phase}}));
    };
    // The record must be stored before the rename. The other way round, a stop between the two
    // would leave the files under a staging name that no record mentions.
    QCoro::Task<void> prepared = writeRecord(record(QStringLiteral("prepared")));
    co_await prepared;
    m_files->step(QStringLiteral("folder_delete:recorded"));
    // If this throws, the folder is still in place and the "prepared" record remains; the next
    // recoverPendingDelete finds no staging folder and clears it.
    m_files->renameDirectory(folder, staging);
    m_files->step(QStringLiteral("folder_delete:staged"));

    std::exception_ptr failure;
    try {
        const QString committed = record(QStringLiteral("database_committed"));
        // The rows and the new phase change in one transaction, so "database_committed" is stored
        // exactly when the rows are gone. Recovery depends on this: before the commit the folder
        // can go back, after it the staged tree is to be removed.
        QCoro::Task<void> commit = m_datasource->transactionVoid([mediaItemIds, subtree, committed](db::SqliteConnection& c) {
            db::deleteMediaItemsAndCollections(c, mediaItemIds, subtree);
            db::setSetting(c, kFolderDeleteSetting, committed);
        });
        co_await commit;
        m_files->step(QStringLiteral("folder_delete:committed"));
        m_files->removeTree(staging);
        m_files->step(QStringLiteral("folder_delete:removed"));
        QCoro::Task<void> clear = writeRecord(QString());
        co_await clear;
    } catch (...) {
        // C++ does not allow co_await inside a handler, so the exception is kept and the awaiting
        // work follows after the catch block.
        failure = std::current_exception();
    }
    if (failure) {
        if (LibraryFileOperations::isDirectory(staging) && !LibraryFileOperations::exists(folder))
            m_files->renameDirectory(staging, folder);
        QCoro::Task<void> clear = writeRecord(QString());
        co_await clear;
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> LibraryFolderDeletionService::moveContentsToParent(LibraryCollection collection, QString folder,
                                                                     QString parentFolder)
{
    const QStringList entries = LibraryFileOperations::entriesIn(folder);
    const auto refuse = [](const QString& name) {
        throwLibraryValidation(QStringLiteral("A file or folder named \"%1\" already exists in the parent folder").arg(name));
    };
    // All names are checked before the first move, so a clash found here refuses with nothing out
    // of place. Dangling links in the parent count as taken names too.
    for (const QString& name : entries)
        if (LibraryFileOperations::exists(LibraryPathPolicy::pathIn(parentFolder, name)))
            refuse(name);
    // Collection names are one name whatever their letter case, while the disk holds "Music" beside
    // "music": a child that the parent's collections already name would pass the disk check, move,
    // and then be refused by the database with its files already out of place.
    QCoro::Task<db::LibraryCollectionRows> reading =
        m_datasource->run<db::LibraryCollectionRows>([](db::SqliteConnection& c) { return db::selectLibraryCollections(c); });
    const db::LibraryCollectionRows rows = co_await reading;
    for (const db::LibraryCollectionRow& child : rows) {
        if (child.parentId != collection.id)
            continue;
        // Two absent parent ids compare equal, so top-level collections are checked as well. The
        // dissolved collection is left out because its own name becomes free: "music" inside
        // "Music" passes here, though an entry with exactly the folder's name is refused by the
        // disk check above.
        for (const db::LibraryCollectionRow& sibling : rows)
            if (sibling.parentId == collection.parentId && sibling.id != collection.id && sibling.nameKey == child.nameKey)
                refuse(child.name);
    }
    // Each entry takes its name without replacing anything: one that appeared meanwhile refuses.
    for (const QString& name : entries)
        m_files->renameDirectory(LibraryPathPolicy::pathIn(folder, name), LibraryPathPolicy::pathIn(parentFolder, name));
    // Works on an empty folder alone, so an entry added since the listing makes it throw before
    // any row is changed.
    m_files->removeEmptyDirectory(folder);

    // The rows still hold the old paths at this point, which is how the moved assets are found.
    QCoro::Task<std::vector<db::PhysicalAssetRow>> within = assetsWithin(folder);
    const std::vector<db::PhysicalAssetRow> assets = co_await within;
    QList<std::tuple<QString, QString, QString>> moves;
    for (const db::PhysicalAssetRow& asset : assets) {
        // The path below the folder is kept under the parent: with folder "/lib/A" and parent
        // "/lib", "/lib/A/x/s.mp3" becomes "/lib/x/s.mp3". An asset that is the folder itself
        // gives "." and takes the parent's path.
        const QString rel = LibraryPathPolicy::relative(asset.path, folder);
        moves.append({asset.id, asset.mediaItemId,
                      rel == QLatin1String(".") ? parentFolder : LibraryPathPolicy::pathIn(parentFolder, rel)});
    }
    const QString collectionId = collection.id;
    const std::optional<QString> parentId = collection.parentId;
    QCoro::Task<void> commit = m_datasource->transactionVoid([collectionId, parentId, moves](db::SqliteConnection& c) {
        db::dissolveCollection(c, collectionId, parentId, moves);
    });
    co_await commit;
}

// Returns true when a record was settled and cleared, false when there was none or it had to stay.
// A record that is no JSON object, or holds a member of the wrong type, throws and stays stored,
// which also stops deleteContents before it touches the folder.
QCoro::Task<bool> LibraryFolderDeletionService::recoverPendingDelete()
{
    QCoro::Task<QString> reading = m_datasource->run<QString>(
        [](db::SqliteConnection& c) { return db::getSetting(c, kFolderDeleteSetting).value_or(QString()); });
    const QString text = (co_await reading).trimmed();
    if (text.isEmpty())
        co_return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (!document.isObject())
        throw FormatException(QStringLiteral("The pending folder deletion record is not an object"));
    const QJsonObject object = document.object();
    auto member = [&](const char* key) -> std::optional<QString> {
        const QJsonValue v = object.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isString())
            throw FormatException(QStringLiteral("The pending folder deletion record has a member that is no text"));
        return v.toString();
    };
    const auto original = member("original");
    const auto staging = member("staging");
    const auto collectionId = member("collectionId");
    const auto phase = member("phase");
    // The phase may be missing: a record without it is handled like a "prepared" one, as just
    // "database_committed" is tested for.
    if (!original || !staging || !collectionId)
        co_return false;
    if (phase == QStringLiteral("database_committed")) {
        // The tree may be gone already if the run stopped between removing it and clearing the
        // record; then clearing is all that remains.
        if (LibraryFileOperations::isDirectory(*staging))
            m_files->removeTree(*staging);
        QCoro::Task<void> clear = writeRecord(QString());
        co_await clear;
        co_return true;
    }
    if (!LibraryFileOperations::exists(*staging) && LibraryFileOperations::isDirectory(*original)) {
        // Stopped before the folder moved: nothing was staged, the record is all that is left.
        QCoro::Task<void> clear = writeRecord(QString());
        co_await clear;
        co_return true;
    }
    const QString id = *collectionId;
    QCoro::Task<bool> exists = m_datasource->run<bool>(
        [id](db::SqliteConnection& c) { return db::selectLibraryCollection(c, id).has_value(); });
    // Putting the folder back needs its collection row, a staged directory and a free original
    // path. If one is lacking, the record stays and deleteContents keeps refusing.
    if (!(co_await exists) || !LibraryFileOperations::isDirectory(*staging) || LibraryFileOperations::exists(*original))
        co_return false;
    // Renaming before clearing makes a stop in between harmless: the next run finds the original
    // in place and no staging folder, and takes the branch above.
    m_files->renameDirectory(*staging, *original);
    QCoro::Task<void> clear = writeRecord(QString());
    co_await clear;
    co_return true;
}

} // namespace tarvo
