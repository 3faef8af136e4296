#pragma once

#include "features/downloads/domain/engines/download_starter.h"
#include "features/downloads/domain/services/queued_download_launcher.h"

#include <memory>

namespace tarvo {

// Starts a queued record through the engine start of an existing record, whatever its method;
// the start's exception becomes the failure the queue reports.
class StarterQueuedDownloadLauncher : public QueuedDownloadLauncher {
public:
    explicit StarterQueuedDownloadLauncher(std::shared_ptr<DownloadStarter> starter) : m_starter(std::move(starter)) {}

    // The engine start of a record takes no speed cap: options are not passed on.
    QCoro::Task<QueuedDownloadLaunch> prepare(DownloadEntity download, QueuedLaunchOptions options) override;

private:
    std::shared_ptr<DownloadStarter> m_starter;
};

} // namespace tarvo
