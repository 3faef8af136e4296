#pragma once

#include "features/downloads/domain/entities/batch_result.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/repositories/download_bulk_actions.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <utility>

namespace tarvo {

class DownloadsNotifier;

// What the queue does to many downloads at once: the eligible ones, in the order of the list, one
// after the other, each through the queue's own operation for one download. Part of the queue
// holder (DownloadsNotifier::bulk()); it lives as long as the holder.
class DownloadBulkOperations : public DownloadBulkActions {
public:
    explicit DownloadBulkOperations(DownloadsNotifier& queue) : m_queue(queue) {}
    DownloadBulkOperations(const DownloadBulkOperations&) = delete;
    DownloadBulkOperations& operator=(const DownloadBulkOperations&) = delete;

    QCoro::Task<BulkCount> bulkPause(QList<qint64> ids) override;
    QCoro::Task<QSet<qint64>> bulkPauseAcceptedIds(QList<qint64> ids) override;
    QCoro::Task<BulkCount> bulkResume(QList<qint64> ids) override;
    QCoro::Task<QSet<qint64>> bulkResumeAcceptedIds(QList<qint64> ids) override;
    QCoro::Task<BulkCount> bulkRetry(QList<qint64> ids) override;
    QCoro::Task<QSet<qint64>> bulkRetryAcceptedIds(QList<qint64> ids) override;
    QCoro::Task<BatchResult> bulkDelete(QList<qint64> ids, bool deleteFiles) override;
    QCoro::Task<QSet<qint64>> bulkDeleteAcceptedIds(QList<qint64> ids, bool deleteFiles) override;
    // Moves the files of the downloads into one folder, or renames them by a pattern
    // ({title}, {uploader}, {date}, {index}); a taken name gets the next number, never replaced.
    QCoro::Task<BatchResult> bulkMove(QList<qint64> ids, QString folder) override;
    QCoro::Task<BatchResult> bulkRename(QList<qint64> ids, QString pattern) override;
    QCoro::Task<> pauseAllDownloads() override;
    QCoro::Task<> resumeAllDownloads() override;
    QCoro::Task<> deleteFailedDownloads(bool deleteFiles = false) override;
    QCoro::Task<> deleteCompletedDownloads(bool deleteFiles = false) override;

private:
    QList<qint64> eligibleIds(const QList<qint64>& ids, const std::function<bool(const DownloadEntity&)>& eligible) const;
    QCoro::Task<std::pair<BatchResult, QSet<qint64>>> deleteMany(QList<qint64> ids, bool deleteFiles);

    DownloadsNotifier& m_queue;
};

} // namespace tarvo
