#include "features/source_execution/data/home_execution_runtime.h"

#include "core/errors/caught_error_text.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/services/process_work_admission_gate.h"
#include "features/source_execution/data/source_execution_repository.h"
#include "features/source_execution/domain/source_preparation_coordinator.h"
#include "features/source_execution/domain/playlist_execution_coordinator.h"
#include "features/source_execution/domain/playlist_execution_enumerator.h"

#include <QCoroFuture>
#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace tarvo {

QCoro::Task<> HomeExecutionRuntime::runLogged(QCoro::Task<> task, QString label)
{
    try {
        co_await std::move(task);
    } catch (...) {
        appLogger().error(label, caughtErrorText(std::current_exception()));
    }
}

HomeExecutionRuntime::HomeExecutionRuntime(HomeExecutionRuntimeDependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
}

HomeExecutionRuntime::~HomeExecutionRuntime()
{
    dispose();
}

int HomeExecutionRuntime::inFlightLimitFor(int maxConcurrentDownloads)
{
    return std::min(maxConcurrentDownloads, 10) + 2;
}

PlaylistExecutionItemState HomeExecutionRuntime::itemStateForDownloadStatus(DownloadStatus status,
                                                                             bool automaticRecoveryPending)
{
    switch (status) {
    case DownloadStatus::completed:
        return PlaylistExecutionItemState::completed;
    case DownloadStatus::failed:
        return automaticRecoveryPending ? PlaylistExecutionItemState::queued : PlaylistExecutionItemState::failed;
    case DownloadStatus::cancelled:
        return PlaylistExecutionItemState::cancelled;
    case DownloadStatus::postProcessing:
    case DownloadStatus::merging:
    case DownloadStatus::remuxing:
    case DownloadStatus::converting:
        return PlaylistExecutionItemState::postProcessing;
    case DownloadStatus::downloading:
    case DownloadStatus::paused:
        return PlaylistExecutionItemState::downloading;
    case DownloadStatus::pending:
    case DownloadStatus::queued:
    case DownloadStatus::waitingForNetwork:
        return PlaylistExecutionItemState::queued;
    }
    return PlaylistExecutionItemState::queued;
}

std::shared_ptr<SourcePreparationCoordinator> HomeExecutionRuntime::preparationCoordinator()
{
    if (m_preparation)
        return m_preparation;
    QPointer<HomeExecutionRuntime> self(this);
    PlaylistExecutionCoordinatorCallbacks callbacks;
    callbacks.fetchPreview = m_deps.fetchPreview;
    if (!callbacks.fetchPreview)
        callbacks.fetchPreview = [](QString) -> QCoro::Task<VideoPreview> {
            throw std::runtime_error("no preview service");
            co_return VideoPreview{};
        };
    callbacks.materializeItem = m_deps.materializeItem;
    if (!callbacks.materializeItem)
        callbacks.materializeItem = [](PlaylistExecutionSession, PlaylistExecutionItem,
                                       VideoPreview) -> QCoro::Task<PlaylistMaterializationResult> {
            PlaylistMaterializationResult failed;
            failed.outcome = PlaylistMaterializationOutcome::failed;
            co_return failed;
        };
    callbacks.onAwaitingChoice = [self](QString executionId) {
        if (self && self->m_deps.onAwaitingChoice)
            self->m_deps.onAwaitingChoice(executionId);
    };
    const ExecutionDownloadQueue queue = m_deps.downloads;
    callbacks.cancelDownload = [queue](qint64 id) -> QCoro::Task<> {
        if (queue.cancel)
            {
                auto step = queue.cancel(id);
                co_await std::move(step);
            }
    };
    callbacks.pauseDownload = [queue](qint64 id) -> QCoro::Task<> {
        if (queue.pause)
            {
                auto step = queue.pause(id);
                co_await std::move(step);
            }
    };
    callbacks.resumeDownload = [queue](qint64 id) -> QCoro::Task<> {
        if (queue.resume)
            {
                auto step = queue.resume(id);
                co_await std::move(step);
            }
    };
    const auto maxConcurrent = m_deps.maxConcurrentDownloads;
    callbacks.maxInFlight = [maxConcurrent] { return inFlightLimitFor(maxConcurrent ? maxConcurrent() : 1); };
    callbacks.prepareOrganization = [self](PlaylistExecutionSession session) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        if (self->m_deps.organization.prepare) {
            QCoro::Task<bool> preparing = self->m_deps.organization.prepare(session);
            co_return co_await std::move(preparing);
        }
        QCoro::Task<bool> preparing = self->defaultOrganization(session);
        co_return co_await std::move(preparing);
    };
    callbacks.newAttemptId = m_deps.newAttemptId;
    m_playlistCoordinator = std::make_shared<PlaylistExecutionCoordinator>(
        m_deps.repository, m_deps.gate, PlaylistExecutionEnumerator(m_deps.fetchPlaylist), std::move(callbacks));

    const std::shared_ptr<PlaylistExecutionRepository> repository = m_deps.repository;
    auto recoverable = [repository]() -> QCoro::Task<QStringList> {
        QFuture<QList<PlaylistExecutionSession>> reading = repository->getRecoverableSessions();
        const QList<PlaylistExecutionSession> sessions = co_await reading;
        QStringList ids;
        for (const PlaylistExecutionSession& session : sessions)
            ids << session.id;
        co_return ids;
    };
    m_preparation = std::make_shared<SourcePreparationCoordinator>(&SourcePreparationCoordinator::logStepError,
                                                                   m_deps.preparationPermits,
                                                                   m_playlistCoordinator->stepFunction(),
                                                                   std::move(recoverable), m_deps.gate);
    if (m_disposed)
        m_preparation->dispose();
    return m_preparation;
}

QCoro::Task<bool> HomeExecutionRuntime::defaultOrganization(PlaylistExecutionSession session)
{
    // Without the library's port only an execution that wants nothing of its own can be organised.
    const std::shared_ptr<SourceExecutionRepository> source = m_deps.sourceRepository;
    const std::shared_ptr<PlaylistExecutionRepository> repository = m_deps.repository;
    if (session.organizationState == QLatin1String("ready"))
        co_return true;
    QFuture<bool> claiming = source->claimOrganizationPreparation(session.id);
    if (!co_await claiming) {
        QFuture<std::optional<PlaylistExecutionSession>> reading = repository->getSession(session.id);
        const std::optional<PlaylistExecutionSession> again = co_await reading;
        co_return again && again->organizationState == QLatin1String("ready");
    }
    if (session.createFolder || session.createPlayerPlaylist) {
        QFuture<bool> failing = source->failOrganizationPreparation(session.id);
        co_await failing;
        appLogger().error(QStringLiteral("[Source organization] ") + session.id + QStringLiteral(" failed"),
                          QStringLiteral("the library cannot make the execution's own folder here"));
        co_return false;
    }
    QFuture<bool> completing = source->completeOrganizationPreparation(session.id, std::nullopt, std::nullopt,
                                                                       std::nullopt);
    co_return co_await completing;
}

QCoro::Task<> HomeExecutionRuntime::runExecution(QString executionId)
{
    if (m_disposed || !m_deps.gate)
        co_return;
    if (!m_recovered) {
        if (!m_deferredRuns.contains(executionId))
            m_deferredRuns << executionId;
        co_return;
    }
    const ProcessWorkAdmissionGate::Lease lease = m_deps.gate->tryAcquireWork();
    if (!lease)
        co_return;
    QPointer<HomeExecutionRuntime> self(this);
    const std::shared_ptr<SourcePreparationCoordinator> coordinator = preparationCoordinator();
    if (coordinator->disposed())
        co_return;
    coordinator->notify(executionId);
    QFuture<void> idle = coordinator->whenIdle();
    co_await idle;
    if (!self || self->m_disposed || coordinator->disposed())
        co_return;
    if (self->m_deps.publishPendingNotifications) {
        QCoro::Task<int> publishing = self->m_deps.publishPendingNotifications();
        co_await std::move(publishing);
    }
}

void HomeExecutionRuntime::wakeExecution(const QString& executionId)
{
    if (m_disposed)
        return;
    QCoro::connect(runLogged(runExecution(executionId),
                                QStringLiteral("[Source execution] Post-commit wake failed for ") + executionId),
                   this, [] {});
}

QCoro::Task<> HomeExecutionRuntime::resumeExecutions()
{
    if (m_disposed)
        co_return;
    QPointer<HomeExecutionRuntime> self(this);
    QFuture<void> repairing = m_deps.repository->recoverInterruptedPreparation();
    co_await repairing;
    if (!self || self->m_disposed)
        co_return;
    const std::shared_ptr<SourcePreparationCoordinator> coordinator = self->preparationCoordinator();
    QCoro::Task<> recovering = coordinator->recover();
    co_await std::move(recovering);
}

QCoro::Task<> HomeExecutionRuntime::startAfterRecovery()
{
    if (m_recovered || m_disposed)
        co_return;
    QPointer<HomeExecutionRuntime> self(this);
    try {
        QCoro::Task<> resuming = resumeExecutions();
        co_await std::move(resuming);
    } catch (...) {
        appLogger().error(QStringLiteral("[Playlist execution] Resume failed"), caughtErrorText(std::current_exception()));
    }
    if (!self)
        co_return;
    // Steps wait for recovery because it treats every claim as stale; so runs go only after it.
    self->m_recovered = true;
    const QStringList deferred = std::exchange(self->m_deferredRuns, {});
    for (const QString& id : deferred)
        self->wakeExecution(id);
}

void HomeExecutionRuntime::dispose()
{
    m_disposed = true;
    m_deferredRuns.clear();
    if (m_deps.heroChoices.dropAll)
        m_deps.heroChoices.dropAll();
    if (m_preparation)
        m_preparation->dispose();
}

void HomeExecutionRuntime::dropHeroChoice(const QString& executionId) const
{
    if (m_deps.heroChoices.drop)
        m_deps.heroChoices.drop(executionId);
}

void HomeExecutionRuntime::notify(const QString& kind, const QString& text) const
{
    if (m_deps.notify)
        m_deps.notify(kind, text);
}

QCoro::Task<> HomeExecutionRuntime::pauseExecution(QString executionId)
{
    const std::shared_ptr<PlaylistExecutionRepository> repository = m_deps.repository;
    const ExecutionDownloadQueue queue = m_deps.downloads;
    QFuture<bool> pausing = repository->pauseExecution(executionId);
    if (!co_await pausing)
        co_return;
    QFuture<QList<qint64>> linking = repository->getLinkedDownloadIds(executionId);
    const QList<qint64> ids = co_await linking;
    if (queue.bulkPause && !ids.isEmpty())
        {
            auto step = queue.bulkPause(ids);
            co_await std::move(step);
        }
}

QCoro::Task<> HomeExecutionRuntime::resumeExecution(QString executionId)
{
    QPointer<HomeExecutionRuntime> self(this);
    const std::shared_ptr<PlaylistExecutionRepository> repository = m_deps.repository;
    const ExecutionDownloadQueue queue = m_deps.downloads;
    QFuture<bool> resuming = repository->resumeExecution(executionId);
    if (!co_await resuming || !self)
        co_return;
    if (self->m_deps.heroChoices.chosen && self->m_deps.heroChoices.chosen(executionId)) {
        QFuture<bool> returning = repository->resumeAwaitingChoice(executionId);
        co_await returning;
    }
    QFuture<QList<qint64>> linking = repository->getLinkedDownloadIds(executionId);
    const QList<qint64> ids = co_await linking;
    if (queue.bulkResume && !ids.isEmpty())
        {
            auto step = queue.bulkResume(ids);
            co_await std::move(step);
        }
    if (self)
        {
            auto step = self->runExecution(executionId);
            co_await std::move(step);
        }
}

QCoro::Task<> HomeExecutionRuntime::cancelExecution(QString executionId)
{
    dropHeroChoice(executionId);
    const std::shared_ptr<PlaylistExecutionRepository> repository = m_deps.repository;
    const ExecutionDownloadQueue queue = m_deps.downloads;
    // Read before the execution ends: a step that links downloads afterwards cancels them itself.
    QFuture<QList<qint64>> linking = repository->getLinkedDownloadIds(executionId);
    const QList<qint64> ids = co_await linking;
    QFuture<void> cancelling = repository->cancelExecution(executionId);
    co_await cancelling;
    if (!queue.cancel)
        co_return;
    for (qint64 id : ids)
        {
            auto step = queue.cancel(id);
            co_await std::move(step);
        }
}

QCoro::Task<> HomeExecutionRuntime::removeExecution(QString executionId, bool deleteFiles)
{
    const std::function<QCoro::Task<>()> refreshHistory =
        m_deps.historyRefreshAfterDeletion ? m_deps.historyRefreshAfterDeletion() : std::function<QCoro::Task<>()>{};
    dropHeroChoice(executionId);
    QPointer<HomeExecutionRuntime> self(this);
    const std::shared_ptr<PlaylistExecutionRepository> repository = m_deps.repository;
    const ExecutionDownloadQueue queue = m_deps.downloads;
    QFuture<QList<qint64>> linking = repository->getLinkedDownloadIds(executionId);
    const QList<qint64> linked = co_await linking;
    QHash<qint64, DownloadEntity> byId;
    if (queue.downloads)
        for (const DownloadEntity& download : queue.downloads())
            byId.insert(download.id, download);
    QList<qint64> toStop;
    QList<qint64> toDelete;
    for (qint64 id : linked) {
        const auto found = byId.constFind(id);
        if (found == byId.constEnd() || toDelete.contains(id))
            continue;
        toDelete << id;
        // What cannot be deleted while it runs is stopped first.
        if (!found->canDelete())
            toStop << id;
    }
    if (queue.cancel)
        for (qint64 id : toStop)
            {
                auto step = queue.cancel(id);
                co_await std::move(step);
            }
    if (!toDelete.isEmpty() && queue.bulkDelete) {
        auto step = queue.bulkDelete(toDelete, deleteFiles);
        const QStringList failures = co_await std::move(step);
        if (!failures.isEmpty()) {
            appLogger().warning(QStringLiteral("Playlist ") + executionId + QStringLiteral(" removed with ")
                                + QString::number(failures.size()) + QStringLiteral(" download(s) left behind: ")
                                + failures.join(QStringLiteral("; ")));
            // Said to the user too: a removal that left files behind must not look complete.
            if (self)
                self->notify(QStringLiteral("warning"),
                             l10n(QStringLiteral("batchOps.partialFailure"),
                                  {{QStringLiteral("succeeded"), QString::number(toDelete.size() - failures.size())},
                                   {QStringLiteral("failed"), QString::number(failures.size())}}));
        }
    }
    QFuture<void> deleting = repository->deleteExecution(executionId);
    co_await deleting;
    // A history held where the user is (scrolled down, a selection) would keep the removed row.
    if (refreshHistory) {
        QCoro::Task<> refreshing = refreshHistory();
        co_await refreshing;
    }
}

QCoro::Task<> HomeExecutionRuntime::retryForCurrentState(QString executionId)
{
    QPointer<HomeExecutionRuntime> self(this);
    QFuture<std::optional<PlaylistExecutionSession>> reading = m_deps.repository->getSession(executionId);
    const std::optional<PlaylistExecutionSession> session = co_await reading;
    if (!session || !self)
        co_return;
    if (session->state == PlaylistExecutionState::awaitingChoice) {
        if (self->m_deps.onAwaitingChoice)
            self->m_deps.onAwaitingChoice(executionId);
        co_return;
    }
    switch (session->retryTarget()) {
    case PlaylistExecutionRetryTarget::organization:
        {
            auto step = self->retryExecution(executionId);
            co_await std::move(step);
        }
        break;
    case PlaylistExecutionRetryTarget::cancelledItems:
        {
            auto step = self->retryCancelledItems(executionId);
            co_await std::move(step);
        }
        break;
    case PlaylistExecutionRetryTarget::failedItems:
        {
            auto step = self->retryFailedItems(executionId);
            co_await std::move(step);
        }
        break;
    }
}

QCoro::Task<> HomeExecutionRuntime::retryExecution(QString executionId)
{
    QPointer<HomeExecutionRuntime> self(this);
    const std::shared_ptr<PlaylistExecutionRepository> repository = m_deps.repository;
    const std::shared_ptr<SourceExecutionRepository> source = m_deps.sourceRepository;
    QFuture<std::optional<PlaylistExecutionSession>> reading = repository->getSession(executionId);
    const std::optional<PlaylistExecutionSession> session = co_await reading;
    if (!session)
        co_return;
    if (session->organizationState == QLatin1String("needs_attention")) {
        QFuture<bool> reopening = source->retryOrganizationPreparation(executionId);
        co_await reopening;
    } else {
        QFuture<void> reopening = repository->retryExecution(executionId);
        co_await reopening;
    }
    if (self)
        {
            auto step = self->runExecution(executionId);
            co_await std::move(step);
        }
}

QCoro::Task<> HomeExecutionRuntime::retryFailedItems(QString executionId)
{
    QPointer<HomeExecutionRuntime> self(this);
    const std::shared_ptr<PlaylistExecutionRepository> repository = m_deps.repository;
    QFuture<PlaylistExecutionRetryBatch> resetting = repository->retryFailedItems(executionId);
    const PlaylistExecutionRetryBatch batch = co_await resetting;
    if (!self)
        co_return;
    if (batch.total() == 0) {
        QFuture<void> reopening = repository->retryExecution(executionId);
        co_await reopening;
        if (self)
            {
                auto step = self->runExecution(executionId);
                co_await std::move(step);
            }
        co_return;
    }
    {
        auto step = self->dispatchRetry(executionId, batch);
        co_await std::move(step);
    }
}

QCoro::Task<> HomeExecutionRuntime::retryCancelledItems(QString executionId)
{
    QPointer<HomeExecutionRuntime> self(this);
    QFuture<PlaylistExecutionRetryBatch> resetting = m_deps.repository->retryCancelledItems(executionId);
    const PlaylistExecutionRetryBatch batch = co_await resetting;
    if (self)
        {
            auto step = self->dispatchRetry(executionId, batch);
            co_await std::move(step);
        }
}

QCoro::Task<> HomeExecutionRuntime::retryItem(QString executionId, QString videoId)
{
    QPointer<HomeExecutionRuntime> self(this);
    QFuture<PlaylistExecutionRetryBatch> resetting = m_deps.repository->retryItem(executionId, videoId);
    const PlaylistExecutionRetryBatch batch = co_await resetting;
    if (self)
        {
            auto step = self->dispatchRetry(executionId, batch);
            co_await std::move(step);
        }
}

QCoro::Task<> HomeExecutionRuntime::dispatchRetry(QString executionId, PlaylistExecutionRetryBatch batch)
{
    if (batch.total() == 0)
        co_return;
    QPointer<HomeExecutionRuntime> self(this);
    const std::shared_ptr<PlaylistExecutionRepository> repository = m_deps.repository;
    const ExecutionDownloadQueue queue = m_deps.downloads;
    notify(QStringLiteral("info"),
           l10n(QStringLiteral("batchOps.successRetry"), {{QStringLiteral("count"), QString::number(batch.total())}}));
    QCoro::Task<> running = runExecution(executionId);
    if (!batch.downloadIds.isEmpty() && queue.bulkRetryAcceptedIds) {
        auto step = queue.bulkRetryAcceptedIds(batch.downloadIds);
        const QSet<qint64> accepted = co_await std::move(step);
        QHash<qint64, PlaylistExecutionItemState> refused;
        for (qint64 id : batch.downloadIds)
            if (!accepted.contains(id))
                refused.insert(id, PlaylistExecutionItemState::failed);
        if (!refused.isEmpty()) {
            QFuture<void> marking = repository->reconcileDownloadStates(refused);
            co_await marking;
            if (self)
                self->notify(QStringLiteral("warning"),
                             l10n(QStringLiteral("batchOps.partialFailure"),
                                  {{QStringLiteral("succeeded"), QString::number(batch.total() - refused.size())},
                                   {QStringLiteral("failed"), QString::number(refused.size())}}));
        }
    }
    co_await std::move(running);
}

QCoro::Task<> HomeExecutionRuntime::reconcile(DownloadList downloads)
{
    QPointer<HomeExecutionRuntime> self(this);
    const std::shared_ptr<PlaylistExecutionRepository> repository = m_deps.repository;
    const ExecutionDownloadQueue queue = m_deps.downloads;
    QHash<qint64, PlaylistExecutionItemState> states;
    for (const DownloadEntity& download : downloads) {
        const bool recovering = queue.hasPendingAutomaticFailureRecovery
                                && queue.hasPendingAutomaticFailureRecovery(download.id);
        states.insert(download.id, itemStateForDownloadStatus(download.status, recovering));
    }
    if (!states.isEmpty()) {
        QFuture<void> reconciling = repository->reconcileDownloadStates(states);
        co_await reconciling;
    }
    if (!self || self->m_disposed)
        co_return;
    if (self->m_deps.publishPendingNotifications) {
        QCoro::Task<int> publishing = self->m_deps.publishPendingNotifications();
        co_await std::move(publishing);
    }
    QFuture<QList<PlaylistExecutionSession>> reading = repository->getRecoverableSessions();
    const QList<PlaylistExecutionSession> sessions = co_await reading;
    if (!self)
        co_return;
    for (const PlaylistExecutionSession& session : sessions)
        if (session.state == PlaylistExecutionState::active || session.state == PlaylistExecutionState::preparing)
            self->wakeExecution(session.id);
}

} // namespace tarvo
