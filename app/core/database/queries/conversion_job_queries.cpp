#include "core/database/queries/conversion_job_queries.h"

#include "core/database/table_writes.h"

namespace tarvo::db {

void insertConversionJob(SqliteConnection& connection, const ConversionJobsCompanion& job)
{
    insertInto(connection, job);
}

QFuture<void> insertConversionJob(AppDatabase& database, const ConversionJobsCompanion& job)
{
    return database.run<void>([job](SqliteConnection& c) { insertConversionJob(c, job); });
}

ConversionJobs getAllConversionJobs(SqliteConnection& connection)
{
    ConversionJobs jobs;
    for (const ResultRow& row : connection.select(QStringLiteral("SELECT * FROM conversion_jobs ORDER BY created_at DESC")))
        jobs.push_back(ConversionJob::map(row));
    return jobs;
}

QFuture<ConversionJobs> getAllConversionJobs(AppDatabase& database)
{
    return database.run<ConversionJobs>([](SqliteConnection& c) { return getAllConversionJobs(c); });
}

void updateConversionJobProgress(SqliteConnection& connection, const QString& id, const QString& status,
                                 double progress, const ConversionJobProgress& optional)
{
    ConversionJobsCompanion values{.status = status, .progress = progress};
    if (optional.outputSize)
        values.outputSize = optional.outputSize;
    if (optional.errorMessage)
        values.errorMessage = optional.errorMessage;
    if (optional.startedAt)
        values.startedAt = optional.startedAt;
    if (optional.completedAt)
        values.completedAt = optional.completedAt;
    updateWhere(connection, values, QStringLiteral("id = ?"), {id});
}

QFuture<void> updateConversionJobProgress(AppDatabase& database, const QString& id, const QString& status,
                                          double progress, const ConversionJobProgress& optional)
{
    return database.run<void>(
        [=](SqliteConnection& c) { updateConversionJobProgress(c, id, status, progress, optional); });
}

void updateConversionJobStatus(SqliteConnection& connection, const QString& id, const QString& status,
                               const std::optional<QString>& errorMessage)
{
    ConversionJobsCompanion values{.status = status};
    if (errorMessage)
        values.errorMessage = errorMessage;
    updateWhere(connection, values, QStringLiteral("id = ?"), {id});
}

QFuture<void> updateConversionJobStatus(AppDatabase& database, const QString& id, const QString& status,
                                        const std::optional<QString>& errorMessage)
{
    return database.run<void>([=](SqliteConnection& c) { updateConversionJobStatus(c, id, status, errorMessage); });
}

void updateConversionJobOutputTarget(SqliteConnection& connection, const QString& id, const QString& outputFilename,
                                     const QString& outputPath)
{
    updateWhere(connection, ConversionJobsCompanion{.outputPath = outputPath, .outputFilename = outputFilename},
                QStringLiteral("id = ?"), {id});
}

QFuture<void> updateConversionJobOutputTarget(AppDatabase& database, const QString& id,
                                              const QString& outputFilename, const QString& outputPath)
{
    return database.run<void>(
        [=](SqliteConnection& c) { updateConversionJobOutputTarget(c, id, outputFilename, outputPath); });
}

qint64 deleteConversionJob(SqliteConnection& connection, const QString& id)
{
    return connection.execute(QStringLiteral("DELETE FROM conversion_jobs WHERE id = ?"), {id});
}

QFuture<qint64> deleteConversionJob(AppDatabase& database, const QString& id)
{
    return database.run<qint64>([=](SqliteConnection& c) { return deleteConversionJob(c, id); });
}

qint64 countConversionJobsLinkedTo(SqliteConnection& connection, qint64 downloadId, const QString& filePath)
{
    return std::get<qint64>(connection.selectValue(
        QStringLiteral("SELECT count(*) FROM conversion_jobs WHERE download_id = ?1 OR input_path = ?2 OR "
                       "output_path = ?2"),
        {downloadId, filePath}));
}

QFuture<qint64> countConversionJobsLinkedTo(AppDatabase& database, qint64 downloadId, const QString& filePath)
{
    return database.run<qint64>(
        [=](SqliteConnection& c) { return countConversionJobsLinkedTo(c, downloadId, filePath); });
}

} // namespace tarvo::db
