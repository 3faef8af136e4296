#include "core/platform/heap_at_rest.h"
#include "core/services/process_work_admission_gate.h"

#include <QCoreApplication>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// The free heap is released when the last running work ends, once for a burst of ends, and again
// after later work.
TEST(HeapAtRest, ReleasesOnceAfterTheLastWorkOfABurstEnds)
{
    ProcessWorkAdmissionGate gate;
    HeapReleaseAfterWork release(std::chrono::milliseconds(20));
    QObject::connect(&gate, &ProcessWorkAdmissionGate::workEnded, &release, &HeapReleaseAfterWork::workEnded,
                     Qt::QueuedConnection);
    QSignalSpy ended(&gate, &ProcessWorkAdmissionGate::workEnded);

    auto first = gate.tryAcquireWork();
    auto second = gate.tryAcquireWork();
    first->release();
    EXPECT_EQ(ended.count(), 0); // work still runs
    second.reset();
    EXPECT_EQ(ended.count(), 1);
    auto third = gate.tryAcquireWork();
    third->release();
    third->release();
    EXPECT_EQ(ended.count(), 2);

    ASSERT_TRUE(QTest::qWaitFor([&] { return release.releases() > 0; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(release.releases(), 1);

    gate.tryAcquireWork()->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return release.releases() > 1; }, 10000));
    EXPECT_EQ(release.releases(), 2);
}

// What the program's parts let go of at rest is freed before the heap is released, however long
// they take; a part that fails to let go does not hold the release back.
TEST(HeapAtRest, TheReleaseWaitsForWhatThePartsLetGoOf)
{
    std::shared_ptr<QPromise<void>> letGo;
    int asked = 0;
    HeapReleaseAfterWork release(std::chrono::milliseconds(20), [&] {
        ++asked;
        letGo = std::make_shared<QPromise<void>>();
        letGo->start();
        return letGo->future();
    });
    release.workEnded();
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked == 1; }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(release.releases(), 0) << "released before the parts let go";
    letGo->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return release.releases() == 1; }, 10000));

    release.workEnded();
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked == 2; }, 10000));
    letGo->setException(std::make_exception_ptr(std::runtime_error("could not let go")));
    letGo->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return release.releases() == 2; }, 10000));
}

} // namespace
