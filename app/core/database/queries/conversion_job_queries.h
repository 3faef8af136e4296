#pragma once

// Storage of the persistent conversion queue (conversion_jobs).

#include "core/database/app_database.h"
#include "core/database/schema_tables.h"

#include <QDateTime>
#include <QFuture>

#include <optional>
#include <vector>

namespace tarvo::db {

using ConversionJobs = std::vector<ConversionJob>;

void insertConversionJob(SqliteConnection& connection, const ConversionJobsCompanion& job);
QFuture<void> insertConversionJob(AppDatabase& database, const ConversionJobsCompanion& job);

// Newest first.
ConversionJobs getAllConversionJobs(SqliteConnection& connection);
QFuture<ConversionJobs> getAllConversionJobs(AppDatabase& database);

// Optional fields that are not given keep their stored values.
struct ConversionJobProgress {
    std::optional<qint64> outputSize;
    std::optional<QString> errorMessage;
    std::optional<QDateTime> startedAt;
    std::optional<QDateTime> completedAt;
};
void updateConversionJobProgress(SqliteConnection& connection, const QString& id, const QString& status,
                                 double progress, const ConversionJobProgress& optional = {});
QFuture<void> updateConversionJobProgress(AppDatabase& database, const QString& id, const QString& status,
                                          double progress, const ConversionJobProgress& optional = {});

void updateConversionJobStatus(SqliteConnection& connection, const QString& id, const QString& status,
                               const std::optional<QString>& errorMessage = std::nullopt);
QFuture<void> updateConversionJobStatus(AppDatabase& database, const QString& id, const QString& status,
                                        const std::optional<QString>& errorMessage = std::nullopt);

void updateConversionJobOutputTarget(SqliteConnection& connection, const QString& id, const QString& outputFilename,
                                     const QString& outputPath);
QFuture<void> updateConversionJobOutputTarget(AppDatabase& database, const QString& id,
                                              const QString& outputFilename, const QString& outputPath);

qint64 deleteConversionJob(SqliteConnection& connection, const QString& id);
QFuture<qint64> deleteConversionJob(AppDatabase& database, const QString& id);

// Jobs of this download or reading or writing this file, each counted once.
qint64 countConversionJobsLinkedTo(SqliteConnection& connection, qint64 downloadId, const QString& filePath);
QFuture<qint64> countConversionJobsLinkedTo(AppDatabase& database, qint64 downloadId, const QString& filePath);

} // namespace tarvo::db
