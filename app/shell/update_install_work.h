#pragma once

#include "core/services/process_work_admission_gate.h"
#include "core/update/update_install_ack_service.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class ConversionQueueNotifier;
class AppUpdateOfferHolder;
class AutoUpdateNotifier;
class DownloadRecords;
class DownloadsNotifier;
class NotificationService;
class PreferencesStore;
class ProviderContainer;
class SourceExecutionActivity;
class TrayService;
class YtDlpDataSource;
struct DownloadEntity;
namespace db {
class AppDatabase;
}

// What the window's update consent works with. The preferences, gate, updater and offer are
// required; without a queue holder no download is live or paused, without a native engine no
// untracked download runs, without a database no conversion or execution runs, without a tray or
// notification service those surfaces are left alone.
struct UpdateInstallWorkDependencies {
    std::shared_ptr<PreferencesStore> preferences;
    QString brandWord;
    std::shared_ptr<ProcessWorkAdmissionGate> gate;
    std::shared_ptr<AutoUpdateNotifier> updater;
    std::shared_ptr<AppUpdateOfferHolder> offers;
    std::shared_ptr<DownloadsNotifier> downloads;
    std::shared_ptr<DownloadRecords> repository;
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
    static UpdateInstallWorkDependencies fromContainer(ProviderContainer& container);
};

// The main window's side of installing an update: what counts as running work, whether a restart
// to update may happen now, pausing resumable work for a mandatory update with a journal in the
// preferences that outlives the process, resuming what the journal holds after the restart or a
// failed install, and the tray entry and desktop notice that offer the restart.
class UpdateInstallWork : public QObject {
    Q_OBJECT
public:
    explicit UpdateInstallWork(UpdateInstallWorkDependencies dependencies, QObject* parent = nullptr);
    ~UpdateInstallWork() override;

    // Hands the admission and the resume to the updater and follows the update state and offer.
    void attach();
    // The window went away: nothing more is paused, resumed or shown, and the updater's hooks are
    // taken back when they are still ours.
    void unmount();
    bool mounted() const { return m_mounted; }

    // Authoritative reads come from the database and fail instead of falling back.
    QCoro::Task<ActiveWorkActivity> activeWorkActivity(bool requireAuthoritative = false);
    bool restartAllowedFor(const ActiveWorkActivity& activity) const;
    QCoro::Task<> restartAndUpdateFromExternalSurface();
    QCoro::Task<> refreshUpdateReadySurfaces(std::optional<ActiveWorkActivity> activity = std::nullopt);

    // The updater's install admission: a held install lease, or none when the install must wait.
    QCoro::Task<ProcessWorkAdmissionGate::Lease> updateInstallAdmission();
    QCoro::Task<UpdateInstallWorkPause> pauseWorkForMandatoryInstall();
    std::optional<UpdateInstallWorkPause> recordedUpdatePause() const;
    bool writePauseJournal(const UpdateInstallWorkPause& record);
    QCoro::Task<> resumeWorkPausedForUpdate();
    QCoro::Task<> resumeRecordedWork(UpdateInstallWorkPause record);

    QString journalKey() const;
    QString readyNotificationKey() const;
    int lastKnownActiveExecutions() const { return m_lastKnownExecutions; }

private:
    QCoro::Task<> resumeRecordedWorkWithAdmission(UpdateInstallWorkPause record);
    bool hasInstallAuthority() const;
    static bool isLiveDownload(const DownloadEntity& download);

    UpdateInstallWorkDependencies m_deps;
    std::shared_ptr<SourceExecutionActivity> m_executions;
    bool m_mounted = true;
    bool m_attached = false;
    int m_lastKnownExecutions = 0;
    quint64 m_refreshGeneration = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tarvo
