/*
 * Runs the vault queries against a database and checks the rows they leave in the vault tables and
 * in the downloads those refer to. Reservations are inserted first, then moved between phases and
 * bound to a download; one query inserts the download and binds it in a single step that must
 * succeed whole or leave nothing. The other tests strip a download row of its details, take
 * operations through their phases and reset the vault, counting rows in the related tables
 * afterwards.
 */
#include <gtest/gtest.h>
#include "core/database/queries/query_errors.h"
#include "core/database/queries/media_identity_queries.h"
#include "core/database/queries/media_notes_queries.h"
#include "core/database/queries/media_tags_queries.h"
#include "core/database/queries/vault_queries.h"

#include "database_library_queries/library_queries_test_support.h"

using namespace tarvo;
using namespace tarvo::db;
using tarvo::test::LibraryQueriesTest;

namespace {

class VaultQueriesTest : public LibraryQueriesTest {
protected:
    // The command and item ids are derived from the reservation id, so r1 gets cmd_r1 and item_r1
    // and different reservations do not collide. A test that needs a duplicate command has to
    // build its companion by hand.
    void reserve(const QString& id, const QString& kind, const QString& phase = QStringLiteral("reserved"),
                 std::optional<qint64> downloadId = std::nullopt)
    {
        await(insertVaultCapacityReservation(
            database, VaultCapacityReservationsCompanion{.id = id,
                                                         .commandId = QStringLiteral("cmd_") + id,
                                                         .vaultItemId = QStringLiteral("item_") + id,
                                                         .downloadId = downloadId,
                                                         .kind = kind,
                                                         .phase = phase}));
    }
    qint64 lockRevision() { return count(QStringLiteral("SELECT revision FROM vault_capacity_locks WHERE id = 1")); }
    // Only builds the values; nothing is stored until a query receives them, so each attempt in a
    // loop can start from the same data.
    DownloadsCompanion directDownload()
    {
        return DownloadsCompanion{.url = QStringLiteral("https://media.test/direct"),
                                  .filename = QStringLiteral("d.mp4"),
                                  .savePath = QStringLiteral("/vault-tmp"),
                                  .status = QStringLiteral("queued")};
    }
};

TEST_F(VaultQueriesTest, TheWriteLockRowIsCreatedOnDemandAndEachAcquisitionCounts)
{
    execute(QStringLiteral("DELETE FROM vault_capacity_locks"));
    // Each call takes the lock in a transaction of its own, so three calls are three separate
    // acquisitions.
    auto acquire = [this] {
        onConnection([](SqliteConnection& c) {
            Transaction::run(c, [&] { acquireVaultCapacityWriteLock(c); });
            return 0;
        });
    };
    acquire();
    // The deleted row is created again and counted in the same step, so the revision reads 1 after
    // the first call and 3 after two more.
    EXPECT_EQ(lockRevision(), 1);
    acquire();
    acquire();
    EXPECT_EQ(lockRevision(), 3);
}

TEST_F(VaultQueriesTest, ReservationPhasesAreComparedAndSetAndBindingIsOnceOnly)
{
    reserve(QStringLiteral("r1"), QStringLiteral("directDownload"));
    // The new phase is passed before the expected one; both are strings, so swapping them would
    // still compile. The first call finds reserved, sets committing and returns 1. The repeat
    // still expects reserved, finds committing and returns 0, so of two callers expecting the same
    // phase only one succeeds.
    EXPECT_EQ(await(updateVaultCapacityReservationPhase(database, QStringLiteral("r1"), QStringLiteral("committing"),
                                                        QStringLiteral("reserved"))),
              1);
    EXPECT_EQ(await(updateVaultCapacityReservationPhase(database, QStringLiteral("r1"), QStringLiteral("committing"),
                                                        QStringLiteral("reserved"))),
              0);
    // Without an expected phase the update is unconditional, and it takes the reservation from
    // committing back to reserved.
    EXPECT_EQ(await(updateVaultCapacityReservationPhase(database, QStringLiteral("r1"), QStringLiteral("reserved"))), 1);

    const qint64 a = insertDownload();
    const qint64 b = insertDownload();
    EXPECT_EQ(await(bindVaultCapacityReservation(database, QStringLiteral("r1"), a)), 1);
    // A reservation that is already bound keeps its download. The refusal is a result of 0, not an
    // exception, so a caller has to look at the return value.
    EXPECT_EQ(await(bindVaultCapacityReservation(database, QStringLiteral("r1"), b)), 0);
    EXPECT_EQ(await(getVaultCapacityReservationByDownloadId(database, a))->id, QStringLiteral("r1"));
    EXPECT_EQ(await(getVaultCapacityReservationByVaultItemId(database, QStringLiteral("item_r1")))->downloadId, a);
    EXPECT_EQ(await(getVaultCapacityReservationById(database, QStringLiteral("none"))), std::nullopt);

    // Lookups by command: nothing for nothing, duplicates once.
    reserve(QStringLiteral("r2"), QStringLiteral("existingMove"));
    EXPECT_TRUE(await(getVaultCapacityReservationsByCommands(database, {})).isEmpty());
    // Three strings name two commands, of which only cmd_r2 has a reservation, so one row is
    // returned.
    EXPECT_EQ(await(getVaultCapacityReservationsByCommands(database, {QStringLiteral("cmd_r2"), QStringLiteral("cmd_r2"),
                                                                      QStringLiteral("cmd_x")}))
                  .size(),
              1);
    EXPECT_EQ(await(getVaultCapacityReservations(database)).size(), 2);

    // A second reservation for the same command fails on its uniqueness.
    EXPECT_ANY_THROW(await(insertVaultCapacityReservation(
        database, VaultCapacityReservationsCompanion{.id = QStringLiteral("r3"), .commandId = QStringLiteral("cmd_r2"),
                                                     .vaultItemId = QStringLiteral("item_r3"),
                                                     .kind = QStringLiteral("existingMove")})));

    // Deleting the bound download deletes its reservation.
    execute(QStringLiteral("DELETE FROM downloads WHERE id = ?"), {a});
    // r1 was bound to the deleted download and goes with it. r2 has no download, so it stays until
    // it is deleted by its own id.
    EXPECT_EQ(await(getVaultCapacityReservationById(database, QStringLiteral("r1"))), std::nullopt);
    EXPECT_EQ(await(deleteVaultCapacityReservation(database, QStringLiteral("r2"))), 1);
    EXPECT_EQ(await(deleteVaultCapacityReservation(database, QStringLiteral("r2"))), 0);
}

TEST_F(VaultQueriesTest, AVaultBoundInsertBindsItsReservationOrLeavesNothing)
{
    reserve(QStringLiteral("ok"), QStringLiteral("directDownload"));
    // Read after the reservation is inserted, so whatever that insert did to the counter stays out
    // of the difference checked below.
    const qint64 lockBefore = lockRevision();
    const qint64 id = await(insertDownloadAndBindVaultReservation(database, directDownload(), QStringLiteral("ok")));
    EXPECT_EQ(await(getVaultCapacityReservationById(database, QStringLiteral("ok")))->downloadId, id);
    // The media id is built from the download id: download 7 would get media_download_7. The one
    // call therefore stores the download, its media item and its physical asset, binds the
    // reservation and raises the lock revision by one.
    EXPECT_EQ(textValue(QStringLiteral("SELECT media_item_id FROM downloads WHERE id = ?"), {id}),
              QStringLiteral("media_download_%1").arg(id));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM physical_assets")), 1);
    EXPECT_EQ(lockRevision(), lockBefore + 1);

    // This plain insert adds a download but no media item or asset, which is why the last counts
    // expect two downloads and one of each of the others.
    const qint64 other = insertDownload();
    reserve(QStringLiteral("bound"), QStringLiteral("directDownload"), QStringLiteral("reserved"), other);
    reserve(QStringLiteral("move"), QStringLiteral("existingMove"));
    reserve(QStringLiteral("busy"), QStringLiteral("directDownload"), QStringLiteral("committing"));
    // Each name breaks a different condition: ok was bound by the insert above, bound was created
    // with a download, move is of another kind, busy has left the reserved phase, and missing has
    // no row. All five give the same error code, so a caller cannot tell the cause from it.
    for (const char* reservation : {"ok", "bound", "move", "busy", "missing"}) {
        EXPECT_EQ(failureOf<StateError>(
                      insertDownloadAndBindVaultReservation(database, directDownload(), QLatin1String(reservation)))
                      .code(),
                  QStringLiteral("vault_reservation_bind_rejected"))
            << reservation;
    }
    // The two rows are the successful vault insert and the plain download. Binding needs the id of
    // the new download, so a rejected binding has to undo an insert that already happened.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM downloads")), 2) << "no rejected insert left a row";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM media_items")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM physical_assets")), 1);
}

TEST_F(VaultQueriesTest, StrippingKeepsOnlyTheBookkeepingOfTheRow)
{
    const qint64 id = insertDownload({.url = QStringLiteral("https://media.test/secret"),
                                      .status = QStringLiteral("completed"),
                                      .totalBytes = qint64(900),
                                      .title = QStringLiteral("Secret"),
                                      .qualityLabel = QStringLiteral("1080p"),
                                      .userNote = QStringLiteral("private"),
                                      .sourceUrl = QStringLiteral("https://media.test/list"),
                                      .browserIntentId = QStringLiteral("intent-1")});
    // The rows that follow refer to this media item, to the download or to both, so that stripping
    // has linked data to remove in several tables.
    const QString media = await(mediaItemIdForDownload(database, id));
    await(insertMediaTag(database, media, QStringLiteral("tag")));
    await(saveMediaNote(database, media, QStringLiteral("private")));
    execute(QStringLiteral("INSERT INTO user_playlists (id, title) VALUES ('user_p', 'P')"));
    execute(QStringLiteral("INSERT INTO user_playlist_items (playlist_id, media_item_id, download_id, position) "
                           "VALUES ('user_p', ?, ?, 0)"),
            {media, id});
    execute(QStringLiteral("INSERT INTO library_collections (id, name, name_key) VALUES ('c', 'C', 'c')"));
    execute(QStringLiteral("INSERT INTO library_collection_assignments (media_item_id, download_id, collection_id) "
                           "VALUES (?, ?, 'c')"),
            {media, id});
    execute(QStringLiteral("INSERT INTO browser_intent_journal_entries (intent_id, handoff_id, handoff_version, "
                           "envelope_json, state, download_id) VALUES ('intent-1', 'h', 1, '{}', 'done', ?)"),
            {id});
    // Taken before stripping, because the creation time is one of the values that must survive it.
    const qint64 createdAt = count(QStringLiteral("SELECT created_at FROM downloads WHERE id = ?"), {id});

    await(stripDownloadRowForVault(database, id, QStringLiteral("vi_1")));
    // Reads the row directly by its old id; at(0) relies on it still being there. Stripping
    // rewrites the row in place, so references to the download id can stay valid.
    const auto row = onConnection([id](SqliteConnection& c) {
        return Download::map(c.select(QStringLiteral("SELECT * FROM downloads WHERE id = ?"), {id}).at(0));
    });
    EXPECT_EQ(row.url, QStringLiteral("vault://vi_1"));
    EXPECT_EQ(row.filename, QStringLiteral("vaulted"));
    EXPECT_EQ(row.savePath + row.userNote + row.sourceUrl, QString());
    EXPECT_EQ(row.platform, QStringLiteral("unknown"));
    EXPECT_EQ(row.title, std::nullopt);
    EXPECT_EQ(row.browserIntentId, std::nullopt);
    EXPECT_EQ(row.mediaItemId, std::nullopt);
    EXPECT_TRUE(row.isVaulted);
    // From here on the checks turn to values that must be kept: status, size, quality label and
    // creation time still match what was stored before.
    EXPECT_EQ(row.status, QStringLiteral("completed"));
    EXPECT_EQ(row.totalBytes, 900);
    EXPECT_EQ(row.qualityLabel, QStringLiteral("1080p"));
    EXPECT_EQ(row.createdAt.toSecsSinceEpoch(), createdAt);
    // Clearing the row alone would leave the tag, the note and the journal entry readable in their
    // own tables, so the media item and the rows linked to it have to go as well.
    for (const char* table : {"media_items", "physical_assets", "media_tags", "media_annotations", "download_tags",
                              "user_playlist_items", "library_collection_assignments", "browser_intent_journal_entries"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))), 0) << table;

    // A download id without a row: nothing changes.
    const qint64 keep = insertDownload();
    // This unrelated download has a media item of its own, which would reveal a strip that deletes
    // too much when its id matches no row.
    const QString keptMedia = await(mediaItemIdForDownload(database, keep));
    await(stripDownloadRowForVault(database, 777, QStringLiteral("vi_2")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM media_items WHERE id = ?"), {keptMedia}), 1);
}

TEST_F(VaultQueriesTest, TheJournalListsPendingOperationsAndTheResetForgetsTheVault)
{
    const qint64 vaulted = insertDownload();
    const qint64 plain = insertDownload();
    await(insertVaultItem(database, VaultItemsCompanion{.id = QStringLiteral("vi"), .downloadId = vaulted,
                                                        .encryptedMetadata = QByteArray("\x01\x02", 2)}));
    await(insertVaultObject(database, VaultObjectsCompanion{.id = QStringLiteral("vo"), .vaultItemId = QStringLiteral("vi")}));
    const QStringList phases{QStringLiteral("prepared"),         QStringLiteral("objectsVerified"),
                             QStringLiteral("commitStarted"),    QStringLiteral("needsAttention"),
                             QStringLiteral("committed"),        QStringLiteral("failedBeforeCommit")};
    // Each operation is inserted as prepared and moved to its phase by the next loop, so the phase
    // update is exercised along with the listing.
    for (const QString& phase : phases)
        await(insertVaultOperation(database, VaultOperationsCompanion{.id = QStringLiteral("op_") + phase,
                                                                      .kind = QStringLiteral("moveToVault"),
                                                                      .phase = QStringLiteral("prepared")}));
    // The optional flag is passed as true only for commitStarted; the other updates pass no value
    // for it.
    for (const QString& phase : phases)
        await(updateVaultOperationPhase(database, QStringLiteral("op_") + phase, phase,
                                        phase == QStringLiteral("commitStarted") ? std::optional<bool>(true)
                                                                                 : std::nullopt));
    QStringList pending;
    for (const VaultOperation& op : await(getPendingVaultOperations(database)))
        pending << op.phase;
    // Sorting keeps the check independent of the order in which the query returns rows. Four of
    // the six operations remain, since committed and failedBeforeCommit do not count as pending.
    pending.sort();
    EXPECT_EQ(pending, (QStringList{QStringLiteral("commitStarted"), QStringLiteral("needsAttention"),
                                    QStringLiteral("objectsVerified"), QStringLiteral("prepared")}));
    EXPECT_TRUE(await(getVaultOperationById(database, QStringLiteral("op_commitStarted")))->commitStarted);
    await(updateVaultItemStatus(database, QStringLiteral("vi"), QStringLiteral("publicCopyDeleteFailed")));
    EXPECT_EQ(await(getVaultItemById(database, QStringLiteral("vi")))->status, QStringLiteral("publicCopyDeleteFailed"));
    reserve(QStringLiteral("r"), QStringLiteral("existingMove"), QStringLiteral("reserved"), vaulted);
    execute(QStringLiteral("INSERT INTO browser_intent_journal_entries (intent_id, handoff_id, handoff_version, "
                           "envelope_json, state, download_id) VALUES ('i1', 'h1', 1, '{}', 'done', ?), "
                           "('i2', 'h2', 1, '{}', 'done', ?)"),
            {vaulted, plain});
    // Both downloads are returned, the one with a vault item and the one without.
    EXPECT_EQ(await(getDownloadsForVaultReset(database)).size(), 2);

    // An empty set forgets the vault rows only, and tells the watchers of every vault table.
    settle();
    // Notices from the earlier writes are let through first, so the spy sees only the reset.
    // Exactly one signal naming all four vault tables means the reset is announced as one change,
    // not table by table.
    QSignalSpy changes(&database, &AppDatabase::tablesChanged);
    await(resetVaultState(database, {}));
    settle();
    ASSERT_EQ(changes.count(), 1);
    const auto changed = changes.takeFirst().at(0).value<QSet<QString>>();
    for (const char* table : {"vault_operations", "vault_capacity_reservations", "vault_objects", "vault_items"})
        EXPECT_TRUE(changed.contains(QLatin1String(table))) << table;
    for (const char* table : {"vault_operations", "vault_capacity_reservations", "vault_objects", "vault_items"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))), 0) << table;
    // With no ids given, even the download that had a vault item stays, and so do the journal
    // entries and the lock row.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM downloads")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM browser_intent_journal_entries")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM vault_capacity_locks")), 1);

    // The vault tables are already empty here, so the download to delete is known only from the
    // argument. Its journal entry i1 goes with it, while the plain download and i2 remain.
    await(resetVaultState(database, {vaulted}));
    EXPECT_EQ(column(QStringLiteral("SELECT id AS v FROM downloads")), QStringList{QString::number(plain)});
    EXPECT_EQ(column(QStringLiteral("SELECT intent_id AS v FROM browser_intent_journal_entries")), QStringList{"i2"});
}

} // namespace
