// The window of a transfer to another device over a service of the test's own (the program has no
// transfer service yet): what it shows while the session opens, runs and fails, how polling ends,
// and that closing it ends the session whenever its handle comes.
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/widgets/modal_dialog_shell.h"
#include "features/downloads/presentation/providers/download_dialogs.h"
#include "features/downloads/presentation/widgets/lan_transfer_dialog.h"
#include "support/await.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <exception>
#include <functional>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Holds an answer back until the test lets it go (its timer's one tick wakes whoever waits).
struct TransferGate {
    // A single shot matters because a zero-interval timer that repeats would fire again on every
    // pass of the event loop.
    TransferGate() { timer.setSingleShot(true); }
    void open()
    {
        // The flag goes up before the timer starts, so a caller that arrives after the opening
        // skips its wait. Without it that caller would await a timeout that has already passed.
        isOpen = true;
        timer.start(0);
    }
    QTimer timer;
    bool isOpen = false;
};

// One session, "s1". Each status read answers the next scripted step: a state, or a failure.
class ScriptedTransferService : public LanTransferService {
public:
    QCoro::Task<LanTransferSessionHandle> start(QList<qint64> downloadIds) override
    {
        // The ids are noted before the hold and the failure, so a test can check them even when no
        // session ever opens.
        offered = downloadIds;
        ++starts;
        if (holdStart && !startGate.isOpen)
            co_await qCoro(&startGate.timer, &QTimer::timeout);
        // Thrown after the hold but before the count goes up, so a failed start leaves
        // activeSessionCount() at 0.
        if (startFailure)
            std::rethrow_exception(startFailure);
        ++sessions;
        co_return LanTransferSessionHandle{QStringLiteral("s1")};
    }
    QCoro::Task<LanTransferState> status(LanTransferSessionHandle handle) override
    {
        EXPECT_EQ(handle.id, QStringLiteral("s1"));
        // The post-increment gives this read its zero-based index and fixes it before any wait.
        // `reads` itself counts reads that have begun, held ones included.
        const int read = reads++;
        // With holdReadsFrom = 1, read 0 answers at once and read 1 waits for the gate. The
        // default of -1 holds nothing.
        if (holdReadsFrom >= 0 && read >= holdReadsFrom && !readGate.isOpen)
            co_await qCoro(&readGate.timer, &QTimer::timeout);
        // Counted after the hold, so while a read is held `reads` is ahead of `answers`. Waiting
        // for `answers` tells a test that a late answer has really been given.
        ++answers;
        if (read < int(steps.size())) {
            if (steps[size_t(read)].failure)
                std::rethrow_exception(steps[size_t(read)].failure);
            co_return steps[size_t(read)].state;
        }
        // Past the end of the script the session is unfinished, so an empty script stands for a
        // transfer that keeps running.
        const LanTransferState waiting{false, true};
        co_return waiting;
    }
    void end(const LanTransferSessionHandle& handle) override
    {
        ended << handle.id;
        // Set to zero rather than decremented: there is one session at most, and ending it twice
        // must not give a negative count.
        sessions = 0;
    }
    int activeSessionCount() const override { return sessions; }

    // A step with a failure throws it and its state is ignored; a null failure means the state is
    // returned.
    struct Step {
        LanTransferState state;
        std::exception_ptr failure;
    };
    std::vector<Step> steps;
    std::exception_ptr startFailure;
    bool holdStart = false;
    int holdReadsFrom = -1;
    TransferGate startGate;
    TransferGate readGate;
    QList<qint64> offered;
    QStringList ended;
    int starts = 0;
    int reads = 0;
    int answers = 0;
    int sessions = 0;
};

// The lookup happens at the call, so the expected text is in whichever language is loaded at that
// moment.
QString tr(const QString& key) { return Localization::instance().tr(key); }

class LanTransferDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // English has to be loaded first, because some expected texts below are English literals.
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
        service = std::make_shared<ScriptedTransferService>();
        window.resize(900, 640);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Opens the window as the menus do; the call's end is kept to see when it closes.
    LanTransferDialog* open(QList<qint64> ids = {4, 9})
    {
        // Reset on each opening, or a loop's second wait for the close would be met by the first
        // window's end.
        closed = false;
        // The dialog is looked up straight after this call, so showLanTransferDialog() must create
        // it as a child of `window` before it first suspends. The callback runs when the whole
        // call has finished.
        QCoro::connect(showLanTransferDialog(&window, std::move(ids), service), &window, [this] { closed = true; });
        auto* dialog = window.findChild<LanTransferDialog*>(QStringLiteral("lan-transfer-dialog"));
        // ASSERT cannot be used in a function that returns a value, so each caller checks the
        // pointer again before using it.
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }
    static QString failureText(LanTransferDialog* dialog)
    {
        return dialog->findChild<QLabel*>(QStringLiteral("lan-transfer-failure"))->text();
    }
    static void pressClose(LanTransferDialog* dialog)
    {
        dialog->findChild<QPushButton*>(QStringLiteral("lan-transfer-close"))->click();
    }

    QWidget window;
    std::shared_ptr<ScriptedTransferService> service;
    bool closed = false;
};

TEST_F(LanTransferDialogTest, AStartThatFailsShowsWhyByTheKindOfFailure)
{
    struct Case {
        const char* name;
        std::exception_ptr failure;
        QString shown;
    };
    // The first two failures carry no text, so the window has to supply one for their type. The
    // other two show the exception's own message unchanged, whether it is a LanTransferError or a
    // plain standard exception.
    const Case cases[] = {
        {"no single network", std::make_exception_ptr(LanTransferNetworkUnavailable()),
         QStringLiteral("Connect this computer to a single Wi-Fi or LAN network first.")},
        {"no file to send", std::make_exception_ptr(LanTransferNothingToSend()), tr("downloads.fileMissingError")},
        {"service failure", std::make_exception_ptr(LanTransferError(QStringLiteral("Port 8421 is taken"))),
         QStringLiteral("Port 8421 is taken")},
        {"any other failure", std::make_exception_ptr(std::runtime_error("socket closed")), QStringLiteral("socket closed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service = std::make_shared<ScriptedTransferService>();
        service->startFailure = c.failure;
        // QPointer becomes null when the dialog is destroyed, so a later check sees that instead
        // of a dangling pointer.
        QPointer<LanTransferDialog> dialog = open();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<LanTransferFailed>(dialog->shownState()); }));
        EXPECT_EQ(failureText(dialog), c.shown);
        EXPECT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("lan-transfer-failed"))->isVisibleTo(dialog));
        EXPECT_FALSE(dialog->findChild<QWidget*>(QStringLiteral("lan-transfer-preparing"))->isVisibleTo(dialog));
        EXPECT_FALSE(dialog->controller()->isPolling());
        // Without a handle there is nothing to poll, so status() must not have been called even
        // once.
        EXPECT_EQ(service->reads, 0);
        EXPECT_EQ(service->offered, (QList<qint64>{4, 9}));
        pressClose(dialog);
        // The next case starts after this window has closed, as open() finds the dialog by its
        // name and expects the current one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }));
    }
}

TEST_F(LanTransferDialogTest, AReadThatFailsAfterGoodOnesStopsPollingAndStaysUntilClosed)
{
    // Reads 0, 1 and 2 succeed and read 3 throws. The count of 4 checked below is therefore three
    // good reads and the failing one, with none after it.
    service->steps = {{{false, false}, {}}, {{false, true}, {}}, {{false, true}, {}},
                      {{}, std::make_exception_ptr(LanTransferError(QStringLiteral("The other device went away")))}};
    QPointer<LanTransferDialog> dialog = open();
    ASSERT_TRUE(dialog);
    // Either state is right here: the scripted answers need no wait, so the first read may already
    // be in when open() returns.
    EXPECT_TRUE(std::holds_alternative<LanTransferPreparing>(dialog->shownState()) ||
                std::holds_alternative<LanTransferRunning>(dialog->shownState()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<LanTransferRunning>(dialog->shownState()); }));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("lan-transfer-running-text"))->text(), tr("deviceTransfer.waitingForDevice"));
    // Several polls have to pass before the failing one, hence a limit above the default five
    // seconds of qWaitFor.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<LanTransferFailed>(dialog->shownState()); }, 10000));
    EXPECT_EQ(service->reads, 4);
    EXPECT_EQ(failureText(dialog), QStringLiteral("The other device went away"));
    EXPECT_FALSE(dialog->controller()->isPolling());
    // The failure is what the window shows until the user closes it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(closed);
    // A failed read does not end the session by itself; end() is called when the window closes.
    EXPECT_TRUE(service->ended.isEmpty());
    pressClose(dialog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }));
    EXPECT_EQ(service->ended, QStringList{"s1"}) << "closing ends the session it holds";
}

TEST_F(LanTransferDialogTest, AFinishedSessionIsReadNoMore)
{
    service->steps = {{{false, true}, {}}, {{true, true}, {}}};
    QPointer<LanTransferDialog> dialog = open();
    ASSERT_TRUE(dialog);
    // Waiting for LanTransferRunning alone would be met by read 0, which is unfinished, so the
    // predicate also asks for `finished`. shownState() must return a reference, since its address
    // is taken.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto* running = std::get_if<LanTransferRunning>(&dialog->shownState());
        return running && running->state.finished;
    }, 10000));
    EXPECT_FALSE(dialog->controller()->isPolling());
    EXPECT_EQ(service->reads, 2);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("lan-transfer-running-text"))->text(), tr("deviceTransfer.sent"));
    pressClose(dialog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }));
}

TEST_F(LanTransferDialogTest, ClosingBeforeTheSessionOpensEndsItWhenItsHandleComes)
{
    // The held start keeps the handle from the dialog, so closing has no session to end yet.
    service->holdStart = true;
    QPointer<LanTransferDialog> dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(std::holds_alternative<LanTransferPreparing>(dialog->shownState()));
    EXPECT_EQ(service->starts, 1);
    pressClose(dialog);
    // Both are awaited: the call must have ended and the widget must be destroyed, so that the
    // handle arrives with no window left to receive it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed && !dialog; }));
    service->startGate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service->ended.isEmpty(); }));
    EXPECT_EQ(service->ended, QStringList{"s1"});
    EXPECT_EQ(service->reads, 0) << "a session opened after the window closed is not read";
    // The late session was counted as open by start() and brought back to 0 by end().
    EXPECT_EQ(service->activeSessionCount(), 0);
}

TEST_F(LanTransferDialogTest, AReadThatAnswersAfterDisposalChangesNothing)
{
    service->holdReadsFrom = 0;
    // The controller is driven without a window here, so its state can still be read after
    // dispose().
    LanTransferController controller(service, {7});
    QCoro::Task<> starting = controller.start();
    Q_UNUSED(starting);
    // The first read has begun and is held, which is why the state is still LanTransferPreparing
    // at the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->reads == 1; }));
    int changes = 0;
    // Connected after the start, so the counter sees just what happens from dispose() on.
    QObject::connect(&controller, &LanTransferController::stateChanged, [&] { ++changes; });
    controller.dispose();
    // No event loop runs between dispose() and this check, so the session must be ended within the
    // call itself.
    EXPECT_EQ(service->ended, QStringList{"s1"});
    service->readGate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->answers == 1; }));
    // The held read has answered by now; this lets whatever waits on it run before the state is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(std::holds_alternative<LanTransferPreparing>(controller.state()));
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(controller.isPolling());
}

TEST_F(LanTransferDialogTest, AClickBesideTheWindowDoesNotCloseIt)
{
    ModalDialogShell::install(*qApp);
    service->holdStart = true;
    QPointer<LanTransferDialog> dialog = open();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // Pressed where the window shows dimmed behind it, as a user would.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(4, 4));
    QCoreApplication::processEvents();
    // The pointer is tested first, because a window that had closed might already be destroyed.
    EXPECT_TRUE(dialog && dialog->isVisible());
    EXPECT_FALSE(closed);
    pressClose(dialog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }));
    // Lets the suspended start run on once the window is gone, as in the test of an early close.
    service->startGate.open();
}

// Each state in both themes and in Arabic, under the build folder for a person to look at.
TEST_F(LanTransferDialogTest, PicturesOfEachStateInBothThemesAndArabic)
{
    const QString folder = buildDir() + QStringLiteral("/screenshots/downloads");
    QDir().mkpath(folder);
    struct Look {
        const char* name;
        const char* language;
        bool dark;
    };
    const Look looks[] = {{"light", "en", false}, {"dark", "en", true}, {"arabic", "ar", false}};
    for (const Look& look : looks) {
        // Language, direction and theme are set before open(), so that each dialog is built with
        // them.
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(look.language)));
        QGuiApplication::setLayoutDirection(QString::fromLatin1(look.language) == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        const auto picture = [&](LanTransferDialog* dialog, const QString& state) {
            // Pending layout and paint events are handled first, so the grabbed picture shows the
            // settled window.
            QCoreApplication::processEvents();
            const QString path = folder + QStringLiteral("/lan-transfer-%1-%2.png").arg(state, QString::fromLatin1(look.name));
            dialog->grab().save(path);
            // The content keeps one width in each state and language, so longer text must wrap and
            // not stretch the window.
            EXPECT_EQ(dialog->findChild<QWidget*>(QStringLiteral("lan-transfer-content"))->width(), LanTransferDialog::kContentWidth);
        };
        service = std::make_shared<ScriptedTransferService>();
        service->holdStart = true;
        QPointer<LanTransferDialog> dialog = open();
        ASSERT_TRUE(dialog);
        picture(dialog, QStringLiteral("preparing"));
        pressClose(dialog);
        ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }));
        service->startGate.open();

        service = std::make_shared<ScriptedTransferService>();
        // Read 0 answers with the unfinished default state and read 1 is held, so the window rests
        // in the running state while it is pictured.
        service->holdReadsFrom = 1;
        dialog = open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<LanTransferRunning>(dialog->shownState()); }));
        picture(dialog, QStringLiteral("running"));
        pressClose(dialog);
        ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }));
        service->readGate.open();

        service = std::make_shared<ScriptedTransferService>();
        service->startFailure = std::make_exception_ptr(LanTransferNetworkUnavailable());
        dialog = open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<LanTransferFailed>(dialog->shownState()); }));
        picture(dialog, QStringLiteral("failed"));
        pressClose(dialog);
        ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }));
    }
    // Direction, theme and language belong to the whole process; they are put back so that tests
    // run later do not inherit them.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    AppTheme::resetInstalled();
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

} // namespace
