#pragma once

#include "core/errors/result.h"
#include "features/library/data/datasources/library_local_datasource.h"
#include "features/library/data/services/library_file_operations.h"
#include "features/library/domain/entities/library_collection.h"
#include "features/library/domain/repositories/library_repository.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace tarvo {

enum class LibraryFolderDeleteMode { emptyOnly, deleteContents, moveContentsToParent };
QString libraryEnumText(LibraryFolderDeleteMode mode);

// What deleting a collection's folder would take with it.
struct LibraryFolderDeleteImpact {
    qint64 itemCount = 0;
    qint64 totalBytes = 0;
    bool operator==(const LibraryFolderDeleteImpact&) const = default;
};

inline const QString kFolderDeleteSetting = QStringLiteral("pelkin_library_folder_delete_v1");

// Deletes a collection with its folder: only when empty, with everything in it (crash-safe: the
// folder goes to a staging folder in the root first, recorded in a setting, and is removed once
// the rows are gone), or by handing its entries, items and children to its parent.
class LibraryFolderDeletionService {
public:
    using UuidSource = std::function<QString()>;

    LibraryFolderDeletionService(std::shared_ptr<LibraryLocalDatasource> datasource,
                                 std::shared_ptr<LibraryRepository> repository,
                                 std::shared_ptr<LibraryFileOperations> files = std::make_shared<LibraryFileOperations>(),
                                 UuidSource uuids = {});

    QCoro::Task<Result<LibraryFolderDeleteImpact>> measure(QString collectionId, QString libraryRoot);
    QCoro::Task<Result<void>> deleteCollection(LibraryCollection collection, QString libraryRoot,
                                               LibraryFolderDeleteMode mode);
    // True when it finished or rolled back a recorded deletion and cleared its record.
    QCoro::Task<bool> recoverPendingDelete();

private:
    QCoro::Task<LibraryFolderDeleteImpact> doMeasure(QString collectionId, QString root);
    QCoro::Task<void> doDelete(LibraryCollection collection, QString root, LibraryFolderDeleteMode mode);
    QCoro::Task<void> deleteContents(LibraryCollection collection, QString root, QString folder);
    QCoro::Task<void> moveContentsToParent(LibraryCollection collection, QString folder, QString parentFolder);
    QCoro::Task<std::vector<db::PhysicalAssetRow>> assetsWithin(QString folder);
    QCoro::Task<QString> folderOf(QString collectionId, QString root);
    QCoro::Task<void> writeRecord(QString value);

    std::shared_ptr<LibraryLocalDatasource> m_datasource;
    std::shared_ptr<LibraryRepository> m_repository;
    std::shared_ptr<LibraryFileOperations> m_files;
    UuidSource m_uuids;
};

} // namespace tarvo
