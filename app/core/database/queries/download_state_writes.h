#pragma once

// The writes that move a download row through its life: status under the cancel guard, the
// compare-and-set transition, progress while active, the once-only completion, retries, plain
// field writes and hiding rows from the history. Status arguments are stored status names.

#include "core/database/app_database.h"

#include <QDateTime>
#include <QFuture>
#include <QStringList>

#include <optional>

namespace tarvo::db {

// Statuses a write of "cancelled" may replace.
const QStringList& cancellableDownloadStatuses();
// Statuses in which progress is stored.
const QStringList& progressWritableDownloadStatuses();
// Statuses from which a download can complete.
const QStringList& completableDownloadStatuses();

void updateDownloadStatus(SqliteConnection& connection, qint64 id, const QString& status,
                          const std::optional<QString>& errorMessage);
QFuture<void> updateDownloadStatus(AppDatabase& database, qint64 id, const QString& status,
                                   const std::optional<QString>& errorMessage);

bool transitionDownloadStatusIfCurrent(SqliteConnection& connection, qint64 id, const QStringList& expectedStatuses,
                                       const QString& status, const std::optional<QString>& errorMessage);
QFuture<bool> transitionDownloadStatusIfCurrent(AppDatabase& database, qint64 id, const QStringList& expectedStatuses,
                                                const QString& status, const std::optional<QString>& errorMessage);

void updateDownloadProgress(SqliteConnection& connection, qint64 id, qint64 downloadedBytes, qint64 speed);
QFuture<void> updateDownloadProgress(AppDatabase& database, qint64 id, qint64 downloadedBytes, qint64 speed);

bool completeDownloadIfActive(SqliteConnection& connection, qint64 id, qint64 downloadedBytes, qint64 totalBytes,
                              const std::optional<QString>& filename = std::nullopt);
QFuture<bool> completeDownloadIfActive(AppDatabase& database, qint64 id, qint64 downloadedBytes, qint64 totalBytes,
                                       const std::optional<QString>& filename = std::nullopt);

void incrementRetryCount(SqliteConnection& connection, qint64 id);
QFuture<void> incrementRetryCount(AppDatabase& database, qint64 id);
void resetRetryCount(SqliteConnection& connection, qint64 id);
QFuture<void> resetRetryCount(AppDatabase& database, qint64 id);

void updateScheduledAt(SqliteConnection& connection, qint64 id, const std::optional<QDateTime>& scheduledAt);
QFuture<void> updateScheduledAt(AppDatabase& database, qint64 id, const std::optional<QDateTime>& scheduledAt);

void updateRecurrenceRuleJson(SqliteConnection& connection, qint64 id, const std::optional<QString>& ruleJson);
QFuture<void> updateRecurrenceRuleJson(AppDatabase& database, qint64 id, const std::optional<QString>& ruleJson);

void updateUrl(SqliteConnection& connection, qint64 id, const QString& url);
QFuture<void> updateUrl(AppDatabase& database, qint64 id, const QString& url);

void updateTempDirPath(SqliteConnection& connection, qint64 id, const std::optional<QString>& path);
QFuture<void> updateTempDirPath(AppDatabase& database, qint64 id, const std::optional<QString>& path);

void updateIsWatched(SqliteConnection& connection, qint64 id, bool watched);
QFuture<void> updateIsWatched(AppDatabase& database, qint64 id, bool watched);

void hideDownloadFromHistory(SqliteConnection& connection, qint64 id, bool removeHistoryProjection);
QFuture<void> hideDownloadFromHistory(AppDatabase& database, qint64 id, bool removeHistoryProjection);

// Both only hide rows (history_visible = 0) and return how many.
qint64 deleteFailedDownloads(SqliteConnection& connection);
QFuture<qint64> deleteFailedDownloads(AppDatabase& database);
qint64 deleteCompletedDownloads(SqliteConnection& connection);
QFuture<qint64> deleteCompletedDownloads(AppDatabase& database);

} // namespace tarvo::db
