/*
 * Checks the screen and the library root, works out where the downloads go, stores the command and
 * then wakes the execution. Errors from path resolution, command building and storing meet in one
 * catch, which logs them and shows them if the screen is still there. A refusal before that point
 * is silent here.
 */
#include "shell/playlist_execution_acceptance.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"

#include <QCoroFuture>
#include <QUuid>

namespace tarvo {

QCoro::Task<bool> acceptPlaylistExecution(PlaylistExecutionAcceptanceServices services,
                                          PlaylistExecutionSubmission submission)
{
    auto mounted = [&services] { return !services.mounted || services.mounted(); };
    if (!mounted() || !services.repository)
        co_return false;
    if (submission.createFolder) {
        if (!services.ensureLibraryRootConfirmed)
            co_return false;
        QCoro::Task<bool> confirming = services.ensureLibraryRootConfirmed();
        const bool confirmed = co_await std::move(confirming);
        // The question can stay open for long, so the screen is checked again before anything is
        // stored.
        if (!confirmed || !mounted())
            co_return false;
    }
    // Chosen up front because the stored command and the later wake must name the same execution.
    const QString id = services.newId ? services.newId() : QUuid::createUuid().toString(QUuid::WithoutBraces);
    try {
        const std::optional<QString> collection =
            services.destinationCollectionId ? services.destinationCollectionId() : std::nullopt;
        // At most one of the two is set. A folder request for collection c1 fills the path with
        // that collection's resolved folder and leaves the id empty; without a folder the id is c1
        // and the path stays empty.
        std::optional<QString> destinationPath;
        std::optional<QString> resolvedCollectionId;
        if (submission.createFolder) {
            std::optional<QString> root;
            if (services.libraryRoot) {
                QCoro::Task<std::optional<QString>> rooting = services.libraryRoot();
                root = co_await std::move(rooting);
            }
            // A root that is not confirmed declines with no further message.
            if (!root)
                co_return false;
            destinationPath = root;
            if (collection) {
                // Thrown inside the try, so it reaches the user through the same catch as a
                // storage failure.
                if (!services.resolveCollectionPath)
                    throw AppException::storage(QStringLiteral("The destination collection cannot be resolved"));
                QCoro::Task<Result<QString>> resolving = services.resolveCollectionPath(*collection, *root);
                const Result<QString> resolved = co_await std::move(resolving);
                if (const Exception* failure = resolved.exceptionOrNull())
                    throw AppException::storage(readableMessage(*failure));
                destinationPath = *resolved.dataOrNull();
            }
        } else {
            resolvedCollectionId = collection;
        }
        const PlaylistExecutionCommand command =
            playlistExecutionCommandFor(submission, id, destinationPath, resolvedCollectionId);
        QFuture<void> storing = services.repository->accept(command);
        co_await storing;
        // Cleared only after the store has finished, so a failed submission leaves the address in
        // the field for another try.
        if (services.clearUrlInput)
            services.clearUrlInput(submission.sourceUrl);
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("[Playlist execution] Accept failed"), exceptionText(e));
        if (mounted() && services.showError)
            services.showError(readableMessage(e));
        co_return false;
    }
    // Reached only once the command is stored, so preparation does not start for an execution the
    // repository lacks.
    if (services.wake)
        services.wake(id);
    co_return true;
}

} // namespace tarvo
