// The due-work scheduler's run as the program composes it: the real queue holder over a database
// file, the real work gate and scheduler on a fake clock, and a recording stand-in for the source
// executions' live-watch probes (their store and runner are not part of the program yet).
#include <gtest/gtest.h>
#include "queue/queue_holder_fixture.h"

#include "core/services/source_execution_due_work.h"
#include "features/downloads/domain/services/download_scheduler_service.h"
#include "startup/due_work_tick.h"
#include "core/providers/provider_container.h"
#include "core/services/due_work_wake.h"
#include "core/utils/clock_provider.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "startup/download_queue_startup.h"

#include <QPromise>

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

class RecordingSourceExecutions final : public SourceExecutionDueWork {
public:
    explicit RecordingSourceExecutions(std::shared_ptr<FakeClock> clock) : m_clock(std::move(clock)) {}

    QStringList calls;
    // Live-watch probes waiting, by due time.
    QList<QDateTime> probes;
    // Held until finished, when set; a failing recovery throws.
    std::optional<QFuture<void>> recoveryGate;
    bool recoveryFails = false;

    QCoro::Task<SourceExecutionRecoveryResult> recoverAbandonedPreparation() override
    {
        calls << QStringLiteral("recover");
        if (recoveryGate) {
            QFuture<void> gate = *recoveryGate;
            co_await gate;
        }
        if (recoveryFails)
            throw Exception(QStringLiteral("database is locked"));
        co_return SourceExecutionRecoveryResult{2, 1};
    }
    QCoro::Task<int> publishPendingNotifications() override
    {
        calls << QStringLiteral("publish");
        co_return 0;
    }
    QCoro::Task<SourceLiveWatchProcessOutcome> processOneDueLiveProbe() override
    {
        std::sort(probes.begin(), probes.end());
        if (probes.isEmpty() || probes.first() > m_clock->now()) {
            calls << QStringLiteral("probe: none due");
            co_return SourceLiveWatchProcessOutcome::noWork;
        }
        probes.removeFirst();
        calls << QStringLiteral("probe");
        co_return SourceLiveWatchProcessOutcome::scheduled;
    }
    QCoro::Task<std::optional<QDateTime>> earliestNextLiveProbeAt() override
    {
        if (probes.isEmpty())
            co_return std::nullopt;
        co_return *std::min_element(probes.begin(), probes.end());
    }
    QCoro::Task<> resumeRecoveredExecutions() override
    {
        calls << QStringLiteral("resume");
        if (resumeFails)
            throw std::runtime_error("active executions unreadable");
        co_return;
    }
    bool resumeFails = false;

private:
    std::shared_ptr<FakeClock> m_clock;
};

class DueWorkTickTest : public QueueHolderTest {
protected:
    DueWorkTickTest()
    {
        setSettings([](SettingsState& s) { s.autoStartDownloads = false; });
    }
    ~DueWorkTickTest() override
    {
        if (scheduler)
            scheduler->stop();
    }

    DownloadEntity scheduledPending(const QString& filename, const QDateTime& at)
    {
        const DownloadEntity d = createWithStatus(DownloadStatus::pending, filename);
        awaitTask(repository->updateScheduledAt(d.id, at));
        return read(d.id);
    }
    std::shared_ptr<DueWorkTick> makeTick()
    {
        DueWorkTick::Dependencies deps;
        deps.clock = clock;
        deps.gate = gate;
        deps.downloads = holder;
        deps.executions = executions;
        deps.wake = [this] {
            ++wakes;
            if (scheduler)
                scheduler->wake();
        };
        tick = std::make_shared<DueWorkTick>(std::move(deps));
        return tick;
    }
    void startScheduler()
    {
        scheduler = std::make_shared<DownloadSchedulerService>(clock, [this](const QString& e) { errors << e; });
        std::weak_ptr<DueWorkTick> weak = tick;
        scheduler->start([weak]() -> QCoro::Task<std::optional<QDateTime>> {
            const auto t = weak.lock();
            if (!t)
                co_return std::nullopt;
            QCoro::Task<std::optional<QDateTime>> next = t->run();
            co_return co_await next;
        });
    }
    int probesRun() const { return int(executions->calls.count(QStringLiteral("probe"))); }
    // The runs that got past the gate, each of which asked for a due probe.
    int runs() const { return int(executions->calls.count(QStringLiteral("probe: none due"))); }
    // The container the program's queue is composed from, over this fixture's parts.
    void composeQueue(ProviderContainer& container)
    {
        container.overrideWithValue(downloadsNotifierProvider, holder);
        container.overrideWithValue(clockProvider, std::static_pointer_cast<Clock>(clock));
        container.overrideWithValue(networkMonitorServiceProvider, network);
        container.overrideWithValue(processWorkAdmissionGateProvider, gate);
        container.overrideWithValue(sourceExecutionDueWorkProvider, std::static_pointer_cast<SourceExecutionDueWork>(executions));
    }

    std::shared_ptr<RecordingSourceExecutions> executions = std::make_shared<RecordingSourceExecutions>(clock);
    std::shared_ptr<DueWorkTick> tick;
    std::shared_ptr<DownloadSchedulerService> scheduler;
    QStringList errors;
    int wakes = 0;
};

TEST(DueWorkTime, TheEarlierOfADownloadAndAProbeWithTheProbeOnATie)
{
    const QDateTime t0(QDate(2026, 3, 2), QTime(9, 0));
    struct Case {
        const char* name;
        std::optional<QDateTime> download;
        std::optional<QDateTime> probe;
        std::optional<QDateTime> expected;
    };
    const QList<Case> cases{
        {"neither", std::nullopt, std::nullopt, std::nullopt},
        {"only a download", t0, std::nullopt, t0},
        {"only a probe", std::nullopt, t0, t0},
        {"download in 5 min, probe in 2", t0.addSecs(300), t0.addSecs(120), t0.addSecs(120)},
        {"download before the probe", t0.addSecs(60), t0.addSecs(120), t0.addSecs(60)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DueWorkTick::earlierDueTime(c.download, c.probe), c.expected) << c.name;
    // On a tie the probe's own value is the answer.
    const std::optional<QDateTime> download = t0.toUTC();
    const std::optional<QDateTime> probe = t0;
    ASSERT_EQ(download, probe);
    EXPECT_EQ(DueWorkTick::earlierDueTime(download, probe)->timeSpec(), Qt::LocalTime);
}

// A run names the next due moment and starts nothing early; with a probe due before the scheduled
// download the scheduler sleeps until the probe, and with neither it waits for a wake.
TEST_F(DueWorkTickTest, ARunStartsWhatIsDueAndNamesTheNextMoment)
{
    const DownloadEntity later = scheduledPending(QStringLiteral("later.mp4"), clock->now().addSecs(600));
    makeHolder();
    ASSERT_TRUE(idle());
    makeTick();

    struct Case {
        const char* name;
        QList<QDateTime> probes;
        std::optional<QDateTime> expected;
    };
    const QDateTime now = clock->now();
    const QList<Case> cases{
        {"a download in 10 min, no live work", {}, later.scheduledAt},
        {"a probe in 2 min before the download", {now.addSecs(120)}, now.addSecs(120)},
        {"a probe at the download's time", {*later.scheduledAt}, later.scheduledAt},
        {"a probe after the download", {now.addSecs(900)}, later.scheduledAt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        executions->probes = c.probes;
        EXPECT_EQ(awaitTask(tick->run()), c.expected);
    }
    EXPECT_TRUE(launcher->started.isEmpty()) << "nothing was due";
    EXPECT_EQ(probesRun(), 0);

    // Due now: the run starts the download.
    clock->setNow(*later.scheduledAt);
    executions->probes.clear();
    awaitTask(tick->run());
    ASSERT_TRUE(settle([&] { return launcher->started == QList<qint64>{later.id}; }));

    // Through the scheduler: a probe 2 minutes away is the time it sleeps until.
    const QDateTime probeAt = clock->now().addSecs(120);
    executions->probes = {probeAt};
    startScheduler();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(clock->dueTimes().contains(probeAt));
    scheduler->stop();
}

// Three probes due at once run in three back-to-back runs, not one per fallback delay; a change of
// the live-watch work wakes the scheduler of the composed queue.
TEST_F(DueWorkTickTest, ProbesDueTogetherRunBackToBack)
{
    makeHolder();
    ASSERT_TRUE(idle());
    makeTick();
    const QDateTime now = clock->now();
    executions->probes = {now, now.addSecs(-5), now.addSecs(-10)};
    startScheduler();
    ASSERT_TRUE(settle([&] { return probesRun() == 3; }));
    EXPECT_LT(now.msecsTo(clock->now()), 30'000) << "no fallback delay between them";
    EXPECT_EQ(wakes, 2) << "each processed probe with another one due asks for one more run";
    EXPECT_TRUE(executions->calls.contains(QStringLiteral("publish"))) << "a processed probe publishes its notifications";
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(idle());
    EXPECT_FALSE(scheduler->isArmed()) << "nothing left: it waits for a wake";

    // New live work arrives: a wake runs it at once.
    executions->probes = {clock->now()};
    scheduler->wake();
    ASSERT_TRUE(settle([&] { return probesRun() == 4; }));
}

// While an update install holds the gate a run starts nothing and comes back in 30 seconds; and no
// run starts anything before the start-up recovery has ended, failed or not.
TEST_F(DueWorkTickTest, NoWorkUnderAnInstallOrBeforeTheRecoveryEnds)
{
    const DownloadEntity due = scheduledPending(QStringLiteral("due.mp4"), clock->now().addSecs(60));
    const DownloadEntity later = scheduledPending(QStringLiteral("later.mp4"), clock->now().addSecs(600));
    makeHolder();
    ASSERT_TRUE(idle());
    makeTick();
    clock->setNow(*due.scheduledAt);
    executions->probes = {clock->now()};

    {
        const ProcessWorkAdmissionGate::Lease install = gate->tryAcquireInstall();
        ASSERT_TRUE(install);
        EXPECT_EQ(awaitTask(tick->run()), clock->now().addSecs(30));
        ASSERT_TRUE(idle());
        EXPECT_TRUE(launcher->started.isEmpty());
        EXPECT_EQ(probesRun(), 0);
    }
    // The run left no lease behind: an install may start now. (Once the gate opens again the
    // queue starts the download that fell due meanwhile by itself.)
    EXPECT_TRUE(gate->tryAcquireInstall());
    ASSERT_TRUE(settle([&] { return launcher->started == QList<qint64>{due.id}; }));
    ASSERT_TRUE(idle());
    EXPECT_EQ(launcher->started, QList<qint64>{due.id}) << "overlapping checks start a due download once";
    clock->setNow(*later.scheduledAt);

    struct Case {
        const char* name;
        bool fails;
        bool resumeFails = false;
    };
    for (const Case& c : {Case{"a recovery that repairs", false}, Case{"a failing recovery", true},
                          Case{"a recovery whose resume cannot read the executions", false, true}}) {
        SCOPED_TRACE(c.name);
        executions->calls.clear();
        executions->recoveryFails = c.fails;
        executions->resumeFails = c.resumeFails;
        QPromise<void> release;
        release.start();
        executions->recoveryGate = release.future();
        makeTick();
        tick->recoverOnStartup();
        bool ran = false;
        auto running = [](std::shared_ptr<DueWorkTick> t, bool* done) -> QCoro::Task<> {
            QCoro::Task<std::optional<QDateTime>> run = t->run();
            co_await run;
            *done = true;
        };
        QCoro::Task<> pending = running(tick, &ran);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_FALSE(ran) << "the run waits for the recovery";
        EXPECT_EQ(probesRun(), 0);
        EXPECT_FALSE(gate->tryAcquireInstall()) << "and holds its lease meanwhile";
        release.finish();
        ASSERT_TRUE(settle([&] { return ran; }));
        // A failure anywhere in the recovery, its resume included, completes it with nothing repaired.
        const SourceExecutionRecoveryResult expected =
            c.fails || c.resumeFails ? SourceExecutionRecoveryResult{} : SourceExecutionRecoveryResult{2, 1};
        EXPECT_EQ(awaitFuture(tick->recovery()), expected);
        const QStringList steps = c.fails ? QStringList{QStringLiteral("recover")}
                                          : QStringList{QStringLiteral("recover"), QStringLiteral("publish"), QStringLiteral("resume")};
        EXPECT_EQ(executions->calls.mid(0, steps.size()), steps);
        EXPECT_EQ(probesRun(), 1) << "the run went on after the recovery";
        ASSERT_TRUE(settle([&] { return launcher->started == (QList<qint64>{due.id, later.id}); }));
        ASSERT_TRUE(idle());
        executions->probes = {clock->now()};
    }
}

} // namespace

// The composed queue wakes its scheduler on what can bring due work forward: an earlier scheduled
// time, the network coming up (not staying up or dropping), new live-watch work and the nudge of a
// resume; in between it sleeps until the next due moment.
TEST_F(DueWorkTickTest, TheComposedQueueWakesOnWhatCanBringDueWorkForwardOnly)
{
    const DownloadEntity later = scheduledPending(QStringLiteral("later.mp4"), clock->now().addSecs(600));
    makeHolder();
    ASSERT_TRUE(idle());
    ProviderContainer container;
    composeQueue(container);
    DownloadQueueStartup queue(container);
    queue.start();
    ASSERT_TRUE(settle([&] { return runs() == 1; })) << "the start runs the scheduler once";
    ASSERT_TRUE(idle());
    ASSERT_EQ(executions->calls.mid(0, 3), (QStringList{QStringLiteral("recover"), QStringLiteral("publish"), QStringLiteral("resume")}))
        << "the start-up recovery comes first";

    struct Case {
        const char* name;
        std::function<void()> act;
        int runs;
    };
    const QList<Case> cases{
        {"the network comes up for the first time", [&] { network->notifyOnline(true); }, 1},
        {"it stays up", [&] { network->notifyOnline(true); }, 0},
        {"it drops", [&] { network->notifyOnline(false); }, 0},
        {"it comes back", [&] { network->notifyOnline(true); }, 1},
        {"the scheduled download moves earlier",
         [&] { awaitTask(repository->updateScheduledAt(later.id, clock->now().addSecs(300))); }, 1},
        {"new live-watch work", [&] { Q_EMIT executions->liveWorkChanged(); }, 1},
        {"a resume's nudge", [&] { container.read(dueWorkWakeProvider).wake(); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = runs();
        c.act();
        ASSERT_TRUE(settle([&] { return runs() >= before + c.runs; }));
        ASSERT_TRUE(idle());
        EXPECT_EQ(runs() - before, c.runs);
    }
    EXPECT_TRUE(clock->dueTimes().contains(*read(later.id).scheduledAt)) << "between wakes it sleeps until the download's time";
    EXPECT_TRUE(launcher->started.isEmpty()) << "nothing fell due";
    EXPECT_TRUE(errors.isEmpty());
    queue.stop();
}

// Due work is the shell's: before the shell stands nothing due runs (the tools may still be being
// set up), its arrival runs what fell due meanwhile at once, and once it is gone no wake runs any.
TEST_F(DueWorkTickTest, DueWorkRunsOnlyWhileTheShellStands)
{
    const DownloadEntity due = scheduledPending(QStringLiteral("due.mp4"), clock->now().addSecs(60));
    makeHolder();
    ASSERT_TRUE(idle());
    clock->setNow(*due.scheduledAt);
    ProviderContainer container;
    composeQueue(container);
    DueWorkWake& nudges = container.read(dueWorkWakeProvider);
    nudges.expectShell();
    DownloadQueueStartup queue(container);
    queue.start();
    ASSERT_TRUE(idle());
    nudges.wake();
    ASSERT_TRUE(idle());
    EXPECT_EQ(runs(), 0) << "no run before the shell stands";
    EXPECT_TRUE(launcher->started.isEmpty());

    nudges.setShellStanding(true);
    ASSERT_TRUE(settle([&] { return launcher->started == QList<qint64>{due.id}; })) << "the shell's arrival starts what is due";
    ASSERT_TRUE(idle());
    const int standing = runs();
    EXPECT_GE(standing, 1);

    nudges.setShellStanding(false);
    nudges.wake();
    ASSERT_TRUE(idle());
    EXPECT_EQ(runs(), standing) << "no run once the shell is gone";
    EXPECT_TRUE(errors.isEmpty());
}
