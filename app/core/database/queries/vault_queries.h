#pragma once

// The vault's bookkeeping: items, objects, the operation journal, capacity reservations and the
// capacity write lock; the stripping of a vaulted download row and the vault reset.

#include "core/database/app_database.h"
#include "core/database/schema_tables.h"

#include <QFuture>
#include <QList>
#include <QSet>

#include <optional>

namespace tarvo::db {

QFuture<void> insertVaultItem(AppDatabase& db, const VaultItemsCompanion& item);
QFuture<std::optional<VaultItem>> getVaultItemById(AppDatabase& db, const QString& id);
QFuture<void> updateVaultItemStatus(AppDatabase& db, const QString& id, const QString& status);
QFuture<void> insertVaultObject(AppDatabase& db, const VaultObjectsCompanion& object);
QFuture<void> insertVaultOperation(AppDatabase& db, const VaultOperationsCompanion& operation);
QFuture<std::optional<VaultOperation>> getVaultOperationById(AppDatabase& db, const QString& id);
QFuture<void> updateVaultOperationPhase(AppDatabase& db, const QString& id, const QString& phase,
                                        std::optional<bool> commitStarted = std::nullopt);
// Operations that are neither "committed" nor "failedBeforeCommit".
QFuture<QList<VaultOperation>> getPendingVaultOperations(AppDatabase& db);

QFuture<void> insertVaultCapacityReservation(AppDatabase& db, const VaultCapacityReservationsCompanion& reservation);
QFuture<std::optional<VaultCapacityReservation>> getVaultCapacityReservationById(AppDatabase& db, const QString& id);
QFuture<std::optional<VaultCapacityReservation>> getVaultCapacityReservationByDownloadId(AppDatabase& db,
                                                                                         qint64 downloadId);
QFuture<std::optional<VaultCapacityReservation>> getVaultCapacityReservationByVaultItemId(AppDatabase& db,
                                                                                          const QString& vaultItemId);
QFuture<QList<VaultCapacityReservation>> getVaultCapacityReservationsByCommands(AppDatabase& db,
                                                                                const QList<QString>& commandIds);
QFuture<QList<VaultCapacityReservation>> getVaultCapacityReservations(AppDatabase& db);
// Compare-and-set on the phase when expectedPhase is given; returns the rows changed (1: done).
qint64 updateVaultCapacityReservationPhase(SqliteConnection& c, const QString& id, const QString& phase,
                                           const std::optional<QString>& expectedPhase = std::nullopt);
QFuture<qint64> updateVaultCapacityReservationPhase(AppDatabase& db, const QString& id, const QString& phase,
                                                    const std::optional<QString>& expectedPhase = std::nullopt);
// Binds an unbound "reserved" reservation to a download; returns the rows changed (0: refused).
qint64 bindVaultCapacityReservation(SqliteConnection& c, const QString& reservationId, qint64 downloadId);
QFuture<qint64> bindVaultCapacityReservation(AppDatabase& db, const QString& reservationId, qint64 downloadId);
QFuture<qint64> deleteVaultCapacityReservation(AppDatabase& db, const QString& id);

// The first statement of every transaction that decides on reservations: writing the lock row
// takes the database's write lock before any reservation is read.
void acquireVaultCapacityWriteLock(SqliteConnection& c);
void ensureVaultCapacityLockRow(SqliteConnection& c);

// One transaction: the download row and its media identity, bound to a "directDownload"
// reservation; StateError "vault_reservation_bind_rejected" leaves nothing behind.
QFuture<qint64> insertDownloadAndBindVaultReservation(AppDatabase& db, const DownloadsCompanion& download,
                                                      const QString& vaultReservationId);
// Inside the vault's commit transaction: the row keeps only its bookkeeping columns and loses its
// media identity, tags, playlist entries and browser journal entries.
void stripDownloadRowForVault(SqliteConnection& c, qint64 downloadId, const QString& vaultItemId);
QFuture<void> stripDownloadRowForVault(AppDatabase& db, qint64 downloadId, const QString& vaultItemId);
QFuture<QList<Download>> getDownloadsForVaultReset(AppDatabase& db);
// One transaction: every vault row, and the given downloads with their journal entries.
QFuture<void> resetVaultState(AppDatabase& db, const QSet<qint64>& downloadIds);

} // namespace tarvo::db
