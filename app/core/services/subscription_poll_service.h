#pragma once

#include "core/services/followed_sources.h"
#include "core/utils/clock.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>

namespace tarvo {

// Keeps followed channels up to date while the program runs: after the admission repair, every 60
// seconds it delivers pending notices, checks the due sources two at a time and admits their
// automatic downloads. Passes never overlap.
class SubscriptionPollService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kInterval{60};
    static constexpr int kParallelChecks = 2;

    SubscriptionPollService(std::shared_ptr<FollowedSources> sources, std::shared_ptr<Clock> clock = systemClock(),
                            QObject* parent = nullptr);

    void start();
    bool isPolling() const { return m_polling; }
    QCoro::Task<> poll();

Q_SIGNALS:
    void passFinished();

private:
    QCoro::Task<> startAfterRecovery(int generation);
    void scheduleNext();

    std::shared_ptr<FollowedSources> m_sources;
    std::shared_ptr<Clock> m_clock;
    std::unique_ptr<ScheduledCall> m_timer;
    bool m_polling = false;
    bool m_started = false;
    // The start-up repair found cut-short admissions: the first pass admits them again, whether or
    // not their sources are due (once only, so that a refusal does not come back every minute).
    bool m_admitInterrupted = false;
    int m_generation = 0;
};

} // namespace tarvo
