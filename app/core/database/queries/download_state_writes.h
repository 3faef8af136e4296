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

// The stored statuses a guarded write applies to: one of `anyOf` when that is given, and none of
// `noneOf`. The downloads feature decides them; the database only applies them.
struct StatusGuard {
    std::optional<QStringList> anyOf;
    QStringList noneOf;
};

// Writes the status when the row's status passes the guard; a write of "completed" also makes the
// download's asset available.
void updateDownloadStatus(SqliteConnection& connection, qint64 id, const QString& status,
                          const std::optional<QString>& errorMessage, const StatusGuard& guard);
QFuture<void> updateDownloadStatus(AppDatabase& database, qint64 id, const QString& status,
                                   const std::optional<QString>& errorMessage, const StatusGuard& guard);

bool transitionDownloadStatusIfCurrent(SqliteConnection& connection, qint64 id, const QStringList& expectedStatuses,
                                       const QString& status, const std::optional<QString>& errorMessage);
QFuture<bool> transitionDownloadStatusIfCurrent(AppDatabase& database, qint64 id, const QStringList& expectedStatuses,
                                                const QString& status, const std::optional<QString>& errorMessage);

// Stores progress while the row's status is one of `writableIn`.
void updateDownloadProgress(SqliteConnection& connection, qint64 id, qint64 downloadedBytes, qint64 speed,
                            const QStringList& writableIn);
QFuture<void> updateDownloadProgress(AppDatabase& database, qint64 id, qint64 downloadedBytes, qint64 speed,
                                     const QStringList& writableIn);

// Completes the download once, from one of `completableFrom`; true when this call completed it.
bool completeDownloadIfActive(SqliteConnection& connection, qint64 id, qint64 downloadedBytes, qint64 totalBytes,
                              const QStringList& completableFrom,
                              const std::optional<QString>& filename = std::nullopt);
QFuture<bool> completeDownloadIfActive(AppDatabase& database, qint64 id, qint64 downloadedBytes, qint64 totalBytes,
                                       const QStringList& completableFrom,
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
