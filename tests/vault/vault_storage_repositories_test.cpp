// The vault's journal, its commit and its capacity reservations over a real database file.
#include "core/database/queries/query_errors.h"
#include "core/database/queries/vault_queries.h"
#include "features/vault/data/default_vault_crypto_service.h"
#include "features/vault/data/vault_capacity_repository_impl.h"
#include "features/vault/data/vault_path_resolver.h"
#include "features/vault/data/vault_repository_impl.h"
#include "support/await.h"
#include "support/vault_format_reader.h"

#include "database_library_queries/library_queries_test_support.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using namespace tarvo;
using namespace tarvo::test;

// Runs the journal and the reservations against one database, because a commit has to change both
// together. The helpers make reservations through the repository but read phases and counts with
// plain SQL, so a wrong row is not hidden by the code that wrote it.
class VaultStorageTest : public LibraryQueriesTest {
protected:
    std::shared_ptr<DefaultVaultCryptoService> crypto = std::make_shared<DefaultVaultCryptoService>();
    // Made by crypto, which therefore has to be declared above it; vault takes crypto as well.
    SecureBytes masterKey = crypto->generateMasterKey();
    VaultRepositoryImpl vault{database, crypto};
    VaultCapacityRepositoryImpl capacity{database};

    VaultCapacityToken reserveDirect(const QString& command, const QString& lease = QStringLiteral("lease-a"))
    {
        const auto result = awaitTask(capacity.tryReserveDirect({{command, lease}}));
        const auto* tokens = grantedTokens(result);
        // Throws because an ASSERT cannot be used in a function that returns a value. The message
        // carries the result code, so a refused reservation says why.
        if (!tokens || tokens->size() != 1)
            throw std::runtime_error("no grant: " + capacityResultCode(result).toStdString());
        return tokens->front();
    }
    // Reads the grant without checking it, so it may only be called where the reservation is known
    // to succeed. Refusals are tested by calling the repository directly.
    VaultCapacityToken reserveMove(qint64 downloadId, const QString& command = QStringLiteral("move-1"))
    {
        const auto result = awaitTask(capacity.tryReserveExistingMoves({{command, downloadId}}));
        return grantedTokens(result)->front();
    }
    QString phaseOf(const QString& reservationId)
    {
        // Reads the stored text and not the enum, so the tests also fix the spelling of the phases
        // in the database.
        return textValue(QStringLiteral("SELECT phase FROM vault_capacity_reservations WHERE id = ?"), {reservationId});
    }
    qint64 reservationCount() { return count(QStringLiteral("SELECT COUNT(*) FROM vault_capacity_reservations")); }

    static VaultMetadata metadataWithTwoFiles()
    {
        VaultMetadata metadata;
        metadata.displayName = QStringLiteral("clip");
        metadata.extension = QStringLiteral(".mp4");
        metadata.url = QStringLiteral("https://media.test/v");
        metadata.platform = QStringLiteral("unknown");
        // The object ids are fixed, so the rows a commit writes can be compared by name.
        metadata.objects = {VaultObjectManifestEntry{.objectId = QStringLiteral("obj-primary"),
                                                     .role = QStringLiteral("primary"),
                                                     .restoreName = QStringLiteral("clip.mp4")},
                            VaultObjectManifestEntry{.objectId = QStringLiteral("obj-subtitle"),
                                                     .role = QStringLiteral("subtitle"),
                                                     .restoreName = QStringLiteral("clip.en.srt")}};
        return metadata;
    }
};

// Opens four entries and leaves the first as it is, while the others are moved on to committed,
// failedBeforeCommit and needsAttention. Only the untouched one and the one needing attention may
// be listed as pending.
TEST_F(VaultStorageTest, TheJournalOpensAdvancesAndListsOnlyUnfinishedEntries)
{
    const QString detail = QStringLiteral(R"({"objects":["a","b"]})");
    const QString first = awaitTask(vault.beginOperation(detail, QStringLiteral("item-1")));
    const QString second = awaitTask(vault.beginOperation(detail, QStringLiteral("item-2")));
    const QString third = awaitTask(vault.beginOperation(detail, QStringLiteral("item-3")));
    const QString fourth = awaitTask(vault.beginOperation(detail, QStringLiteral("item-4")));
    // The journal makes its own ids, and they are random (version 4) UUIDs.
    EXPECT_TRUE(QUuid::fromString(first).version() == QUuid::Random) << first.toStdString();
    EXPECT_NE(first, second);

    awaitTask(vault.advanceOperation(second, VaultOperationPhase::committed));
    // A failure before the commit closes an entry just as a commit does: nothing is left to
    // resume. needsAttention, on the next line, stays open.
    awaitTask(vault.advanceOperation(third, VaultOperationPhase::failedBeforeCommit));
    awaitTask(vault.advanceOperation(fourth, VaultOperationPhase::needsAttention));

    const QList<VaultOperationRow> pending = awaitTask(vault.pendingOperationRows());
    QStringList ids;
    for (const VaultOperationRow& row : pending)
        ids << row.id;
    // Both lists are sorted because the ids are random and the test makes no claim about the order
    // of the pending rows.
    ids.sort();
    QStringList expected{first, fourth};
    expected.sort();
    EXPECT_EQ(ids, expected);
    for (const VaultOperationRow& row : pending) {
        EXPECT_EQ(row.kind, QStringLiteral("moveToVault"));
        EXPECT_FALSE(row.commitStarted);
        // The detail text comes back exactly as it was given; it is not parsed and written anew.
        EXPECT_EQ(row.detailJson, detail);
        // An entry that was never advanced is in phase prepared, so that is the phase in which
        // beginOperation writes it.
        EXPECT_EQ(row.phase, row.id == first ? QStringLiteral("prepared") : QStringLiteral("needsAttention"));
        EXPECT_EQ(row.vaultItemId, row.id == first ? QStringLiteral("item-1") : QStringLiteral("item-4"));
    }
}

// Takes one download through the whole order a commit needs: reserve, mark as committing, open the
// journal, mark the objects as verified, then createItem. Afterwards it checks each table the
// commit touches.
TEST_F(VaultStorageTest, ACommitStoresTheItemStripsTheDownloadAndConsumesTheReservation)
{
    const qint64 downloadId = insertDownload({.url = QStringLiteral("https://media.test/clip"),
                                              .filename = QStringLiteral("clip.mp4"),
                                              .title = QStringLiteral("A private clip")});
    const VaultCapacityToken token = reserveMove(downloadId);
    // createItem accepts only a reservation that is already committing; the case "reservation
    // still reserved" in the next test shows the refusal.
    ASSERT_TRUE(awaitTask(capacity.markCommitting(downloadId, token.id, token.vaultItemId)));
    const QString operation = awaitTask(vault.beginOperation(QStringLiteral("{}"), token.vaultItemId));
    // The journal entry must say that the objects were verified before the item may be created. An
    // entry still in phase prepared is refused.
    awaitTask(vault.advanceOperation(operation, VaultOperationPhase::objectsVerified));

    const VaultMetadata metadata = metadataWithTwoFiles();
    // The counts are the caller's, not derived from the manifest.
    const VaultItemEntity entity{.id = token.vaultItemId, .downloadId = downloadId, .totalSizeBytes = 4242,
                                 .objectCount = 7};
    awaitTask(vault.createItem(entity, masterKey, metadata, operation, token.id));

    // The reservation row is deleted by the commit and not merely moved to another phase, so its
    // capacity cannot be used a second time.
    EXPECT_EQ(reservationCount(), 0);
    // createItem leaves the journal entry at commitStarted with the flag set. It does not close
    // the entry; that takes a separate advanceOperation to committed.
    EXPECT_EQ(textValue(QStringLiteral("SELECT phase FROM vault_operations WHERE id = ?"), {operation}),
              QStringLiteral("commitStarted"));
    EXPECT_EQ(count(QStringLiteral("SELECT commit_started FROM vault_operations WHERE id = ?"), {operation}), 1);
    const auto item = await(db::getVaultItemById(database, token.vaultItemId));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->status, QStringLiteral("active"));
    EXPECT_EQ(item->downloadId, downloadId);
    // 4242 and 7 do not match the two files of the manifest, so they can only have come from the
    // entity.
    EXPECT_EQ(item->totalSizeBytes, 4242);
    EXPECT_EQ(item->objectCount, 7);
    // The stored metadata is read back with the master key and compared as text, so a field that
    // was lost or reordered on the way would show.
    EXPECT_EQ(readVaultMetadataBlob(item->encryptedMetadata, masterKey), metadata.toJsonText());
    EXPECT_EQ(textValue(QStringLiteral("SELECT group_concat(id || ':' || role, ',') FROM vault_objects "
                                       "WHERE vault_item_id = ? ORDER BY rowid"),
                        {token.vaultItemId}),
              QStringLiteral("obj-primary:primary,obj-subtitle:subtitle"));
    EXPECT_EQ(textValue(QStringLiteral("SELECT url || ' ' || filename || ' ' || is_vaulted || ' ' || "
                                       "coalesce(title, 'null') FROM downloads WHERE id = ?"),
                        {downloadId}),
              QStringLiteral("vault://%1 vaulted 1 null").arg(token.vaultItemId));
}

// Each case prepares a commit that would succeed, then puts one thing out of step. createItem must
// refuse with the same error code in every case and leave the items, objects, reservation, journal
// and download as they were.
TEST_F(VaultStorageTest, ACommitWhoseOwnershipDoesNotHoldChangesNothing)
{
    struct Case {
        const char* name;
        // Puts the reservation, the journal entry or the entity out of step.
        std::function<void(VaultCapacityToken&, QString&, VaultItemEntity&)> spoil;
    };
    const std::vector<Case> cases{
        {"journal already committing",
         [this](VaultCapacityToken&, QString& op, VaultItemEntity&) {
             // Sets only the flag and leaves the phase at verified, so the refusal can come only
             // from a commit that has already been started.
             execute(QStringLiteral("UPDATE vault_operations SET commit_started = 1 WHERE id = ?"), {op});
         }},
        {"reservation still reserved",
         [this](VaultCapacityToken& token, QString&, VaultItemEntity&) {
             // The rollback puts the reservation back to reserved. A failed ASSERT in here leaves
             // the lambda and not the test, so the case would go on and report its own failures
             // too.
             ASSERT_TRUE(awaitTask(capacity.rollbackCommitting(token.id)));
         }},
        {"reservation of another download",
         [this](VaultCapacityToken&, QString&, VaultItemEntity& entity) {
             // The other download exists and could be moved itself, so the refusal is about whose
             // reservation it is and not about a missing row.
             entity.downloadId = insertDownload();
         }},
        {"another vault item id",
         [](VaultCapacityToken&, QString&, VaultItemEntity& entity) {
             entity.id = QStringLiteral("someone-else");
         }},
        {"journal not verified",
         [this](VaultCapacityToken&, QString& op, VaultItemEntity&) {
             // The flag stays unset here, so this case tests the phase alone, as the first case
             // tests the flag alone.
             execute(QStringLiteral("UPDATE vault_operations SET phase = 'prepared' WHERE id = ?"), {op});
         }},
        {"journal missing",
         [](VaultCapacityToken&, QString& op, VaultItemEntity&) { op = QStringLiteral("none"); }},
    };
    // Gives each case its own command key, from move-1 to move-6, so that no case is handed the
    // reservation of an earlier one.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 downloadId = insertDownload({.url = QStringLiteral("https://media.test/keep")});
        VaultCapacityToken token = reserveMove(downloadId, QStringLiteral("move-%1").arg(++n));
        ASSERT_TRUE(awaitTask(capacity.markCommitting(downloadId, token.id, token.vaultItemId)));
        QString operation = awaitTask(vault.beginOperation(QStringLiteral("{}"), token.vaultItemId));
        awaitTask(vault.advanceOperation(operation, VaultOperationPhase::objectsVerified));
        VaultItemEntity entity{.id = token.vaultItemId, .downloadId = downloadId, .objectCount = 2};
        c.spoil(token, operation, entity);
        // Taken after the spoiling, because that may itself change the rows; what counts is that
        // createItem changes nothing further.
        const QString phaseBefore = phaseOf(token.id);
        // Looked up by item id and not by operation id, since the case "journal missing" replaces
        // the operation id. Phase and flag are joined into one text, so an entry in phase prepared
        // with the flag unset reads prepared0.
        const QString journalBefore =
            textValue(QStringLiteral("SELECT phase || commit_started FROM vault_operations WHERE vault_item_id = ?"),
                      {token.vaultItemId});

        try {
            awaitTask(vault.createItem(entity, masterKey, metadataWithTwoFiles(), operation, token.id));
            // Records the failure without ending the test, so the remaining cases still run.
            ADD_FAILURE() << "the commit went through";
        } catch (const db::StateError& error) {
            EXPECT_EQ(error.code(), QStringLiteral("vault_commit_ownership_mismatch"));
        }
        // Both tables must be empty after each case, so no earlier case can have left a row
        // either.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vault_items")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vault_objects")), 0);
        EXPECT_EQ(phaseOf(token.id), phaseBefore);
        EXPECT_EQ(textValue(QStringLiteral("SELECT phase || commit_started FROM vault_operations "
                                           "WHERE vault_item_id = ?"),
                            {token.vaultItemId}),
                  journalBefore);
        // The original URL is still there, which shows that the download was not stripped before
        // the refusal.
        EXPECT_EQ(textValue(QStringLiteral("SELECT url FROM downloads WHERE id = ?"), {downloadId}),
                  QStringLiteral("https://media.test/keep"));
        // Clears the reservation of this case, so that the next one starts without any.
        execute(QStringLiteral("DELETE FROM vault_capacity_reservations"));
    }
}

// Asks for two keys under one lease, asks again, then tries requests that must be refused, and
// last follows one reservation through release and reacquisition. The counts in between show that
// neither repeating nor refusing adds a row.
TEST_F(VaultStorageTest, DirectReservationsAreFoundAgainByTheirKeysAndRefusedToOtherOwners)
{
    const auto first = awaitTask(capacity.tryReserveDirect({{QStringLiteral("k1"), QStringLiteral("lease-a")},
                                                            {QStringLiteral("k2"), QStringLiteral("lease-a")}}));
    ASSERT_TRUE(grantedTokens(first));
    ASSERT_EQ(grantedTokens(first)->size(), 2);
    // The same keys with the same lease give the same tokens back, ids included, so a caller that
    // lost the first answer may simply ask again.
    const auto again = awaitTask(capacity.tryReserveDirect({{QStringLiteral("k1"), QStringLiteral("lease-a")},
                                                            {QStringLiteral("k2"), QStringLiteral("lease-a")}}));
    EXPECT_EQ(again, first);
    EXPECT_EQ(reservationCount(), 2);
    for (const VaultCapacityToken& token : *grantedTokens(first)) {
        // Reservation ids name the inbox folders, so they must pass the path resolver's own check;
        // the vault item id is held to the same form.
        EXPECT_TRUE(VaultPathResolver::isValidReservationId(token.id));
        EXPECT_TRUE(VaultPathResolver::isValidReservationId(token.vaultItemId));
        EXPECT_EQ(token.kind, VaultReservationKind::directDownload);
        EXPECT_EQ(token.phase, VaultReservationPhase::reserved);
        // A new direct reservation belongs to no download yet; it gets one only when it is bound.
        EXPECT_EQ(token.downloadId, std::nullopt);
    }

    // Tokens come back in the order of the requests, so the front one belongs to k1. The case
    // "released key" below relies on this.
    const auto k1 = grantedTokens(first)->front();
    const qint64 downloadId = insertDownload();
    // Binds and releases in one SQL step, in place of the usual way through cleanup, which
    // PhaseChangesFollowTheirRules tests.
    execute(QStringLiteral("UPDATE vault_capacity_reservations SET download_id = ?, phase = 'released' WHERE id = ?"),
            {downloadId, k1.id});

    const struct {
        const char* name;
        QList<VaultCapacityReservationRequest> requests;
        // Several mistakes share a code: an empty key and a repeated key are reported alike, and
        // so are a foreign lease and a released key.
        QString code;
    } refusals[] = {
        {"nothing asked", {}, QStringLiteral("empty_reservation_request")},
        {"empty key", {{QString(), QStringLiteral("lease-a")}}, QStringLiteral("duplicate_or_empty_command_id")},
        {"key twice",
         {{QStringLiteral("k9"), QStringLiteral("lease-a")}, {QStringLiteral("k9"), QStringLiteral("lease-a")}},
         QStringLiteral("duplicate_or_empty_command_id")},
        {"another lease", {{QStringLiteral("k2"), QStringLiteral("lease-b")}}, QStringLiteral("command_ownership_mismatch")},
        {"released key", {{QStringLiteral("k1"), QStringLiteral("lease-a")}}, QStringLiteral("command_ownership_mismatch")},
        // The refusal of one request leaves its new neighbour unwritten.
        {"new key beside a refused one",
         {{QStringLiteral("k7"), QStringLiteral("lease-a")}, {QStringLiteral("k2"), QStringLiteral("lease-b")}},
         QStringLiteral("command_ownership_mismatch")},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const auto result = awaitTask(capacity.tryReserveDirect(refusal.requests));
        // Every refusal has the same result type, so only the code tells the caller which rule was
        // broken.
        EXPECT_TRUE(std::holds_alternative<VaultCapacityOwnershipConflict>(result));
        EXPECT_EQ(capacityResultCode(result), refusal.code);
    }
    // Still the two rows of k1 and k2: neither k9, which was asked for twice, nor k7, which stood
    // beside a refused request, was written.
    EXPECT_EQ(reservationCount(), 2);

    // A retry takes the released capacity back; a reservation that still awaits cleanup is not given.
    const auto reacquired = awaitTask(capacity.reacquireDirectDownload(downloadId));
    ASSERT_TRUE(grantedTokens(reacquired));
    // The released reservation goes back to reserved and stays bound to the same download.
    EXPECT_EQ(grantedTokens(reacquired)->front().phase, VaultReservationPhase::reserved);
    // Reacquiring a reservation that is already reserved gives the same grant again, so a repeated
    // retry does no harm.
    EXPECT_EQ(awaitTask(capacity.reacquireDirectDownload(downloadId)), reacquired);
    // Puts the reservation into the phase in which files may still be waiting for removal. The
    // next call must refuse to give it out.
    ASSERT_TRUE(awaitTask(capacity.markDirectCleanupRequired(downloadId, k1.id)));
    EXPECT_EQ(capacityResultCode(awaitTask(capacity.reacquireDirectDownload(downloadId))),
              QStringLiteral("direct_binding_not_releasable"));
    // A download that never had a direct reservation gets a different code from one whose
    // reservation is merely not ready.
    EXPECT_EQ(capacityResultCode(awaitTask(capacity.reacquireDirectDownload(insertDownload()))),
              QStringLiteral("direct_binding_missing"));
}

// Prepares a free download, a vaulted one and one that already has a reservation, then sends
// batches that each break one rule. A batch is granted as a whole or not at all.
TEST_F(VaultStorageTest, ExistingMovesAreCheckedBeforeAnyRowIsWritten)
{
    const qint64 free = insertDownload();
    const qint64 vaulted = insertDownload({.isVaulted = true});
    const qint64 taken = insertDownload();
    // The only row that should exist until the refusals are over. Its key is used again below to
    // show that a key cannot move to another download.
    reserveMove(taken, QStringLiteral("taken"));
    const struct {
        const char* name;
        QList<VaultExistingMoveReservationRequest> requests;
        QString code;
    } refusals[] = {
        {"nothing asked", {}, QStringLiteral("empty_reservation_request")},
        {"one download twice", {{QStringLiteral("a"), free}, {QStringLiteral("b"), free}},
         QStringLiteral("duplicate_move_ownership")},
        {"empty key", {{QString(), free}}, QStringLiteral("duplicate_move_ownership")},
        {"key of another download", {{QStringLiteral("taken"), free}}, QStringLiteral("command_ownership_mismatch")},
        {"missing download", {{QStringLiteral("a"), free}, {QStringLiteral("b"), 9999}},
         QStringLiteral("move_source_unavailable")},
        {"vaulted download", {{QStringLiteral("a"), vaulted}}, QStringLiteral("move_source_unavailable")},
        {"already reserved", {{QStringLiteral("a"), free}, {QStringLiteral("b"), taken}},
         QStringLiteral("download_already_reserved")},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // In the batches of two the first request is valid by itself, so a repository that wrote
        // row by row would leave a reservation for the free download behind.
        EXPECT_EQ(capacityResultCode(awaitTask(capacity.tryReserveExistingMoves(refusal.requests))), refusal.code);
    }
    // One row, the reservation made for the taken download; the seven refusals added none.
    EXPECT_EQ(reservationCount(), 1);

    // Key a was part of several refused batches and is still free, so a refusal does not use a key
    // up.
    const VaultCapacityToken token = reserveMove(free, QStringLiteral("a"));
    EXPECT_EQ(token.downloadId, free);
    EXPECT_EQ(token.kind, VaultReservationKind::existingMove);
    // The same key for the same download gives back the same token, just as with direct
    // reservations.
    EXPECT_EQ(reserveMove(free, QStringLiteral("a")), token);
    EXPECT_EQ(awaitTask(capacity.tokenForDownload(free)), token);
    EXPECT_EQ(awaitTask(capacity.tokenById(token.id)), token);

    // Deleting the download takes its reservation along.
    execute(QStringLiteral("DELETE FROM downloads WHERE id = ?"), {free});
    // A token that is gone is reported as an empty optional and not as an error.
    EXPECT_EQ(awaitTask(capacity.tokenById(token.id)), std::nullopt);
}

// Follows one move reservation and two direct ones through their phases. Some steps may be
// repeated without harm and others may not, and the test fixes which is which.
TEST_F(VaultStorageTest, PhaseChangesFollowTheirRules)
{
    const qint64 downloadId = insertDownload();
    const VaultCapacityToken move = reserveMove(downloadId);

    // The reservation id is right here but the item id is not. Download, reservation and item must
    // all match before a commit may begin.
    EXPECT_FALSE(awaitTask(capacity.markCommitting(downloadId, move.id, QStringLiteral("other-item"))));
    EXPECT_FALSE(awaitTask(capacity.markCommitting(downloadId + 1, move.id, move.vaultItemId)));
    EXPECT_TRUE(awaitTask(capacity.markCommitting(downloadId, move.id, move.vaultItemId)));
    // Kept to show that the repeated call below succeeds without writing to the row.
    const QString updatedAt =
        textValue(QStringLiteral("SELECT updated_at FROM vault_capacity_reservations WHERE id = ?"), {move.id});
    EXPECT_TRUE(awaitTask(capacity.markCommitting(downloadId, move.id, move.vaultItemId)));
    EXPECT_EQ(phaseOf(move.id), QStringLiteral("committing"));
    EXPECT_EQ(textValue(QStringLiteral("SELECT updated_at FROM vault_capacity_reservations WHERE id = ?"), {move.id}),
              updatedAt);
    EXPECT_TRUE(awaitTask(capacity.rollbackCommitting(move.id)));
    // Unlike markCommitting, a rollback does not accept being repeated: it works only from
    // committing, and the reservation is already back to reserved.
    EXPECT_FALSE(awaitTask(capacity.rollbackCommitting(move.id)));
    EXPECT_EQ(phaseOf(move.id), QStringLiteral("reserved"));

    // Direct reservations: unbound ones may be dropped, bound ones never.
    const VaultCapacityToken unbound = reserveDirect(QStringLiteral("d1"));
    // A reservation that does not exist counts as released, so dropping one twice is not an error.
    EXPECT_TRUE(awaitTask(capacity.releaseUnboundDirectReservation(QStringLiteral("missing"))));
    // The move reservation is refused although it is in phase reserved: it belongs to a download
    // and is not a direct one.
    EXPECT_FALSE(awaitTask(capacity.releaseUnboundDirectReservation(move.id)));
    EXPECT_TRUE(awaitTask(capacity.releaseUnboundDirectReservation(unbound.id)));
    EXPECT_EQ(awaitTask(capacity.tokenById(unbound.id)), std::nullopt);

    const VaultCapacityToken direct = reserveDirect(QStringLiteral("d2"));
    // Inserts the download and ties it to the reservation in one call. From here on the
    // reservation is bound and can leave only through cleanup.
    const qint64 directDownload = await(db::insertDownloadAndBindVaultReservation(
        database, db::DownloadsCompanion{.url = QStringLiteral("https://media.test/d"),
                                         .filename = QStringLiteral("d.mp4"),
                                         .savePath = QStringLiteral("/inbox"),
                                         .status = QStringLiteral("queued")},
        direct.id));
    EXPECT_FALSE(awaitTask(capacity.releaseUnboundDirectReservation(direct.id)));
    // The ids belong together, but this is a move reservation, and the cleanup phases exist for
    // direct ones only.
    EXPECT_FALSE(awaitTask(capacity.markDirectCleanupRequired(downloadId, move.id)));
    ASSERT_TRUE(awaitTask(capacity.markCommitting(directDownload, direct.id, direct.vaultItemId)));
    // There is no direct way from committing to released: cleanup has to be required first, so
    // that capacity is not given back while files may remain.
    EXPECT_FALSE(awaitTask(capacity.markDirectReleasedAfterCleanup(directDownload, direct.id)));
    EXPECT_TRUE(awaitTask(capacity.markDirectCleanupRequired(directDownload, direct.id)));
    EXPECT_TRUE(awaitTask(capacity.markDirectReleasedAfterCleanup(directDownload, direct.id)));
    // Reporting the finished cleanup a second time succeeds, so a cleanup that is run again after
    // an interruption gets the same answer.
    EXPECT_TRUE(awaitTask(capacity.markDirectReleasedAfterCleanup(directDownload, direct.id)));
    // A released reservation cannot be sent back to cleanup; the way only leads from cleanup to
    // released.
    EXPECT_FALSE(awaitTask(capacity.markDirectCleanupRequired(directDownload, direct.id)));
    EXPECT_EQ(phaseOf(direct.id), QStringLiteral("released"));

    // A row of a kind this program does not know is refused rather than read.
    execute(QStringLiteral("UPDATE vault_capacity_reservations SET kind = 'DirectDownload' WHERE id = ?"), {direct.id});
    // The stored kind differs from the enumerator directDownload only in its capital D, so the
    // kind is compared exactly, and a near match raises an error in place of a guess.
    try {
        awaitTask(capacity.tokenById(direct.id));
        ADD_FAILURE() << "an unknown kind was read";
    } catch (const db::StateError& error) {
        EXPECT_EQ(error.code(), QStringLiteral("invalid_vault_capacity_reservation"));
    }
}

// Gives a download without a reservation one that carries the name of its existing inbox folder,
// then tries each way in which the download, the folder or both may already be taken.
TEST_F(VaultStorageTest, ALegacyInboxDownloadIsAdoptedUnderItsFolderName)
{
    const QString inboxName = QStringLiteral("0b0e3a4c-9d61-4f3e-8a57-6f1c2d3e4b5a");
    const qint64 plain = insertDownload();
    const qint64 recurring = insertDownload();

    // The second argument is false for the plain download; passing true is tested at the end and
    // leads to another phase.
    const auto adopted = awaitTask(capacity.adoptLegacyDirectDownload(plain, false, inboxName));
    ASSERT_TRUE(grantedTokens(adopted));
    const VaultCapacityToken token = grantedTokens(adopted)->front();
    // The folder name becomes the reservation id, so the inbox path derived from the id still
    // leads to the files that are already there.
    EXPECT_EQ(token.id, inboxName);
    EXPECT_EQ(token.phase, VaultReservationPhase::reserved);
    // The command key is built from the download id, so download 1 gets legacy-direct:1. Adopting
    // the same download again therefore arrives at the same row.
    EXPECT_EQ(textValue(QStringLiteral("SELECT command_id FROM vault_capacity_reservations WHERE id = ?"), {inboxName}),
              QStringLiteral("legacy-direct:%1").arg(plain));
    EXPECT_EQ(awaitTask(capacity.adoptLegacyDirectDownload(plain, false, inboxName)), adopted);

    // The same download under a different folder name: it already has a reservation, and that one
    // has another id.
    EXPECT_EQ(capacityResultCode(awaitTask(capacity.adoptLegacyDirectDownload(plain, false, QStringLiteral("x")))),
              QStringLiteral("legacy_direct_ownership_conflict"));
    // The reverse case: the folder name is already the id of a reservation that belongs to another
    // download. The refusal leaves the second download free to be adopted below.
    EXPECT_EQ(capacityResultCode(awaitTask(capacity.adoptLegacyDirectDownload(recurring, true, inboxName))),
              QStringLiteral("legacy_direct_namespace_conflict"));
    // No download has this id, so there is nothing the reservation could be bound to.
    EXPECT_EQ(capacityResultCode(awaitTask(capacity.adoptLegacyDirectDownload(9999, false, QStringLiteral("y")))),
              QStringLiteral("legacy_direct_download_invalid"));

    const auto blocked = awaitTask(capacity.adoptLegacyDirectDownload(recurring, true, QStringLiteral("z")));
    ASSERT_TRUE(grantedTokens(blocked));
    // With the flag set the adoption is still granted and a token exists, but it starts out
    // blocked and not reserved.
    EXPECT_EQ(grantedTokens(blocked)->front().phase, VaultReservationPhase::policyBlocked);
    // All three ids match here, so the refusal comes from the phase alone: a blocked reservation
    // cannot begin a commit.
    EXPECT_FALSE(awaitTask(capacity.markCommitting(recurring, QStringLiteral("z"), grantedTokens(blocked)->front().vaultItemId)));
}

} // namespace
