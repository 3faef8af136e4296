#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_list.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

class DownloadRecordUpdates;

// A link whose analysis failed is kept as a failed download row (file name "<host>.url"), so the
// user sees it in the list and can retry it; a later preview of the link fills its title, uploader
// and picture.
namespace failed_analysis_rows {

// What is known of the link besides the failure; blank texts count as none.
struct FailedAnalysisDetails {
    std::optional<QString> thumbnail;
    std::optional<QString> title;
    std::optional<QString> uploader;
};

// The link's host made safe as a file name ("unsupported-link" without one).
QString hostPart(const QString& link);
// YouTube's public picture of the video the link names, or none.
std::optional<QString> fallbackThumbnailForUrl(const QString& link);
// Where those pictures are fetched from; empty restores YouTube's own image host (a test points
// it at its own server).
void setYouTubeStillOrigin(const QString& origin);
// A failed row of an analysis of this link.
bool isFailedAnalysisRowFor(const DownloadEntity& download, const QString& link);

// Creates the row, or refreshes the one the link already has among downloads; none only when the
// row could not be created.
QCoro::Task<std::optional<DownloadEntity>> record(DownloadRecordUpdates& repository, DownloadList downloads,
                                                  QString link, QString errorMessage, FailedAnalysisDetails details,
                                                  QString savePath);
// Gives every failed analysis row of the link among downloads the details that are known.
QCoro::Task<> enrich(DownloadRecordUpdates& repository, DownloadList downloads, QString link,
                     FailedAnalysisDetails details);

} // namespace failed_analysis_rows

} // namespace tarvo
