/*
 * Declares the repository that callers use for collections, media lists, notes and tags. One-off
 * operations return a task with a Result, while the private coroutines behind them, such as
 * create, discard and deleteEmpty, signal failure by throwing. Lists and counts are handed out as
 * watches owned by the caller. The library root is passed to each folder operation and not stored,
 * so successive calls must name the same root to reach the same folders.
 */
#pragma once

#include "features/library/data/datasources/library_local_datasource.h"
#include "features/library/data/services/library_file_operations.h"
#include "features/library/data/services/library_file_usage_policy.h"
#include "features/library/domain/repositories/library_repository.h"
#include "features/library/domain/rules/collection_name_policy.h"
#include "features/library/domain/services/collection_tree_policy.h"
#include "features/library/domain/services/library_path_policy.h"

#include <QSet>

#include <functional>
#include <memory>

namespace tarvo {

// The library over its datasource and the disk. Each change of a folder or file is written ahead
// into the file-operation journal, advanced as its steps complete, and deleted once disk and
// database agree; what a crash leaves behind is settled by the recovery at the next start.
class LibraryRepositoryImpl : public LibraryRepository {
public:
    using UuidSource = std::function<QString()>;

    // The datasource and the file operations are used without a null check and must be set. An
    // empty UUID source means random UUIDs; a source of one's own makes ids predictable.
    LibraryRepositoryImpl(std::shared_ptr<LibraryLocalDatasource> datasource,
                          std::shared_ptr<LibraryFileUsagePolicy> usagePolicy,
                          std::shared_ptr<LibraryFileOperations> files = std::make_shared<LibraryFileOperations>(),
                          UuidSource uuids = {});

    // Succeeds only if the folder exists at that moment; use isCollectionDirectoryAvailable to ask
    // without treating absence as an error.
    QCoro::Task<Result<QString>> resolveCollectionPath(QString collectionId, QString libraryRoot) override;
    QCoro::Task<Result<QList<LibraryCollection>>> getCollections() override;
    // An empty parentId puts the collection directly under the root. The returned name is the
    // normalized one and may differ from the text passed in.
    QCoro::Task<Result<LibraryCollection>> createCollection(QString libraryRoot, QString name,
                                                            std::optional<QString> parentId) override;
    // For a collection that may be taken back. The caller picks the id, which must carry the
    // collection prefix, and may repeat the call with the same arguments;
    // discardProvisionalCollection undoes it while nothing is assigned.
    QCoro::Task<Result<LibraryCollection>> createProvisionalCollection(QString collectionId, QString libraryRoot,
                                                                       QString name,
                                                                       std::optional<QString> parentId) override;
    // Success does not mean the collection is gone: it is kept when items were assigned, and
    // nothing happens when no provisional entry is open.
    QCoro::Task<Result<void>> discardProvisionalCollection(QString collectionId, QString libraryRoot) override;
    QCoro::Task<Result<LibraryCollection>> renameCollection(QString collectionId, QString libraryRoot,
                                                            QString newName) override;
    QCoro::Task<Result<LibraryCollection>> moveCollection(QString collectionId, QString libraryRoot,
                                                          std::optional<QString> newParentId,
                                                          std::optional<qint64> siblingPosition) override;
    // Empty means three things: no child collections, no assigned items, and no other entries in
    // the folder on disk.
    QCoro::Task<Result<void>> deleteEmptyCollection(QString collectionId, QString libraryRoot) override;
    QCoro::Task<Result<void>> recreateCollectionDirectory(QString collectionId, QString libraryRoot) override;
    QCoro::Task<Result<bool>> isCollectionDirectoryAvailable(QString collectionId, QString libraryRoot) override;
    QCoro::Task<Result<void>> moveCompletedDownloads(std::optional<QString> targetCollectionId,
                                                     QList<qint64> downloadIds, QString libraryRoot) override;

    std::unique_ptr<LibraryWatch> watchCollections() override;
    std::unique_ptr<LibraryWatch> watchCollectionDirectCounts() override;
    // In this and the other paged watches, pageSize is an upper wish: more than kPageSize is cut
    // down, so callers should step the offset by the size they really get.
    std::unique_ptr<LibraryWatch> watchAllFiles(qint64 pageSize, LibraryMediaFilter filter, qint64 offset,
                                                QString search, LibrarySort sort) override;
    std::unique_ptr<LibraryWatch> watchRecent(qint64 pageSize, LibraryMediaFilter filter, qint64 offset,
                                              QString search, LibrarySort sort) override;
    std::unique_ptr<LibraryWatch> watchUnsorted(qint64 pageSize, LibraryMediaFilter filter, qint64 offset,
                                                QString search, LibrarySort sort) override;
    // The search text has no effect here; use watchCollectionTreeItems to search.
    std::unique_ptr<LibraryWatch> watchCollectionItems(QString collectionId, qint64 pageSize,
                                                       LibraryMediaFilter filter, qint64 offset, QString search,
                                                       LibrarySort sort) override;
    std::unique_ptr<LibraryWatch> watchCollectionTreeItems(QList<QString> collectionIds, qint64 pageSize,
                                                           LibraryMediaFilter filter, qint64 offset, QString search,
                                                           LibrarySort sort) override;
    // The scope has to repeat the restrictions of the list being counted, including its recent
    // flag, or total and list will disagree.
    std::unique_ptr<LibraryWatch> watchMediaCount(LibraryMediaFilter filter, QString search,
                                                  LibraryMediaCountScope scope) override;
    // A single read in the given order without paging, so its cost grows with the collection.
    QCoro::Task<Result<QList<LibraryMediaItem>>> getCollectionItemsSnapshot(QString collectionId,
                                                                            LibrarySort sort) override;

    std::unique_ptr<LibraryWatch> watchMediaTags(QString mediaItemId) override;
    QCoro::Task<Result<void>> addMediaTag(QString mediaItemId, QString tag) override;
    QCoro::Task<Result<void>> removeMediaTag(QString mediaItemId, QString tag) override;
    std::unique_ptr<LibraryWatch> watchMediaNote(QString mediaItemId) override;
    QCoro::Task<Result<void>> saveMediaNote(QString mediaItemId, QString note) override;

    // The trimmed root, cleaned and created; "Choose a Library Root first" for an unset one.
    QString validatedRoot(const QString& libraryRoot) const;
    // The collection's folder under the root: "Collection hierarchy contains a cycle",
    // "Collection no longer exists" or "Collection path escapes Library Root" otherwise.
    static QString collectionFolder(const QString& root, const QList<LibraryCollection>& collections,
                                    const QString& collectionId);
    // "<base> (n)<ext>" for the first n whose name is neither reserved (lower-cased) nor taken.
    static QString nextReservedFilename(const QString& folder, const QString& name, const QSet<QString>& reserved);

private:
    QCoro::Task<QList<LibraryCollection>> allCollections();
    // A set requestedId makes the collection provisional: it allows repeated calls and leaves the
    // journal entry open.
    QCoro::Task<LibraryCollection> create(QString root, QString name, std::optional<QString> parentId,
                                          std::optional<QString> requestedId);
    QCoro::Task<void> discard(QString collectionId, QString root);
    QCoro::Task<void> deleteEmpty(QString collectionId, QString root);
    QCoro::Task<LibraryCollection> rename(QString collectionId, QString root, QString newName);
    QCoro::Task<LibraryCollection> move(QString collectionId, QString root, std::optional<QString> newParentId,
                                        std::optional<qint64> siblingPosition);
    QCoro::Task<void> moveDownloads(std::optional<QString> targetId, QList<qint64> downloadIds, QString root);

    QCoro::Task<void> renameFolderJournaled(QString kind, QString operationId, QString collectionId,
                                            QString oldFolder, QString newFolder);
    QCoro::Task<void> undoFolderRename(QString operationId, QString oldFolder, QString newFolder);
    // The last step of a journaled change. Call it only when disk and database agree, since the
    // record of the work ends with it.
    QCoro::Task<void> closeOperation(QString operationId);
    QCoro::Task<void> ensureSubtreeIdle(QList<QString> subtreeIds);
    void ensureSubtreePathBudget(const QString& collectionId, const QList<LibraryCollection>& collections,
                                 const QString& newFolder, const QString& oldFolder) const;
    void rewriteSubtreeDownloadPaths(db::SqliteConnection& c, const QList<QString>& subtreeIds,
                                     const QString& newFolder, const QString& oldFolder) const;
    static QList<QString> subtreeIds(const QString& collectionId, const QList<LibraryCollection>& collections);
    static void ensureNoSiblingWithKey(const QList<LibraryCollection>& collections,
                                       const std::optional<QString>& parentId, const QString& key,
                                       const QString& exceptId);
    // The paged watches all pass through here, which keeps the cap on the page size in one place.
    std::unique_ptr<LibraryWatch> mediaPage(db::LibraryMediaQuery query, bool recent);
    QString newUuid() const;

    std::shared_ptr<LibraryLocalDatasource> m_datasource;
    // Shared with the caller, like the datasource and the file operations, so each lives at least
    // as long as the repository.
    std::shared_ptr<LibraryFileUsagePolicy> m_usage;
    // Makes the disk changes and is also told the name of each step passed, so those calls have to
    // stay directly after the work they name.
    std::shared_ptr<LibraryFileOperations> m_files;
    UuidSource m_uuids;
    // Normalizing gives two results: the name, which becomes the folder, and the key, which
    // decides whether two siblings clash.
    CollectionNamePolicy m_names;
    CollectionTreePolicy m_tree;
    // Holds the rules for collection directories; they are applied to a path before it is created.
    LibraryPathPolicy m_paths;
};

// A collection as the library passes it around, from its row.
LibraryCollection libraryCollectionFromRow(const db::LibraryCollectionRow& row);

} // namespace tarvo
