#pragma once

#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/domain/repositories/queued_download_launcher.h"
#include "features/downloads/domain/services/retry_plan_builder.h"

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// The program's start of a record that waited in the queue, or whose time came: the retry plan is
// built afresh from the settings (with a fresh cookie file for the page), then, by the record's
// method, a yt-dlp record runs as its first retry with that plan, a gallery-dl record starts with
// the plan's cookies and proxy, and a one-shot browser POST starts on the next proxy without a
// plan. A share of the bandwidth limit caps the run.
class PlannedQueuedDownloadLauncher : public QueuedDownloadLauncher {
public:
    PlannedQueuedDownloadLauncher(std::shared_ptr<DownloadEngineControl> repository, std::shared_ptr<RetryPlanBuilder> plans,
                                  std::function<std::optional<QString>()> nextProxy);

    QCoro::Task<QueuedDownloadLaunch> prepare(DownloadEntity download, QueuedLaunchOptions options) override;

private:
    std::shared_ptr<DownloadEngineControl> m_repository;
    std::shared_ptr<RetryPlanBuilder> m_plans;
    std::function<std::optional<QString>()> m_nextProxy;
};

} // namespace tarvo
