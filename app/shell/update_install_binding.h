#pragma once

#include "core/update/update_install_work.h"

#include <functional>
#include <memory>

namespace tarvo {

class AppUpdateOfferHolder;
class AutoUpdateNotifier;
class ConversionQueueNotifier;
class DownloadRepository;
class DownloadsNotifier;
class NotificationService;
class PreferencesStore;
class ProviderContainer;
class SourceExecutionActivity;
class TrayService;
class YtDlpDataSource;
namespace db {
class AppDatabase;
}

// The program's parts that the window's update consent is bound over. The preferences, gate,
// updater and offer are required; without a queue holder no download is live or paused, without
// a native engine no untracked download runs, without a database no conversion or execution runs,
// without a tray or notification service those surfaces are left alone.
struct UpdateInstallWorkParts {
    std::shared_ptr<PreferencesStore> preferences;
    QString brandWord;
    std::shared_ptr<ProcessWorkAdmissionGate> gate;
    std::shared_ptr<AutoUpdateNotifier> updater;
    std::shared_ptr<AppUpdateOfferHolder> offers;
    std::shared_ptr<DownloadsNotifier> downloads;
    std::shared_ptr<DownloadRepository> repository;
    std::shared_ptr<YtDlpDataSource> ytdlp;
    std::shared_ptr<db::AppDatabase> database;
    // The executions' activity and control intent; none leaves them out of the install's checks.
    std::shared_ptr<SourceExecutionActivity> executions;

    // Its list counts the unfinished conversions.
    std::shared_ptr<ConversionQueueNotifier> conversions;
    // An immediate update check, so that the offer an install stands on is current.
    std::function<QCoro::Task<bool>()> checkForUpdatesNow;
    TrayService* tray = nullptr;
    NotificationService* notifications = nullptr;
    // Brings the main window forward (the ready notification's body).
    std::function<void()> showWindow;

    // The running program's own parts, apart from the update check (the composition root's).
    static UpdateInstallWorkParts fromContainer(ProviderContainer& container);
    // The work's dependencies over these parts.
    UpdateInstallWorkDependencies bind() const;
};

} // namespace tarvo
