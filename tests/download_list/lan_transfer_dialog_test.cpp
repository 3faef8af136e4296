/*
 * Runs the transfer controller and its dialog against a fake service, so sessions start, answer
 * reads and end without a network. Two tests use the controller alone, one up to a failing read
 * and one up to a failing start; two use the dialog, closing it before and after its session
 * exists. The fake's lists and counters hold the evidence: a test sets a failure or delay before
 * the start, lets the event loop run, then checks what was asked.
 */
#include "core/l10n/localization.h"
#include "features/home/presentation/list/lan_transfer_dialog.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <chrono>

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

// A transfer engine that records what it was asked and answers after a short delay, failing
// where the test says.
class RecordingTransfer : public LanTransferService {
public:
    QList<QList<qint64>> started;
    QList<QString> ended;
    int reads = 0;
    // How many reads succeed before status() throws; a negative value means it does not fail, and
    // 0 fails the first read.
    int failReadAfter = -1;
    bool noNetwork = false;
    std::chrono::milliseconds startDelay = 10ms;

    QCoro::Task<LanTransferSessionHandle> start(QList<qint64> ids) override
    {
        // Recorded before the wait, so the request is visible while no session exists yet. The id
        // below comes from this list's size: the first session is "s1".
        started << ids;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(startDelay);
        co_await qCoro(&timer, &QTimer::timeout);
        if (noNetwork)
            throw LanTransferNetworkException();
        co_return LanTransferSessionHandle{QStringLiteral("s%1").arg(started.size())};
    }
    QCoro::Task<LanTransferState> status(LanTransferSessionHandle) override
    {
        // Counted before the check, so the failing read counts too: with failReadAfter at 3, three
        // reads answer, the fourth throws and the counter stays at 4.
        ++reads;
        if (failReadAfter >= 0 && reads > failReadAfter)
            throw std::runtime_error("the device went away");
        co_return LanTransferState{false, true, QStringLiteral("read %1").arg(reads)};
    }
    void end(const LanTransferSessionHandle& handle) override { ended << handle.id; }
    int activeSessionCount() const override { return int(started.size() - ended.size()); }
};

TEST(LanTransfer, RunsThenAFailingReadStopsPollingForGood)
{
    auto service = std::make_shared<RecordingTransfer>();
    service->failReadAfter = 3;
    LanTransferController controller(service, {4, 5});
    QList<LanTransferUiState> seen;
    QObject::connect(&controller, &LanTransferController::stateChanged, [&](const LanTransferUiState& s) { seen << s; });
    EXPECT_TRUE(std::holds_alternative<LanTransferPreparing>(controller.state()));
    QCoro::connect(controller.start(), &controller, [] {});

    ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<LanTransferFailed>(controller.state()); }, 5000));
    EXPECT_EQ(service->started, (QList<QList<qint64>>{{4, 5}}));
    EXPECT_EQ(std::get<LanTransferFailed>(controller.state()).message, "the device went away");
    // Three good reads and the failure make four states, so index 2 carries "read 3".
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(std::get<LanTransferRunning>(seen[2]).state.message, "read 3");
    EXPECT_FALSE(controller.polling());
    // Three intervals are time enough for a poll still running to push the count past 4.
    QTest::qWait(3 * LanTransferController::kPollMs);
    EXPECT_EQ(service->reads, 4) << "polling never resumes after a failure";
}

TEST(LanTransfer, NoSingleNetworkReadsAsTheFixedSentence)
{
    auto service = std::make_shared<RecordingTransfer>();
    service->noNetwork = true;
    LanTransferController controller(service, {1});
    QCoro::connect(controller.start(), &controller, [] {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<LanTransferFailed>(controller.state()); }, 5000));
    EXPECT_EQ(std::get<LanTransferFailed>(controller.state()).message,
              "Connect this computer to a single Wi-Fi or LAN network first.");
}

TEST(LanTransfer, ClosingBeforeTheSessionExistsEndsItWhenItArrives)
{
    auto service = std::make_shared<RecordingTransfer>();
    // Long enough for the dialog to be closed and deleted while start() is still waiting.
    service->startDelay = 200ms;
    QWidget host;
    auto* dialog = new LanTransferDialog(service, {7}, &host);
    dialog->show();
    EXPECT_TRUE(dialog->shownText().contains(Localization::instance().tr("deviceTransfer.preparing")));
    // Escape does not close it; only its close button does.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    dialog->findChild<QPushButton*>("lan-transfer-close")->click();
    EXPECT_FALSE(dialog->isVisible());
    delete dialog;
    EXPECT_TRUE(QTest::qWaitFor([&] { return service->ended.size() == 1; }, 3000));
    EXPECT_EQ(service->ended, QList<QString>{"s1"});
    QTest::qWait(2 * LanTransferController::kPollMs);
    EXPECT_EQ(service->reads, 0) << "nothing is read for a closed dialog";
}

TEST(LanTransfer, ADialogShowsTheRunningSessionAndEndsItOnClose)
{
    auto service = std::make_shared<RecordingTransfer>();
    QWidget host;
    auto* dialog = new LanTransferDialog(service, {8}, &host);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->shownText().startsWith("read "); }, 3000));
    // No close click this time, and no event loop before the next check: the session has to end
    // during the destruction itself.
    delete dialog;
    EXPECT_EQ(service->ended, QList<QString>{"s1"});
    const int reads = service->reads;
    QTest::qWait(2 * LanTransferController::kPollMs);
    EXPECT_EQ(service->reads, reads);
}

} // namespace
