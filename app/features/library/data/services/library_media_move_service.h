#pragma once

#include "core/errors/result.h"
#include "features/library/data/datasources/library_local_datasource.h"
#include "features/library/data/services/library_file_operations.h"
#include "features/library/domain/entities/library_media_item.h"
#include "features/library/domain/repositories/library_repository.h"

#include <QCoroTask>

#include <memory>

namespace tarvo {

// Moves library media into a collection, or out of every collection into the Library Root: items
// from a download through the repository's journaled download move, the others (files found on
// disk or imported) here, one after another, each recorded before the next starts.
class LibraryMediaMoveService {
public:
    LibraryMediaMoveService(std::shared_ptr<LibraryLocalDatasource> datasource, std::shared_ptr<LibraryRepository> repository,
                            std::shared_ptr<LibraryFileOperations> files = std::make_shared<LibraryFileOperations>());

    // No collection: the Library Root itself.
    QCoro::Task<Result<void>> move(std::optional<QString> collectionId, QList<LibraryMediaItem> items,
                                   QString libraryRoot);

private:
    QCoro::Task<void> moveItems(std::optional<QString> collectionId, QList<LibraryMediaItem> items, QString root);

    std::shared_ptr<LibraryLocalDatasource> m_datasource;
    std::shared_ptr<LibraryRepository> m_repository;
    std::shared_ptr<LibraryFileOperations> m_files;
};

} // namespace tarvo
