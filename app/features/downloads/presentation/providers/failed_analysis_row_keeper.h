#pragma once

#include "features/downloads/domain/entities/download_entity.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tarvo {

class DownloadsNotifier;

// Failed analyses kept as failed rows ("<host>.url") in the download folder, over the queue's
// list and settings. Part of the queue holder (DownloadsNotifier::failedAnalyses()).
class FailedAnalysisRowKeeper {
public:
    explicit FailedAnalysisRowKeeper(DownloadsNotifier& queue) : m_queue(queue) {}
    FailedAnalysisRowKeeper(const FailedAnalysisRowKeeper&) = delete;
    FailedAnalysisRowKeeper& operator=(const FailedAnalysisRowKeeper&) = delete;

    // Creates the link's row or refreshes the one it has; none only when it could not be created.
    QCoro::Task<std::optional<DownloadEntity>> recordExtractionFailure(QString errorMessage, std::optional<QString> thumbnail,
                                                                       std::optional<QString> title,
                                                                       std::optional<QString> uploader, QString url);
    // Fills title, uploader and picture of every failed analysis row of the link.
    QCoro::Task<> enrichFailedExtractionMetadata(std::optional<QString> thumbnail, std::optional<QString> title,
                                                 std::optional<QString> uploader, QString url);

private:
    DownloadsNotifier& m_queue;
};

} // namespace tarvo
