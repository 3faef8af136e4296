#pragma once

#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/retry_download_plan.h"

#include <QCoroTask>

#include <optional>

namespace tarvo {

// The execution plan a retry hands the repository. Throws IncompatibleSavedPlanException when a
// stored plan cannot be read and WebViewCookieSnapshotTimeoutException when the sign-in could not
// be refreshed in time; none: the engine runs with its defaults.
class RetryPlanBuilder {
public:
    virtual ~RetryPlanBuilder() = default;
    virtual QCoro::Task<std::optional<RetryDownloadPlan>> build(DownloadEntity download) = 0;
};

// Only what the record saved: a yt-dlp download's stored plan, nothing for other engines.
class StoredRetryPlanBuilder : public RetryPlanBuilder {
public:
    QCoro::Task<std::optional<RetryDownloadPlan>> build(DownloadEntity download) override;
};

} // namespace tarvo
