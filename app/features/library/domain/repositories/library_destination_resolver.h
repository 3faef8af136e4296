#pragma once

#include "core/errors/result.h"
#include "features/library/domain/repositories/library_repository.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace tarvo {

struct LibraryDestination {
    QString folder;
    bool operator==(const LibraryDestination&) const = default;
};

// Between the download road and the library: the folder a new download of a chosen collection is
// saved in, and the collection that owns a saved folder.
class LibraryDestinationResolver {
public:
    explicit LibraryDestinationResolver(std::shared_ptr<LibraryRepository> repository)
        : m_repository(std::move(repository))
    {
    }

    // The collection's folder; the root itself for none or for an id no collection has (a deleted
    // one). ValidationException "Library Root is not configured" for a blank root; a collection
    // whose folder is gone fails as the repository says.
    QCoro::Task<Result<LibraryDestination>> resolve(std::optional<QString> collectionId, QString libraryRoot);
    // The collection whose folder is exactly the destination; none for the root itself.
    // ValidationException "Download destination is not set" for a blank path or root;
    // StorageException "Selected destination is no longer available" when no collection owns it.
    QCoro::Task<Result<std::optional<QString>>> resolveCollectionIdForExactPath(QString destinationPath,
                                                                               QString libraryRoot);

private:
    std::shared_ptr<LibraryRepository> m_repository;
};

} // namespace tarvo
