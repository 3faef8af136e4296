/*
 * Translates between a collection and its folder, in both directions, by asking the repository on
 * each call and caching nothing. The two directions treat an unknown value differently: an
 * unlisted collection id falls back to the root, while a folder that no collection owns is an
 * error. Repository failures are passed on, except for single folders skipped during the reverse
 * search.
 */
#include "features/library/domain/repositories/library_destination_resolver.h"

#include "features/library/domain/services/library_errors.h"
#include "features/library/domain/services/library_path_policy.h"

namespace tarvo {

QCoro::Task<Result<LibraryDestination>> LibraryDestinationResolver::resolve(std::optional<QString> collectionId,
                                                                            QString libraryRoot)
{
    // The trimmed root is used from here on, both for the repository and as the answer.
    const QString root = libraryRoot.trimmed();
    if (root.isEmpty())
        co_return Result<LibraryDestination>::failure(
            ValidationException(AppException::validation(QStringLiteral("Library Root is not configured"))));
    if (collectionId) {
        QCoro::Task<Result<QList<LibraryCollection>>> listing = m_repository->getCollections();
        const Result<QList<LibraryCollection>> collections = co_await listing;
        if (collections.isFailure())
            co_return Result<LibraryDestination>::failure(collections.exceptionPtr());
        const QList<LibraryCollection>& all = collections.dataOrThrow();
        // Checking the list first separates two cases: a deleted collection falls back to the
        // root, but a listed one whose folder can't be resolved fails below instead of silently
        // saving into the root.
        const bool exists = std::any_of(all.cbegin(), all.cend(),
                                        [&](const LibraryCollection& c) { return c.id == *collectionId; });
        if (exists) {
            QCoro::Task<Result<QString>> resolving = m_repository->resolveCollectionPath(*collectionId, root);
            const Result<QString> folder = co_await resolving;
            if (folder.isFailure())
                co_return Result<LibraryDestination>::failure(folder.exceptionPtr());
            co_return Result<LibraryDestination>::success(LibraryDestination{folder.dataOrThrow()});
        }
    }
    co_return Result<LibraryDestination>::success(LibraryDestination{root});
}

QCoro::Task<Result<std::optional<QString>>> LibraryDestinationResolver::resolveCollectionIdForExactPath(
    QString destinationPath, QString libraryRoot)
{
    using Answer = Result<std::optional<QString>>;
    const QString destination = destinationPath.trimmed();
    const QString root = libraryRoot.trimmed();
    if (destination.isEmpty() || root.isEmpty())
        co_return Answer::failure(
            ValidationException(AppException::validation(QStringLiteral("Download destination is not set"))));
    // The root is settled before the listing, so this answer needs no repository call. A
    // successful none means the root and nothing else.
    if (LibraryPathPolicy::samePath(destination, root))
        co_return Answer::success(std::nullopt);
    QCoro::Task<Result<QList<LibraryCollection>>> listing = m_repository->getCollections();
    const Result<QList<LibraryCollection>> collections = co_await listing;
    if (collections.isFailure())
        co_return Answer::failure(collections.exceptionPtr());
    const QList<LibraryCollection> all = collections.dataOrThrow();
    for (const LibraryCollection& collection : all) {
        QCoro::Task<Result<QString>> resolving = m_repository->resolveCollectionPath(collection.id, root);
        const Result<QString> folder = co_await resolving;
        // A collection whose folder fails to resolve is skipped, so one broken folder does not
        // hide a match further on. The first match in list order wins.
        if (const QString* path = folder.dataOrNull(); path && LibraryPathPolicy::samePath(*path, destination))
            co_return Answer::success(std::optional<QString>(collection.id));
    }
    // Answering none here would file the download under the root. With root "/lib", a destination
    // "/lib/Old" that no collection resolves to therefore ends as a failure carrying that path.
    co_return Answer::failure(StorageException(
        AppException::storage(QStringLiteral("Selected destination is no longer available"), destination)));
}

} // namespace tarvo
