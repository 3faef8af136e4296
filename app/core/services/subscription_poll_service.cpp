#include "core/services/subscription_poll_service.h"

#include "core/logging/app_logger.h"

#include <QPointer>

namespace tarvo {

SubscriptionPollService::SubscriptionPollService(std::shared_ptr<FollowedSources> sources, std::shared_ptr<Clock> clock,
                                                 QObject* parent)
    : QObject(parent), m_sources(std::move(sources)), m_clock(std::move(clock))
{
}

void SubscriptionPollService::start()
{
    if (m_started)
        return;
    m_started = true;
    ++m_generation;
    m_timer.reset();
    startAfterRecovery(m_generation);
}

QCoro::Task<> SubscriptionPollService::startAfterRecovery(int generation)
{
    QPointer<SubscriptionPollService> self(this);
    try {
        QCoro::Task<int> recovery = m_sources->recoverInterruptedAdmissions();
        const int recovered = co_await recovery;
        if (recovered > 0 && self)
            self->m_admitInterrupted = true;
        if (recovered > 0)
            appLogger().info(QStringLiteral("[SubscriptionPoll] recovered=%1 interrupted admissions").arg(recovered));
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("[SubscriptionPoll] admission recovery deferred: ") + QString::fromUtf8(e.what()));
    }
    if (self && self->m_started && generation == self->m_generation)
        self->scheduleNext();
}

void SubscriptionPollService::scheduleNext()
{
    // Each tick comes 60 seconds after the previous one, whether or not its pass has ended.
    m_timer = m_clock->callAfter(kInterval, this, [this] {
        scheduleNext();
        poll();
    });
}

QCoro::Task<> SubscriptionPollService::poll()
{
    if (m_polling)
        co_return;
    m_polling = true;
    QPointer<SubscriptionPollService> self(this);
    auto sources = m_sources;
    try {
        QCoro::Task<> notices = sources->deliverPendingNotifications();
        co_await notices;
        if (m_admitInterrupted) {
            m_admitInterrupted = false;
            QCoro::Task<QStringList> interrupted = sources->interruptedAdmissionSources();
            const QStringList ids = co_await interrupted;
            if (!ids.isEmpty()) {
                QCoro::Task<> admitting = sources->admitAutomaticDownloads(ids);
                co_await admitting;
            }
        }
        QCoro::Task<SubscriptionScanSchedule> reading = sources->scanSchedule();
        const SubscriptionScanSchedule schedule = co_await reading;
        if (scanInterval(schedule)) {
            QCoro::Task<QStringList> due = sources->dueSources(m_clock->now());
            const QStringList ids = co_await due;
            if (!ids.isEmpty()) {
                int newItems = 0;
                for (qsizetype i = 0; i < ids.size(); i += kParallelChecks) {
                    std::vector<QCoro::Task<int>> checks;
                    for (qsizetype j = i; j < std::min<qsizetype>(i + kParallelChecks, ids.size()); ++j)
                        checks.push_back(sources->checkChannel(ids[j], schedule));
                    for (auto& check : checks) {
                        try {
                            newItems += co_await check;
                        } catch (const std::exception&) {
                            // A failed check counts as nothing new; the feature records the failure.
                        }
                    }
                }
                QCoro::Task<> admission = sources->admitAutomaticDownloads(ids);
                co_await admission;
                appLogger().debug(QStringLiteral("[SubscriptionPoll] checked=%1 new_items=%2").arg(ids.size()).arg(newItems));
            }
        }
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("[SubscriptionPoll] Poll failed"), QString::fromUtf8(e.what()));
    }
    if (self) {
        self->m_polling = false;
        Q_EMIT self->passFinished();
    }
}

} // namespace tarvo
