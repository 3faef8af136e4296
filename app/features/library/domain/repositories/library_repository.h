#pragma once

#include "core/errors/result.h"
#include "features/library/domain/entities/library_collection.h"
#include "features/library/domain/entities/library_media_item.h"
#include "features/library/domain/repositories/library_watch.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tarvo {

// The scope of a media count.
struct LibraryMediaCountScope {
    std::optional<QString> collectionId;
    std::optional<QList<QString>> collectionIds;
    bool recent = false;
    bool unsorted = false;
};

// How the library changes: collections (folders under the Library Root), the downloads filed in
// them, and the live media lists. The root is passed into every operation and never kept. Every
// operation that touches both the disk and the database is journaled, so that an interrupted one
// can be finished or undone at the next start. Operations return a Result and never throw;
// watches emit QList<LibraryMediaItem>, QList<LibraryCollection>, QHash<QString, qint64> counts
// per collection, a qint64 total, QStringList tags or a QString note.
class LibraryRepository {
public:
    static constexpr qint64 kPageSize = 200;

    virtual ~LibraryRepository() = default;

    virtual QCoro::Task<Result<QString>> resolveCollectionPath(QString collectionId, QString libraryRoot) = 0;
    virtual QCoro::Task<Result<QList<LibraryCollection>>> getCollections() = 0;
    virtual QCoro::Task<Result<LibraryCollection>> createCollection(QString libraryRoot, QString name,
                                                                    std::optional<QString> parentId) = 0;
    // A collection for a download organisation that may still be abandoned: it stays provisional
    // until a download is filed into it or it is discarded.
    virtual QCoro::Task<Result<LibraryCollection>> createProvisionalCollection(QString collectionId,
                                                                               QString libraryRoot, QString name,
                                                                               std::optional<QString> parentId) = 0;
    virtual QCoro::Task<Result<void>> discardProvisionalCollection(QString collectionId, QString libraryRoot) = 0;
    virtual QCoro::Task<Result<LibraryCollection>> renameCollection(QString collectionId, QString libraryRoot,
                                                                    QString newName) = 0;
    // A null parent moves it to the top level; a null position puts it after the last sibling.
    virtual QCoro::Task<Result<LibraryCollection>> moveCollection(QString collectionId, QString libraryRoot,
                                                                  std::optional<QString> newParentId,
                                                                  std::optional<qint64> siblingPosition) = 0;
    virtual QCoro::Task<Result<void>> deleteEmptyCollection(QString collectionId, QString libraryRoot) = 0;
    virtual QCoro::Task<Result<void>> recreateCollectionDirectory(QString collectionId, QString libraryRoot) = 0;
    virtual QCoro::Task<Result<bool>> isCollectionDirectoryAvailable(QString collectionId, QString libraryRoot) = 0;
    // A null target is the Library Root itself: the downloads leave their collection.
    virtual QCoro::Task<Result<void>> moveCompletedDownloads(std::optional<QString> targetCollectionId,
                                                             QList<qint64> downloadIds, QString libraryRoot) = 0;

    // Live lists; each watch starts when start() is called on it.
    virtual std::unique_ptr<LibraryWatch> watchCollections() = 0;
    virtual std::unique_ptr<LibraryWatch> watchCollectionDirectCounts() = 0;
    virtual std::unique_ptr<LibraryWatch> watchAllFiles(qint64 pageSize, LibraryMediaFilter filter, qint64 offset,
                                                        QString search, LibrarySort sort) = 0;
    virtual std::unique_ptr<LibraryWatch> watchRecent(qint64 pageSize, LibraryMediaFilter filter, qint64 offset,
                                                      QString search, LibrarySort sort) = 0;
    virtual std::unique_ptr<LibraryWatch> watchUnsorted(qint64 pageSize, LibraryMediaFilter filter, qint64 offset,
                                                        QString search, LibrarySort sort) = 0;
    // The collection's own items; the search does not apply (search a subtree instead).
    virtual std::unique_ptr<LibraryWatch> watchCollectionItems(QString collectionId, qint64 pageSize,
                                                               LibraryMediaFilter filter, qint64 offset,
                                                               QString search, LibrarySort sort) = 0;
    virtual std::unique_ptr<LibraryWatch> watchCollectionTreeItems(QList<QString> collectionIds, qint64 pageSize,
                                                                   LibraryMediaFilter filter, qint64 offset,
                                                                   QString search, LibrarySort sort) = 0;
    virtual std::unique_ptr<LibraryWatch> watchMediaCount(LibraryMediaFilter filter, QString search,
                                                          LibraryMediaCountScope scope) = 0;
    virtual QCoro::Task<Result<QList<LibraryMediaItem>>> getCollectionItemsSnapshot(QString collectionId,
                                                                                    LibrarySort sort) = 0;

    // A media item's note and tags, mirrored into its download.
    virtual std::unique_ptr<LibraryWatch> watchMediaTags(QString mediaItemId) = 0;
    virtual QCoro::Task<Result<void>> addMediaTag(QString mediaItemId, QString tag) = 0;
    virtual QCoro::Task<Result<void>> removeMediaTag(QString mediaItemId, QString tag) = 0;
    virtual std::unique_ptr<LibraryWatch> watchMediaNote(QString mediaItemId) = 0;
    virtual QCoro::Task<Result<void>> saveMediaNote(QString mediaItemId, QString note) = 0;
};

} // namespace tarvo

Q_DECLARE_METATYPE(QList<tarvo::LibraryMediaItem>)
Q_DECLARE_METATYPE(QList<tarvo::LibraryCollection>)
