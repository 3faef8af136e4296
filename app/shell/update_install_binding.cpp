/*
 * Translates the program's services into the set of callbacks that the update installation works
 * with. fromContainer collects the services, and bind turns each optional one that is present into
 * closures, leaving the callbacks of an absent one unset. Downloads and conversions can each be
 * read in two ways: from the running queue's memory, or from the stored records through a
 * coroutine. The closures share ownership of their services, so they outlive the parts object; the
 * tray and notification services are plain pointers and must live longer than the callbacks.
 */
#include "shell/update_install_binding.h"

#include "core/config/brand_config.h"
#include "core/database/app_database.h"
#include "core/database/queries/conversion_job_queries.h"
#include "core/conversion/conversion_status.h"
#include "core/desktop/desktop_service_providers.h"
#include "core/desktop/window_service.h"
#include "core/providers/provider_container.h"
#include "core/services/backend_providers.h"
#include "core/storage/preferences_providers.h"
#include "core/update/auto_update_providers.h"
#include "core/update/source_execution_activity.h"
#include "features/converter/presentation/providers/conversion_queue_provider.h"
#include "features/downloads/domain/repositories/yt_dlp_data_source.h"
#include "features/downloads/domain/entities/download_slot_statuses.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"

#include <QCoroFuture>

namespace tarvo {

namespace {

// Tests for the three end states and not for the running ones, so any other status, including one
// added later, counts as unfinished work.
bool conversionUnfinished(ConversionStatus status)
{
    return status != ConversionStatus::completed && status != ConversionStatus::failed &&
           status != ConversionStatus::cancelled;
}

// Reduces a download to the facts an installation decides on. The flags are independent: a queued
// download is resumable but does not pause for the install, and one that is downloading does so
// only if it is not a one-shot browser post.
UpdateWorkDownload workDownload(const DownloadEntity& download)
{
    UpdateWorkDownload work;
    work.id = download.id;
    work.live = occupiesDownloadSlot(download.status);
    work.pausable = download.canPause();
    work.pausesForInstall = download.status == DownloadStatus::downloading && !download.isOneShotBrowserPost();
    work.resumable = download.status == DownloadStatus::paused || download.status == DownloadStatus::queued ||
                     download.status == DownloadStatus::pending;
    return work;
}

// The queue's list or the stored records.
template <class Downloads>
QList<UpdateWorkDownload> workDownloads(const Downloads& downloads)
{
    // Needs only something that can be iterated as DownloadEntity, which lets both sources share
    // one conversion and be judged by the same rules. The order is kept.
    QList<UpdateWorkDownload> work;
    for (const DownloadEntity& download : downloads)
        work << workDownload(download);
    return work;
}

} // namespace

UpdateInstallWorkParts UpdateInstallWorkParts::fromContainer(ProviderContainer& container)
{
    // checkForUpdatesNow is not filled here. The caller has to set it before bind(), which copies
    // it as it stands at that moment.
    UpdateInstallWorkParts parts;
    parts.preferences = container.readShared(sharedPreferencesProvider);
    parts.brandWord = BrandConfig::current().brandWord();
    parts.gate = container.readShared(processWorkAdmissionGateProvider);
    parts.updater = container.readShared(autoUpdateProvider);
    parts.offers = container.readShared(appUpdateProvider);
    parts.downloads = container.readShared(downloadsNotifierProvider);
    parts.repository = container.readShared(downloadRepositoryProvider);
    parts.ytdlp = container.readShared(ytdlpDataSourceProvider);
    parts.database = container.readShared(db::databaseProvider);
    parts.executions = container.readShared(sourceExecutionActivityProvider);

    parts.conversions = container.readShared(conversionQueueProvider);
    // Taken as addresses of objects the container hands out by reference, so nothing here owns
    // them.
    parts.tray = &container.read(trayServiceProvider);
    parts.notifications = &container.read(notificationServiceProvider);
    parts.showWindow = [] { WindowService::show(); };
    return parts;
}

UpdateInstallWorkDependencies UpdateInstallWorkParts::bind() const
{
    // The members up to showWindow are copied without a check, so a required part that is null
    // here stays null in the result.
    UpdateInstallWorkDependencies deps;
    deps.preferences = preferences;
    deps.brandWord = brandWord;
    deps.gate = gate;
    deps.updater = updater;
    deps.offers = offers;
    deps.executions = executions;
    deps.checkForUpdatesNow = checkForUpdatesNow;
    deps.showWindow = showWindow;

    // Each optional part is copied into a local for the closures to capture; capturing the member
    // would capture this object instead and tie the callbacks to its lifetime.
    if (const std::shared_ptr<DownloadsNotifier> queue = downloads) {
        deps.downloads.current = [queue] { return workDownloads(queue->state().downloads); };
        deps.downloads.pause = [queue](QList<qint64> ids) { return queue->bulk().bulkPauseAcceptedIds(std::move(ids)); };
        deps.downloads.resume = [queue](qint64 id) { return queue->control().resumeDownload(id); };
    }
    if (const std::shared_ptr<DownloadRepository> stored = repository) {
        // The captured repository is touched only before the first suspension; after that the
        // coroutine works on locals in its own frame.
        deps.downloads.stored = [stored]() -> QCoro::Task<QList<UpdateWorkDownload>> {
            QCoro::Task<Result<QList<DownloadEntity>>> reading = stored->getAllDownloads();
            const Result<QList<DownloadEntity>> all = co_await reading;
            // A failed read raises its error. An empty list would be indistinguishable from having
            // no stored downloads and could let an install go ahead over them.
            if (all.isFailure())
                all.exceptionOrNull()->raise();
            co_return workDownloads(*all.dataOrNull());
        };
        // Here a failure is returned as a result instead of raised, so the caller can handle a
        // single download that could not be read.
        deps.downloads.find = [stored](qint64 id) -> QCoro::Task<Result<UpdateWorkDownload>> {
            QCoro::Task<Result<DownloadEntity>> reading = stored->getDownloadById(id);
            const Result<DownloadEntity> found = co_await reading;
            if (found.isFailure())
                co_return Result<UpdateWorkDownload>::failure(*found.exceptionOrNull());
            co_return Result<UpdateWorkDownload>::success(workDownload(*found.dataOrNull()));
        };
    }
    if (const std::shared_ptr<YtDlpDataSource> engine = ytdlp)
        deps.activeNativeDownloads = [engine] { return engine->activeNativeYouTubeDownloads(); };
    if (const std::shared_ptr<ConversionQueueNotifier> queue = conversions)
        deps.unfinishedConversions = [queue] {
            // Counted afresh on each call: a list with one completed, one cancelled and two
            // running jobs gives 2.
            int unfinished = 0;
            for (const ConversionJob& job : queue->jobs())
                if (conversionUnfinished(job.status))
                    ++unfinished;
            return unfinished;
        };
    if (const std::shared_ptr<db::AppDatabase> stored = database)
        deps.storedUnfinishedConversions = [stored]() -> QCoro::Task<int> {
            QFuture<db::ConversionJobs> reading = db::getAllConversionJobs(*stored);
            const db::ConversionJobs jobs = co_await reading;
            int unfinished = 0;
            // Stored jobs carry their status as text, so it is converted first and then judged by
            // the same test as the queue's jobs.
            for (const db::ConversionJob& job : jobs)
                if (conversionUnfinished(conversionStatusFromString(job.status)))
                    ++unfinished;
            co_return unfinished;
        };
    if (TrayService* const trayService = tray) {
        deps.surfaces.trayRestartEntry = [trayService](bool enabled, bool visible) {
            return trayService->updateReadyAction(enabled, visible);
        };
        // Assigns the tray's one restart handler, so a later call replaces the handler set before
        // it.
        deps.surfaces.answerTrayRestart = [trayService](std::function<QCoro::Task<>()> restart) {
            trayService->onRestartAndUpdate = std::move(restart);
        };
    }
    if (NotificationService* const notices = notifications) {
        deps.surfaces.showNotice = [notices](std::function<void()> open, std::function<QCoro::Task<>()> restart) {
            return notices->showUpdateReady(std::move(open), std::move(restart));
        };
        // The notice is dismissed by a fixed identifier, so no handle to a shown notice has to be
        // kept.
        deps.surfaces.dismissNotice = [notices] {
            return notices->dismissIdentified(QString::fromLatin1(NotificationService::kUpdateReadyId));
        };
    }
    return deps;
}

} // namespace tarvo
