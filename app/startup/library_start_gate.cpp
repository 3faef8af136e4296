#include "startup/library_start_gate.h"

#include "features/library/data/services/library_root_service.h"

namespace tarvo {

AppException libraryRootConfirmationRequired()
{
    return AppException::download(QStringLiteral("Confirm the Library Root in Pelkin before downloading"), std::nullopt,
                                  QStringLiteral("library_root_confirmation_required"));
}

QCoro::Task<Result<LibraryStartDestination>> confirmedLibraryDestination(std::shared_ptr<LibraryRootService> roots,
                                                                         std::shared_ptr<LibraryDownloadDestinations> destinations,
                                                                         QString root, DownloadCallContext context)
{
    using Answer = Result<LibraryStartDestination>;
    QCoro::Task<bool> confirming = roots->isConfirmed(root);
    if (!co_await confirming)
        co_return Answer::failure(libraryRootConfirmationRequired());
    QCoro::Task<Result<std::optional<LibraryStartDestination>>> resolving =
        destinations->forStart(root, std::nullopt, std::move(context));
    const Result<std::optional<LibraryStartDestination>> resolved = co_await resolving;
    if (resolved.isFailure())
        co_return Answer::failure(resolved.exceptionPtr());
    const std::optional<LibraryStartDestination>& found = resolved.dataOrThrow();
    if (!found) // the root changed meanwhile
        co_return Answer::failure(libraryRootConfirmationRequired());
    co_return Answer::success(*found);
}

} // namespace tarvo
