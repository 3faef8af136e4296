/*
 * Stores start times and recurrence rules on download records and starts the downloads that have
 * come due. scheduleFor and cancelSchedule write through the repository. A check takes its
 * candidates from the queue's current list, re-reads each record, and asks the dispatcher about
 * the network, the vault and the launch plan. The schedule on the record is cleared or moved to
 * its next time before the launch runs, and is put back when the launch is turned away for an
 * update. m_scheduledCheck and m_scheduledCheckAgain are shared by overlapping callers, so passes
 * run one after another.
 */
#include "features/downloads/presentation/providers/download_schedules.h"


#include "core/errors/app_exception.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "features/downloads/domain/entities/recurrence_rule.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/downloads/domain/services/bandwidth_rate_limiter.h"
#include "features/downloads/domain/repositories/queued_download_launcher.h"
#include "features/settings/domain/entities/quiet_hours_service.h"
#include "features/downloads/presentation/providers/download_queue_settings.h"
#include "features/downloads/presentation/providers/downloads_notifier.h"

#include <QCoroFuture>
#include <QPromise>

#include <exception>

namespace tarvo {

namespace {

// The limit is inclusive: a download set for 12:00:00.000 is due at exactly that moment. A
// download that has left pending is not due, even when its record still carries a time.
bool isDue(const DownloadEntity& d, const QDateTime& now)
{
    return d.status == DownloadStatus::pending && d.scheduledAt && *d.scheduledAt <= now;
}

QString timeText(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

} // namespace

// Stores the rule first and the time second: when the rule cannot be stored, the method ends
// before the time is written, so a new time does not appear without the recurrence asked for with
// it. A time equal to now is refused like a past one. runScheduledCheck also uses this method to
// move a recurring download on.
QCoro::Task<> DownloadSchedules::scheduleFor(qint64 id, QDateTime when, RecurrenceRule rule)
{
    const DownloadsNotifier::Running running(m_queue);
    if (when <= m_queue.m_deps.clock->now()) {
        m_queue.setError(l10n(QStringLiteral("schedule.mustBeFuture")));
        co_return;
    }
    // No recurrence is written as an absent value rather than skipped, so scheduling once clears a
    // rule left from an earlier schedule.
    const std::optional<QString> json =
        rule.type == RecurrenceType::none ? std::nullopt : std::optional<QString>(rule.toJson());
    QCoro::Task<Result<void>> storeRule = m_queue.m_deps.repository->updateRecurrenceRuleJson(id, json);
    const Result<void> ruleStored = co_await storeRule;
    if (ruleStored.isFailure()) {
        appLogger().error(QStringLiteral("Failed to set recurrence for download %1").arg(id),
                          ruleStored.exceptionOrNull()->toString());
        m_queue.setError(readableMessage(*ruleStored.exceptionOrNull()));
        co_return;
    }
    QCoro::Task<Result<void>> storeTime = m_queue.m_deps.repository->updateScheduledAt(id, when);
    const Result<void> timeStored = co_await storeTime;
    if (timeStored.isFailure())
        appLogger().error(QStringLiteral("Failed to schedule download %1").arg(id),
                          timeStored.exceptionOrNull()->toString());
    else
        appLogger().info(QStringLiteral("📅 Scheduled download %1 for %2").arg(id).arg(timeText(when)));
    if (json)
        appLogger().info(QStringLiteral("🔁 Recurrence set for download %1: %2").arg(id).arg(toDbString(rule.type)));
}

// Clears the time only; a stored recurrence rule is left as it is. Without a time isDue is false,
// so the rule alone starts nothing.
QCoro::Task<> DownloadSchedules::cancelSchedule(qint64 id)
{
    const DownloadsNotifier::Running running(m_queue);
    QCoro::Task<Result<void>> clear = m_queue.m_deps.repository->updateScheduledAt(id, std::nullopt);
    const Result<void> cleared = co_await clear;
    if (cleared.isFailure())
        appLogger().error(QStringLiteral("Failed to clear schedule for download %1").arg(id),
                          cleared.exceptionOrNull()->toString());
    else
        appLogger().info(QStringLiteral("🗑 Cleared schedule for download %1").arg(id));
}

// Empty when no pending download has a time. Times already past are not filtered out, so an
// overdue download gives a moment before now.
std::optional<QDateTime> DownloadSchedules::earliestScheduledDownloadAt() const
{
    std::optional<QDateTime> earliest;
    for (const DownloadEntity& d : std::as_const(m_queue.m_state.downloads))
        if (d.status == DownloadStatus::pending && d.scheduledAt && (!earliest || *d.scheduledAt < *earliest))
            earliest = d.scheduledAt;
    return earliest;
}

QCoro::Task<> DownloadSchedules::checkAndStartScheduledDownloads()
{
    // One check at a time: two overlapping checks (the due-work scheduler's and the one that follows
    // the work gate reopening) would both read a due download as still pending and start it twice.
    // A caller that finds a check running asks for one more pass and waits for the end of both.
    if (m_scheduledCheck) {
        m_scheduledCheckAgain = true;
        // A copy of the future is awaited, because the running check resets m_scheduledCheck while
        // this caller is still suspended.
        QFuture<void> running = *m_scheduledCheck;
        co_await running;
        co_return;
    }
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    m_scheduledCheck = done->future();
    // The exception is held until the shared state is cleared and the promise finished; leaving at
    // once would keep m_scheduledCheck set, and later callers would wait on it for good. Only the
    // caller that ran the pass gets the exception, the waiting ones just see the end.
    std::exception_ptr failure;
    do {
        // Reset before the pass, so that a request made during it counts. Two callers arriving in
        // the same pass set the flag twice and get one further pass between them.
        m_scheduledCheckAgain = false;
        try {
            QCoro::Task<> pass = runScheduledCheck();
            co_await pass;
        } catch (...) {
            failure = std::current_exception();
        }
    } while (!failure && m_scheduledCheckAgain && !m_queue.m_disposed);
    // Cleared before the promise finishes, so a waiter that resumes and asks again starts a new
    // check instead of joining the finished one.
    m_scheduledCheck.reset();
    done->finish();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> DownloadSchedules::runScheduledCheck()
{
    const DownloadsNotifier::Running running(m_queue);
    // Nothing is lost by leaving here: the times stay on the records, and DownloadsNotifier asks
    // for a new check when the gate opens.
    if (!m_queue.workGateOpen() || m_queue.m_disposed)
        co_return;
    // One moment serves the whole pass: the due list, the quiet hours and the second look at each
    // record are all judged by it, however long the awaits in between take.
    const QDateTime now = m_queue.m_deps.clock->now();
    QList<DownloadEntity> due;
    for (const DownloadEntity& d : std::as_const(m_queue.m_state.downloads))
        if (isDue(d, now))
            due << d;
    if (due.isEmpty())
        co_return;
    QCoro::Task<bool> network = m_queue.dispatch().networkAllowsDispatch(QStringLiteral("scheduled downloads"));
    if (!co_await network)
        co_return;
    const SettingsState& s = m_queue.settings();
    const int limit = QuietHoursService::getEffectiveLimitKbps(s.quietHoursEnabled, s.quietHoursEnd,
                                                                s.globalBandwidthLimit, now,
                                                                s.quietHoursBandwidthKbps, s.quietHoursStart);
    // The window is tested in minutes since midnight: 22:30 gives 22 * 60 + 30 = 1350. This branch
    // only logs; the limit itself was worked out above.
    if (s.quietHoursEnabled
        && QuietHoursService::isInsideWindow(now.time().hour() * 60 + now.time().minute(), s.quietHoursStart,
                                             s.quietHoursEnd))
        appLogger().info(QStringLiteral("🌙 Quiet hours active — capping at %1 KB/s").arg(limit));
    // The bandwidth is divided over the running downloads and all the due ones together, before
    // the first start. With two running and three due, five priorities are summed, so the first
    // start does not take the share of the next two. Due downloads are pending, so none is counted
    // twice.
    QList<int> priorities;
    for (const DownloadEntity& d : std::as_const(m_queue.m_state.downloads))
        if (d.status == DownloadStatus::downloading)
            priorities << d.priority;
    for (const DownloadEntity& d : due)
        priorities << d.priority;
    const double totalWeight = BandwidthRateLimiter::totalWeightSum(priorities);

    for (const DownloadEntity& listed : due) {
        const qint64 id = listed.id;
        // The list may be out of date by now, since earlier rounds of this loop awaited starts and
        // writes. A download cancelled, rescheduled or started meanwhile fails the second isDue
        // and is passed over.
        QCoro::Task<Result<DownloadEntity>> read = m_queue.m_deps.repository->getDownloadById(id);
        const Result<DownloadEntity> current = co_await read;
        if (current.isFailure() || !isDue(*current.dataOrNull(), now))
            continue;
        const DownloadEntity download = *current.dataOrNull();
        // Passed over with its schedule untouched; unlocking the vault asks for another check,
        // which finds it due again.
        if (!m_queue.dispatch().vaultAllowsDispatch(download))
            continue;
        // The network can drop between two starts. That ends the whole pass rather than this
        // round, and the downloads left over keep their times.
        QCoro::Task<bool> allowed = m_queue.dispatch().networkAllowsDispatch(QStringLiteral("scheduled download %1").arg(id));
        if (!co_await allowed)
            co_return;
        const qint64 share = BandwidthRateLimiter::shareBytesPerSecond(download.priority, limit, totalWeight);

        QueuedLaunchOptions options;
        // A share below one byte per second leaves the option unset, so a zero is not handed on as
        // a speed cap.
        if (share >= 1)
            options.maxSpeedBytes = share;
        // Prepared before the schedule is touched, so a refusal for a cookie timeout can leave the
        // record as it is.
        QCoro::Task<DownloadDispatcher::PreparedLaunch> prepare = m_queue.dispatch().prepareLaunch(download, options);
        const DownloadDispatcher::PreparedLaunch prepared = co_await prepare;
        if (prepared.refusal == DownloadDispatcher::PreparedLaunch::Refusal::cookieTimeout) {
            // The schedule stays; the next check tries again.
            appLogger().info(QStringLiteral("Cookie refresh timed out for scheduled download %1: ").arg(id)
                             + prepared.refusalText);
            continue;
        }
        if (prepared.refusal == DownloadDispatcher::PreparedLaunch::Refusal::incompatiblePlan) {
            QCoro::Task<> reject = m_queue.dispatch().rejectIncompatibleSavedPlan(download, false);
            co_await reject;
            continue;
        }

        QString line = QStringLiteral("📅 Scheduled start: download %1").arg(id);
        if (share >= 1)
            line += QStringLiteral(" (limit: %1B/s, weight: %2×)")
                        .arg(share)
                        .arg(BandwidthRateLimiter::weightFor(download.priority), 0, 'f', 1);
        appLogger().info(line);

        // The schedule is used up before the start, so a later check does not find the same
        // appointment due again. A single one is cleared, a recurring one is moved on.
        const std::optional<RecurrenceRule> rule = download.recurrenceRule();
        if (!rule || rule->type == RecurrenceType::none) {
            QCoro::Task<> clear = cancelSchedule(id);
            co_await clear;
        } else {
            // Counted from the planned time, not from now: a start planned for 08:00 and checked
            // at 08:07 still has 08:00 as its base, so delays do not add up.
            const QDateTime next = rule->nextOccurrence(*download.scheduledAt);
            appLogger().info(QStringLiteral("🔁 Recurring download %1: next scheduled for %2").arg(id).arg(timeText(next)));
            QCoro::Task<> move = scheduleFor(id, next, *rule);
            co_await move;
        }
        if (m_queue.m_disposed)
            co_return;

        // A scheduled start is an appointment the user made: it starts at its time, straight through
        // the repository, even past the concurrency limit, and never waits behind the queue.
        Result<void> outcome;
        // A thrown exception is turned into a failed result, so it takes the same path as a
        // reported failure and the loop goes on to the next due download.
        try {
            QCoro::Task<Result<void>> start = prepared.launch.start();
            outcome = co_await start;
        } catch (...) {
            outcome = Result<void>::failure(currentExceptionValue());
        }
        if (outcome.isSuccess())
            continue;
        const Exception& failure = *outcome.exceptionOrNull();
        const auto* app = dynamic_cast<const AppException*>(&failure);
        if (app && app->kind() == AppException::Kind::Download
            && app->message() == QLatin1String("process_work_admission_closed_for_update")) {
            // An update began meanwhile: the download keeps the schedule it had.
            QCoro::Task<Result<void>> ruleBack = m_queue.m_deps.repository->updateRecurrenceRuleJson(id, download.recurrenceRuleJson);
            co_await ruleBack;
            // Both values come from the copy read before the schedule was changed. They are
            // written straight to the repository because scheduleFor refuses a time that is not in
            // the future, and this one is already due.
            QCoro::Task<Result<void>> timeBack = m_queue.m_deps.repository->updateScheduledAt(id, download.scheduledAt);
            co_await timeBack;
            continue;
        }
        appLogger().error(QStringLiteral("❌ [Queue] Failed to start scheduled download %1").arg(id), failure.toString());
        // A recurring download already moved to its next time stays pending for it: failing the
        // record would end the recurrence, since only pending downloads fall due.
        QCoro::Task<Result<DownloadEntity>> reread = m_queue.m_deps.repository->getDownloadById(id);
        const Result<DownloadEntity> now = co_await reread;
        if (now.isSuccess() && now.dataOrNull()->status == DownloadStatus::pending && now.dataOrNull()->scheduledAt)
            continue;
        // Reached by a single appointment, whose time was cleared above, and by a record that
        // could not be read again or is no longer pending.
        QCoro::Task<Result<void>> fail = m_queue.m_deps.repository->failDownload(id, readableMessage(failure));
        co_await fail;
    }
}

} // namespace tarvo
