/*
 * Runs an asynchronous callback from the event loop and re-arms a timer from its answer. start()
 * and wake() ask for a zero delay, the timer queues runAndRearm(), and that coroutine arms the
 * next delay once the callback has finished. m_inFlight keeps runs apart, while m_generation,
 * raised by stop() and so by start() too, ties an armed run to the start it belongs to.
 */
#include "features/downloads/domain/services/download_scheduler_service.h"

#include "core/errors/app_exception.h"

namespace tarvo {

DownloadSchedulerService::DownloadSchedulerService(std::shared_ptr<Clock> clock, ErrorHandler onError,
                                                   std::chrono::milliseconds fallbackDelay)
    : m_clock(std::move(clock)), m_onError(std::move(onError)), m_fallbackDelay(fallbackDelay)
{
}

DownloadSchedulerService::~DownloadSchedulerService()
{
    *m_alive = false;
    stop();
}

void DownloadSchedulerService::start(Callback callback)
{
    stop();
    m_callback = std::move(callback);
    m_running = true;
    wake();
}

void DownloadSchedulerService::wake()
{
    if (!m_running)
        return;
    if (m_inFlight) {
        m_rerunRequested = true;
        return;
    }
    arm(std::chrono::milliseconds(0), m_generation);
}

void DownloadSchedulerService::stop()
{
    // A run already queued or suspended is not recalled; the raised number lets it notice that it
    // is outdated.
    ++m_generation;
    m_running = false;
    m_rerunRequested = false;
    m_timer.reset();
    m_callback = {};
}

void DownloadSchedulerService::arm(std::chrono::milliseconds delay, quint64 generation)
{
    // The run starts from the event loop, not inside the timer's own call, so that it may drop
    // the timer.
    m_timer = m_clock->callAfter(delay, this, [this, generation] {
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                QCoro::Task<> run = runAndRearm(generation);
                Q_UNUSED(run);
            },
            Qt::QueuedConnection);
    });
}

QCoro::Task<> DownloadSchedulerService::runAndRearm(quint64 generation)
{
    m_timer.reset();
    if (!m_running || generation != m_generation || !m_callback || m_inFlight)
        co_return;
    // The service can be destroyed while the callback is awaited. This copy of the flag outlives
    // it and has to be checked before any member is used after the await.
    const std::shared_ptr<bool> alive = m_alive;
    m_inFlight = true;
    // Kept for the run: a stop() during it drops the member.
    const Callback callback = m_callback;
    std::optional<QDateTime> next;
    QString failure;
    bool failed = false;
    try {
        QCoro::Task<std::optional<QDateTime>> run = callback();
        next = co_await run;
    } catch (const std::exception& e) {
        failed = true;
        failure = readableMessage(e);
    }
    if (!*alive)
        co_return;
    if (failed) {
        next = m_clock->now().addMSecs(m_fallbackDelay.count());
        try {
            m_onError(failure);
        } catch (...) {
            // Cleared before rethrowing, or wake() would from then on only set m_rerunRequested
            // and never arm a run.
            m_inFlight = false;
            throw;
        }
    }
    m_inFlight = false;
    if (m_running && generation == m_generation) {
        if (m_rerunRequested) {
            m_rerunRequested = false;
            wake();
        } else if (next) {
            // A time 5 s ahead arms 5000 ms. One that is now or past gives 0 or less and takes the
            // fallback delay, which prevents a tight loop of runs.
            const qint64 wait = m_clock->now().msecsTo(*next);
            arm(wait > 0 ? std::chrono::milliseconds(wait) : m_fallbackDelay, generation);
        }
    } else if (m_running && m_rerunRequested) {
        // stop() and start() both came during this run. The new start's wake() found m_inFlight
        // set and could only leave a request, which is served here under the new generation.
        m_rerunRequested = false;
        wake();
    }
}

} // namespace tarvo
