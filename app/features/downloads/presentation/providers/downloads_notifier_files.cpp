/*
 * Runs a move or a rename over many downloads and reports how it went. Both coroutines start from
 * an answer that counts each id as failed, replace it with the file service's answer when a
 * database is present, then log the counts and publish the joined errors.
 */
#include "features/downloads/presentation/providers/downloads_notifier.h"

#include "core/database/app_database.h"
#include "core/logging/app_logger.h"
#include "features/downloads/data/services/batch_file_operations_service.h"

namespace tarvo {

namespace {

BatchResult refusedWithoutDatabase(const QList<qint64>& ids)
{
    BatchResult result;
    // Three ids without a database give a failed count of 3 and one message; an empty list gives 0
    // and no message, so the callers set no error.
    result.failed = int(ids.size());
    if (!ids.isEmpty())
        result.errors << QStringLiteral("The download database is not available");
    return result;
}

} // namespace

QCoro::Task<BatchResult> DownloadsNotifier::bulkMove(QList<qint64> ids, QString folder)
{
    const Running running(*this);
    BatchResult result = refusedWithoutDatabase(ids);
    if (m_deps.database) {
        const BatchFileOperationsService files;
        QCoro::Task<BatchResult> moving = files.moveFiles(ids, folder, *m_deps.database);
        result = co_await moving;
    }
    appLogger().info(QStringLiteral("Bulk move: %1 ok, %2 failed").arg(result.succeeded).arg(result.failed));
    // The notifier may have been disposed during the wait; the result is still returned, but no
    // error is set.
    if (result.failed > 0 && !m_disposed)
        setError(result.errors.join(QStringLiteral("; ")));
    co_return result;
}

QCoro::Task<BatchResult> DownloadsNotifier::bulkRename(QList<qint64> ids, QString pattern)
{
    const Running running(*this);
    BatchResult result = refusedWithoutDatabase(ids);
    if (m_deps.database) {
        const BatchFileOperationsService files;
        QCoro::Task<BatchResult> renaming = files.renameFiles(ids, pattern, *m_deps.database);
        result = co_await renaming;
    }
    appLogger().info(QStringLiteral("Bulk rename: %1 ok, %2 failed").arg(result.succeeded).arg(result.failed));
    if (result.failed > 0 && !m_disposed)
        setError(result.errors.join(QStringLiteral("; ")));
    co_return result;
}

} // namespace tarvo
