#pragma once

// Engine links: which download-daemon command and job own a download, and the newest job
// revision and snapshot sequence already applied to it. Confirmations and reconciliations only
// move a link forward; a stale or foreign answer changes nothing and reports false.

#include "core/database/app_database.h"
#include "core/database/schema_tables.h"

#include <QFuture>

#include <optional>

namespace tarvo::db {

// Fails with the constraint error when the download already has a link or the command id is used.
void prepareDownloadDaemonOwnership(SqliteConnection& connection, const QString& commandId, qint64 downloadId);
QFuture<void> prepareDownloadDaemonOwnership(AppDatabase& database, const QString& commandId, qint64 downloadId);

bool confirmDownloadDaemonOwnership(SqliteConnection& connection, const QString& commandId, const QString& jobId,
                                    qint64 revision);
QFuture<bool> confirmDownloadDaemonOwnership(AppDatabase& database, const QString& commandId, const QString& jobId,
                                             qint64 revision);

bool reconcileDownloadEngineLink(SqliteConnection& connection, const QString& jobId, qint64 revision, qint64 sequence);
QFuture<bool> reconcileDownloadEngineLink(AppDatabase& database, const QString& jobId, qint64 revision,
                                          qint64 sequence);

std::optional<DownloadEngineLink> getDownloadEngineLink(SqliteConnection& connection, qint64 downloadId);
QFuture<std::optional<DownloadEngineLink>> getDownloadEngineLink(AppDatabase& database, qint64 downloadId);
std::optional<DownloadEngineLink> getDownloadEngineLinkByCommandId(SqliteConnection& connection,
                                                                   const QString& commandId);
QFuture<std::optional<DownloadEngineLink>> getDownloadEngineLinkByCommandId(AppDatabase& database,
                                                                            const QString& commandId);
std::optional<DownloadEngineLink> getDownloadEngineLinkByJobId(SqliteConnection& connection, const QString& jobId);
QFuture<std::optional<DownloadEngineLink>> getDownloadEngineLinkByJobId(AppDatabase& database, const QString& jobId);

} // namespace tarvo::db
