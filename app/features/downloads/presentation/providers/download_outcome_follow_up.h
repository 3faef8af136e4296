#pragma once

#include "features/downloads/domain/entities/download_entity.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <optional>

namespace tarvo {

class DownloadsNotifier;

// What follows a download's end: the automatic recovery of a failure or its notice; for a
// completed one the sorting rules, the thumbnail, the vault, the rating count and the notice;
// the breadcrumbs, usage events and failure reports. Part of the queue holder, reached only by it
// (DownloadsNotifier::followUp()).
class DownloadOutcomeFollowUp {
public:
    explicit DownloadOutcomeFollowUp(DownloadsNotifier& queue) : m_queue(queue) {}

private:
    friend class DownloadsNotifier;
    friend class DownloadBulkOperations;
    friend class DownloadDispatcher;
    friend class DownloadFileChecks;
    friend class DownloadItemControl;
    friend class DownloadRetries;
    friend class DownloadSchedules;
    friend class FailedAnalysisRowKeeper;

    // The automatic follow-up of a download that has just failed, or its notice.
    void handleTransition(const DownloadEntity& before, const DownloadEntity& download, bool notificationsEnabled);
    void handleFailure(const DownloadEntity& download, bool notificationsEnabled);
    std::optional<std::chrono::milliseconds> circuitBreakerRetryDelay(const DownloadEntity& download) const;
    QCoro::Task<> completionFollowUp(DownloadEntity download, bool notify);
    // Counts a completed download; the tenth raises the rating flag once for good.
    void checkRatingTrigger();
    QCoro::Task<> announce(DownloadEntity download);
    // The record after the first matching sorting rule filed its file; the same record when none
    // applied or anything failed.
    QCoro::Task<DownloadEntity> applyPostCompletionRules(DownloadEntity download);
    QCoro::Task<> ingestCompletedVaultDownload(DownloadEntity download);
    QCoro::Task<> releaseFinalFailedVaultDownload(qint64 downloadId);
    void breadcrumb(const QString& message, const QVariantMap& data) const;
    void track(const QString& event, const QVariantMap& data) const;
    void submitDownloadError(const DownloadEntity& download) const;

    DownloadsNotifier& m_queue;
};

} // namespace tarvo
