#include "core/update/app_update_check_coordinator.h"

#include "core/errors/general_errors.h"

#include <QPointer>
#include <QPromise>

namespace tarvo {

AppUpdateCheckCoordinator::AppUpdateCheckCoordinator(Check check, std::chrono::seconds jitter,
                                                     std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent), m_check(std::move(check)), m_jitter(jitter), m_clock(std::move(clock))
{
    if (jitter < std::chrono::seconds(0) || jitter > std::chrono::seconds(60))
        throw ArgumentError(QStringLiteral("jitter"), QStringLiteral("must be between zero and one minute"));
}

void AppUpdateCheckCoordinator::start()
{
    if (m_started)
        return;
    m_started = true;
    schedule(std::chrono::milliseconds(0));
}

void AppUpdateCheckCoordinator::stop()
{
    m_stopped = true;
    m_pending.reset();
}

void AppUpdateCheckCoordinator::schedule(std::chrono::milliseconds delay)
{
    m_pending = m_clock->callAfter(delay, this, [this] {
        m_pending.reset();
        checkNow();
    });
}

QFuture<bool> AppUpdateCheckCoordinator::checkNow()
{
    m_pending.reset();
    if (isRunning())
        return m_inFlight;
    auto promise = std::make_shared<QPromise<bool>>();
    m_inFlight = promise->future();
    promise->start();
    QPointer<AppUpdateCheckCoordinator> self(this);
    [](QPointer<AppUpdateCheckCoordinator> self, Check check, std::shared_ptr<QPromise<bool>> done) -> QCoro::Task<> {
        bool found = false;
        try {
            QCoro::Task<bool> run = check();
            found = co_await run;
        } catch (...) {
            found = false;
        }
        done->addResult(found);
        done->finish();
        // Every check, asked for or due, is followed by the next one after the interval.
        if (self && !self->m_stopped)
            self->schedule(kInterval + self->m_jitter);
    }(self, m_check, promise);
    return m_inFlight;
}

} // namespace tarvo
