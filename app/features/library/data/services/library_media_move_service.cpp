/*
 * Items are split by whether they carry a download: those go to the repository as one batch of
 * ids, and the rest are moved on disk here, one at a time, with the database updated after each.
 * The batch runs first, and its failure ends the call before any other file is touched. Inside,
 * errors travel as exceptions, which runCatching turns into the returned Result. Files moved
 * before a later item fails stay moved and recorded.
 */
#include "features/library/data/services/library_media_move_service.h"

#include "core/database/queries/library_queries.h"
#include "features/library/data/repositories/library_repository_impl.h"
#include "features/library/domain/services/library_errors.h"
#include "features/library/domain/services/library_path_policy.h"

#include <QSet>

namespace tarvo {

LibraryMediaMoveService::LibraryMediaMoveService(std::shared_ptr<LibraryLocalDatasource> datasource,
                                                 std::shared_ptr<LibraryRepository> repository,
                                                 std::shared_ptr<LibraryFileOperations> files)
    : m_datasource(std::move(datasource)), m_repository(std::move(repository)), m_files(std::move(files))
{
}

QCoro::Task<Result<void>> LibraryMediaMoveService::move(std::optional<QString> collectionId, QList<LibraryMediaItem> items,
                                                        QString libraryRoot)
{
    return runCatching<void>([this, collectionId, items, libraryRoot] { return moveItems(collectionId, items, libraryRoot); });
}

QCoro::Task<void> LibraryMediaMoveService::moveItems(std::optional<QString> collectionId, QList<LibraryMediaItem> items,
                                                     QString root)
{
    if (items.isEmpty())
        co_return;
    QList<qint64> downloadIds;
    QList<LibraryMediaItem> files;
    for (const LibraryMediaItem& item : items) {
        if (item.download)
            downloadIds << item.download->id;
        else
            files << item;
    }
    if (!downloadIds.isEmpty()) {
        QCoro::Task<Result<void>> moving = m_repository->moveCompletedDownloads(collectionId, downloadIds, root);
        const Result<void> moved = co_await moving;
        moved.dataOrThrow();
    }
    if (files.isEmpty())
        co_return;
    QString destination = LibraryPathPolicy::resolve(root.trimmed());
    if (collectionId) {
        QCoro::Task<Result<QString>> resolving = m_repository->resolveCollectionPath(*collectionId, root);
        const Result<QString> folder = co_await resolving;
        destination = folder.dataOrThrow();
    }

    for (const LibraryMediaItem& item : files) {
        // Each source is tested just before its own move, not all of them up front: if the third
        // of five is gone, the first two are already moved and the last two are left alone.
        const QString source = LibraryPathPolicy::pathIn(item.path, item.filename);
        if (!LibraryFileOperations::isFile(source))
            throwLibraryStorage(QStringLiteral("A selected file is unavailable"), source);
        const QString mediaItemId = item.id;
        // A file already in the destination folder needs only its new assignment. Without this
        // branch the exists test below would find the file itself and give it another name for
        // nothing.
        if (LibraryPathPolicy::samePath(item.path, destination)) {
            QCoro::Task<void> assign = m_datasource->runVoid([mediaItemId, collectionId](db::SqliteConnection& c) {
                db::setMediaItemAssignment(c, mediaItemId, collectionId);
            });
            co_await assign;
            continue;
        }
        // A free name is taken without ever replacing a file: one that appears meanwhile makes
        // the next number.
        QSet<QString> none;
        QString name = item.filename;
        if (LibraryFileOperations::exists(LibraryPathPolicy::pathIn(destination, name)))
            name = LibraryRepositoryImpl::nextReservedFilename(destination, name, none);
        // A false return is taken as a name in use, and each retry derives the next name from the
        // one just refused.
        while (!m_files->moveFile(source, LibraryPathPolicy::pathIn(destination, name)))
            name = LibraryRepositoryImpl::nextReservedFilename(destination, name, none);
        const QString target = LibraryPathPolicy::pathIn(destination, name);
        std::exception_ptr failure;
        try {
            // Location and assignment change in one transaction, so a row cannot name the new
            // folder with the old collection. The write follows the disk move because the final
            // name is known only then.
            QCoro::Task<void> record = m_datasource->transactionVoid(
                [mediaItemId, collectionId, destination, name](db::SqliteConnection& c) {
                    db::updateMediaAssetLocation(c, mediaItemId, destination, name);
                    db::setMediaItemAssignment(c, mediaItemId, collectionId);
                });
            co_await record;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The row still names the old place: the file goes back there when it can.
            if (!LibraryFileOperations::exists(source))
                m_files->moveFile(target, source);
            // The caller gets the database error, and the items after this one are not started.
            std::rethrow_exception(failure);
        }
    }
}

} // namespace tarvo
