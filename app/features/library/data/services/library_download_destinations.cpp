/*
 * Decides the folder where a new download is saved and the call context its start runs in.
 * forStart wraps decide, which answers nothing when the root is not confirmed. After that an
 * explicitly requested folder comes first, then the collection of the scope in force, then the
 * chosen one, then the root. Errors inside decide are thrown by unwrapping results.
 */
#include "features/library/data/services/library_download_destinations.h"

#include "core/logging/app_logger.h"
#include "features/library/domain/services/library_path_policy.h"

namespace tarvo {

LibraryDownloadDestinations::LibraryDownloadDestinations(std::shared_ptr<LibraryRootService> roots,
                                                         std::shared_ptr<LibraryRepository> repository,
                                                         ChosenCollection chosen)
    : m_roots(std::move(roots)), m_repository(repository), m_resolver(repository), m_chosen(std::move(chosen))
{
}

QCoro::Task<Result<std::optional<LibraryStartDestination>>> LibraryDownloadDestinations::forStart(
    QString libraryRoot, std::optional<QString> requestedFolder, DownloadCallContext context)
{
    // Turns what decide throws into a failed result, so callers get no exception from it. The
    // lambda holds this, so the object must outlive the returned task.
    return runCatching<std::optional<LibraryStartDestination>>(
        [this, libraryRoot, requestedFolder, context]() { return decide(libraryRoot, requestedFolder, context); });
}

QCoro::Task<std::optional<LibraryStartDestination>> LibraryDownloadDestinations::decide(
    QString libraryRoot, std::optional<QString> requestedFolder, DownloadCallContext context)
{
    const QString root = libraryRoot.trimmed();
    QCoro::Task<bool> confirming = m_roots->isConfirmed(root);
    const bool confirmed = co_await confirming;
    if (!confirmed) {
        // Warning level: the log file drops info lines, and this one explains a download found outside the library.
        appLogger().warning(QStringLiteral("Library Root is not confirmed; the download is not filed into the library"));
        co_return std::nullopt;
    }
    // Null when the context carries no scope; the branches below test for that.
    const std::shared_ptr<LibraryOrganizationScope> scope = LibraryOrganizationContext::currentScope(context);
    // A batch names the root as its folder; the scope in force files its downloads inside it.
    const bool rootUnderScope = scope && requestedFolder &&
                                LibraryPathPolicy::samePath(LibraryPathPolicy::resolve(requestedFolder->trimmed()),
                                                            LibraryPathPolicy::resolve(root));
    // An empty or blank folder counts as not requested. With a scope in force, naming the root
    // itself also falls through, so the scope picks the collection.
    if (requestedFolder && !requestedFolder->trimmed().isEmpty() && !rootUnderScope) {
        const QString folder = LibraryPathPolicy::resolve(requestedFolder->trimmed());
        // Outside the root there is no collection to look up, so the context goes back as it came.
        if (!LibraryPathPolicy::isSameOrWithin(folder, LibraryPathPolicy::resolve(root)))
            co_return LibraryStartDestination{folder, context};
        QCoro::Task<Result<std::optional<QString>>> owning = m_resolver.resolveCollectionIdForExactPath(folder, root);
        const Result<std::optional<QString>> owner = co_await owning;
        const std::optional<QString> collectionId = owner.dataOrThrow();
        // The player playlist the scope names still receives the download.
        co_return LibraryStartDestination{folder, LibraryOrganizationContext::run(context, collectionId, std::nullopt,
                                                                                  scope ? scope->userPlaylistId()
                                                                                        : std::nullopt)};
    }

    std::optional<QString> collectionId;
    if (scope) {
        std::shared_ptr<LibraryRepository> repository = m_repository;
        // Lets the scope create its collection when it needs one. The id comes from the scope, not
        // from the repository, and a failed creation is thrown out of the await below.
        LibraryOrganizationScope::Create create =
            [repository, root](LibraryProvisionalCollection collection) -> QCoro::Task<QString> {
            QCoro::Task<Result<LibraryCollection>> creating =
                repository->createProvisionalCollection(collection.id, root, collection.name, collection.parentId);
            const Result<LibraryCollection> created = co_await creating;
            co_return QString(created.dataOrThrow().id);
        };
        QCoro::Task<std::optional<QString>> resolving = scope->resolveCollectionId(std::move(create));
        collectionId = co_await resolving;
    } else if (m_chosen) {
        collectionId = m_chosen();
    }
    QCoro::Task<Result<LibraryDestination>> resolving = m_resolver.resolve(collectionId, root);
    const Result<LibraryDestination> destination = co_await resolving;
    const QString folder = destination.dataOrThrow().folder;
    // The context already carries this scope, so a new one is not wrapped around it.
    if (scope)
        co_return LibraryStartDestination{folder, context};
    // A chosen collection that no longer exists leaves the download in the root, unfiled.
    const bool filed = collectionId && !LibraryPathPolicy::samePath(folder, root);
    // With root /lib and a chosen collection resolved to /lib/Films, the download is filed under
    // that id. If the resolver answers /lib, the id is dropped and the new scope names no
    // collection.
    co_return LibraryStartDestination{folder,
                                      LibraryOrganizationContext::run(context, filed ? collectionId : std::nullopt)};
}

} // namespace tarvo
