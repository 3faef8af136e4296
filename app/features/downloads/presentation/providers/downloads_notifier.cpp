/*
 * Holds the state of the download queue and turns outside changes into work for its parts. Lists
 * from the repository's watch, settings, the work gate, the vault and the network arrive as
 * signals; the handlers publish a new state, kick the dispatcher or begin a scheduled check. State
 * changes made here go through publish, which replaces m_state and then emits stateChanged. The
 * parts are owned here and refer back to this object. dispose sets m_disposed, which handlers and
 * delayed callbacks test before acting, as some of them can still run afterwards.
 */
#include "features/downloads/presentation/providers/downloads_notifier.h"

#include "features/downloads/presentation/services/download_notification_coordinator.h"
#include "core/errors/app_exception.h"
#include "core/errors/error_reporter.h"
#include "core/errors/instrumentation.h"
#include "core/logging/app_logger.h"
#include "core/network/network_monitor_service.h"
#include "core/services/process_work_admission_gate.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/domain/services/download_progress_registry.h"
#include "features/downloads/domain/rules/queue_dispatch_rules.h"
#include "features/downloads/domain/services/retry_plan_builder.h"
#include "features/downloads/domain/services/retry_scheduler_service.h"
#include "features/downloads/domain/services/smart_queue_service.h"
#include "features/downloads/presentation/providers/download_queue_settings.h"

#include <QThreadPool>
#include <QTimer>

namespace tarvo {

using namespace std::chrono_literals;

namespace {

// Lists shorter than this are freed where they are: handing them over costs more.
constexpr qsizetype kListReleasedInBackground = 1000;

// Nobody awaits this task, so it catches and logs the failure itself. The shared pointer is a
// parameter by value and lives in the coroutine frame, which keeps the holder alive until the
// retry ends.
QCoro::Task<> runDetachedNetworkRetry(std::shared_ptr<DownloadsNotifier> self)
{
    try {
        QCoro::Task<> retry = self->retryWaitingForNetworkDownloads();
        co_await retry;
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("Retrying downloads that waited for the network failed"),
                          readableMessage(e));
    }
}

// Built like the network retry above: it owns the holder while it runs and logs what would
// otherwise reach no caller.
QCoro::Task<> runDetachedScheduledCheck(std::shared_ptr<DownloadsNotifier> self)
{
    try {
        QCoro::Task<> check = self->schedules().checkAndStartScheduledDownloads();
        co_await check;
    } catch (const std::exception& e) {
        appLogger().error(QStringLiteral("Scheduled download check failed"), readableMessage(e));
    }
}

} // namespace

// Each part receives a reference to this object and must not be used after it is destroyed. When
// no retry plan builder is supplied, a StoredRetryPlanBuilder is made.
DownloadsNotifier::DownloadsNotifier(DownloadsNotifierDependencies dependencies)
    : m_deps(std::move(dependencies)),
      m_retryScheduler(std::make_unique<RetrySchedulerService>(m_deps.clock)),
      m_retryPlans(m_deps.retryPlans ? m_deps.retryPlans : std::make_shared<StoredRetryPlanBuilder>()),
      m_bulk(std::make_unique<DownloadBulkOperations>(*this)),
      m_schedules(std::make_unique<DownloadSchedules>(*this)),
      m_playlistSessions(std::make_unique<PlaylistSessionTracker>(*this)),
      m_failedAnalyses(std::make_unique<FailedAnalysisRowKeeper>(*this)),
      m_dispatch(std::make_unique<DownloadDispatcher>(*this)),
      m_control(std::make_unique<DownloadItemControl>(*this)),
      m_retries(std::make_unique<DownloadRetries>(*this)),
      m_files(std::make_unique<DownloadFileChecks>(*this)),
      m_followUp(std::make_unique<DownloadOutcomeFollowUp>(*this))
{
    if (m_deps.notifications) {
        // A copy is changed, not the dependencies as given: the clock is replaced by the holder's,
        // so notices and queue timers run on the same time. Without this block m_coordinator stays
        // null, which dispose allows for.
        DownloadNotificationCoordinator::Dependencies notices = *m_deps.notifications;
        notices.clock = m_deps.clock;
        // The coordinator is the holder's own: it never outlives these captures.
        notices.hasPendingRecovery = [this](qint64 id) { return retries().hasPendingAutomaticFailureRecovery(id); };
        // m_disposed is tested first, so the settings are not read once the holder is disposed.
        notices.notificationsEnabled = [this] { return !m_disposed && settings().notificationsEnabled; };
        m_coordinator = std::make_unique<DownloadNotificationCoordinator>(std::move(notices));
    }
    init();
}

DownloadsNotifier::~DownloadsNotifier()
{
    // Harmless after an explicit dispose, which returns at once the second time.
    dispose();
}

void DownloadsNotifier::init()
{
    // The gate, the vault signal and the network monitor are optional and connected only when
    // present; the settings and the repository are required. The connections are kept so that
    // dispose can cut them while the object still lives.
    if (m_deps.workGate)
        m_connections.push_back(connect(m_deps.workGate.get(), &ProcessWorkAdmissionGate::changed, this,
                                        &DownloadsNotifier::onWorkAdmissionChanged));
    m_connections.push_back(connect(m_deps.settings.get(), &DownloadQueueSettings::changed, this,
                                    &DownloadsNotifier::onSettingsChanged));
    if (m_deps.vaultUnlocked)
        m_connections.push_back(connect(m_deps.vaultUnlocked.get(), &VaultUnlockSignal::changed, this,
                                        &DownloadsNotifier::onVaultUnlocked));
    // The handlers are connected before the watch is started further down, so its first list and
    // an early failure both reach them.
    m_watch = m_deps.repository->watchAllDownloads();
    connect(m_watch.get(), &DownloadListWatch::changed, this, &DownloadsNotifier::onDownloadsChanged);
    connect(m_watch.get(), &DownloadListWatch::failed, this, [this](const QString& error) {
        appLogger().error(QStringLiteral("Error watching downloads"), error);
        setError(error);
    });
    if (m_deps.connectivity)
        m_connections.push_back(connect(m_deps.connectivity.get(), &NetworkMonitorService::connectionChanged, this,
                                        [this](bool online, bool wifi) { onConnectivityChanged(online, wifi); }));
    // The watch may answer at once when its first read is already done; its list then reaches a
    // holder that is not yet owned (shared_from_this would throw inside the start-up recovery,
    // which was then lost): it starts from the event loop instead.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Tested again because dispose may have run, and released the watch, between the
            // posting of this call and its turn in the event loop.
            if (!m_disposed && m_watch)
                m_watch->start();
        },
        Qt::QueuedConnection);
}

void DownloadsNotifier::publish(DownloadsState next)
{
    // The new state is in place before the signal goes out, so a slot that reads state() sees the
    // same state it was handed.
    DownloadsState previous = std::exchange(m_state, std::move(next));
    Q_EMIT stateChanged(m_state);
    // The list before is usually held by nobody else now. Freeing thousands of records is work
    // the event loop need not do: a worker lets the last copy go.
    if (previous.downloads.size() >= kListReleasedInBackground && previous.downloads.isDetached())
        QThreadPool::globalInstance()->start([list = std::move(previous.downloads)]() mutable { list.clear(); });
}

// The download list is carried over unchanged; only the message differs in the state that goes
// out.
void DownloadsNotifier::setError(const QString& message)
{
    DownloadsState next = m_state.copyWith();
    next.error = message;
    publish(std::move(next));
}

bool DownloadsNotifier::workGateOpen() const
{
    // Without a gate work is always admitted. With one, either an install in progress or a
    // required update closes it.
    return !m_deps.workGate || (!m_deps.workGate->installHeld() && !m_deps.workGate->updateRequired());
}

bool DownloadsNotifier::workGateOpenFor(qint64 id) const
{
    // A download the gate lists as recovering may run while an update is required, but not while
    // an install is held: the hold stops every download.
    return workGateOpen() || (!m_deps.workGate->installHeld() && m_deps.workGate->recovering(id));
}

bool DownloadsNotifier::workGateOpenForAny() const
{
    // The list is walked only when the gate is closed in general, to look for a single download
    // that may still pass.
    if (workGateOpen())
        return true;
    for (const DownloadEntity& d : m_state.downloads)
        if (workGateOpenFor(d.id))
            return true;
    return false;
}

const SettingsState& DownloadsNotifier::settings() const
{
    return m_deps.settings->current();
}

int DownloadsNotifier::effectiveMaxConcurrent() const
{
    // The namespace is needed: inside this class the plain name finds this member, which hides the
    // free function that takes the setting.
    return tarvo::effectiveMaxConcurrent(settings().maxConcurrentDownloads);
}

// ---- sources ---------------------------------------------------------------------------------

void DownloadsNotifier::onDownloadsChanged(const DownloadList& downloads)
{
    if (m_disposed)
        return;
    // After the first list the watch names the records that may differ from its list before,
    // which differs from the published one at most in progress: only those are looked at.
    // When none of them moved, the watch also says where they stand, and nothing else is walked.
    const std::optional<QSet<qint64>> changed =
        m_firstListSeen && m_watch ? m_watch->lastChangedIds() : std::optional<QSet<qint64>>();
    const std::optional<QList<qsizetype>> places = changed ? m_watch->lastChangedPlaces() : std::nullopt;
    // The registry is brought up to date even when the list turns out to be structurally equal, so
    // progress that causes no publish is still recorded.
    if (changed)
        m_deps.progressRegistry->syncPersistedChanges(downloads, *changed, places);
    else
        m_deps.progressRegistry->syncPersisted(downloads);
    // Only the named records are compared when the watch could name them; otherwise the two lists
    // are compared as a whole. Equal lists publish nothing, which spares listeners a signal for
    // progress alone.
    const bool same = changed ? downloadLibrariesStructurallyEqual(m_state.downloads, downloads, *changed, places)
                              : downloadLibrariesStructurallyEqual(m_state.downloads, downloads);
    if (!same) {
        DownloadsState next = m_state.copyWith();
        next.downloads = downloads;
        // Runs before publish, while m_state still holds the old list, since it compares old
        // statuses with new ones.
        handleDownloadStatusChanges(m_state.downloads, next, changed, places);
        publish(std::move(next));
        // Files are checked once the list has been quiet for a while.
        m_fileValidationTimer = m_deps.clock->callAfter(30s, this, [this] {
            // Each structural change sets the 30 seconds anew: changes at 0 s and 20 s lead to one
            // check at 50 s, on the list as it stands then.
            if (!m_disposed)
                files().validateFilesDetached(m_state.downloads);
        });
    }
    // Outside the comparison above on purpose of order: an empty first list equals the empty
    // initial state, yet the start-up recovery still has to run. The flag is set before the
    // recovery begins, so it begins once.
    if (!m_firstListSeen) {
        m_firstListSeen = true;
        QCoro::Task<> startup = validateOnStartup();
        Q_UNUSED(startup);
    }
}

void DownloadsNotifier::onSettingsChanged(const SettingsState& previous, const SettingsState& next)
{
    if (m_disposed)
        return;
    // The effective limits are compared, not the raw settings, so a change that leaves the
    // effective limit alone does not kick the queue.
    const int before = tarvo::effectiveMaxConcurrent(previous.maxConcurrentDownloads);
    const int after = tarvo::effectiveMaxConcurrent(next.maxConcurrentDownloads);
    const bool autoStartTurnedOn = !previous.autoStartDownloads && next.autoStartDownloads;
    const bool limitRose = after > before;
    // With automatic start off, raising the limit from 2 to 3 kicks the queue only if recovery
    // replays are waiting for a slot. Lowering the limit does nothing here.
    if (autoStartTurnedOn || (limitRose && (next.autoStartDownloads || !m_pendingRecoveryReplays.empty())))
        dispatch().kickQueue();
}

void DownloadsNotifier::onWorkAdmissionChanged()
{
    // Only an opening matters. When the gate closes there is nothing to begin, and the start paths
    // ask workGateOpen themselves.
    if (m_disposed || !workGateOpen())
        return;
    // After the gate's own notification has been handled: the install that released it may
    // still be unwinding.
    QTimer::singleShot(0, this, [this] {
        if (m_disposed)
            return;
        dispatch().kickQueue();
        // Scheduled starts do not pass through the queue, so the kick alone would leave those that
        // came due behind the closed gate waiting.
        QCoro::Task<> check = runDetachedScheduledCheck(shared_from_this());
        Q_UNUSED(check);
    });
}

void DownloadsNotifier::onVaultUnlocked()
{
    if (m_disposed)
        return;
    // Both paths are needed: the kick serves queued downloads, the check serves scheduled ones
    // that were passed over while the vault refused them.
    dispatch().kickQueue();
    QCoro::Task<> check = runDetachedScheduledCheck(shared_from_this());
    Q_UNUSED(check);
}

void DownloadsNotifier::onConnectivityChanged(bool online, bool wifi)
{
    // Every change of the link counts, not only a return from offline: with Wi-Fi only on, a move
    // from a wired or mobile link to Wi-Fi is what lets the waiting downloads go.
    if (m_disposed || (m_lastConnection && *m_lastConnection == std::make_pair(online, wifi)))
        return;
    // Remembered before the link is judged, so an unusable one counts as well: offline followed by
    // the earlier connection is then seen as a change. A repeat of the same pair stops above.
    m_lastConnection = std::make_pair(online, wifi);
    if (!online || (settings().wifiOnlyMode && !wifi))
        return;
    // Waits three seconds before acting and replaces the timer of an earlier change, so a link
    // that flickers leads to one retry after it settles.
    m_networkRetryTimer = m_deps.clock->callAfter(3s, this, [this] {
        if (m_disposed)
            return;
        QCoro::Task<> retry = runDetachedNetworkRetry(shared_from_this());
        Q_UNUSED(retry);
    });
}

QCoro::Task<> DownloadsNotifier::retryWaitingForNetworkDownloads()
{
    const Running running(*this);
    if (m_disposed)
        co_return;
    // The ids are collected first, because the awaited writes below can lead to a new list being
    // published while the loop is suspended. Downloads with a recovery replay pending or in flight
    // are left out, so the replay and this retry do not both handle them.
    QList<qint64> waiting;
    for (const DownloadEntity& d : std::as_const(m_state.downloads))
        if (d.status == DownloadStatus::waitingForNetwork && !m_pendingRecoveryReplays.contains(d.id)
            && !m_replaysInFlight.contains(d.id))
            waiting << d.id;
    if (!waiting.isEmpty()) {
        appLogger().info(QStringLiteral("📶 Network restored — retrying %1 download(s)").arg(waiting.size()));
        for (qint64 id : waiting) {
            // The outcome does not matter: the pass below looks at the record as it is.
            QCoro::Task<Result<void>> requeue = m_deps.repository->updateDownloadStatus(id, DownloadStatus::queued);
            co_await requeue;
            // Kept free of duplicates: an id retained earlier holds its place.
            if (!m_retainedExplicitStarts.contains(id))
                m_retainedExplicitStarts << id;
        }
    }
    // One kick after all the writes, so a single pass can see every requeued download. It comes
    // even when none was waiting, since queued downloads may have been held back by the network
    // too.
    if (!m_disposed)
        dispatch().kickQueue();
}

// The boost is kept as an id in the published state; the priority on the record itself is not
// written here.
void DownloadsNotifier::applySmartQueuePriority(const DownloadEntity& download)
{
    const bool boost = smartQueueCheck(download.platform, [&] {
        const SmartQueueService smartQueue;
        const auto frequency = smartQueue.computePlatformFrequency(m_state.downloads);
        return smartQueue.suggestPriority(download.platform, frequency) == DownloadPriority::high;
    }, m_deps.errorReporter);
    if (!boost)
        return;
    DownloadsState next = m_state.copyWith();
    next.smartBoostedIds.insert(download.id);
    publish(std::move(next));
    appLogger().info(QStringLiteral("⚡ Smart Queue: boosted download %1 (platform: %2)")
                         .arg(download.id)
                         .arg(download.platform));
}

// An exception in the check is logged at debug level and answered with false, so a failed
// suggestion means no boost and does not stop the caller.
bool DownloadsNotifier::smartQueueCheck(const QString& platform, const std::function<bool()>& check,
                                        std::shared_ptr<ErrorReporter> reporter)
{
    const ErrorHandler<bool> skipped = [](const Exception& error, const QString&) {
        appLogger().debug(QStringLiteral("Smart queue priority check skipped: ") + error.message());
        return false;
    };
    return instrumentedSync<bool>(QStringLiteral("downloads.smart_queue_priority"), check,
                                  {{QStringLiteral("platform"), platform}}, skipped, std::move(reporter));
}

// ---- lifetime --------------------------------------------------------------------------------

DownloadsNotifier::Pending DownloadsNotifier::pending() const
{
    // A snapshot in copies: later changes to the queue do not show in it. A timer counts as armed
    // only if it exists and is still active, so one that has fired but was not released reads as
    // not armed.
    Pending p;
    p.retainedExplicitStarts = QSet<qint64>(m_retainedExplicitStarts.begin(), m_retainedExplicitStarts.end());
    for (const auto& [id, entry] : std::as_const(m_pendingRecoveryReplays))
        p.pendingRecoveryReplays.insert(id);
    p.dispatchesInFlight = m_dispatchesInFlight;
    p.operationsRunning = m_operationsRunning;
    p.listSeen = m_firstListSeen;
    p.startupRecoveryDone = m_startupRecoveryDone;
    // A requested rerun counts as a running pass, so the queue does not look idle between the end
    // of one pass and the start of the next.
    p.passRunning = m_processingQueue || m_queueRerunRequested;
    p.queueKickArmed = m_queueKickTimer && m_queueKickTimer->isActive();
    p.breakerHoldArmed = m_breakerHoldTimer && m_breakerHoldTimer->isActive();
    p.networkRetryArmed = m_networkRetryTimer && m_networkRetryTimer->isActive();
    const QList<qint64> timers = m_retryScheduler->pendingIds();
    p.retryTimers = QSet<qint64>(timers.begin(), timers.end());
    p.automaticRecoveries = m_automaticRecoveryInFlight;
    p.fileValidationArmed = m_fileValidationTimer && m_fileValidationTimer->isActive();
    return p;
}

void DownloadsNotifier::dispose()
{
    if (m_disposed)
        return;
    // Set before anything is released, so a callback that runs during the teardown returns early.
    // Detached coroutines can hold the object beyond this point, and they test the same flag after
    // their awaits.
    m_disposed = true;
    m_pendingRecoveryReplays.clear();
    m_recoveryTokens.clear();
    m_replaysInFlight.clear();
    // Signals are cut before the watch and the timers go, so no source can arm a new timer after
    // the old ones were released.
    for (const QMetaObject::Connection& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_watch.reset();
    m_networkRetryTimer.reset();
    m_queueKickTimer.reset();
    m_breakerHoldTimer.reset();
    m_fileValidationTimer.reset();
    m_retryScheduler->cancelAll();
    if (m_coordinator)
        m_coordinator->dispose();
}

} // namespace tarvo
