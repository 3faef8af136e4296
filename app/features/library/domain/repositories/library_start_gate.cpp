/*
 * Turns a Library Root into a download destination, provided the root is the confirmed one. The
 * gate asks the root reader first and the destination service second, and answers with the same
 * confirmation failure when the reader says no or when the destination service finds nothing for
 * the root. Any other failure of the destination service is handed on unchanged.
 */
#include "features/library/domain/repositories/library_start_gate.h"

#include "features/downloads/domain/repositories/download_starts.h"
#include "features/library/domain/repositories/library_root_reader.h"

namespace tarvo {

AppException libraryRootConfirmationRequired()
{
    return AppException::download(QStringLiteral("Confirm the Library Root in Pelkin before downloading"), std::nullopt,
                                  QStringLiteral("library_root_confirmation_required"));
}

namespace {

// Free, so that its frame owns the services while it waits.
QCoro::Task<Result<DownloadStartDestination>> confirmedLibraryDestination(std::shared_ptr<LibraryRootReader> roots,
                                                                          std::shared_ptr<DownloadStartDestinations> destinations,
                                                                          QString root, DownloadCallContext context)
{
    using Answer = Result<DownloadStartDestination>;
    // Asked before any destination is resolved, since a yes here also means that files detached by
    // a root change are settled.
    QCoro::Task<bool> confirming = roots->isConfirmed(root);
    if (!co_await confirming)
        co_return Answer::failure(libraryRootConfirmationRequired());
    QCoro::Task<Result<std::optional<DownloadStartDestination>>> resolving =
        destinations->forStart(root, std::nullopt, std::move(context));
    const Result<std::optional<DownloadStartDestination>> resolved = co_await resolving;
    if (resolved.isFailure())
        co_return Answer::failure(resolved.exceptionPtr());
    const std::optional<DownloadStartDestination>& found = resolved.dataOrThrow();
    if (!found) // the root changed meanwhile
        co_return Answer::failure(libraryRootConfirmationRequired());
    co_return Answer::success(*found);
}

} // namespace

LibraryStartGate::LibraryStartGate(std::shared_ptr<LibraryRootReader> roots, std::shared_ptr<DownloadStartDestinations> destinations)
    : m_roots(std::move(roots)), m_destinations(std::move(destinations))
{
}

QCoro::Task<Result<DownloadStartDestination>> LibraryStartGate::confirmedDestination(QString root, DownloadCallContext context) const
{
    // The shared pointers are copied into the coroutine's parameters, so the gate itself may be
    // destroyed while the answer is awaited.
    return confirmedLibraryDestination(m_roots, m_destinations, std::move(root), std::move(context));
}

} // namespace tarvo
