#pragma once

#include "core/errors/result.h"
#include "features/downloads/domain/entities/download_call_context.h"
#include "features/downloads/domain/repositories/download_starts.h"
#include "features/library/data/services/library_root_service.h"
#include "features/library/domain/repositories/library_repository.h"
#include "features/library/domain/repositories/library_destination_resolver.h"
#include "features/library/domain/entities/library_organization_context.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// Where a new download of the library brand is saved and the organisation its record is filed
// under.
using LibraryStartDestination = DownloadStartDestination;

// The download road's way into the library: the root must be the confirmed one; the collection is
// the one of the scope in force, else the destination last chosen, else the root; the start runs
// inside a scope for it.
class LibraryDownloadDestinations : public DownloadStartDestinations {
public:
    // The collection the destination popover last chose; none: the root.
    using ChosenCollection = std::function<std::optional<QString>()>;

    LibraryDownloadDestinations(std::shared_ptr<LibraryRootService> roots, std::shared_ptr<LibraryRepository> repository,
                                ChosenCollection chosen = {});

    // None when libraryRoot is not the confirmed root: the library does not own that folder yet,
    // and the start saves where it would without the library. A folder asked for explicitly is
    // kept: inside the root it must be the root or a collection's folder (and is filed there),
    // outside it the download is not filed. Failures are the resolver's and the repository's.
    QCoro::Task<Result<std::optional<LibraryStartDestination>>> forStart(QString libraryRoot,
                                                                         std::optional<QString> requestedFolder,
                                                                         DownloadCallContext context) override;

private:
    QCoro::Task<std::optional<LibraryStartDestination>> decide(QString libraryRoot, std::optional<QString> requestedFolder,
                                                               DownloadCallContext context);

    std::shared_ptr<LibraryRootService> m_roots;
    std::shared_ptr<LibraryRepository> m_repository;
    LibraryDestinationResolver m_resolver;
    ChosenCollection m_chosen;
};

} // namespace tarvo
