#include "features/downloads/domain/services/retry_plan_builder.h"

#include "features/downloads/domain/repositories/queued_download_launcher.h"

namespace tarvo {

QCoro::Task<std::optional<RetryDownloadPlan>> StoredRetryPlanBuilder::build(DownloadEntity download)
{
    const QString method = download.downloadMethod;
    if (method != download_method::ytdlp && method != download_method::ytdlpSubtitle)
        co_return std::nullopt;
    const QString stored = download.executionPlanJson.value_or(QString()).trimmed();
    if (stored.isEmpty())
        co_return std::nullopt;
    std::optional<RetryDownloadPlan> plan = RetryDownloadPlan::tryFromJsonString(stored);
    if (!plan)
        throw IncompatibleSavedPlanException(QStringLiteral("The saved download plan cannot be read."));
    co_return plan;
}

} // namespace tarvo
