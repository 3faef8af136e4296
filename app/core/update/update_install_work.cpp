/*
 * Lets an update install only once running work is finished or paused, and starts the paused work
 * again afterwards. attach gives the updater two hooks: an admission that answers with a lease
 * from the work gate, and a resumption. For a mandatory offer the admission pauses the work,
 * writes the ids to a journal in the preferences and counts again; resuming shrinks the journal to
 * what is still owed. Refreshes keep the tray entry and the ready notice in step with updater and
 * offer. Every wait may outlast this object, so coroutines test m_alive and m_mounted afterwards.
 */
#include "core/update/update_install_work.h"

#include "core/logging/app_logger.h"
#include "core/network/backend_service.h"
#include "core/storage/preferences_store.h"
#include "core/update/auto_update_notifier.h"
#include "core/update/source_execution_activity.h"

#include <QCoroFuture>

namespace tarvo {

namespace {

using Lease = ProcessWorkAdmissionGate::Lease;

// Rethrows to learn the type; the argument must hold an exception, as rethrowing a null pointer is
// undefined. The program's own Exception is caught first for its fuller text.
QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

} // namespace

UpdateInstallWork::UpdateInstallWork(UpdateInstallWorkDependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
    m_executions = m_deps.executions;
}

// The hooks are withdrawn while the members still exist. Coroutines still waiting notice the end
// through their weak pointers to m_alive.
UpdateInstallWork::~UpdateInstallWork()
{
    unmount();
    *m_alive = false;
}

// Works once, and does nothing after unmount.
void UpdateInstallWork::attach()
{
    if (m_attached || !m_mounted)
        return;
    m_attached = true;
    // The hooks may be called after this object is gone; they then find the pointer null and
    // answer with an empty lease, which means refusal, or do nothing. Passing this as owner lets
    // unmount release them again.
    QPointer<UpdateInstallWork> self(this);
    m_deps.updater->setInstallAdmission(
        [self]() -> QCoro::Task<Lease> {
            if (!self)
                co_return Lease{};
            QCoro::Task<Lease> asking = self->updateInstallAdmission();
            co_return co_await asking;
        },
        this);
    m_deps.updater->setResumePausedWork(
        [self]() -> QCoro::Task<void> {
            if (!self)
                co_return;
            QCoro::Task<> resuming = self->resumeWorkPausedForUpdate();
            co_await resuming;
        },
        this);
    // A QCoro task starts at once and runs on when its Task object is dropped, so refreshes may
    // overlap; m_refreshGeneration sorts that out.
    const auto refresh = [this] {
        QCoro::Task<> refreshing = refreshUpdateReadySurfaces();
        Q_UNUSED(refreshing);
    };
    // Queued, so the refresh runs from the event loop after the code that changed the state or the
    // offer has returned.
    connect(m_deps.updater.get(), &AutoUpdateNotifier::stateChanged, this, refresh, Qt::QueuedConnection);
    connect(m_deps.offers.get(), &AppUpdateOfferHolder::offerChanged, this, refresh, Qt::QueuedConnection);
    if (m_deps.surfaces.answerTrayRestart) {
        m_deps.surfaces.answerTrayRestart([self]() -> QCoro::Task<> {
            if (!self)
                co_return;
            QCoro::Task<> restart = self->restartAndUpdateFromExternalSurface();
            co_await restart;
        });
    }
}

// May be called repeatedly; only the first call acts. The flag goes down first, so a coroutine
// that wakes later stops at its next check.
void UpdateInstallWork::unmount()
{
    if (!m_mounted)
        return;
    m_mounted = false;
    if (m_deps.updater)
        m_deps.updater->releaseInstallHooks(this);
    // The tray got an answer only if attach ran; an empty function takes its place.
    if (m_attached && m_deps.surfaces.answerTrayRestart)
        m_deps.surfaces.answerTrayRestart({});
    disconnect();
}

QString UpdateInstallWork::journalKey() const { return UpdateInstallWorkPause::prefsKey(m_deps.brandWord); }

// Holds the fingerprint of the last notice shown, so that the same update is not announced twice.
QString UpdateInstallWork::readyNotificationKey() const
{
    return QStringLiteral("app_update_ready_notification_") + m_deps.brandWord + QStringLiteral("_v1");
}

bool UpdateInstallWork::hasInstallAuthority() const
{
    return hasCurrentUpdateInstallAuthority(m_deps.updater->state(), m_deps.offers->offer());
}

// Gathers downloads, native downloads, conversions and executions into one summary. With
// requireAuthoritative it prefers stored records and lets read errors reach the caller; otherwise
// it uses what is in memory, logs errors and falls back to the last known numbers.
QCoro::Task<ActiveWorkActivity> UpdateInstallWork::activeWorkActivity(bool requireAuthoritative)
{
    const std::weak_ptr<bool> alive = m_alive;
    if (!m_mounted)
        co_return ActiveWorkActivity{m_lastKnownExecutions, 0, 0, 0};

    QList<UpdateWorkDownload> downloads;
    if (requireAuthoritative && m_deps.downloads.stored) {
        QCoro::Task<QList<UpdateWorkDownload>> reading = m_deps.downloads.stored();
        downloads = co_await reading;
        // An all-empty activity looks like "no work", but is returned only when the object is
        // gone. Callers must therefore test their own weak pointer before they trust the result.
        if (alive.expired())
            co_return ActiveWorkActivity{};
    } else if (m_deps.downloads.current) {
        downloads = m_deps.downloads.current();
    }
    QSet<qint64> live;
    // Only live downloads count: of three entries with two live, one of them not pausable, live
    // holds two ids and unpausable is 1.
    int unpausable = 0;
    for (const UpdateWorkDownload& d : downloads) {
        if (!d.live)
            continue;
        live.insert(d.id);
        if (!d.pausable)
            ++unpausable;
    }

    int native = 0;
    if (m_deps.activeNativeDownloads) {
        try {
            QCoro::Task<int> counting = m_deps.activeNativeDownloads();
            native = co_await counting;
        } catch (...) {
            if (requireAuthoritative)
                throw;
            appLogger().warning(QStringLiteral("Could not read native active-download count: ") +
                                failureText(std::current_exception()));
            // The live downloads stand in for the missing count, so that a failed reading does not
            // pass for idleness.
            native = int(live.size());
        }
        if (alive.expired())
            co_return ActiveWorkActivity{};
    }

    if (!m_mounted)
        co_return summarizeActiveWork(0, live, m_lastKnownExecutions, 0, native, {}, 0);

    int conversions = m_deps.unfinishedConversions ? m_deps.unfinishedConversions() : 0;
    // A job the queue has not loaded yet still holds its files.
    if (requireAuthoritative && m_deps.storedUnfinishedConversions) {
        QCoro::Task<int> counting = m_deps.storedUnfinishedConversions();
        const int stored = co_await counting;
        if (alive.expired())
            co_return ActiveWorkActivity{};
        // The larger number, not the sum, since a job can be in both counts: 2 in the queue and 3
        // stored give 3.
        conversions = std::max(conversions, stored);
    }

    if (!m_executions)
        co_return summarizeActiveWork(conversions, live, m_lastKnownExecutions, 0, native, {}, unpausable);
    try {
        QFuture<SourceExecutionActivitySnapshot> reading = m_executions->getActivitySnapshot(live);
        const SourceExecutionActivitySnapshot snapshot = co_await reading;
        if (alive.expired())
            co_return ActiveWorkActivity{};
        // Kept for later calls that cannot read the records.
        m_lastKnownExecutions = snapshot.activeExecutionCount;
        co_return summarizeActiveWork(conversions, live, snapshot.activeExecutionCount,
                                      snapshot.waitingLiveWatchExecutionCount, native, snapshot.ownedActiveDownloadIds,
                                      unpausable);
    } catch (...) {
        if (requireAuthoritative)
            throw;
        appLogger().warning(QStringLiteral("Could not read durable active-work snapshot: ") +
                            failureText(std::current_exception()));
    }
    co_return summarizeActiveWork(conversions, live, m_lastKnownExecutions, 0, native, {}, 0);
}

// With nothing running any offer may restart. Otherwise the offer must be mandatory and the work
// must be of a kind that does not block it; an optional offer with one running download gives
// false.
bool UpdateInstallWork::restartAllowedFor(const ActiveWorkActivity& activity) const
{
    if (!activity.hasActiveWork())
        return true;
    const auto& offer = m_deps.offers->offer();
    return offer && offer->isMandatory && !activity.blocksMandatoryInstall();
}

// Serves both the tray entry and the notice. If the restart is not allowed now, the surfaces are
// refreshed with the reading just made, so they show the current state.
QCoro::Task<> UpdateInstallWork::restartAndUpdateFromExternalSurface()
{
    const std::weak_ptr<bool> alive = m_alive;
    QCoro::Task<ActiveWorkActivity> reading = activeWorkActivity();
    const ActiveWorkActivity activity = co_await reading;
    if (alive.expired() || !m_mounted)
        co_return;
    if (restartAllowedFor(activity) && hasInstallAuthority()) {
        // A copy of its own keeps the updater alive through the wait, even if this object goes
        // away meanwhile.
        std::shared_ptr<AutoUpdateNotifier> updater = m_deps.updater;
        QCoro::Task<void> installing = updater->installAndRestart();
        co_await installing;
        co_return;
    }
    QCoro::Task<> refreshing = refreshUpdateReadySurfaces(activity);
    co_await refreshing;
}

// Without install authority the tray entry is hidden and the notice dismissed. With it the entry
// is shown, and the notice appears only if a restart is allowed and this update has not been
// announced yet.
QCoro::Task<> UpdateInstallWork::refreshUpdateReadySurfaces(std::optional<ActiveWorkActivity> activity)
{
    const std::weak_ptr<bool> alive = m_alive;
    if (!m_mounted)
        co_return;
    // The newest call wins. If call 5 is waiting when call 6 starts, call 5 later finds 6 in the
    // member and stops before it can overwrite newer results.
    const quint64 generation = ++m_refreshGeneration;
    if (!hasInstallAuthority()) {
        if (m_deps.surfaces.trayRestartEntry) {
            QCoro::Task<> hiding = m_deps.surfaces.trayRestartEntry(false, false);
            co_await hiding;
            if (alive.expired())
                co_return;
        }
        // Checked again after the wait: a newer refresh may have put up a notice that this one
        // must not take down.
        if (generation == m_refreshGeneration && m_deps.surfaces.dismissNotice) {
            QCoro::Task<> dismissing = m_deps.surfaces.dismissNotice();
            co_await dismissing;
        }
        co_return;
    }
    if (!activity) {
        QCoro::Task<ActiveWorkActivity> reading = activeWorkActivity();
        activity = co_await reading;
        if (alive.expired())
            co_return;
    }
    if (!m_mounted || generation != m_refreshGeneration)
        co_return;
    const bool allowed = restartAllowedFor(*activity);
    if (m_deps.surfaces.trayRestartEntry) {
        QCoro::Task<> showing = m_deps.surfaces.trayRestartEntry(allowed, true);
        co_await showing;
        if (alive.expired())
            co_return;
    }
    if (!m_mounted || generation != m_refreshGeneration || !allowed)
        co_return;
    // These references are taken after a wait and not used past the next one, because state and
    // offer can change in between.
    const UpdateState& state = m_deps.updater->state();
    const auto& offer = m_deps.offers->offer();
    // Looks like "brand|1.4.0|checksum|optional". An offer that turns from optional to required
    // changes the text, so the user is told again.
    const QString fingerprint = QStringList{m_deps.brandWord, state.version.value_or(QString()),
                                            state.checksum.value_or(QString()),
                                            offer && offer->isMandatory ? QStringLiteral("required") : QStringLiteral("optional")}
                                    .join(QLatin1Char('|'));
    if (m_deps.preferences->getString(readyNotificationKey()) == fingerprint || !m_deps.surfaces.showNotice)
        co_return;
    // The notice's callbacks can run much later, so they hold a guarded pointer and a copy of
    // showWindow instead of this.
    QPointer<UpdateInstallWork> self(this);
    std::function<void()> open = m_deps.showWindow;
    QCoro::Task<bool> showing = m_deps.surfaces.showNotice(
        [open] {
            if (open)
                open();
        },
        [self]() -> QCoro::Task<> {
            if (!self)
                co_return;
            QCoro::Task<> restart = self->restartAndUpdateFromExternalSurface();
            co_await restart;
        });
    const bool shown = co_await showing;
    if (alive.expired())
        co_return;
    // The notice came up after it was outdated, so it is taken down. Its fingerprint is not
    // stored, which leaves a later refresh free to show it.
    if (!m_mounted || generation != m_refreshGeneration) {
        if (shown && m_deps.surfaces.dismissNotice) {
            QCoro::Task<> dismissing = m_deps.surfaces.dismissNotice();
            co_await dismissing;
        }
        co_return;
    }
    if (shown)
        m_deps.preferences->setString(readyNotificationKey(), fingerprint);
}

// Answers with a held lease only if a reading finds no active work, at once or after pausing. On
// the other ways out the result is an empty lease, and work already paused is started again as far
// as the object is still mounted.
QCoro::Task<Lease> UpdateInstallWork::updateInstallAdmission()
{
    const std::weak_ptr<bool> alive = m_alive;
    if (m_deps.checkForUpdatesNow) {
        try {
            QCoro::Task<bool> checking = m_deps.checkForUpdatesNow();
            co_await checking;
        } catch (...) {
            // The offer stays as it was; the authority check below decides.
        }
        if (alive.expired())
            co_return Lease{};
    }
    // Asked after the check for updates, which may have changed the offer.
    if (!m_mounted || !hasInstallAuthority())
        co_return Lease{};
    // The gate is taken before the work is counted, so counting and pausing happen with the lease
    // held.
    Lease lease = m_deps.gate->tryAcquireInstall();
    if (!lease)
        co_return Lease{};

    // Carries the exception out of the handler, because co_await is not allowed inside a catch
    // block.
    std::exception_ptr failure;
    try {
        if (!m_mounted) {
            lease->release();
            co_return Lease{};
        }
        // An authoritative reading throws when it fails, which ends in refusal instead of an
        // install based on a guess.
        QCoro::Task<ActiveWorkActivity> reading = activeWorkActivity(true);
        const ActiveWorkActivity activity = co_await reading;
        if (alive.expired())
            co_return Lease{};
        if (!activity.hasActiveWork())
            co_return lease;
        const auto& offer = m_deps.offers->offer();
        if (!m_mounted || !offer || !offer->isMandatory || activity.blocksMandatoryInstall()) {
            lease->release();
            co_return Lease{};
        }
        QCoro::Task<UpdateInstallWorkPause> pausing = pauseWorkForMandatoryInstall();
        const UpdateInstallWorkPause paused = co_await pausing;
        if (alive.expired())
            co_return Lease{};
        // An earlier attempt may still owe work. With 7 in the journal and 9 paused now, both must
        // be written, or 7 would stay paused with no record of it.
        const UpdateInstallWorkPause merged = paused.merge(recordedUpdatePause());
        // Without a journal a restart would forget what was paused, so the install is refused. The
        // merged record is handed over directly because it could not be stored.
        if (!writePauseJournal(merged)) {
            lease->release();
            QCoro::Task<> resuming = resumeRecordedWork(merged);
            co_await resuming;
            co_return Lease{};
        }
        // Goes to the handler below, which leads to the release of the lease. Resuming does
        // nothing once unmounted, so the journal stays for a later run.
        if (!m_mounted)
            throw std::runtime_error("the window went away while work was paused");
        // Counts again to confirm that the pauses took effect; a download that refused to pause
        // shows up here.
        QCoro::Task<ActiveWorkActivity> again = activeWorkActivity(true);
        const ActiveWorkActivity after = co_await again;
        if (alive.expired())
            co_return Lease{};
        if (after.hasActiveWork()) {
            // The lease is given back first, since resuming goes through the same gate.
            lease->release();
            QCoro::Task<> resuming = resumeWorkPausedForUpdate();
            co_await resuming;
            co_return Lease{};
        }
        // The work stays paused and the journal stays in place; the resume hook or a later run
        // settles it.
        co_return lease;
    } catch (...) {
        failure = std::current_exception();
    }
    lease->release();
    if (alive.expired())
        co_return Lease{};
    QCoro::Task<> resuming = resumeWorkPausedForUpdate();
    co_await resuming;
    appLogger().warning(QStringLiteral("Could not establish authoritative update install admission: ") + failureText(failure));
    co_return Lease{};
}

// Returns what was really paused, even after a failure midway: errors are logged and not thrown,
// and the second count in the admission finds whatever still runs.
QCoro::Task<UpdateInstallWorkPause> UpdateInstallWork::pauseWorkForMandatoryInstall()
{
    const std::weak_ptr<bool> alive = m_alive;
    UpdateInstallWorkPause record;
    try {
        if (m_deps.downloads.current && m_deps.downloads.pause) {
            QList<qint64> ids;
            for (const UpdateWorkDownload& d : m_deps.downloads.current())
                if (d.pausesForInstall)
                    ids << d.id;
            if (!ids.isEmpty()) {
                const std::function<QCoro::Task<QSet<qint64>>(QList<qint64>)> pause = m_deps.downloads.pause;
                QCoro::Task<QSet<qint64>> pausing = pause(ids);
                // Records the ids that pause reports back, not those asked for, so that only these
                // are resumed later.
                record.downloadIds = co_await pausing;
                if (alive.expired())
                    co_return record;
            }
        }
        if (m_executions) {
            QFuture<QStringList> reading = m_executions->activeExecutionIds();
            const QStringList executions = co_await reading;
            if (alive.expired())
                co_return record;
            for (const QString& id : executions) {
                QFuture<bool> setting = m_executions->setControlIntent(id, QStringLiteral("pause"));
                co_await setting;
                if (alive.expired())
                    co_return record;
                // Added only after the call came through without an exception. If the third of
                // four executions throws, the first two are recorded and will be resumed.
                record.executionIds.insert(id);
            }
        }
    } catch (...) {
        appLogger().warning(QStringLiteral("Pausing for a required update failed: ") + failureText(std::current_exception()));
    }
    appLogger().info(QStringLiteral("Paused work for a required update: %1 execution(s) and %2 download(s)")
                         .arg(record.executionIds.size())
                         .arg(record.downloadIds.size()));
    co_return record;
}

std::optional<UpdateInstallWorkPause> UpdateInstallWork::recordedUpdatePause() const
{
    return UpdateInstallWorkPause::decode(m_deps.preferences->getString(journalKey()).value_or(QString()));
}

// An empty record removes the key, and an absent key counts as success. Exceptions become false,
// so callers need only test the result.
bool UpdateInstallWork::writePauseJournal(const UpdateInstallWorkPause& record)
{
    try {
        if (record.isEmpty())
            return m_deps.preferences->containsKey(journalKey()) ? m_deps.preferences->remove(journalKey()) : true;
        return m_deps.preferences->setString(journalKey(), record.encode());
    } catch (...) {
        appLogger().warning(QStringLiteral("Could not record the update work pause: ") + failureText(std::current_exception()));
        return false;
    }
}

// Returns early only if no journal can be read; one that holds no ids goes on and gets its key
// removed.
QCoro::Task<> UpdateInstallWork::resumeWorkPausedForUpdate()
{
    if (!m_mounted)
        co_return;
    const std::optional<UpdateInstallWorkPause> recorded = recordedUpdatePause();
    if (!recorded)
        co_return;
    QCoro::Task<> resuming = resumeRecordedWork(*recorded);
    co_await resuming;
}

QCoro::Task<> UpdateInstallWork::resumeRecordedWork(UpdateInstallWorkPause record)
{
    if (!m_mounted)
        co_return;
    // The journal is rewritten as a whole at the end, so ids that are only in the stored one have
    // to be taken in here.
    const UpdateInstallWorkPause merged = record.merge(recordedUpdatePause());
    QPointer<UpdateInstallWork> self(this);
    std::function<QCoro::Task<void>(WorkRecoveryToken)> body = [self, merged](WorkRecoveryToken) -> QCoro::Task<void> {
        if (!self)
            co_return;
        QCoro::Task<> resuming = self->resumeRecordedWorkWithAdmission(merged);
        co_await resuming;
    };
    // The local copy keeps the gate alive through the wait.
    std::shared_ptr<ProcessWorkAdmissionGate> gate = m_deps.gate;
    QCoro::Task<void> recovering = gate->recoverDownloads<void>(merged.downloadIds, std::move(body));
    co_await recovering;
}

// Tries each id once and rewrites the journal with those that failed. For executions A and B and
// download 5, with B throwing and 5 no longer found, the journal keeps only B.
QCoro::Task<> UpdateInstallWork::resumeRecordedWorkWithAdmission(UpdateInstallWorkPause record)
{
    const std::weak_ptr<bool> alive = m_alive;
    if (record.isEmpty()) {
        writePauseJournal(record);
        co_return;
    }
    UpdateInstallWorkPause owed;
    QStringList executions(record.executionIds.cbegin(), record.executionIds.cend());
    executions.sort();
    for (const QString& id : executions) {
        try {
            // Missing execution records take the same path as a failed call, so each execution
            // stays owed.
            if (!m_executions)
                throw std::runtime_error("no execution records");
            QFuture<bool> setting = m_executions->setControlIntent(id, QStringLiteral("run"));
            // The result is ignored: false means that no execution with this id may still run, so
            // nothing is owed.
            co_await setting;
        } catch (...) {
            appLogger().warning(QStringLiteral("Could not resume execution ") + id + QStringLiteral(": ") +
                                failureText(std::current_exception()));
            owed.executionIds.insert(id);
        }
        // Leaving here keeps the journal untouched, so a later run tries all ids again, including
        // those already resumed.
        if (alive.expired())
            co_return;
    }
    QList<qint64> downloads(record.downloadIds.cbegin(), record.downloadIds.cend());
    std::sort(downloads.begin(), downloads.end());
    for (qint64 id : downloads) {
        // After an unmount in mid-loop, the remaining downloads are noted as owed without being
        // tried.
        if (!m_mounted || !m_deps.downloads.find || !m_deps.downloads.resume) {
            owed.downloadIds.insert(id);
            continue;
        }
        // A copy, so the queue's functions outlive this object during the waits.
        const UpdateWorkDownloads queue = m_deps.downloads;
        QCoro::Task<Result<UpdateWorkDownload>> reading = queue.find(id);
        const Result<UpdateWorkDownload> found = co_await reading;
        if (alive.expired())
            co_return;
        if (found.isFailure()) {
            // Only this wording tells a deleted download, which is dropped, from a failed reading,
            // which stays owed. It has to match the text used where the failure is made.
            if (found.exceptionOrNull()->message() != QLatin1String("Download not found")) {
                appLogger().warning(QStringLiteral("Could not resume download %1: ").arg(id) + found.exceptionOrNull()->toString());
                owed.downloadIds.insert(id);
            }
            continue;
        }
        if (!found.dataOrNull()->resumable)
            continue;
        QCoro::Task<bool> resuming = queue.resume(id);
        const bool accepted = co_await resuming;
        if (alive.expired())
            co_return;
        // A refused resumption is kept for the next attempt.
        if (!accepted)
            owed.downloadIds.insert(id);
    }
    // If nothing is owed, this removes the journal.
    writePauseJournal(owed);
    appLogger().info(QStringLiteral("Resumed work paused for the update; still owed: %1 execution(s) and %2 download(s)")
                         .arg(owed.executionIds.size())
                         .arg(owed.downloadIds.size()));
}

} // namespace tarvo
