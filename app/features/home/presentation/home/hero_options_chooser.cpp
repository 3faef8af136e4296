/*
 * Gets a waiting execution its missing format and puts it back to work. chooseHeroDownloadOptions
 * admits an execution once at a time and lines the calls up; choose reads the stored state, asks
 * the user and keeps the plan in the shared pending choices; resume releases the execution and
 * wakes it. The object may be destroyed during a wait, so a guarded pointer is tested before
 * members are touched again.
 */
#include "features/home/presentation/home/hero_options_chooser.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QPointer>

namespace tarvo {

HeroOptionsChooser::HeroOptionsChooser(std::shared_ptr<PlaylistExecutionRepository> repository, QObject* parent)
    : QObject(parent), m_repository(std::move(repository))
{
}

QCoro::Task<> HeroOptionsChooser::chooseHeroDownloadOptions(QString executionId)
{
    if (m_inFlight.contains(executionId))
        co_return;
    m_inFlight.insert(executionId);
    QPointer<HeroOptionsChooser> self(this);
    // Choosers open one after another.
    while (m_running) {
        // One signal wakes all waiters. The first sets m_running again, and the loop sends the
        // others back to waiting.
        co_await qCoro(this, &HeroOptionsChooser::chooserEnded);
        if (!self)
            co_return;
    }
    m_running = true;
    try {
        QCoro::Task<> choosing = choose(executionId);
        co_await std::move(choosing);
    } catch (...) {
        // Without this an exception would leave m_running set and hold up the choosers after it.
        if (self)
            self->end(executionId);
        throw;
    }
    if (self)
        self->end(executionId);
}

void HeroOptionsChooser::end(const QString& executionId)
{
    m_running = false;
    m_inFlight.remove(executionId);
    // From the event loop: the next chooser must not start inside this one's ending.
    QMetaObject::invokeMethod(this, [this] { Q_EMIT chooserEnded(); }, Qt::QueuedConnection);
}

QCoro::Task<> HeroOptionsChooser::choose(QString executionId)
{
    QPointer<HeroOptionsChooser> self(this);
    // Local shares, because the last read of the session and the removal after it may finish when
    // the object is gone.
    const std::shared_ptr<PlaylistExecutionRepository> repository = m_repository;
    const std::shared_ptr<PendingHeroChoices> pending = m_pending;
    QFuture<std::optional<PlaylistExecutionSession>> reading = repository->getSession(executionId);
    const std::optional<PlaylistExecutionSession> session = co_await reading;
    if (!self)
        co_return;
    if (!session || isTerminal(session->state)) {
        pending->remove(executionId);
        co_return;
    }
    if (session->state != PlaylistExecutionState::awaitingChoice || session->controlIntent != PlaylistExecutionControlIntent::run)
        co_return;
    const auto entry = pending->constFind(executionId);
    if (entry == pending->cend() || !m_chooseConfig) {
        QCoro::Task<bool> resuming = resume(executionId);
        co_await std::move(resuming);
        co_return;
    }
    const PendingHeroChoice waiting = *entry;
    QCoro::Task<std::optional<DownloadConfig>> asking = m_chooseConfig(waiting.info, session->sourceUrl, waiting.preset);
    const std::optional<DownloadConfig> chosen = co_await std::move(asking);
    // Closed without a choice: the execution keeps waiting with its analysis.
    if (!self || !chosen || chosen->selectedQualities.isEmpty())
        co_return;
    PendingHeroChoice made = waiting;
    made.plan = BatchDownloadPlan::forConfig(*chosen);
    // Stored before resume, so the plan is already there when the execution starts again.
    pending->insert(executionId, made);
    QCoro::Task<bool> resuming = resume(executionId);
    if (co_await std::move(resuming) || !self)
        co_return;
    // Not resumed: the plan is dropped only if the session is missing or terminal, and otherwise
    // kept.
    QFuture<std::optional<PlaylistExecutionSession>> again = repository->getSession(executionId);
    const std::optional<PlaylistExecutionSession> now = co_await again;
    if (!now || isTerminal(now->state))
        pending->remove(executionId);
}

QCoro::Task<bool> HeroOptionsChooser::resume(QString executionId)
{
    QPointer<HeroOptionsChooser> self(this);
    QFuture<bool> resuming = m_repository->resumeAwaitingChoice(executionId);
    const bool resumed = co_await resuming;
    if (self && resumed && self->m_wake)
        self->m_wake(executionId);
    co_return resumed;
}

} // namespace tarvo
