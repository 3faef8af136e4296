#pragma once

#include "core/errors/result.h"
#include "core/services/process_work_admission_gate.h"
#include "core/update/update_install_ack_service.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class AppUpdateOfferHolder;
class AutoUpdateNotifier;
class PreferencesStore;
class SourceExecutionActivity;

// One download as the install's checks see it.
struct UpdateWorkDownload {
    qint64 id = 0;
    // An engine runs for it, which is what holds a concurrent-download slot.
    bool live = false;
    bool pausable = false;
    // Running and to be paused for a mandatory install (a one-shot browser post is left to finish).
    bool pausesForInstall = false;
    // Paused, queued or pending: it goes on when resumed.
    bool resumable = false;
};

// The download queue as the install's work reaches it. Without the queue's list no download is
// live or paused; without the stored records nothing paused is resumed.
struct UpdateWorkDownloads {
    // The queue's downloads now.
    std::function<QList<UpdateWorkDownload>()> current;
    // The stored downloads, authoritative; throws when they cannot be read.
    std::function<QCoro::Task<QList<UpdateWorkDownload>>()> stored;
    // The stored download, or the failure of reading it ("Download not found" for one that is gone).
    std::function<QCoro::Task<Result<UpdateWorkDownload>>(qint64 id)> find;
    // The ids the queue accepted to pause.
    std::function<QCoro::Task<QSet<qint64>>(QList<qint64> ids)> pause;
    // False when the queue did not take the download up again.
    std::function<QCoro::Task<bool>(qint64 id)> resume;
};

// The tray's restart entry and the desktop's update-ready notice; a surface left empty is left alone.
struct UpdateReadySurfaces {
    // Shows (enabled or not) or hides the tray's restart entry.
    std::function<QCoro::Task<>(bool enabled, bool visible)> trayRestartEntry;
    // Who answers a click on the tray's entry; an empty answer takes it back.
    std::function<void(std::function<QCoro::Task<>()> restart)> answerTrayRestart;
    // Posts the notice: its body opens the window, its button restarts. False when none was shown.
    std::function<QCoro::Task<bool>(std::function<void()> open, std::function<QCoro::Task<>()> restart)> showNotice;
    std::function<QCoro::Task<>()> dismissNotice;
};

// What the window's update consent works with. The preferences, gate, updater and offer are
// required; without the executions' activity no execution is counted or paused.
struct UpdateInstallWorkDependencies {
    std::shared_ptr<PreferencesStore> preferences;
    QString brandWord;
    std::shared_ptr<ProcessWorkAdmissionGate> gate;
    std::shared_ptr<AutoUpdateNotifier> updater;
    std::shared_ptr<AppUpdateOfferHolder> offers;
    UpdateWorkDownloads downloads;
    // The native engine's running downloads, which the queue may not know of; throws when unknown.
    // None: no untracked download runs.
    std::function<QCoro::Task<int>()> activeNativeDownloads;
    // The conversions not yet finished; none: no conversion runs.
    std::function<int()> unfinishedConversions;
    // The same over every conversion job stored, for the authoritative reading (which takes the
    // larger of the two); throws when the jobs cannot be read. None: only the queue counts.
    std::function<QCoro::Task<int>()> storedUnfinishedConversions;
    // The executions' activity and control intent; none leaves them out of the install's checks.
    std::shared_ptr<SourceExecutionActivity> executions;
    // An immediate update check, so that the offer an install stands on is current.
    std::function<QCoro::Task<bool>()> checkForUpdatesNow;
    UpdateReadySurfaces surfaces;
    // Brings the main window forward (the ready notification's body).
    std::function<void()> showWindow;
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

    UpdateInstallWorkDependencies m_deps;
    std::shared_ptr<SourceExecutionActivity> m_executions;
    bool m_mounted = true;
    bool m_attached = false;
    int m_lastKnownExecutions = 0;
    quint64 m_refreshGeneration = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tarvo
