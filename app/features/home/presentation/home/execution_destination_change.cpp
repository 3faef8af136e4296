/*
 * Walks one execution through a change of folder: look up its present collection, ask for another,
 * resolve the answer, check that it can be written, reopen the organization and run. From the
 * question on, a step that fails or is declined ends the walk, so the later ones do not happen.
 */
#include "features/home/presentation/home/execution_destination_change.h"

#include "features/source_execution/domain/entities/source_execution_acceptance.h"
#include "features/source_execution/domain/rules/source_execution_destination_preflight.h"

namespace tarvo {

QCoro::Task<> changePlaylistExecutionDestination(QPointer<QWidget> context, PlaylistExecutionSession session,
                                                 ExecutionDestinationChangeServices services)
{
    if (session.organizationState != QLatin1String("needs_attention") || !session.createFolder)
        co_return;
    std::optional<QString> current;
    const QString path = session.destinationPath.value_or(QString()).trimmed();
    if (!path.isEmpty() && services.collectionForPath) {
        try {
            QCoro::Task<std::optional<QString>> finding = services.collectionForPath(path);
            current = co_await std::move(finding);
        } catch (...) {
            // Not found is the same as none: the dialog then preselects nothing.
        }
    }
    // The widget may have gone during the lookup, and the dialog is opened on it.
    if (!context)
        co_return;
    QCoro::Task<std::optional<LibraryDestinationChoice>> asking = services.chooseDestination(context, current);
    const std::optional<LibraryDestinationChoice> choice = co_await std::move(asking);
    if (!context || !choice)
        co_return;
    if (choice->type == LibraryDestinationChoiceType::computerFolder)
        throw SourceExecutionAcceptanceConflict(QStringLiteral("external_destination_not_supported_for_library_folder"));
    // Any other remaining type passes none, which folderOf resolves to the root.
    QCoro::Task<QString> resolving = services.folderOf(choice->type == LibraryDestinationChoiceType::collection
                                                           ? choice->collectionId
                                                           : std::nullopt);
    const QString folder = co_await std::move(resolving);
    // Checked before retryOrganization, or the execution would be back at work with a folder it
    // cannot write to.
    if (!services.canWrite(folder))
        throw SourceExecutionDestinationPreflightException(QStringLiteral("destination_not_writable"));
    QCoro::Task<bool> reopening = services.retryOrganization(session.id, folder);
    // False means the execution no longer waits, so it must not be run from here.
    if (!co_await std::move(reopening))
        throw SourceExecutionAcceptanceConflict(QStringLiteral("organization_recovery_state_changed"));
    QCoro::Task<> running = services.run(session.id);
    co_await std::move(running);
}

} // namespace tarvo
