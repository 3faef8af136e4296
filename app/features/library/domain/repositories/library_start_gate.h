#pragma once

#include "core/errors/app_exception.h"
#include "core/errors/result.h"

#include <QCoroTask>

#include <memory>

namespace tarvo {

struct DownloadCallContext;
struct DownloadStartDestination;
class DownloadStartDestinations;
class LibraryRootReader;

// The failure of a start on the library brand while its Library Root is not confirmed; its data
// "library_root_confirmation_required" is what the roads that start without the user test for.
AppException libraryRootConfirmationRequired();

// Where a download started without the user's eyes on home lands on the library brand: only in the
// confirmed root, in the collection the library chooses, inside its organisation scope. A root that
// is not (or no longer) the confirmed one fails with libraryRootConfirmationRequired().
class LibraryStartGate {
public:
    LibraryStartGate(std::shared_ptr<LibraryRootReader> roots, std::shared_ptr<DownloadStartDestinations> destinations);

    QCoro::Task<Result<DownloadStartDestination>> confirmedDestination(QString root, DownloadCallContext context) const;

private:
    std::shared_ptr<LibraryRootReader> m_roots;
    std::shared_ptr<DownloadStartDestinations> m_destinations;
};

} // namespace tarvo
