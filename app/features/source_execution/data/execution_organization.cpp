/*
 * Gives an execution its own library collection and player playlist, at most one running attempt
 * per execution id. A call to prepare goes through ensure, which starts organize or joins the
 * flight already stored for that id; eoFly then settles the shared future. Inside organize the
 * order is read, claim, make the collection, make the playlist, commit, reread, and a throw at any
 * step leads to rollback of what this attempt made. Ids derived from the execution id let a retry
 * recognise what an earlier attempt left behind.
 */
#include "features/source_execution/data/execution_organization.h"

#include "core/database/app_database.h"
#include "core/database/queries/user_playlist_queries.h"
#include "core/errors/caught_error_text.h"
#include "core/errors/general_errors.h"
#include "core/logging/app_logger.h"
#include "core/utils/file_utils.h"
#include "features/library/domain/repositories/library_repository.h"
#include "features/library/domain/rules/collection_name_policy.h"
#include "features/library/domain/repositories/library_destination_resolver.h"
#include "features/source_execution/data/source_execution_repository.h"
#include "features/source_execution/domain/entities/source_execution_acceptance.h"

#include <QCoroFuture>
#include <QDir>
#include <QPointer>
#include <QPromise>

namespace tarvo {

namespace {

// Turns a failed Result into an exception, so that organize has one failure path. It hands out a
// reference, which is why callers first keep the Result in a named local.
template <class T> const T& eoData(const Result<T>& result)
{
    return result.dataOrThrow();
}

QString eoTrimmed(const std::optional<QString>& text)
{
    return text ? text->trimmed() : QString();
}

// What this attempt made, so that a failure takes back only that.
struct EoCreated {
    // Set only after this attempt's own create call succeeded. A collection found from an earlier
    // attempt leaves it empty and so survives the rollback.
    std::optional<QString> collectionId;
    std::optional<QString> playerPlaylistId;
};

} // namespace

ExecutionOrganization::ExecutionOrganization(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
}

// The id depends on nothing but the arguments, so a retry computes the same one and finds the
// earlier row. For example, "col_exec" with "a:b/7" gives "col_exec_a_b_7".
QString ExecutionOrganization::executionOwnedId(const QString& prefix, const QString& executionId)
{
    QString safe;
    safe.reserve(executionId.size());
    for (const QChar c : executionId) {
        const bool allowed = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                             (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                             (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') ||
                             c == QLatin1Char('-');
        safe += allowed ? c : QLatin1Char('_');
    }
    // The loop writes one character for each one read, so this is true only for an empty id; an id
    // made up of refused characters passes as underscores.
    if (safe.isEmpty())
        throw ArgumentError(QStringLiteral("id"), QStringLiteral("Execution ID is required"));
    return prefix + QLatin1Char('_') + safe;
}

QString ExecutionOrganization::safeCollectionName(const QString& wanted, const QString& executionId)
{
    const QString sanitized = FileUtils::sanitizeFilename(wanted);
    // The cut to 110 is counted in code points, because cutting the UTF-16 string could split a
    // surrogate pair and leave half a character at the end.
    const QList<uint> codePoints = sanitized.toUcs4();
    const QList<uint> cut = codePoints.mid(0, 110);
    const QString shortened = QString::fromUcs4(reinterpret_cast<const char32_t*>(cut.constData()), cut.size());
    try {
        // A name the policy refuses falls back to one built from the id: "abcdef123456" gives
        // "Download abcdef12".
        return CollectionNamePolicy().normalize(shortened).name;
    } catch (const FormatException&) {
        return QStringLiteral("Download ") + executionId.left(8);
    }
}

namespace {

// Runs one organisation and settles the flight that every caller awaits.
QCoro::Task<> eoFly(QCoro::Task<PlaylistExecutionSession> organizing,
                    std::shared_ptr<QPromise<PlaylistExecutionSession>> promise, std::function<void()> onFailure)
{
    try {
        const PlaylistExecutionSession organised = co_await std::move(organizing);
        promise->addResult(organised);
    } catch (...) {
        // Forgetting comes before the promise is settled, so a caller that retries as soon as it
        // sees the error starts a new flight instead of joining the failed one.
        onFailure();
        promise->setException(std::current_exception());
    }
    // Reached on both paths, since the callers awaiting the future resume only when it finishes.
    promise->finish();
}

} // namespace

QCoro::Task<PlaylistExecutionSession> ExecutionOrganization::ensure(PlaylistExecutionSession session)
{
    // Only the id of the passed session is used; organize reads the current row itself.
    const QString id = session.id;
    // The flight is held here, not read back from the map: one that fails before its first
    // suspension has already forgotten itself by the time it is awaited.
    QFuture<PlaylistExecutionSession> flight;
    if (const auto known = m_flights.constFind(id); known != m_flights.constEnd()) {
        flight = *known;
    } else {
        auto promise = std::make_shared<QPromise<PlaylistExecutionSession>>();
        promise->start();
        flight = promise->future();
        // Both map entries must be in place before organize is started below. It runs at once up
        // to its first suspension, and a failure in that stretch can only be forgotten if its
        // entries are already there.
        m_flights.insert(id, flight);
        QPointer<ExecutionOrganization> self(this);
        // A failed flight is forgotten, unless a newer one already took its place.
        const quint64 serial = ++m_flightSerial;
        m_flightSerials.insert(id, serial);
        auto forget = [self, id, serial] {
            // The flight can end after this object is gone, hence the check of self. With serial 3
            // captured and 4 now stored for the id, nothing is removed and the newer flight stays.
            if (self && self->m_flightSerials.value(id) == serial) {
                self->m_flights.remove(id);
                self->m_flightSerials.remove(id);
            }
        };
        // The connection keeps the flight running without anyone awaiting it here. Its callback is
        // empty because result and error both travel through the promise.
        QCoro::connect(eoFly(organize(id), promise, forget), this, [] {});
    }
    co_return co_await flight;
}

QCoro::Task<bool> ExecutionOrganization::prepare(PlaylistExecutionSession session)
{
    const QString id = session.id;
    // The id and this pointer are copied before the first await, so the steps after it do not read
    // members.
    const std::shared_ptr<SourceExecutionRepository> source = m_deps.sourceRepository;
    std::exception_ptr failure;
    try {
        QCoro::Task<PlaylistExecutionSession> ensuring = ensure(std::move(session));
        co_await std::move(ensuring);
        co_return true;
    } catch (...) {
        // The exception is only stored here, because C++ does not allow co_await inside a handler;
        // recording it has to wait until the block has ended.
        failure = std::current_exception();
    }
    QFuture<bool> recording = source->failOrganizationPreparation(id);
    co_await recording;
    appLogger().error(QStringLiteral("[Source organization] ") + id + QStringLiteral(" failed"), caughtErrorText(failure));
    co_return false;
}

QCoro::Task<PlaylistExecutionSession> ExecutionOrganization::organize(QString executionId)
{
    QPointer<ExecutionOrganization> self(this);
    // The copy holds the shared services for the whole coroutine, even if the object is destroyed
    // while a step is suspended.
    const Dependencies deps = m_deps;
    EoCreated created;
    std::optional<QString> root;
    bool committing = false;
    std::exception_ptr failure;
    try {
        QFuture<std::optional<PlaylistExecutionSession>> reading = deps.repository->getSession(executionId);
        const std::optional<PlaylistExecutionSession> found = co_await reading;
        if (!found)
            throw StateError(QStringLiteral("source_execution_missing"));
        // An execution that is already organised returns before the claim, so calling again makes
        // nothing new.
        if (found->organizationState == QLatin1String("ready"))
            co_return *found;
        std::optional<QString> collectionId = found->resolvedCollectionId;
        std::optional<QString> collectionPath = found->resolvedCollectionPath;
        std::optional<QString> playerPlaylistId = found->resolvedPlayerPlaylistId;

        QFuture<bool> claiming = deps.sourceRepository->claimOrganizationPreparation(executionId);
        // A refused claim may mean that the work was finished between the first read and the
        // claim, so the row is read again before this counts as an error. Nothing has been made
        // yet at this point, and the rollback finds nothing to do.
        if (!co_await claiming) {
            QFuture<std::optional<PlaylistExecutionSession>> again = deps.repository->getSession(executionId);
            const std::optional<PlaylistExecutionSession> now = co_await again;
            if (now && now->organizationState == QLatin1String("ready"))
                co_return *now;
            throw StateError(QStringLiteral("organization_preparation_not_claimable"));
        }

        // A collection id already recorded on the execution is kept, and the whole folder step is
        // skipped.
        if (found->createFolder && !collectionId) {
            QCoro::Task<std::optional<QString>> rooting = deps.libraryRoot();
            root = co_await std::move(rooting);
            if (!root || root->trimmed().isEmpty())
                throw StateError(QStringLiteral("Library Root is not configured"));
            QCoro::Task<Result<QList<LibraryCollection>>> listing = deps.library->getCollections();
            const Result<QList<LibraryCollection>> collections = co_await std::move(listing);
            const QList<LibraryCollection> all = eoData(collections);

            QString parentPath = eoTrimmed(found->destinationPath);
            if (parentPath.isEmpty())
                parentPath = *root;
            // The execution's folder must stay inside the library: a destination outside it is refused with
            // the same conflict the destination change raises for it.
            const QString cleanRoot = QDir::cleanPath(*root);
            const QString cleanParent = QDir::cleanPath(parentPath);
            // The slash is part of the comparison so that a sibling with the same beginning is
            // refused: with root "/media/lib", "/media/lib/a" passes and "/media/lib2" does not.
            // Cleaning first resolves "..", so "/media/lib/../x" is compared as "/media/x".
            if (cleanParent != cleanRoot && !cleanParent.startsWith(cleanRoot + QLatin1Char('/')))
                throw SourceExecutionAcceptanceConflict(
                    QStringLiteral("external_destination_not_supported_for_library_folder"));
            LibraryDestinationResolver resolver(deps.library);
            QCoro::Task<Result<std::optional<QString>>> resolvingParent =
                resolver.resolveCollectionIdForExactPath(parentPath, *root);
            const Result<std::optional<QString>> parentResult = co_await std::move(resolvingParent);
            const std::optional<QString> parentId = eoData(parentResult);

            QString wanted = eoTrimmed(found->requestedCollectionName);
            if (wanted.isEmpty())
                wanted = found->title;
            const QString name = safeCollectionName(wanted, executionId);
            const QString ownId = executionOwnedId(QStringLiteral("col_exec"), executionId);

            const auto existing = std::find_if(all.begin(), all.end(),
                                               [&ownId](const LibraryCollection& c) { return c.id == ownId; });
            // A collection with this id comes from an earlier attempt and is reused only under the
            // same parent; under another one the destination has changed since, and the attempt
            // stops.
            if (existing != all.end()) {
                if (existing->parentId != parentId)
                    throw StateError(QStringLiteral("organization_destination_changed"));
            } else {
                QString lastFailure;
                bool made = false;
                // The id stays the same for every candidate and only the name changes: "Mix", "Mix
                // (2)", and so on up to "Mix (100)".
                for (int n = 1; n <= 100 && !made; ++n) {
                    const QString candidate = n == 1 ? name : name + QStringLiteral(" (%1)").arg(n);
                    QCoro::Task<Result<LibraryCollection>> creating =
                        deps.library->createProvisionalCollection(ownId, *root, candidate, parentId);
                    const Result<LibraryCollection> result = co_await std::move(creating);
                    if (result.isSuccess()) {
                        made = true;
                        // Noted before the next await, so that a failure while resolving the path
                        // still discards the new collection.
                        created.collectionId = ownId;
                        break;
                    }
                    lastFailure = result.exceptionOrNull()->message();
                    // A name collision is recognised only by this text in the message, in any
                    // letter case. If the library's wording changes, the first collision ends the
                    // attempt instead of trying the next name.
                    if (!lastFailure.toLower().contains(QStringLiteral("already exists")))
                        result.exceptionOrNull()->raise();
                }
                if (!made)
                    throw StateError(QStringLiteral("playlist_folder_collision_limit: ") + lastFailure);
            }
            // The path is asked for by id, which covers both a reused collection and one whose
            // name received a number.
            QCoro::Task<Result<QString>> resolvingPath = deps.library->resolveCollectionPath(ownId, *root);
            const Result<QString> path = co_await std::move(resolvingPath);
            collectionId = ownId;
            collectionPath = eoData(path);
        }

        if (found->createPlayerPlaylist && !playerPlaylistId) {
            const QString ownPlaylist = executionOwnedId(QStringLiteral("user_exec"), executionId);
            QString name = eoTrimmed(found->requestedPlayerPlaylistName);
            if (name.isEmpty())
                name = found->title;
            QFuture<bool> asking = db::userPlaylistExists(*deps.database, ownPlaylist);
            // This has to be asked before the upsert, after which a new playlist and an old one
            // look the same. Only one that was absent is noted as made by this attempt.
            const bool existed = co_await asking;
            QFuture<void> upserting = db::upsertUserPlaylist(*deps.database, ownPlaylist, name);
            co_await upserting;
            if (!existed)
                created.playerPlaylistId = ownPlaylist;
            playerPlaylistId = ownPlaylist;
        }

        // Set before the call and not after it, so that a commit that throws is treated like one
        // that is rejected.
        committing = true;
        // All three values are recorded in one call, whether taken over from the execution or made
        // above; what was not requested and not already recorded stays empty.
        QFuture<bool> completing = deps.sourceRepository->completeOrganizationPreparation(
            executionId, collectionId, collectionPath, playerPlaylistId);
        if (!co_await completing)
            throw StateError(QStringLiteral("organization_preparation_commit_rejected"));
        QFuture<std::optional<PlaylistExecutionSession>> rereading = deps.repository->getSession(executionId);
        const std::optional<PlaylistExecutionSession> organised = co_await rereading;
        if (!organised)
            throw StateError(QStringLiteral("source_execution_missing"));
        co_return *organised;
    } catch (...) {
        failure = std::current_exception();
    }
    {
        // A player playlist is taken back only when the commit failed: a failure while it was
        // being made leaves nothing of this attempt to take back.
        const std::optional<QString> playlistToDrop = committing ? created.playerPlaylistId : std::nullopt;
        // The rollback is a member coroutine and needs the object to exist still.
        if (self) {
            QCoro::Task<> rollingBack = self->rollback(created.collectionId, root, playlistToDrop);
            co_await std::move(rollingBack);
        }
        // The rollback logs its own errors instead of throwing them, so the first cause is what
        // reaches eoFly and, through it, each waiting caller.
        std::rethrow_exception(failure);
    }
}

// The two removals are independent: each has its own handler, so a failure with the playlist does
// not keep the collection from being discarded. An empty id skips its part.
QCoro::Task<> ExecutionOrganization::rollback(std::optional<QString> collectionId, std::optional<QString> libraryRoot,
                                              std::optional<QString> playerPlaylistId)
{
    const Dependencies deps = m_deps;
    if (playerPlaylistId) {
        try {
            // The delete applies only to an empty playlist, so one that has received items in the
            // meantime is kept. The returned flag is not looked at, as either answer is acceptable
            // here.
            QFuture<bool> dropping = db::deleteUserPlaylistIfEmpty(*deps.database, *playerPlaylistId);
            co_await dropping;
        } catch (...) {
            appLogger().error(QStringLiteral("[Source organization] Failed to remove empty Playlist ") + *playerPlaylistId,
                              caughtErrorText(std::current_exception()));
        }
    }
    // The root is always known when a collection was made, because organize fetches it before
    // creating one.
    if (collectionId && libraryRoot) {
        try {
            QCoro::Task<Result<void>> discarding = deps.library->discardProvisionalCollection(*collectionId, *libraryRoot);
            const Result<void> discarded = co_await std::move(discarding);
            // A failure reported in the Result means the collection was kept and is logged as a
            // warning; an exception is logged as an error below. Neither reaches the caller.
            if (discarded.isFailure())
                appLogger().warning(QStringLiteral("[Source organization] Empty Collection cleanup was retained: ") +
                                    *collectionId + QLatin1Char(' ') + discarded.exceptionOrNull()->message());
        } catch (...) {
            appLogger().error(QStringLiteral("[Source organization] Failed to remove empty Collection ") + *collectionId,
                              caughtErrorText(std::current_exception()));
        }
    }
}

} // namespace tarvo
