#pragma once

#include "features/downloads/domain/entities/batch_result.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

namespace tarvo {

// What the queue does to many downloads at once: the eligible ones, in the order of the list, each
// through the queue's own operation for one download.
class DownloadBulkActions {
public:
    struct BulkCount {
        int accepted = 0;
        int notAccepted = 0;
    };

    virtual ~DownloadBulkActions() = default;

    virtual QCoro::Task<BulkCount> bulkPause(QList<qint64> ids) = 0;
    virtual QCoro::Task<QSet<qint64>> bulkPauseAcceptedIds(QList<qint64> ids) = 0;
    virtual QCoro::Task<BulkCount> bulkResume(QList<qint64> ids) = 0;
    virtual QCoro::Task<QSet<qint64>> bulkResumeAcceptedIds(QList<qint64> ids) = 0;
    virtual QCoro::Task<BulkCount> bulkRetry(QList<qint64> ids) = 0;
    virtual QCoro::Task<QSet<qint64>> bulkRetryAcceptedIds(QList<qint64> ids) = 0;
    virtual QCoro::Task<BatchResult> bulkDelete(QList<qint64> ids, bool deleteFiles) = 0;
    // Deletes the records (and, when asked, their files); answers the ids it deleted.
    virtual QCoro::Task<QSet<qint64>> bulkDeleteAcceptedIds(QList<qint64> ids, bool deleteFiles) = 0;
    // Moves the files of the downloads into one folder, or renames them by a pattern
    // ({title}, {uploader}, {date}, {index}); a taken name gets the next number, never replaced.
    virtual QCoro::Task<BatchResult> bulkMove(QList<qint64> ids, QString folder) = 0;
    virtual QCoro::Task<BatchResult> bulkRename(QList<qint64> ids, QString pattern) = 0;
    virtual QCoro::Task<> pauseAllDownloads() = 0;
    virtual QCoro::Task<> resumeAllDownloads() = 0;
    virtual QCoro::Task<> deleteFailedDownloads(bool deleteFiles = false) = 0;
    virtual QCoro::Task<> deleteCompletedDownloads(bool deleteFiles = false) = 0;
};

} // namespace tarvo
