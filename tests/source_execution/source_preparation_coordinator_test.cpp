// Which execution takes the next preparation step, how many run at once, and the permits that pass
// in arrival order.

#include "core/services/process_work_admission_gate.h"
#include "features/source_execution/domain/source_preparation_coordinator.h"
#include "features/source_execution/domain/source_preparation_permit_pool.h"
#include "support/await.h"

#include <QCoroTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

using namespace tarvo;
using namespace tarvo::test;
using Outcome = SourcePreparationStepOutcome;

namespace {

// Steps that end only when the test says so, with the outcome it names.
struct Steps {
    // Ids in the order the coordinator ran their steps, repeats included. Tests compare the whole
    // list, so an extra run fails them as surely as a missing one.
    QStringList started;
    // Holds one promise for each suspended step, keyed by id. A second run of the same id at the
    // same time would replace the first promise, so this relies on an execution never overlapping
    // itself.
    std::map<QString, std::shared_ptr<QPromise<Outcome>>> open;

    // The returned function keeps a pointer to this object, so each test declares its Steps before
    // the coordinator, which is then destroyed first.
    SourcePreparationCoordinator::PrepareStep function()
    {
        return [this](QString id) -> QCoro::Task<Outcome> {
            started << id;
            auto promise = std::make_shared<QPromise<Outcome>>();
            promise->start();
            // Stored before the step suspends, so that end() finds the promise as soon as the id
            // shows in started.
            open[id] = promise;
            QFuture<Outcome> future = promise->future();
            const Outcome outcome = co_await future;
            // A step fails when both the id prefix and the outcome match: "throw1" ended as
            // blocked throws, while "A" ended as blocked returns normally.
            if (outcome == Outcome::blocked && id.startsWith(QLatin1String("throw")))
                throw std::runtime_error("step failed");
            co_return outcome;
        };
    }
    void end(const QString& id, Outcome outcome)
    {
        ASSERT_TRUE(open.count(id)) << id.toStdString();
        auto promise = open[id];
        // Erased before the step can resume. If A ends with moreWork and runs again during the
        // wait below, the entry under A is then the new run's promise and must stay.
        open.erase(id);
        promise->addResult(outcome);
        promise->finish();
        // Turns the event loop so that the step resumes and the coordinator can start the next
        // one, which lets callers check started right after end().
        QTest::qWait(5);
    }
    void settle() { QTest::qWait(5); }
};

std::shared_ptr<SourcePreparationCoordinator> makeCoordinator(Steps& steps, QStringList* errors = nullptr,
                                                              std::shared_ptr<ProcessWorkAdmissionGate> gate = {},
                                                              std::function<QCoro::Task<QStringList>()> recoverable = {})
{
    // The pool of two permits is what limits these tests to two steps at once. The errors list is
    // held by raw pointer and must outlive the coordinator.
    return std::make_shared<SourcePreparationCoordinator>(
        [errors](const QString& id, std::exception_ptr) {
            if (errors)
                *errors << id;
        },
        std::make_shared<SourcePreparationPermitPool>(2), steps.function(), std::move(recoverable), std::move(gate));
}

TEST(SourcePreparationCoordinatorTest, ExecutionsWithMoreWorkTakeTurnsTwoAtATime)
{
    Steps steps;
    auto coordinator = makeCoordinator(steps);
    coordinator->notify("A");
    coordinator->notify("B");
    coordinator->notify("C");
    coordinator->notify("C"); // queued once
    steps.settle();
    EXPECT_EQ(steps.started, QStringList({"A", "B"}));
    // A still has work but queues behind C, which was already waiting, so the freed permit goes to
    // C.
    steps.end("A", Outcome::moreWork);
    EXPECT_EQ(steps.started, QStringList({"A", "B", "C"}));
    // B is drained and leaves the rotation, which gives A its second turn.
    steps.end("B", Outcome::drained);
    EXPECT_EQ(steps.started, QStringList({"A", "B", "C", "A"}));
    // Notified while it runs: once more afterwards, though it answers drained.
    coordinator->notify("A");
    steps.end("A", Outcome::drained);
    steps.end("C", Outcome::drained);
    EXPECT_EQ(steps.started, QStringList({"A", "B", "C", "A", "A"}));
    EXPECT_FALSE(coordinator->isIdle());
    // Asked for while A's third run is still open, so the future has to stay unfinished until that
    // run ends.
    QFuture<void> idle = coordinator->whenIdle();
    EXPECT_FALSE(idle.isFinished());
    steps.end("A", Outcome::blocked);
    awaitFuture(idle);
    EXPECT_TRUE(coordinator->isIdle());
    EXPECT_EQ(steps.started.size(), 5) << "blocked waits for the next notification";
}

TEST(SourcePreparationCoordinatorTest, BlankIdsFailingStepsAndDisposal)
{
    Steps steps;
    QStringList errors;
    auto coordinator = makeCoordinator(steps, &errors);
    awaitFuture(coordinator->whenIdle()); // a fresh coordinator is idle
    coordinator->notify("  ");
    steps.settle();
    EXPECT_TRUE(steps.started.isEmpty());

    coordinator->notify("throw1");
    steps.settle();
    steps.end("throw1", Outcome::blocked);
    EXPECT_EQ(errors, QStringList({"throw1"}));
    EXPECT_EQ(steps.started, QStringList({"throw1"})) << "not run again until notified";

    // A and B take both permits, which leaves C queued when the coordinator is disposed.
    coordinator->notify("A");
    coordinator->notify("B");
    coordinator->notify("C");
    steps.settle();
    QFuture<void> idle = coordinator->whenIdle();
    // Disposal drops the queued C and ignores the later D, but the two running steps are waited
    // for: idle finishes after B ends, not after A, and their moreWork brings no new turn.
    coordinator->dispose();
    coordinator->notify("D");
    steps.end("A", Outcome::moreWork);
    EXPECT_FALSE(idle.isFinished());
    steps.end("B", Outcome::moreWork);
    awaitFuture(idle);
    EXPECT_EQ(steps.started, QStringList({"throw1", "A", "B"}));
}

TEST(SourcePreparationCoordinatorTest, AHandlerThatThrowsIsContained)
{
    Steps steps;
    // Built directly because the handler of makeCoordinator does not throw.
    auto coordinator = std::make_shared<SourcePreparationCoordinator>(
        [](const QString&, std::exception_ptr) { throw std::runtime_error("handler failed"); },
        std::make_shared<SourcePreparationPermitPool>(2), steps.function(), nullptr, nullptr);
    coordinator->notify("throw2");
    steps.settle();
    steps.end("throw2", Outcome::blocked);
    // Idle is reached only if the failed step was still accounted for after its handler threw; the
    // run of A below shows that later notifications are served too.
    awaitFuture(coordinator->whenIdle());
    coordinator->notify("A");
    steps.settle();
    EXPECT_EQ(steps.started, QStringList({"throw2", "A"}));
}

TEST(SourcePreparationCoordinatorTest, AReopenedGateRecoversOnceInTheGivenOrder)
{
    Steps steps;
    auto gate = std::make_shared<ProcessWorkAdmissionGate>();
    int asked = 0;
    auto coordinator = makeCoordinator(steps, nullptr, gate, [&]() -> QCoro::Task<QStringList> {
        ++asked;
        // Given out of alphabetical order, so that a sorted recovery would fail the comparison
        // below.
        co_return QStringList{"R2", "R1"};
    });
    // Never observed closed: no recovery.
    gate->setUpdateRequired(false);
    steps.settle();
    EXPECT_EQ(asked, 0);
    gate->setUpdateRequired(true);
    steps.settle();
    EXPECT_EQ(asked, 0);
    // Recovery belongs to the change from closed to open: closing alone asked for nothing, and
    // this reopening asks once.
    gate->setUpdateRequired(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return steps.started.size() == 2; }, 2000));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(steps.started, QStringList({"R2", "R1"}));
}

TEST(SourcePreparationPermitPoolTest, PermitsPassInArrivalOrderAndComeBackAfterAFailure)
{
    auto pool = std::make_shared<SourcePreparationPermitPool>(1);
    QStringList order;
    auto gateA = std::make_shared<QPromise<void>>();
    gateA->start();
    // Kept in a named variable because a lambda coroutine reaches its captures through the
    // closure, and this one uses order again after it resumes.
    std::function<QCoro::Task<int>()> first = [&, gateA]() -> QCoro::Task<int> {
        order << "A start";
        QFuture<void> wait = gateA->future();
        co_await wait;
        order << "A end";
        throw std::runtime_error("A failed");
    };
    const auto quick = [&](QString name) {
        return std::function<QCoro::Task<int>()>([&order, name]() -> QCoro::Task<int> {
            order << name;
            co_return 1;
        });
    };
    bool aFailed = false;
    auto runA = [&]() -> QCoro::Task<> {
        try {
            QCoro::Task<int> running = pool->withPermit(first);
            co_await running;
        } catch (const std::runtime_error&) {
            aFailed = true;
        }
    };
    // QCoro tasks start at the call, so A takes the single permit before B and C ask for it. The
    // catch inside runA keeps A's failure from leaving the dropped task.
    runA();
    QCoro::Task<int> b = pool->withPermit(quick("B"));
    QCoro::Task<int> c = pool->withPermit(quick("C"));
    QTest::qWait(5);
    EXPECT_EQ(order, QStringList({"A start"}));
    EXPECT_EQ(pool->inUse(), 1);
    EXPECT_EQ(pool->waiting(), 2);
    gateA->finish();
    EXPECT_EQ(awaitTask(std::move(b)), 1);
    EXPECT_EQ(awaitTask(std::move(c)), 1);
    EXPECT_TRUE(aFailed);
    EXPECT_EQ(order, QStringList({"A start", "A end", "B", "C"}));
    EXPECT_EQ(pool->inUse(), 0);

    // A free permit still resumes the caller from the event loop.
    bool ran = false;
    std::function<QCoro::Task<int>()> mark = [&]() -> QCoro::Task<int> {
        ran = true;
        co_return 2;
    };
    QCoro::Task<int> d = pool->withPermit(mark);
    // The permit is free, yet the work has not run when withPermit returns; it runs once awaitTask
    // turns the event loop.
    EXPECT_FALSE(ran);
    EXPECT_EQ(awaitTask(std::move(d)), 2);
}

} // namespace
