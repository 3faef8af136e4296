/*
 * Checks the gate that decides whether work or an install may start, and the summary of running
 * work. Work and install leases exclude each other, and a refusal comes back at once as an empty
 * handle instead of a wait. Once an update is required, new work gets in only for downloads named
 * in an open recovery scope, identified by id alone or by id with the scope's token. Leases end by
 * release or by dropping the handle, also when the body that held one throws.
 */
#include "core/errors/general_errors.h"
#include "core/services/process_work_admission_gate.h"
#include "support/await.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

TEST(ProcessWorkAdmissionGate, InstallWaitsForWorkAndThenRefusesAllWork)
{
    ProcessWorkAdmissionGate gate;
    QSignalSpy changed(&gate, &ProcessWorkAdmissionGate::changed);
    auto work = gate.tryAcquireWork();
    ASSERT_TRUE(work);
    EXPECT_FALSE(gate.tryAcquireInstall());
    work->release();
    work->release(); // a second release does nothing
    // The count must be exactly 0: a repeated release that counted again would let an install
    // start beside other running work.
    EXPECT_EQ(gate.workLeaseCount(), 0);

    auto install = gate.tryAcquireInstall();
    ASSERT_TRUE(install);
    EXPECT_FALSE(gate.tryAcquireInstall());
    EXPECT_FALSE(gate.tryAcquireWork());
    WorkRecoveryToken seen;
    // An install outranks recovery: even a listed download with a live token is refused while the
    // install lease is held.
    awaitTask(gate.recoverDownloads<void>({42}, [&](WorkRecoveryToken token) -> QCoro::Task<> {
        seen = token;
        EXPECT_FALSE(gate.tryAcquireWork(42, token));
        co_return;
    }));
    EXPECT_EQ(changed.count(), 0); // granting and work leases notify nobody
    install.reset();               // a dropped handle releases
    EXPECT_FALSE(gate.installHeld());
    EXPECT_EQ(changed.count(), 1);
}

TEST(ProcessWorkAdmissionGate, UpdateRequiredAdmitsOnlyRecoveredDownloadsInsideTheirScope)
{
    ProcessWorkAdmissionGate gate;
    QSignalSpy changed(&gate, &ProcessWorkAdmissionGate::changed);
    gate.setUpdateRequired(true);
    // Setting the value it already has is no change, so the signal count stays at 1.
    gate.setUpdateRequired(true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(gate.tryAcquireWork());
    EXPECT_FALSE(gate.tryAcquireWork(42));

    WorkRecoveryToken kept;
    // Declared outside the body so that this lease outlives the recovery scope and still counts at
    // the end of the test.
    ProcessWorkAdmissionGate::Lease inside;
    const int result = awaitTask(gate.recoverDownloads<int>({42}, [&](WorkRecoveryToken token) -> QCoro::Task<int> {
        kept = token;
        inside = gate.tryAcquireWork(42, token);
        // The token covers only the ids its scope was opened for; another id, or work that names
        // no download, is refused.
        EXPECT_FALSE(gate.tryAcquireWork(43, token));
        EXPECT_FALSE(gate.tryAcquireWork(std::nullopt, token));
        // The queue and the engine ask by the download alone while the scope is open.
        EXPECT_TRUE(gate.recovering(42));
        EXPECT_FALSE(gate.recovering(43));
        // The lease from this check is a temporary that ends with the statement, which is why only
        // the lease in "inside" is counted later.
        EXPECT_TRUE(gate.tryAcquireWork(42));
        EXPECT_FALSE(gate.tryAcquireWork(43));
        co_return 7;
    }));
    EXPECT_EQ(result, 7);
    EXPECT_TRUE(inside);
    // Work that outlives the body is no longer recovery.
    EXPECT_FALSE(gate.tryAcquireWork(42, kept));
    EXPECT_FALSE(gate.recovering(42));
    EXPECT_FALSE(gate.tryAcquireWork(42));
    // Another gate's scope does not count here.
    ProcessWorkAdmissionGate other;
    awaitTask(other.recoverDownloads<void>({42}, [&](WorkRecoveryToken token) -> QCoro::Task<> {
        EXPECT_FALSE(gate.tryAcquireWork(42, token));
        co_return;
    }));
    // Running work is never stopped, and an install still waits for it.
    EXPECT_EQ(gate.workLeaseCount(), 1);
    EXPECT_FALSE(gate.tryAcquireInstall());
}

TEST(ProcessWorkAdmissionGate, ABodyThatThrowsStillReleasesAndClosesItsScope)
{
    ProcessWorkAdmissionGate gate;
    EXPECT_THROW(awaitTask(gate.runWithWorkAdmission<void>([&]() -> QCoro::Task<> {
                     // The admission lease is held for as long as the body runs.
                     EXPECT_EQ(gate.workLeaseCount(), 1);
                     throw std::runtime_error("body failed");
                     // Never reached, but it makes the lambda a coroutine, so the exception
                     // travels in the task and surfaces where the task is awaited.
                     co_return;
                 })),
                 std::runtime_error);
    EXPECT_EQ(gate.workLeaseCount(), 0);

    gate.setUpdateRequired(true);
    bool ran = false;
    EXPECT_THROW(awaitTask(gate.runWithWorkAdmission<void>([&]() -> QCoro::Task<> {
                     ran = true;
                     co_return;
                 })),
                 ProcessWorkAdmissionClosed);
    // Admission is checked before the body is called, so a refused body has no effects to undo.
    EXPECT_FALSE(ran);
    EXPECT_EQ(ProcessWorkAdmissionClosed().toString(), QStringLiteral("process_work_admission_closed_for_update"));

    WorkRecoveryToken kept;
    EXPECT_THROW(awaitTask(gate.recoverDownloads<void>({5}, [&](WorkRecoveryToken token) -> QCoro::Task<> {
                     kept = token;
                     throw std::runtime_error("recovery failed");
                     co_return;
                 })),
                 std::runtime_error);
    EXPECT_FALSE(gate.tryAcquireWork(5, kept));
    EXPECT_FALSE(gate.tryAcquireWork(5));
}

// The arguments of one summarizeActiveWork call, in call order, and the result.
struct SummaryCase {
    int conversions;
    QSet<qint64> active;
    int executions;
    int waiting;
    int native;
    QSet<qint64> owned;
    int unpausable;
    ActiveWorkActivity expected;
};

TEST(SummarizeActiveWork, CountsHiddenNativeAndOwnedDownloads)
{
    // The rows fit this reckoning. Row one: 5 native downloads against 2 known ones leave 3
    // hidden, and with 1 unpausable that makes the 4 at the end. Row three: of downloads 1, 2 and
    // 3, two are owned by other work, leaving 1; id 9 is not active and takes nothing off. Its 1
    // conversion and the 1 of 2 executions not waiting make 2.
    const std::vector<SummaryCase> cases = {
        {0, {1, 2}, 0, 0, 5, {}, 1, {0, 5, 0, 4}},
        {0, {1, 2}, 0, 0, 2, {}, 0, {0, 2, 0, 0}},
        {1, {1, 2, 3}, 2, 1, 0, {2, 3, 9}, 0, {2, 1, 1, 0}},
        {0, {}, 0, 0, 0, {}, 0, {0, 0, 0, 0}},
    };
    for (const SummaryCase& c : cases) {
        const ActiveWorkActivity a =
            summarizeActiveWork(c.conversions, c.active, c.executions, c.waiting, c.native, c.owned, c.unpausable);
        EXPECT_EQ(a, c.expected);
    }
    EXPECT_FALSE(summarizeActiveWork(0, {}, 0, 0, 0, {}).hasActiveWork());
    EXPECT_TRUE(summarizeActiveWork(1, {}, 0, 0, 0, {}).blocksMandatoryInstall());
    // Waiting executions are part of all executions, so 2 waiting out of 1 is rejected, as is a
    // negative count.
    EXPECT_THROW(summarizeActiveWork(0, {}, 1, 2, 0, {}), ArgumentError);
    EXPECT_THROW(summarizeActiveWork(-1, {}, 0, 0, 0, {}), ArgumentError);
}

} // namespace
