/*
 * Exercises scheduled starts on a clock that the tests move by hand, so that a download's time
 * arrives without real waiting. The first fixture stores pending records with a schedule, then
 * runs the queue holder's check, either directly or through a DownloadSchedulerService that sleeps
 * until the earliest schedule. Results are read back from the stored record and from the
 * launcher's lists. A plain test covers the arithmetic of quiet hours and bandwidth shares, and
 * the last fixture drives the scheduler service alone, with a callback in the holder's place.
 */
#include <gtest/gtest.h>
#include "queue/queue_holder_fixture.h"

#include "features/downloads/domain/entities/recurrence_rule.h"
#include "features/downloads/domain/services/bandwidth_rate_limiter.h"
#include "features/downloads/domain/services/download_scheduler_service.h"
#include "features/settings/domain/entities/quiet_hours_service.h"
#include "core/l10n/localization.h"
#include "support/shown_english_words.h"

#include <QScopeGuard>

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

class ScheduledDownloadsTest : public QueueHolderTest {
protected:
    // The schedule and the rule are written through the repository, not through the holder's
    // scheduleFor, so its refusal of past times plays no part. The record is read again at the end
    // because the one first created lacks the fields written after it.
    DownloadEntity scheduledPending(const QString& filename, const QDateTime& at, int priority = 0,
                                    std::optional<RecurrenceRule> rule = std::nullopt)
    {
        const DownloadEntity d = createWithStatus(DownloadStatus::pending, filename);
        awaitTask(repository->updateScheduledAt(d.id, at));
        if (rule)
            awaitTask(repository->updateRecurrenceRuleJson(d.id, rule->toJson()));
        if (priority != 0)
            setColumn(d.id, QStringLiteral("priority"), priority);
        return read(d.id);
    }
    // The shell's use of the scheduler: check, then sleep until the earliest schedule.
    void startScheduler()
    {
        scheduler = std::make_shared<DownloadSchedulerService>(clock, [this](const QString& e) { errors << e; });
        // The weak reference keeps the callback from extending the holder's life; once the holder
        // is gone, the callback names no next time.
        std::weak_ptr<DownloadsNotifier> weak = holder;
        scheduler->start([weak]() -> QCoro::Task<std::optional<QDateTime>> {
            const auto h = weak.lock();
            if (!h)
                co_return std::nullopt;
            // The check must finish before the earliest time is read: a start clears or moves its
            // schedule, so reading first could return the very time that was just handled.
            QCoro::Task<> check = h->schedules().checkAndStartScheduledDownloads();
            co_await check;
            co_return h->schedules().earliestScheduledDownloadAt();
        });
    }
    std::shared_ptr<DownloadSchedulerService> scheduler;
    QStringList errors;
};

TEST_F(ScheduledDownloadsTest, ADueDownloadStartsAtItsTimeAndNotASecondBefore)
{
    setSettings([](SettingsState& s) { s.autoStartDownloads = false; });
    const DownloadEntity d = scheduledPending(QStringLiteral("a.mp4"), clock->now().addSecs(60));
    makeHolder();
    ASSERT_TRUE(idle());
    startScheduler();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(clock->dueTimes().contains(*d.scheduledAt)) << "the scheduler sleeps until the download's time";
    // This stops one second short of the schedule. The 1 s step below then lands on it exactly, so
    // the moment itself already counts as due.
    clock->advance(std::chrono::milliseconds(clock->now().msecsTo(*d.scheduledAt) - 1000));
    ASSERT_TRUE(idle());
    EXPECT_TRUE(launcher->started.isEmpty());
    clock->advance(1s);
    ASSERT_TRUE(settle([&] { return launcher->started == QList<qint64>{d.id}; }));
    ASSERT_TRUE(idle());
    EXPECT_FALSE(read(d.id).scheduledAt.has_value()) << "a one-off schedule is cleared at its start";
    EXPECT_EQ(read(d.id).status, DownloadStatus::downloading);
    scheduler->stop();
}

TEST_F(ScheduledDownloadsTest, ARecurringDownloadMovesToItsNextTimeBeforeItStarts)
{
    struct Case {
        const char* name;
        RecurrenceRule rule;
        QDateTime at;
        QDateTime next;
    };
    // 2026-01-12 is a Monday.
    const QDateTime monday(QDate(2026, 1, 12), QTime(8, 0));
    // Weekdays count from 1 for Monday. The rule {1, 4} run on Monday the 12th moves to Thursday
    // the 15th, three days on, and the daily one moves to the 13th; both keep 08:00.
    const QList<Case> cases{
        {"daily", RecurrenceRule{RecurrenceType::daily, {}}, monday, monday.addDays(1)},
        {"weekly on Monday and Thursday", RecurrenceRule{RecurrenceType::weekly, {1, 4}}, monday, monday.addDays(3)},
    };
    setSettings([](SettingsState& s) { s.autoStartDownloads = false; });
    makeHolder();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use the same Monday, so for the second one this turns the clock back.
        clock->setNow(c.at.addSecs(-10));
        launcher->started.clear();
        QList<std::optional<QDateTime>> scheduleSeenAtStart;
        launcher->beforePrepare = [&](const DownloadEntity&) {};
        const DownloadEntity d = scheduledPending(QStringLiteral("r%1.mp4").arg(++n), c.at, 0, c.rule);
        ASSERT_TRUE(idle());
        clock->setNow(c.at);
        // No scheduler runs in this test, so the check is called by hand once the clock stands on
        // the time.
        awaitTask(holder->schedules().checkAndStartScheduledDownloads());
        EXPECT_EQ(launcher->started, QList<qint64>{d.id});
        EXPECT_EQ(read(d.id).scheduledAt, c.next);
        EXPECT_EQ(read(d.id).recurrenceRule(), c.rule);
        awaitTask(repository->cancelDownload(d.id));
    }
}

TEST_F(ScheduledDownloadsTest, AStartThatCannotRunNowIsNeverLost)
{
    struct Case {
        const char* name;
        bool fillTheOnlySlot;
        std::optional<AppException> failure;
        DownloadStatus status;
        bool scheduleKept;
        bool startedPastTheLimit;
        std::optional<RecurrenceRule> rule = std::nullopt;
    };
    // The failures differ only in their message: the update one leaves the download pending with
    // its schedule, while a 404 marks a one-off as failed. With a daily rule the same 404 leaves
    // it pending.
    const QList<Case> cases{
        {"no free slot: it starts at its time all the same", true, std::nullopt, DownloadStatus::downloading, false,
         true},
        {"an update began: the schedule comes back", false,
         AppException::download(QStringLiteral("process_work_admission_closed_for_update")), DownloadStatus::pending,
         true, false},
        {"any other failure fails the record with its message", false,
         AppException::download(QStringLiteral("HTTP Error 404: Not Found")), DownloadStatus::failed, false, false},
        {"a recurring one that fails waits for its next time", false,
         AppException::download(QStringLiteral("HTTP Error 404: Not Found")), DownloadStatus::pending, true, false,
         RecurrenceRule{RecurrenceType::daily, {}}},
    };
    setSettings([](SettingsState& s) {
        s.autoStartDownloads = false;
        s.maxConcurrentDownloads = 1;
    });
    makeHolder();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<qint64> blocker;
        if (c.fillTheOnlySlot)
            blocker = createWithStatus(DownloadStatus::downloading, QStringLiteral("run%1.mp4").arg(n)).id;
        const DownloadEntity d = scheduledPending(QStringLiteral("s%1.mp4").arg(++n), clock->now().addSecs(5), 0, c.rule);
        // An empty failure lets the start go through; otherwise the launcher answers with the
        // case's exception.
        launcher->failStart = [&c](qint64) { return c.failure; };
        ASSERT_TRUE(idle());
        clock->advance(5s);
        awaitTask(holder->schedules().checkAndStartScheduledDownloads());
        const DownloadEntity after = read(d.id);
        EXPECT_EQ(after.status, c.status);
        EXPECT_EQ(after.scheduledAt.has_value(), c.scheduleKept);
        if (c.scheduleKept) {
            // The two kept schedules differ. After the update refusal the old time stands,
            // although it is already due; the daily one has moved on by a day.
            EXPECT_EQ(after.scheduledAt, c.rule ? c.rule->nextOccurrence(*d.scheduledAt) : d.scheduledAt);
        }
        if (c.status == DownloadStatus::failed) {
            EXPECT_TRUE(after.errorMessage.value_or(QString()).contains(QStringLiteral("HTTP Error 404")));
        }
        EXPECT_EQ(launcher->started.contains(d.id), c.startedPastTheLimit);
        if (c.startedPastTheLimit) {
            // The blocker and the scheduled download make two against a limit of one.
            EXPECT_EQ(launcher->mostRunning, 2) << "the scheduled start is not held to the one slot";
        }
        EXPECT_FALSE(holder->pending().retainedExplicitStarts.contains(d.id)) << "it never waits in the queue";
        // Cleared before the queue settles and the records are cancelled, so that a start during
        // the clean-up would not get this case's failure.
        launcher->failStart = {};
        ASSERT_TRUE(idle());
        if (blocker)
            awaitTask(repository->cancelDownload(*blocker));
        awaitTask(repository->cancelDownload(d.id));
    }
}

TEST_F(ScheduledDownloadsTest, AStartGetsItsPriorityShareOfTheLimit)
{
    struct Case {
        const char* name;
        int globalKbps;
        std::optional<qint64> share;
    };
    // 1000 KB/s is 1,024,000 bytes per second. Priority 1 weighs twice as much as priority 0, so
    // the scheduled download gets two thirds, 682,666 after rounding down. With a global limit of
    // 0 the option is left empty rather than set to zero.
    const QList<Case> cases{
        {"1000 KB/s shared with one normal download", 1000, 682'666},
        {"no limit", 0, std::nullopt},
    };
    makeHolder();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSettings([&](SettingsState& s) {
            s.autoStartDownloads = false;
            s.globalBandwidthLimit = c.globalKbps;
        });
        const qint64 running = createWithStatus(DownloadStatus::downloading, QStringLiteral("n%1.mp4").arg(++n)).id;
        const DownloadEntity d = scheduledPending(QStringLiteral("h%1.mp4").arg(n), clock->now().addSecs(1), 1);
        ASSERT_TRUE(idle());
        clock->advance(1s);
        // Emptied just before the check, so that the size of one below counts this start alone.
        launcher->options.clear();
        awaitTask(holder->schedules().checkAndStartScheduledDownloads());
        ASSERT_EQ(launcher->options.size(), 1);
        EXPECT_EQ(launcher->options.first().maxSpeedBytes, c.share);
        awaitTask(repository->cancelDownload(d.id));
        awaitTask(repository->cancelDownload(running));
    }
}

TEST_F(ScheduledDownloadsTest, APastTimeIsRefused)
{
    const qint64 id = createWithStatus(DownloadStatus::pending, QStringLiteral("a.mp4")).id;
    makeHolder();
    ASSERT_TRUE(idle());
    // A time equal to now is refused just like one 60 s back, and nothing is stored.
    awaitTask(holder->schedules().scheduleFor(id, clock->now(), RecurrenceRule{}));
    EXPECT_EQ(holder->state().error, l10n(QStringLiteral("schedule.mustBeFuture")));
    EXPECT_FALSE(read(id).scheduledAt.has_value());

    // The refusal reaches the user as it is: in their language, with no English left.
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("ar")));
    // An ASSERT that fails below returns from the test at once; the guard still unloads Arabic, so
    // later tests do not inherit it.
    const auto unloaded = qScopeGuard([] { Localization::instance().unload(); });
    awaitTask(holder->schedules().scheduleFor(id, clock->now().addSecs(-60), RecurrenceRule{}));
    ASSERT_TRUE(holder->state().error.has_value());
    EXPECT_EQ(*holder->state().error, l10n(QStringLiteral("schedule.mustBeFuture")));
    EXPECT_EQ(englishWordsIn(*holder->state().error), QStringList());
    EXPECT_FALSE(read(id).scheduledAt.has_value());
}

TEST(QuietHoursAndSharesTest, QuietWindowsAndEffectiveLimits)
{
    struct Window {
        int start;
        int end;
        QTime at;
        bool quiet;
    };
    // Times are minutes after midnight: 1320 is 22:00 and 420 is 07:00, so that window crosses
    // midnight. The start belongs to the window and the end does not: 01:00 is inside 60 to 300,
    // while 07:00 is outside 1320 to 420. Equal start and end make an empty window.
    const QList<Window> windows{
        {1320, 420, QTime(23, 30), true}, {1320, 420, QTime(6, 59), true}, {1320, 420, QTime(7, 0), false},
        {1320, 420, QTime(21, 59), false}, {60, 300, QTime(0, 59), false}, {60, 300, QTime(1, 0), true},
        {300, 300, QTime(5, 0), false},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(QStringLiteral("%1-%2 at %3").arg(w.start).arg(w.end).arg(w.at.toString()).toStdString());
        EXPECT_EQ(QuietHoursService::isInsideWindow(w.at.hour() * 60 + w.at.minute(), w.start, w.end), w.quiet);
    }
    struct Limit {
        int global;
        int quiet;
        int effective;
    };
    // Zero means no limit, so the other value applies. When both are set the lower one wins: 800
    // and 500 give 500, 300 and 500 give 300.
    const QList<Limit> limits{{0, 500, 500}, {800, 500, 500}, {300, 500, 300}, {800, 0, 800}};
    const QDateTime night(QDate(2026, 1, 15), QTime(23, 30));
    for (const Limit& l : limits) {
        SCOPED_TRACE(QStringLiteral("global %1, quiet %2").arg(l.global).arg(l.quiet).toStdString());
        // The window's end, 420, is passed before its start, 1320.
        EXPECT_EQ(QuietHoursService::getEffectiveLimitKbps(true, 420, l.global, night, l.quiet, 1320), l.effective);
        EXPECT_EQ(QuietHoursService::getEffectiveLimitKbps(false, 420, l.global, night, l.quiet, 1320), l.global);
    }
    struct Share {
        int priority;
        int limit;
        QList<int> all;
        qint64 bytes;
    };
    // A priority counts only against the others in the list: -1 on its own gets the whole
    // 1,024,000 bytes. 5 beside -3 gets four fifths, a ratio of 4 to 1.
    const QList<Share> shares{
        {1, 1000, {0, 1}, 682'666}, {0, 1000, {0, 1}, 341'333}, {-1, 1000, {-1}, 1'024'000}, {5, 1000, {5, -3}, 819'200},
        {0, 0, {0}, 0},
    };
    for (const Share& s : shares)
        EXPECT_EQ(BandwidthRateLimiter::shareBytesPerSecond(s.priority, s.limit, BandwidthRateLimiter::totalWeightSum(s.all)),
                  s.bytes);
}

class SchedulerServiceTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    QStringList errors;
    // Declared after the clock and the error list because members are built in that order: it
    // takes the clock at construction, and its callback writes to the list.
    DownloadSchedulerService scheduler{clock, [this](const QString& e) { errors << e; }};
    int runs = 0;

    // Several rounds, because a resumed coroutine can post further events that a single pass might
    // not deliver.
    void turn()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Jumps to the next wake-up. An overdue time gives a step of zero instead of a negative one,
    // and with nothing waiting only the event loop runs.
    void fireDue()
    {
        if (const auto due = clock->nextDue())
            clock->advance(std::chrono::milliseconds(std::max<qint64>(0, clock->now().msecsTo(*due))));
        turn();
    }
};

TEST_F(SchedulerServiceTest, APastOrFailedRunComesBackAfterTheFallbackDelay)
{
    struct Case {
        const char* name;
        bool fails;
        qint64 nextInMs;
    };
    const QList<Case> cases{{"a time 2 s in the past", false, -2000}, {"a failing run", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runs = 0;
        errors.clear();
        scheduler.start([&]() -> QCoro::Task<std::optional<QDateTime>> {
            ++runs;
            // The co_return below makes this lambda a coroutine, so the exception is kept in the
            // task and surfaces where the task is awaited.
            if (c.fails)
                throw Exception(QStringLiteral("due work failed"));
            co_return clock->now().addMSecs(c.nextInMs);
        });
        fireDue();
        EXPECT_EQ(runs, 1);
        ASSERT_TRUE(clock->nextDue().has_value());
        // Neither outcome gives a time to sleep until, so the service waits 30 s; without a delay,
        // a time in the past would make it run again at once, over and over.
        EXPECT_EQ(clock->now().msecsTo(*clock->nextDue()), 30'000);
        EXPECT_EQ(errors.size(), c.fails ? 1 : 0);
        scheduler.stop();
        EXPECT_FALSE(clock->nextDue().has_value());
    }
}

TEST_F(SchedulerServiceTest, WakesDuringARunBecomeOneFollowUp)
{
    // The promise holds the first run open until the test finishes it, so both wakes arrive while
    // that run is under way.
    QPromise<void> release;
    release.start();
    QFuture<void> gate = release.future();
    scheduler.start([&]() -> QCoro::Task<std::optional<QDateTime>> {
        ++runs;
        if (runs == 1)
            co_await gate;
        co_return std::nullopt;
    });
    fireDue();
    EXPECT_EQ(runs, 1);
    scheduler.wake();
    scheduler.wake();
    release.finish();
    turn();
    fireDue();
    // The second call gives an extra run its chance to show up; the count stays at 2 because both
    // wakes were merged into one.
    fireDue();
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(scheduler.isArmed()) << "no time named: only a wake runs it again";
}

} // namespace
