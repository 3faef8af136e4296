#include "shell/hero_options_chooser.h"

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
        co_await qCoro(this, &HeroOptionsChooser::chooserEnded);
        if (!self)
            co_return;
    }
    m_running = true;
    try {
        QCoro::Task<> choosing = choose(executionId);
        co_await std::move(choosing);
    } catch (...) {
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
    const std::shared_ptr<PlaylistExecutionRepository> repository = m_repository;
    QFuture<std::optional<PlaylistExecutionSession>> reading = repository->getSession(executionId);
    const std::optional<PlaylistExecutionSession> session = co_await reading;
    if (!self || !session || session->state != PlaylistExecutionState::awaitingChoice ||
        session->controlIntent != PlaylistExecutionControlIntent::run)
        co_return;
    QFuture<bool> resuming = repository->resumeAwaitingChoice(executionId);
    const bool resumed = co_await resuming;
    if (self && resumed && self->m_wake)
        self->m_wake(executionId);
}

} // namespace tarvo
