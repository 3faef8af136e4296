#pragma once

#include "core/errors/app_exception.h"
#include "core/errors/result.h"
#include "features/library/data/services/library_download_destinations.h"

#include <QCoroTask>

#include <memory>

namespace tarvo {

class LibraryRootService;

// The failure of a start on the library brand while its Library Root is not confirmed; its data
// "library_root_confirmation_required" is what the roads that start without the user test for.
AppException libraryRootConfirmationRequired();

// Where a download started without the user's eyes on home lands on the library brand: only in the
// confirmed root, in the collection the library chooses, inside its organisation scope. A root that
// is not (or no longer) the confirmed one fails with libraryRootConfirmationRequired().
QCoro::Task<Result<LibraryStartDestination>> confirmedLibraryDestination(std::shared_ptr<LibraryRootService> roots,
                                                                         std::shared_ptr<LibraryDownloadDestinations> destinations,
                                                                         QString root, DownloadCallContext context);

} // namespace tarvo
