/*
 * Turns a queued record into a launch whose start function the caller runs later; preparing it
 * starts no download. The record's method picks the path, and the checks run from the most special
 * method to the general retry. The start functions hold the repository and plain values instead of
 * this object, so they stay usable after the launcher is gone.
 */
#include "features/downloads/domain/services/planned_queued_download_launcher.h"

#include "features/downloads/domain/services/download_control_rules.h"

#include <algorithm>

namespace tarvo {

PlannedQueuedDownloadLauncher::PlannedQueuedDownloadLauncher(std::shared_ptr<DownloadEngineControl> repository,
                                                             std::shared_ptr<RetryPlanBuilder> plans,
                                                             std::function<std::optional<QString>()> nextProxy)
    : m_repository(std::move(repository)), m_plans(std::move(plans)), m_nextProxy(std::move(nextProxy))
{
}

// Both parameters are taken by value, so they live in the coroutine's frame and remain valid
// across the wait for the plan.
QCoro::Task<QueuedDownloadLaunch> PlannedQueuedDownloadLauncher::prepare(DownloadEntity download,
                                                                         QueuedLaunchOptions options)
{
    const std::shared_ptr<DownloadEngineControl> repository = m_repository;
    const qint64 id = download.id;
    const QString method = download.downloadMethod;
    QueuedDownloadLaunch launch;
    // This must come before the plan is built, as this method uses none. Its launch leaves
    // container unset.
    if (method == download_method::nativePostOnce) {
        DownloadStartOptions start;
        start.proxyUrl = m_nextProxy ? m_nextProxy() : std::nullopt;
        start.maxSpeedBytes = options.maxSpeedBytes;
        launch.start = [repository, id, start] { return repository->startDownload(id, start); };
        co_return launch;
    }

    QCoro::Task<std::optional<RetryDownloadPlan>> building = m_plans->build(download);
    std::optional<RetryDownloadPlan> plan = co_await building;
    // A video format wins over an audio format; with no plan, container stays unset.
    if (plan && plan->videoFormat)
        launch.container = *plan->videoFormat;
    else if (plan && plan->audioFormat)
        launch.container = *plan->audioFormat;

    if (method == download_method::gallerydl) {
        DownloadStartOptions start;
        // Without a plan the record still starts, but with no proxy or cookies. The lease is
        // copied along with the cookie file's path, so the start function holds both.
        if (plan) {
            start.proxyUrl = plan->route.proxyUrl;
            start.galleryCookiesFile = plan->cookiesFile;
            start.galleryCookiesFileLease = plan->cookiesFileLease;
            start.galleryCookiesFromBrowser = plan->cookiesFromBrowser;
        }
        start.maxSpeedBytes = options.maxSpeedBytes;
        launch.start = [repository, id, start] { return repository->startDownload(id, start); };
        co_return launch;
    }
    // Without a cap these methods skip this branch and take the plan-based retry below.
    if (!download_control::isYtDlpMethod(method) && options.maxSpeedBytes) {
        // Only the engine's own start takes a speed cap for these.
        DownloadStartOptions start;
        start.proxyUrl = m_nextProxy ? m_nextProxy() : std::nullopt;
        start.maxSpeedBytes = options.maxSpeedBytes;
        launch.start = [repository, id, start] { return repository->startDownload(id, start); };
        co_return launch;
    }
    // The lower limit wins: a plan limit of 500000 and a share of 200000 give 200000. This must
    // precede the lambda, which captures its own copy of the plan.
    if (plan && options.maxSpeedBytes)
        plan->speedLimitBytes = plan->speedLimitBytes ? std::min(*plan->speedLimitBytes, *options.maxSpeedBytes)
                                                      : *options.maxSpeedBytes;
    launch.start = [repository, id, plan] { return repository->retryDownload(id, false, false, plan); };
    co_return launch;
}

} // namespace tarvo
