/*
 * Stores vault capacity reservations, the rows that tie a vault item id to a command and, once
 * known, a download, and moves them between phases. Jobs that grant tokens go through
 * runReserving, which takes the write lock and turns database failures into result values; locked
 * yes-or-no changes go through runLockedCheck, which lets failures reach the caller as exceptions.
 * A direct reservation normally starts as reserved, may go to committing and back, and after
 * cleanup becomes released, from where it can be reacquired. Repeating a request with the same
 * command and owner returns the stored row instead of adding a second one.
 */
#include "features/vault/data/vault_capacity_repository_impl.h"

#include "core/database/app_database.h"
#include "core/database/queries/query_errors.h"
#include "core/database/queries/query_support.h"
#include "core/database/queries/vault_queries.h"
#include "core/database/schema_tables.h"
#include "core/database/table_writes.h"
#include "features/vault/data/vault_repository_impl.h"

#include <QCoroFuture>
#include <QSet>
#include <QCoroFuture>

namespace tarvo {

namespace {

using Reservation = db::VaultCapacityReservation;

// A row whose kind or phase this program does not know is refused, not guessed at.
VaultCapacityToken capacityTokenOf(const Reservation& row)
{
    const auto kind = vaultReservationKindFromName(row.kind);
    const auto phase = vaultReservationPhaseFromName(row.phase);
    // Inside runReserving this exception comes out as VaultCapacityStorageUnavailable; from
    // tokenForDownload and tokenById it reaches the caller.
    if (!kind || !phase)
        throw db::StateError(QStringLiteral("invalid_vault_capacity_reservation"));
    return VaultCapacityToken{
        .id = row.id, .vaultItemId = row.vaultItemId, .downloadId = row.downloadId, .kind = *kind, .phase = *phase};
}

// The column name is pasted into the SQL text, so it must be a fixed name from this code and never
// input; the key is bound as a parameter. No match gives nullopt.
std::optional<Reservation> reservationWhere(db::SqliteConnection& c, const QString& column, const db::SqlValue& key)
{
    const auto rows =
        c.select(QStringLiteral("SELECT * FROM vault_capacity_reservations WHERE %1 = ? LIMIT 1").arg(column), {key});
    if (rows.empty())
        return std::nullopt;
    return Reservation::map(rows.front());
}

std::optional<Reservation> reservationById(db::SqliteConnection& c, const QString& id)
{
    return reservationWhere(c, QStringLiteral("id"), id);
}

std::optional<Reservation> reservationOfDownload(db::SqliteConnection& c, qint64 downloadId)
{
    return reservationWhere(c, QStringLiteral("download_id"), downloadId);
}

// Finds the rows already stored for a set of commands. Commands without a row are simply absent,
// and the query sets no order, so the result need not follow commandIds; the reserving jobs index
// it by command id for that reason.
QList<Reservation> reservationsByCommands(db::SqliteConnection& c, const QStringList& commandIds)
{
    QList<Reservation> out;
    // An empty list returns before any SQL is built, so no query is sent for it.
    if (commandIds.isEmpty())
        return out;
    // One query per chunk bounds the number of bound parameters in a single statement, however
    // many commands are asked for.
    for (const QList<QString>& chunk : db::chunked(commandIds))
        for (const db::ResultRow& r :
             c.select(QStringLiteral("SELECT * FROM vault_capacity_reservations WHERE command_id IN (%1)")
                          .arg(db::bindMarks(chunk.size())),
                      db::bindsOf(chunk)))
            out.append(Reservation::map(r));
    return out;
}

VaultCapacityResult grantedOf(const QList<Reservation>& rows)
{
    VaultCapacityGranted granted;
    for (const Reservation& row : rows)
        granted.tokens.append(capacityTokenOf(row));
    return granted;
}

VaultCapacityResult capacityConflict(const char* code)
{
    return VaultCapacityOwnershipConflict{QString::fromLatin1(code)};
}

// SQLite keeps the primary result code in the low byte of an extended code, and 19 is
// SQLITE_CONSTRAINT. A unique violation, 2067, is 8 * 256 + 19, so the mask leaves 19 and it
// matches, as does a primary key violation, 1555.
bool isConstraintFailure(const db::DatabaseException& error)
{
    return error.kind() == db::DatabaseException::Kind::Sqlite && (error.code() & 0xff) == 19;
}

// False for a download that has no row or whose is_vaulted flag is a nonzero integer. A flag that
// is not stored as an integer, such as NULL, counts as not vaulted.
bool downloadIsMoveable(db::SqliteConnection& c, qint64 downloadId)
{
    const auto rows = c.select(QStringLiteral("SELECT is_vaulted FROM downloads WHERE id = ?"), {downloadId});
    if (rows.empty())
        return false;
    const db::SqlValue vaulted = rows.front().value(QStringLiteral("is_vaulted"));
    const auto* flag = std::get_if<qint64>(&vaulted);
    return !flag || *flag == 0;
}

// Returns the update's row count, which callers compare with 1. Passing the expected phase ties
// the change to the phase the caller has checked; leaving it out is for callers that have already
// ruled out the phases they refuse.
qint64 setReservationPhase(db::SqliteConnection& c, const QString& id, VaultReservationPhase phase,
                           std::optional<VaultReservationPhase> expected = std::nullopt)
{
    return db::updateVaultCapacityReservationPhase(
        c, id, name(phase), expected ? std::optional<QString>(name(*expected)) : std::nullopt);
}

// Writes kind and phase as their names, the form capacityTokenOf parses back. A direct reservation
// made ahead of its download has no downloadId, and a move has no leaseId.
void insertReservation(db::SqliteConnection& c, const QString& id, const QString& commandId,
                       const std::optional<QString>& leaseId, const QString& vaultItemId,
                       std::optional<qint64> downloadId, VaultReservationKind kind, VaultReservationPhase phase)
{
    db::insertInto(c, db::VaultCapacityReservationsCompanion{.id = id,
                                                             .commandId = commandId,
                                                             .leaseId = leaseId,
                                                             .vaultItemId = vaultItemId,
                                                             .downloadId = downloadId,
                                                             .kind = name(kind),
                                                             .phase = name(phase)});
}

// A locked reserving transaction: its constraint failures are reported as `constraintCode` (or
// as storage failures when that is empty), every other failure as storage unavailable.
QCoro::Task<VaultCapacityResult> runReserving(db::AppDatabase& database,
                                              std::function<VaultCapacityResult(db::SqliteConnection&)> job,
                                              QString constraintCode)
{
    auto running = database.transaction<VaultCapacityResult>([job = std::move(job)](db::SqliteConnection& c) {
        // The lock comes before the job's own reads, so another change that takes the same lock
        // cannot slip in between a check and the write that relies on it.
        db::acquireVaultCapacityWriteLock(c);
        return job(c);
    });
    try {
        co_return co_await running;
    } catch (const db::DatabaseException& error) {
        // With a code given, a constraint failure means another row already holds one of the
        // values, which is an ownership conflict and not a broken store. With an empty code it
        // falls through to storage unavailable.
        if (!constraintCode.isEmpty() && isConstraintFailure(error))
            co_return VaultCapacityOwnershipConflict{constraintCode};
        co_return VaultCapacityStorageUnavailable{};
    } catch (const db::StateError&) {
        co_return VaultCapacityStorageUnavailable{};
    }
}

// Same locking as runReserving but with no catch: false means the change was refused by a rule,
// while a database failure arrives as an exception, so the two stay distinct for the caller.
QCoro::Task<bool> runLockedCheck(db::AppDatabase& database, std::function<bool(db::SqliteConnection&)> job)
{
    auto running = database.transaction<bool>([job = std::move(job)](db::SqliteConnection& c) {
        db::acquireVaultCapacityWriteLock(c);
        return job(c);
    });
    co_return co_await running;
}

} // namespace

// The pointer leads into the given result and is valid only as long as that result lives. Null
// means the reservation was not granted.
const QList<VaultCapacityToken>* grantedTokens(const VaultCapacityResult& result)
{
    const auto* granted = std::get_if<VaultCapacityGranted>(&result);
    return granted ? &granted->tokens : nullptr;
}

// A granted result has no code and gives a null string.
QString capacityResultCode(const VaultCapacityResult& result)
{
    if (const auto* conflict = std::get_if<VaultCapacityOwnershipConflict>(&result))
        return conflict->code;
    if (const auto* unavailable = std::get_if<VaultCapacityStorageUnavailable>(&result))
        return unavailable->code;
    return {};
}

VaultCapacityRepositoryImpl::VaultCapacityRepositoryImpl(db::AppDatabase& database, UuidGenerator uuid)
    : m_database(database), m_uuid(uuid ? std::move(uuid) : UuidGenerator(newVaultUuid))
{
}

// Reserves room for downloads that go straight into the vault, all of them or none. The requests
// are checked for duplicates, then against stored rows, and only then are the missing rows
// inserted. With command A already stored and B new, only B is inserted and the tokens of both are
// returned, so a caller may safely repeat a call whose answer it lost.
QCoro::Task<VaultCapacityResult>
VaultCapacityRepositoryImpl::tryReserveDirect(QList<VaultCapacityReservationRequest> requests)
{
    if (requests.isEmpty())
        co_return capacityConflict("empty_reservation_request");
    QStringList keys;
    for (const VaultCapacityReservationRequest& request : requests) {
        // A command id is the key that makes repeats recognisable, so an empty or repeated one is
        // refused before the database is touched.
        if (request.commandId.isEmpty() || keys.contains(request.commandId))
            co_return capacityConflict("duplicate_or_empty_command_id");
        keys.append(request.commandId);
    }
    // The job holds copies of the requests, keys and generator, so it does not depend on this
    // object while it runs.
    auto job = [requests, keys, uuid = m_uuid](db::SqliteConnection& c) -> VaultCapacityResult {
        QHash<QString, Reservation> found;
        for (const Reservation& row : reservationsByCommands(c, keys))
            found.insert(row.commandId, row);
        // A stored command may be reused only by the same lease and for a direct download. A
        // released row is refused here; it comes back through reacquireDirectDownload, which looks
        // it up by its download. Refusals are ordinary return values and not exceptions, so this
        // loop has to finish before the first insert.
        for (const VaultCapacityReservationRequest& request : requests) {
            const auto row = found.constFind(request.commandId);
            if (row != found.cend()
                && (row->kind != name(VaultReservationKind::directDownload) || row->leaseId != request.leaseId
                    || row->phase == name(VaultReservationPhase::released)))
                return capacityConflict("command_ownership_mismatch");
        }
        // The two uuid() calls give the row its own id and a separate vault item id. The download
        // id stays empty because no download is bound yet.
        for (const VaultCapacityReservationRequest& request : requests)
            if (!found.contains(request.commandId))
                insertReservation(c, uuid(), request.commandId, request.leaseId, uuid(), std::nullopt,
                                  VaultReservationKind::directDownload, VaultReservationPhase::reserved);
        return grantedOf(reservationsByCommands(c, keys));
    };
    co_return co_await runReserving(m_database, std::move(job), QStringLiteral("reservation_unique_conflict"));
}

// Reserves room for moving downloads that already exist, with the same all-or-none order as
// tryReserveDirect. Ownership here is the pair of command and download, and no lease is involved.
QCoro::Task<VaultCapacityResult>
VaultCapacityRepositoryImpl::tryReserveExistingMoves(QList<VaultExistingMoveReservationRequest> requests)
{
    if (requests.isEmpty())
        co_return capacityConflict("empty_reservation_request");
    QStringList keys;
    QSet<qint64> downloads;
    for (const VaultExistingMoveReservationRequest& request : requests) {
        // Two requests for one download have to be caught here: the job looks for existing
        // reservations before it inserts any, so both would pass that lookup.
        if (request.commandId.isEmpty() || keys.contains(request.commandId) || downloads.contains(request.downloadId))
            co_return capacityConflict("duplicate_move_ownership");
        keys.append(request.commandId);
        downloads.insert(request.downloadId);
    }
    auto job = [requests, keys, uuid = m_uuid](db::SqliteConnection& c) -> VaultCapacityResult {
        QHash<QString, Reservation> found;
        for (const Reservation& row : reservationsByCommands(c, keys))
            found.insert(row.commandId, row);
        // A repeated command must name the same download as before and belong to a row without a
        // lease. Its phase is not compared, so the returned token may carry a later phase than
        // reserved.
        for (const VaultExistingMoveReservationRequest& request : requests) {
            const auto row = found.constFind(request.commandId);
            if (row != found.cend()
                && (row->kind != name(VaultReservationKind::existingMove) || row->downloadId != request.downloadId
                    || row->leaseId.has_value()))
                return capacityConflict("command_ownership_mismatch");
        }
        for (const VaultExistingMoveReservationRequest& request : requests) {
            // A command that already has its row skips the source checks; its own reservation
            // would otherwise be reported as download_already_reserved on every repeat.
            if (found.contains(request.commandId))
                continue;
            if (!downloadIsMoveable(c, request.downloadId))
                return capacityConflict("move_source_unavailable");
            // Any reservation of the download blocks a new move, whatever its kind or phase,
            // including a direct one that has been released.
            if (reservationOfDownload(c, request.downloadId))
                return capacityConflict("download_already_reserved");
        }
        for (const VaultExistingMoveReservationRequest& request : requests)
            if (!found.contains(request.commandId))
                insertReservation(c, uuid(), request.commandId, std::nullopt, uuid(), request.downloadId,
                                  VaultReservationKind::existingMove, VaultReservationPhase::reserved);
        return grantedOf(reservationsByCommands(c, keys));
    };
    co_return co_await runReserving(m_database, std::move(job), QStringLiteral("reservation_unique_conflict"));
}

// Moves a reservation from reserved to committing. The reservation, download and vault item must
// all belong together, and a row with no download bound matches no download id. Repeating the call
// on a committing row gives true; policyBlocked, cleanupRequired and released give false.
QCoro::Task<bool> VaultCapacityRepositoryImpl::markCommitting(qint64 downloadId, QString reservationId,
                                                             QString vaultItemId)
{
    auto job = [=](db::SqliteConnection& c) {
        const auto row = reservationById(c, reservationId);
        if (!row || row->downloadId != downloadId || row->vaultItemId != vaultItemId
            || !vaultReservationKindFromName(row->kind))
            return false;
        // An unknown phase name yields an empty optional, which equals neither phase below and so
        // ends in false.
        const auto phase = vaultReservationPhaseFromName(row->phase);
        if (phase == VaultReservationPhase::committing)
            return true;
        if (phase == VaultReservationPhase::reserved)
            return setReservationPhase(c, reservationId, VaultReservationPhase::committing,
                                       VaultReservationPhase::reserved)
                   == 1;
        return false;
    };
    co_return co_await runLockedCheck(m_database, std::move(job));
}

// Puts the reservation back to reserved, with committing as the expected phase. False means no
// single row was changed, for example because the reservation was not committing.
QCoro::Task<bool> VaultCapacityRepositoryImpl::rollbackCommitting(QString reservationId)
{
    auto updating = db::updateVaultCapacityReservationPhase(
        m_database, reservationId, name(VaultReservationPhase::reserved), name(VaultReservationPhase::committing));
    co_return co_await updating == 1;
}

QCoro::Task<void> VaultCapacityRepositoryImpl::deleteReservation(QString reservationId)
{
    auto deleting = db::deleteVaultCapacityReservation(m_database, reservationId);
    co_await deleting;
}

// Nullopt means the download has no reservation. A released reservation still gives a token, so
// callers have to look at its phase.
QCoro::Task<std::optional<VaultCapacityToken>> VaultCapacityRepositoryImpl::tokenForDownload(qint64 downloadId)
{
    auto reading = db::getVaultCapacityReservationByDownloadId(m_database, downloadId);
    const auto row = co_await reading;
    if (!row)
        co_return std::nullopt;
    co_return capacityTokenOf(*row);
}

QCoro::Task<std::optional<VaultCapacityToken>> VaultCapacityRepositoryImpl::tokenById(QString reservationId)
{
    auto reading = db::getVaultCapacityReservationById(m_database, reservationId);
    const auto row = co_await reading;
    if (!row)
        co_return std::nullopt;
    co_return capacityTokenOf(*row);
}

// Takes a released direct reservation back into use for the same download, keeping its id and
// vault item id. One that is still reserved is granted as it stands, so a repeat does no harm.
QCoro::Task<VaultCapacityResult> VaultCapacityRepositoryImpl::reacquireDirectDownload(qint64 downloadId)
{
    auto job = [downloadId](db::SqliteConnection& c) -> VaultCapacityResult {
        const auto row = reservationOfDownload(c, downloadId);
        if (!row || row->kind != name(VaultReservationKind::directDownload))
            return capacityConflict("direct_binding_missing");
        if (row->phase == name(VaultReservationPhase::reserved))
            return grantedOf({*row});
        // Committing, cleanupRequired and policyBlocked are refused: only a reservation whose
        // cleanup was completed may start again.
        if (row->phase != name(VaultReservationPhase::released))
            return capacityConflict("direct_binding_not_releasable");
        if (setReservationPhase(c, row->id, VaultReservationPhase::reserved, VaultReservationPhase::released) != 1)
            return capacityConflict("direct_binding_changed");
        // The row is read again because the copy in hand still says released, and the token must
        // carry the new phase.
        const auto again = reservationById(c, row->id);
        if (!again)
            return capacityConflict("direct_binding_changed");
        return grantedOf({*again});
    };
    co_return co_await runReserving(m_database, std::move(job), QString());
}

// Deletes a direct reservation that never got a download. One that is already gone counts as
// success; one with a download or in the committing phase is left alone and gives false.
QCoro::Task<bool> VaultCapacityRepositoryImpl::releaseUnboundDirectReservation(QString reservationId)
{
    auto job = [reservationId](db::SqliteConnection& c) {
        const auto row = reservationById(c, reservationId);
        if (!row)
            return true;
        if (row->kind != name(VaultReservationKind::directDownload) || row->downloadId.has_value()
            || row->phase == name(VaultReservationPhase::committing))
            return false;
        return c.execute(QStringLiteral("DELETE FROM vault_capacity_reservations WHERE id = ?"), {reservationId}) == 1;
    };
    co_return co_await runLockedCheck(m_database, std::move(job));
}

// Records that the files are gone and deletes nothing itself, so the caller must finish the
// cleanup first. The row stays, which is what lets reacquireDirectDownload find it later. A
// committing reservation is refused until rollbackCommitting has put it back to reserved.
QCoro::Task<bool> VaultCapacityRepositoryImpl::markDirectReleasedAfterCleanup(qint64 downloadId, QString reservationId)
{
    auto job = [=](db::SqliteConnection& c) {
        const auto row = reservationById(c, reservationId);
        if (!row || row->downloadId != downloadId || row->kind != name(VaultReservationKind::directDownload))
            return false;
        if (row->phase == name(VaultReservationPhase::released))
            return true;
        if (row->phase == name(VaultReservationPhase::committing))
            return false;
        return setReservationPhase(c, reservationId, VaultReservationPhase::released) == 1;
    };
    co_return co_await runLockedCheck(m_database, std::move(job));
}

// Marks a direct reservation whose files could not all be removed. A released one is refused, so a
// late failure report cannot undo a finished release. The mark also stops markCommitting and
// reacquireDirectDownload, while markDirectReleasedAfterCleanup still accepts it.
QCoro::Task<bool> VaultCapacityRepositoryImpl::markDirectCleanupRequired(qint64 downloadId, QString reservationId)
{
    auto job = [=](db::SqliteConnection& c) {
        const auto row = reservationById(c, reservationId);
        if (!row || row->downloadId != downloadId || row->kind != name(VaultReservationKind::directDownload)
            || row->phase == name(VaultReservationPhase::released))
            return false;
        return setReservationPhase(c, reservationId, VaultReservationPhase::cleanupRequired) == 1;
    };
    co_return co_await runLockedCheck(m_database, std::move(job));
}

// Gives a reservation to a direct download that has none, under an id the caller chooses.
// Repeating the call with the same id returns the bound row in whatever phase it has, and
// hasRecurrenceRule no longer matters then.
QCoro::Task<VaultCapacityResult>
VaultCapacityRepositoryImpl::adoptLegacyDirectDownload(qint64 downloadId, bool hasRecurrenceRule, QString reservationId)
{
    auto job = [=, uuid = m_uuid](db::SqliteConnection& c) -> VaultCapacityResult {
        if (const auto bound = reservationOfDownload(c, downloadId)) {
            if (bound->id != reservationId || bound->kind != name(VaultReservationKind::directDownload))
                return capacityConflict("legacy_direct_ownership_conflict");
            return grantedOf({*bound});
        }
        // The download has no reservation at this point, so a row with this id belongs to
        // something else and must not be taken over.
        if (reservationById(c, reservationId))
            return capacityConflict("legacy_direct_namespace_conflict");
        if (!downloadIsMoveable(c, downloadId))
            return capacityConflict("legacy_direct_download_invalid");
        // The command id is derived from the download, for example "legacy-direct:42" for download
        // 42. A download with a recurrence rule starts as policyBlocked, a phase that
        // markCommitting refuses.
        insertReservation(c, reservationId, QStringLiteral("legacy-direct:%1").arg(downloadId), std::nullopt, uuid(),
                          downloadId, VaultReservationKind::directDownload,
                          hasRecurrenceRule ? VaultReservationPhase::policyBlocked : VaultReservationPhase::reserved);
        const auto row = reservationById(c, reservationId);
        if (!row)
            return VaultCapacityStorageUnavailable{};
        return grantedOf({*row});
    };
    co_return co_await runReserving(m_database, std::move(job), QStringLiteral("legacy_direct_ownership_conflict"));
}

} // namespace tarvo
