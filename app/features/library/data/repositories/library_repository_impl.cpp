/*
 * Keeps the collection tree in the database and its folders on disk in step, and serves the media
 * lists, notes and tags. Public methods wrap a throwing coroutine in runCatching. A collection's
 * folder is not read from its row but rebuilt from the root and the names of its ancestors, so the
 * folder operations first validate the root, then load the collections, then derive the path.
 * Creating and deleting write a journal entry before the disk is touched and advance it
 * afterwards. Watches pair a datasource query with a mapper that turns rows into the library's own
 * types.
 */
#include "features/library/data/repositories/library_repository_impl.h"

#include "core/config/brand_config.h"
#include "core/database/queries/media_notes_queries.h"
#include "core/database/queries/media_tags_queries.h"
#include "core/errors/general_errors.h"
#include "features/library/domain/services/library_errors.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QUuid>

namespace tarvo {

namespace {

// Shared by the page watches and the one-off snapshot, so both give the same items in the order of
// the records. A QVariant holding another type yields empty records and so an empty list, not an
// error.
QList<LibraryMediaItem> itemsOf(const QVariant& value)
{
    QList<LibraryMediaItem> items;
    const auto records = value.value<db::LibraryMediaRecords>();
    items.reserve(qsizetype(records.size()));
    for (const auto& record : records)
        items.append(LibraryMediaItem::fromRecord(record));
    return items;
}

QList<LibraryCollection> collectionsOf(const db::LibraryCollectionRows& rows)
{
    QList<LibraryCollection> out;
    out.reserve(qsizetype(rows.size()));
    for (const auto& row : rows)
        out.append(libraryCollectionFromRow(row));
    return out;
}

// The result points into the given list: it is valid only while that list lives unchanged, and is
// null for an unknown id.
const LibraryCollection* findCollection(const QList<LibraryCollection>& collections, const QString& id)
{
    for (const LibraryCollection& c : collections)
        if (c.id == id)
            return &c;
    return nullptr;
}

} // namespace

LibraryCollection libraryCollectionFromRow(const db::LibraryCollectionRow& row)
{
    // Values are matched by position. The name and its key are both strings, so swapping them
    // would still compile but break the folder paths and the sibling check.
    return {row.id, row.parentId, row.name, row.nameKey, row.siblingPosition, row.createdAt, row.updatedAt};
}

LibraryRepositoryImpl::LibraryRepositoryImpl(std::shared_ptr<LibraryLocalDatasource> datasource,
                                             std::shared_ptr<LibraryFileUsagePolicy> usagePolicy,
                                             std::shared_ptr<LibraryFileOperations> files, UuidSource uuids)
    : m_datasource(std::move(datasource)), m_usage(std::move(usagePolicy)), m_files(std::move(files)),
      m_uuids(std::move(uuids))
{
}

// Serves both collection ids and journal operation ids, so an injected source has to give a
// different value on each call.
QString LibraryRepositoryImpl::newUuid() const
{
    return m_uuids ? m_uuids() : QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// ---- shared steps

QString LibraryRepositoryImpl::validatedRoot(const QString& libraryRoot) const
{
    const QString trimmed = libraryRoot.trimmed();
    // Only the literal text "~/Downloads" counts as unset, and it is compared before the path is
    // resolved; the same folder written out in full is accepted.
    if (trimmed.isEmpty() || trimmed == QLatin1String("~/Downloads"))
        throwLibraryValidation(QStringLiteral("Choose a Library Root first"));
    const QString root = LibraryPathPolicy::resolve(trimmed);
    // The path policy comes before the disk: if it throws, no directory has been created yet.
    m_paths.ensureCollectionDirectory(root);
    // Validating has a side effect: even callers that only ask a question, such as
    // isCollectionDirectoryAvailable, create the root folder.
    m_files->createDirectories(root);
    return root;
}

// Climbs from the collection to the top level, putting each name in front of those already found.
// With root /lib and "Trailers" whose parent is the top-level "Films", the names grow from
// [Trailers] to [Films, Trailers] and the folder is /lib/Films/Trailers. It tells where the folder
// belongs, not that it exists.
QString LibraryRepositoryImpl::collectionFolder(const QString& root, const QList<LibraryCollection>& collections,
                                                const QString& collectionId)
{
    // The map holds pointers into the caller's list, which avoids copies and is valid because the
    // list outlives this call.
    QHash<QString, const LibraryCollection*> byId;
    for (const LibraryCollection& c : collections)
        byId.insert(c.id, &c);
    QStringList names;
    QSet<QString> visited;
    std::optional<QString> current = collectionId;
    while (current) {
        // Without this check, two collections that name each other as parent would keep the loop
        // running forever: A, B, then A again, which is caught here.
        if (visited.contains(*current))
            throwLibraryValidation(QStringLiteral("Collection hierarchy contains a cycle"));
        visited.insert(*current);
        const LibraryCollection* c = byId.value(*current);
        // Reached for an unknown starting id and equally for an ancestor whose row is gone; either
        // way no full path can be built.
        if (!c)
            throwLibraryValidation(QStringLiteral("Collection no longer exists"));
        names.prepend(c->name);
        current = c->parentId;
    }
    const QString folder = LibraryPathPolicy::resolve(root + QLatin1Char('/') + names.join(QLatin1Char('/')));
    // Tested on the resolved path, because what counts is where the joined names end up, not how
    // they are spelled.
    if (!LibraryPathPolicy::isSameOrWithin(folder, root))
        throwLibraryValidation(QStringLiteral("Collection path escapes Library Root"));
    return folder;
}

// Loads the whole tree as a snapshot. Callers check against this copy, so changes made after the
// read do not show in it.
QCoro::Task<QList<LibraryCollection>> LibraryRepositoryImpl::allCollections()
{
    QCoro::Task<db::LibraryCollectionRows> read =
        m_datasource->run<db::LibraryCollectionRows>([](db::SqliteConnection& c) { return db::selectLibraryCollections(c); });
    const db::LibraryCollectionRows rows = co_await read;
    co_return collectionsOf(rows);
}

// Only collections with the same parent are compared. Two empty parents are equal, so top-level
// collections are checked against each other, while the same key under another parent is allowed.
// The collection with exceptId is left out of the comparison.
void LibraryRepositoryImpl::ensureNoSiblingWithKey(const QList<LibraryCollection>& collections,
                                                   const std::optional<QString>& parentId, const QString& key,
                                                   const QString& exceptId)
{
    // Keys are case-folded, so on a case-sensitive disk two siblings differing in case only are
    // still one name.
    for (const LibraryCollection& c : collections)
        if (c.parentId == parentId && c.nameKey == key && c.id != exceptId)
            throwLibraryValidation(QStringLiteral("A file or Collection with this name already exists"));
}

// Drops a number the name already carries and counts again from 1. "clip (3).mp4" becomes base
// "clip" and extension ".mp4"; if "clip (1).mp4" is reserved, the result is "clip (2).mp4",
// provided the disk has no such file. The name is not reserved here: a caller naming several files
// must add each result, lower-cased, to the set before asking for the next.
QString LibraryRepositoryImpl::nextReservedFilename(const QString& folder, const QString& name,
                                                    const QSet<QString>& reserved)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 does not start an extension, so ".hidden" becomes ".hidden (1)". Only
    // the last dot counts: "a.tar.gz" becomes "a.tar (1).gz".
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    QString base = dot > 0 ? name.left(dot) : name;
    static const QRegularExpression numbered(QStringLiteral(" \\(\\d+\\)$"));
    base.remove(numbered);
    for (qint64 n = 1;; ++n) {
        const QString candidate = base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + extension;
        // Both sources are needed: the set knows names promised to files that are not on disk yet,
        // the disk knows files nobody reserved.
        if (reserved.contains(candidate.toLower()) || LibraryFileOperations::exists(LibraryPathPolicy::pathIn(folder, candidate)))
            continue;
        return candidate;
    }
}

// ---- reads

QCoro::Task<Result<QString>> LibraryRepositoryImpl::resolveCollectionPath(QString collectionId, QString libraryRoot)
{
    return runCatching<QString>([this, collectionId, libraryRoot]() -> QCoro::Task<QString> {
        // The inner lambda is the coroutine and captures nothing. A coroutine keeps copies of its
        // parameters but not of its closure's captures, which would dangle once the closure is
        // destroyed during a suspension. The repository itself is passed as a plain pointer, so it
        // must outlive the task.
        return [](LibraryRepositoryImpl* self, QString id, QString rootText) -> QCoro::Task<QString> {
            const QString root = self->validatedRoot(rootText);
            QCoro::Task<QList<LibraryCollection>> read = self->allCollections();
            const QList<LibraryCollection> collections = co_await read;
            const QString folder = collectionFolder(root, collections, id);
            // A row does not prove that the folder is there; it may have been removed outside the
            // library, so the path is returned only after a look at the disk.
            if (!LibraryFileOperations::isDirectory(folder))
                throwLibraryStorage(QStringLiteral("Collection directory is unavailable"), folder);
            co_return folder;
        }(this, collectionId, libraryRoot);
    });
}

QCoro::Task<Result<QList<LibraryCollection>>> LibraryRepositoryImpl::getCollections()
{
    // No inner lambda is needed here: allCollections is a member coroutine, so its frame refers to
    // the repository and not to this closure.
    return runCatching<QList<LibraryCollection>>([this] { return allCollections(); });
}

QCoro::Task<Result<bool>> LibraryRepositoryImpl::isCollectionDirectoryAvailable(QString collectionId,
                                                                                QString libraryRoot)
{
    return runCatching<bool>([this, collectionId, libraryRoot]() -> QCoro::Task<bool> {
        return [](LibraryRepositoryImpl* self, QString id, QString rootText) -> QCoro::Task<bool> {
            const QString root = self->validatedRoot(rootText);
            QCoro::Task<QList<LibraryCollection>> read = self->allCollections();
            const QList<LibraryCollection> collections = co_await read;
            // Only a missing folder gives false. An unset root, an unknown id or a broken
            // hierarchy throws, so callers have to tell an error from "not available".
            co_return LibraryFileOperations::isDirectory(collectionFolder(root, collections, id));
        }(this, collectionId, libraryRoot);
    });
}

QCoro::Task<Result<void>> LibraryRepositoryImpl::recreateCollectionDirectory(QString collectionId, QString libraryRoot)
{
    return runCatching<void>([this, collectionId, libraryRoot]() -> QCoro::Task<void> {
        return [](LibraryRepositoryImpl* self, QString id, QString rootText) -> QCoro::Task<void> {
            const QString root = self->validatedRoot(rootText);
            QCoro::Task<QList<LibraryCollection>> read = self->allCollections();
            const QList<LibraryCollection> collections = co_await read;
            const QString folder = collectionFolder(root, collections, id);
            self->m_paths.ensureCollectionDirectory(folder);
            // A folder that already exists passes, which makes the call repeatable; only something
            // else under that name stops it. No row changes here, so there is no journal entry.
            if (LibraryFileOperations::exists(folder) && !LibraryFileOperations::isDirectory(folder))
                throwLibraryStorage(QStringLiteral("Collection path is occupied by a file"), folder);
            self->m_files->createDirectories(folder);
        }(this, collectionId, libraryRoot);
    });
}

// ---- create, discard, delete

QCoro::Task<Result<LibraryCollection>> LibraryRepositoryImpl::createCollection(QString libraryRoot, QString name,
                                                                               std::optional<QString> parentId)
{
    // Without a requested id, create generates one and closes the journal entry itself once the
    // folder stands.
    return runCatching<LibraryCollection>(
        [this, libraryRoot, name, parentId] { return create(libraryRoot, name, parentId, std::nullopt); });
}

QCoro::Task<Result<LibraryCollection>> LibraryRepositoryImpl::createProvisionalCollection(
    QString collectionId, QString libraryRoot, QString name, std::optional<QString> parentId)
{
    // The id comes from the caller, which makes a repeated call recognisable, and the journal
    // entry stays open so that discard can find it later.
    return runCatching<LibraryCollection>(
        [this, collectionId, libraryRoot, name, parentId] { return create(libraryRoot, name, parentId, collectionId); });
}

// Checks everything first, then stores the row and a journal entry together, makes the folder, and
// records that the disk part is done. A failure after the row is stored takes the row out again
// before the error is passed on.
QCoro::Task<LibraryCollection> LibraryRepositoryImpl::create(QString rootText, QString nameText,
                                                             std::optional<QString> parentId,
                                                             std::optional<QString> requestedId)
{
    const bool provisional = requestedId.has_value();
    const QString root = validatedRoot(rootText);
    const NormalizedCollectionName normalized = m_names.normalize(nameText);
    QCoro::Task<QList<LibraryCollection>> read = allCollections();
    const QList<LibraryCollection> collections = co_await read;

    // Repeating a provisional call with the same id, parent and name key returns the stored
    // collection and makes sure its folder exists. Since keys are compared, a name differing only
    // in case also matches, and the stored spelling wins. The same id with another parent or key
    // is refused.
    if (provisional) {
        if (const LibraryCollection* existing = findCollection(collections, *requestedId)) {
            if (existing->parentId != parentId || existing->nameKey != normalized.key)
                throwLibraryValidation(QStringLiteral("Provisional Collection identity was reused"));
            m_files->createDirectories(collectionFolder(root, collections, existing->id));
            co_return *existing;
        }
    }
    // The child would lie one level below its parent, hence the test for equality too: with the
    // limit of 8 named in the message, a parent at depth 7 is accepted and one at depth 8 is
    // refused.
    if (m_tree.depthOf(parentId, collections) >= CollectionTreePolicy::maxDepth)
        throwLibraryValidation(QStringLiteral("Collections can be nested up to 8 levels"));
    const QString parentFolder = parentId ? collectionFolder(root, collections, *parentId) : root;
    const QString folder = LibraryPathPolicy::resolve(LibraryPathPolicy::pathIn(parentFolder, normalized.name));
    if (!LibraryPathPolicy::isSameOrWithin(folder, root))
        throwLibraryValidation(QStringLiteral("Collection path escapes Library Root"));
    m_paths.ensureCollectionDirectory(folder);
    // The disk check and the key check below cover different cases. This one finds files and
    // folders the database does not know; the other finds siblings whose folder is missing or
    // whose name differs only in case.
    if (LibraryFileOperations::exists(folder))
        throwLibraryValidation(QStringLiteral("A file or Collection with this name already exists"));
    ensureNoSiblingWithKey(collections, parentId, normalized.key, QString());
    // The argument of value_or is evaluated even when an id was requested, so a UUID is drawn
    // either way. An injected source is therefore asked twice per creation: first for the
    // collection id, then for the operation id.
    const QString id = requestedId.value_or(kCollectionIdPrefix + newUuid());
    // Can only fail for a requested id, since a generated one starts with the prefix.
    if (!id.startsWith(kCollectionIdPrefix))
        throwLibraryValidation(QStringLiteral("Invalid Collection identity"));

    const QString operationId = newUuid();
    const QDateTime now = m_datasource->now();
    // The kind decides how the journal entry is labelled and also begins the names of the steps
    // reported below.
    const QString kind =
        provisional ? db::library_operation::organizationCollectionPrepare : db::library_operation::collectionCreate;
    db::LibraryCollectionRow row{id, parentId, normalized.name, normalized.key, 0, now, now};
    // The row and its journal entry are stored together or not at all, so no new row exists
    // without a record of the folder it still needs. The sibling position is read in the same
    // transaction that uses it.
    QCoro::Task<qint64> insert = m_datasource->transaction<qint64>([row, operationId, kind, folder](db::SqliteConnection& c) {
        db::LibraryCollectionRow placed = row;
        placed.siblingPosition = db::nextCollectionSiblingPosition(c, row.parentId);
        db::insertLibraryCollection(c, placed);
        // The last two fields are the old and the new path. A creation has only a new one;
        // deleteEmpty fills the old one instead.
        db::insertLibraryFileOperation(c, {operationId, kind, std::nullopt, row.id, std::nullopt, folder});
        return placed.siblingPosition;
    });
    // The job worked on its own copy of the row, so the position it chose has to be brought back
    // for the returned collection.
    row.siblingPosition = co_await insert;
    m_files->step(kind + QStringLiteral(":journaled"));

    // C++ does not allow co_await inside a catch handler, so the exception is kept here and the
    // undo runs after the try block.
    std::exception_ptr failure;
    try {
        m_files->createDirectory(folder);
        m_files->step(kind + QStringLiteral(":created"));
        QCoro::Task<void> applied = m_datasource->runVoid([operationId](db::SqliteConnection& c) {
            db::markLibraryFileOperation(c, operationId, db::library_operation::filesystemApplied);
        });
        co_await applied;
        m_files->step(kind + QStringLiteral(":applied"));
        // A provisional entry stays at "filesystem applied": the open entry is what marks the
        // collection as provisional, and closing it here would turn a later discard into a no-op.
        if (!provisional) {
            QCoro::Task<void> closed = m_datasource->runVoid([operationId](db::SqliteConnection& c) {
                // The mark comes before the delete, so an entry left between the two already says
                // that the database part is done.
                db::markLibraryFileOperation(c, operationId, db::library_operation::databaseCommitted);
                db::deleteLibraryFileOperation(c, operationId);
            });
            co_await closed;
            m_files->step(kind + QStringLiteral(":closed"));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Entry and row go in one transaction, so neither is left without the other. The first
        // error is then rethrown, not replaced by a success.
        QCoro::Task<void> undo = m_datasource->transactionVoid([id, operationId](db::SqliteConnection& c) {
            db::deleteLibraryFileOperation(c, operationId);
            db::deleteLibraryCollection(c, id);
        });
        co_await undo;
        std::rethrow_exception(failure);
    }
    co_return libraryCollectionFromRow(row);
}

QCoro::Task<Result<void>> LibraryRepositoryImpl::discardProvisionalCollection(QString collectionId, QString libraryRoot)
{
    return runCatching<void>([this, collectionId, libraryRoot] { return discard(collectionId, libraryRoot); });
}

// Takes back a provisional collection if nothing was put into it. The folder goes before the row,
// so when the removal fails, row and journal entry are still there and the call can be repeated.
QCoro::Task<void> LibraryRepositoryImpl::discard(QString collectionId, QString rootText)
{
    struct State {
        std::optional<db::LibraryFileOperationRow> operation;
        qint64 assignments = 0;
    };
    // Both answers come from a single job, and the decision below uses them together.
    QCoro::Task<State> read = m_datasource->run<State>([collectionId](db::SqliteConnection& c) {
        return State{db::selectProvisionalCollectionOperation(c, collectionId),
                     db::countCollectionAssignments(c, collectionId)};
    });
    const State state = co_await read;
    // Without an open provisional entry there is nothing to take back. A second discard, or one
    // aimed at an ordinary collection, ends here without an error.
    if (!state.operation)
        co_return;
    const QString operationId = state.operation->id;
    // Items have been assigned, so the collection stays: only its journal entry is closed, which
    // makes it an ordinary one. This happens before the root is validated, so it works with no
    // root chosen.
    if (state.assignments > 0) {
        QCoro::Task<void> keep = closeOperation(operationId);
        co_await keep;
        co_return;
    }
    const QString root = validatedRoot(rootText);
    QCoro::Task<QList<LibraryCollection>> all = allCollections();
    const QList<LibraryCollection> collections = co_await all;
    const QString folder = collectionFolder(root, collections, collectionId);
    // A missing folder is no obstacle: a run that removed it but did not reach the database is
    // completed by the next call.
    if (LibraryFileOperations::isDirectory(folder)) {
        // Files can lie in the folder without being assigned in the database, so a count of zero
        // assignments is not enough to remove it.
        if (LibraryFileOperations::hasEntries(folder))
            throwLibraryStorage(QStringLiteral("Provisional Collection contains files"), folder);
        m_files->removeEmptyDirectory(folder);
        m_files->step(QStringLiteral("organization_collection_prepare:removed"));
    }
    QCoro::Task<void> drop = m_datasource->transactionVoid([collectionId, operationId](db::SqliteConnection& c) {
        db::deleteLibraryFileOperation(c, operationId);
        db::deleteLibraryCollection(c, collectionId);
    });
    co_await drop;
}

QCoro::Task<Result<void>> LibraryRepositoryImpl::deleteEmptyCollection(QString collectionId, QString libraryRoot)
{
    return runCatching<void>([this, collectionId, libraryRoot] { return deleteEmpty(collectionId, libraryRoot); });
}

// Deletes in the order journal, folder, row. The checks all come before the journal entry, so a
// refused deletion leaves no trace in it.
QCoro::Task<void> LibraryRepositoryImpl::deleteEmpty(QString collectionId, QString rootText)
{
    const QString root = validatedRoot(rootText);
    QCoro::Task<QList<LibraryCollection>> all = allCollections();
    const QList<LibraryCollection> collections = co_await all;
    if (!findCollection(collections, collectionId))
        throwLibraryValidation(QStringLiteral("Collection no longer exists"));
    QCoro::Task<qint64> counting = m_datasource->run<qint64>([collectionId](db::SqliteConnection& c) {
        return db::countCollectionChildren(c, collectionId) + db::countCollectionAssignments(c, collectionId);
    });
    // One sum is enough because both parts must be zero: one child and no items gives 1 and is
    // refused.
    if (co_await counting > 0)
        throwLibraryValidation(QStringLiteral("Move every item and child Collection before deleting it"));
    const QString folder = collectionFolder(root, collections, collectionId);
    // Stricter than discard, where a missing folder is accepted: here the collection is kept and
    // the caller can recreate the folder first.
    if (!LibraryFileOperations::isDirectory(folder))
        throwLibraryStorage(QStringLiteral("Collection directory is unavailable"), folder);
    if (LibraryFileOperations::hasEntries(folder))
        throwLibraryValidation(QStringLiteral("Collection contains files that are not managed by %1")
                                   .arg(BrandConfig::current().displayName()));

    const QString operationId = newUuid();
    // Written before the folder is removed, so that an interruption in between leaves a record of
    // which folder and collection were involved.
    QCoro::Task<void> journal = m_datasource->runVoid([operationId, collectionId, folder](db::SqliteConnection& c) {
        db::insertLibraryFileOperation(c, {operationId, db::library_operation::collectionDelete, std::nullopt,
                                           collectionId, folder, std::nullopt});
    });
    co_await journal;
    m_files->step(QStringLiteral("collection_delete:journaled"));
    m_files->removeEmptyDirectory(folder);
    m_files->step(QStringLiteral("collection_delete:removed"));
    QCoro::Task<void> applied = m_datasource->runVoid([operationId](db::SqliteConnection& c) {
        db::markLibraryFileOperation(c, operationId, db::library_operation::filesystemApplied);
    });
    co_await applied;
    std::exception_ptr failure;
    try {
        // Deleting the row and marking the entry share a transaction, so the entry cannot say
        // "committed" while the row is still there.
        QCoro::Task<void> commit = m_datasource->transactionVoid([operationId, collectionId](db::SqliteConnection& c) {
            db::deleteLibraryCollection(c, collectionId);
            db::markLibraryFileOperation(c, operationId, db::library_operation::databaseCommitted);
        });
        co_await commit;
    } catch (...) {
        failure = std::current_exception();
    }
    // The rolled-back transaction kept the row, so its folder is put back. It was empty when
    // removed, so an empty folder restores it. The entry is closed only after that, while the
    // journal still describes the unfinished work.
    if (failure) {
        m_files->createDirectory(folder);
        QCoro::Task<void> close = closeOperation(operationId);
        co_await close;
        std::rethrow_exception(failure);
    }
    m_files->step(QStringLiteral("collection_delete:committed"));
    QCoro::Task<void> close = closeOperation(operationId);
    co_await close;
}

// ---- watches

std::unique_ptr<LibraryWatch> LibraryRepositoryImpl::watchCollections()
{
    // Uses the same conversion as getCollections, so watched and fetched collections have the same
    // form.
    return std::make_unique<LibraryWatch>(m_datasource->watchCollections(), [](const QVariant& value) {
        return QVariant::fromValue(collectionsOf(value.value<db::LibraryCollectionRows>()));
    });
}

std::unique_ptr<LibraryWatch> LibraryRepositoryImpl::watchCollectionDirectCounts()
{
    return std::make_unique<LibraryWatch>(m_datasource->watchCollectionDirectCounts(), LibraryWatch::Mapper{});
}

std::unique_ptr<LibraryWatch> LibraryRepositoryImpl::mediaPage(db::LibraryMediaQuery query, bool recent)
{
    // An unset limit becomes kPageSize and a larger one is cut to it; smaller ones stay. The
    // offset is not adjusted: if kPageSize were 100 and a caller asked for 250, the next page
    // would begin at offset 100, not 250.
    query.limit = std::min<qint64>(query.limit.value_or(kPageSize), kPageSize);
    return std::make_unique<LibraryWatch>(m_datasource->watchMedia(std::move(query), recent),
                                          [](const QVariant& value) { return QVariant::fromValue(itemsOf(value)); });
}

namespace {

// Leaves the scope open: collection, collection list and unsorted flag are not set here, and each
// watch narrows the query by what it needs.
db::LibraryMediaQuery pageQuery(qint64 pageSize, LibraryMediaFilter filter, qint64 offset, const QString& search,
                                LibrarySort sort)
{
    db::LibraryMediaQuery q;
    q.limit = pageSize;
    q.sort = sort;
    q.filter = filter;
    q.offset = offset;
    q.search = search;
    return q;
}

} // namespace

std::unique_ptr<LibraryWatch> LibraryRepositoryImpl::watchAllFiles(qint64 pageSize, LibraryMediaFilter filter,
                                                                   qint64 offset, QString search, LibrarySort sort)
{
    return mediaPage(pageQuery(pageSize, filter, offset, search, sort), false);
}

std::unique_ptr<LibraryWatch> LibraryRepositoryImpl::watchRecent(qint64 pageSize, LibraryMediaFilter filter,
                                                                 qint64 offset, QString search, LibrarySort sort)
{
    // The flag makes the datasource add the time window; filter, search and sort apply within it.
    return mediaPage(pageQuery(pageSize, filter, offset, search, sort), true);
}

std::unique_ptr<LibraryWatch> LibraryRepositoryImpl::watchUnsorted(qint64 pageSize, LibraryMediaFilter filter,
                                                                   qint64 offset, QString search, LibrarySort sort)
{
    db::LibraryMediaQuery q = pageQuery(pageSize, filter, offset, search, sort);
    q.unsorted = true;
    return mediaPage(q, false);
}

std::unique_ptr<LibraryWatch> LibraryRepositoryImpl::watchCollectionItems(QString collectionId, qint64 pageSize,
                                                                          LibraryMediaFilter filter, qint64 offset,
                                                                          QString, LibrarySort sort)
{
    // A collection's own list is not searched: a search covers its subtree instead.
    db::LibraryMediaQuery q = pageQuery(pageSize, filter, offset, QString(), sort);
    q.collectionId = collectionId;
    return mediaPage(q, false);
}

std::unique_ptr<LibraryWatch> LibraryRepositoryImpl::watchCollectionTreeItems(QList<QString> collectionIds,
                                                                              qint64 pageSize,
                                                                              LibraryMediaFilter filter, qint64 offset,
                                                                              QString search, LibrarySort sort)
{
    db::LibraryMediaQuery q = pageQuery(pageSize, filter, offset, search, sort);
    // The ids are used as given. Descendants are not looked up here, so the caller has to list
    // each collection of the subtree.
    q.collectionIds = collectionIds;
    return mediaPage(q, false);
}

std::unique_ptr<LibraryWatch> LibraryRepositoryImpl::watchMediaCount(LibraryMediaFilter filter, QString search,
                                                                     LibraryMediaCountScope scope)
{
    // Bypasses mediaPage because a total must not be cut by a page limit; offset and sort are left
    // out too. Search is passed on even for a single collection, whereas watchCollectionItems
    // ignores it, so a count meant to match that list needs an empty search.
    db::LibraryMediaQuery q;
    q.filter = filter;
    q.search = search;
    q.collectionId = scope.collectionId;
    q.collectionIds = scope.collectionIds;
    q.unsorted = scope.unsorted;
    return std::make_unique<LibraryWatch>(m_datasource->watchMediaCount(q, scope.recent), LibraryWatch::Mapper{});
}

QCoro::Task<Result<QList<LibraryMediaItem>>> LibraryRepositoryImpl::getCollectionItemsSnapshot(QString collectionId,
                                                                                               LibrarySort sort)
{
    return runCatching<QList<LibraryMediaItem>>([this, collectionId, sort]() -> QCoro::Task<QList<LibraryMediaItem>> {
        // Takes a shared pointer to the datasource instead of the repository, so the read keeps
        // what it needs alive by itself. No limit is set: the snapshot asks for the whole
        // collection, not a page.
        return [](std::shared_ptr<LibraryLocalDatasource> ds, QString id, LibrarySort order)
                   -> QCoro::Task<QList<LibraryMediaItem>> {
            db::LibraryMediaQuery q;
            q.sort = order;
            q.collectionId = id;
            QCoro::Task<db::LibraryMediaRecords> read = ds->run<db::LibraryMediaRecords>(
                [q](db::SqliteConnection& c) { return db::selectLibraryMedia(c, q); });
            const db::LibraryMediaRecords records = co_await read;
            co_return itemsOf(QVariant::fromValue(records));
        }(m_datasource, collectionId, sort);
    });
}

// ---- notes and tags

std::unique_ptr<LibraryWatch> LibraryRepositoryImpl::watchMediaTags(QString mediaItemId)
{
    return std::make_unique<LibraryWatch>(db::watchMediaTags(m_datasource->database(), mediaItemId),
                                          LibraryWatch::Mapper{});
}

QCoro::Task<Result<void>> LibraryRepositoryImpl::addMediaTag(QString mediaItemId, QString tag)
{
    return runCatching<void>([this, mediaItemId, tag]() -> QCoro::Task<void> {
        // The write is requested by the call in the argument, while the captured strings still
        // exist; the coroutine receives only the future and waits for it.
        return [](QFuture<void> write) -> QCoro::Task<void> { co_await write; }(
                   db::insertMediaTag(m_datasource->database(), mediaItemId, tag));
    });
}

QCoro::Task<Result<void>> LibraryRepositoryImpl::removeMediaTag(QString mediaItemId, QString tag)
{
    return runCatching<void>([this, mediaItemId, tag]() -> QCoro::Task<void> {
        return [](QFuture<void> write) -> QCoro::Task<void> { co_await write; }(
                   db::deleteMediaTag(m_datasource->database(), mediaItemId, tag));
    });
}

std::unique_ptr<LibraryWatch> LibraryRepositoryImpl::watchMediaNote(QString mediaItemId)
{
    return std::make_unique<LibraryWatch>(db::watchMediaNote(m_datasource->database(), mediaItemId),
                                          LibraryWatch::Mapper{});
}

QCoro::Task<Result<void>> LibraryRepositoryImpl::saveMediaNote(QString mediaItemId, QString note)
{
    return runCatching<void>([this, mediaItemId, note]() -> QCoro::Task<void> {
        return [](QFuture<void> write) -> QCoro::Task<void> { co_await write; }(
                   db::saveMediaNote(m_datasource->database(), mediaItemId, note));
    });
}

} // namespace tarvo
