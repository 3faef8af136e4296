// The assistant as the program composes it: the shell over the queue on a real database file in a
// temporary home and the maker's backend faked on 127.0.0.1. Destination 2001 has no rail item
// yet, so the road goes through the shell's navigation the way a link would. A typed question
// starts a chat that the backend answers, and the chat is handed to support as a ticket. The test
// runs itself again in an X display and session bus of its own; each brand's screen is grabbed
// in light and dark, and once more after a live switch to Arabic.
#include "core/auth/data/cookie_snapshot_providers.h"
#include "core/l10n/localization.h"
#include "core/navigation/navigation_notifier.h"
#include "core/network/backend_client.h"
#include "core/network/telemetry_policy.h"
#include "core/services/backend_providers.h"
#include "core/storage/secure_credential_store.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "features/assistant/presentation/ai_chat_view.h"
#include "features/assistant/presentation/assistant_providers.h"
#include "features/assistant/presentation/assistant_screen.h"
#include "features/assistant/presentation/assistant_views.h"
#include "features/assistant/presentation/escalation_dialog.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "queue/queue_program_fixture.h"
#include "shell/app_scaffold.h"
#include "support/fake_backend.h"
#include "support/fake_backend_service.h"
#include "support/inner_session.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// A test here runs twice: the outer run only starts the inner one and reports its verdict, the
// inner one does the work. SetUp prepares nothing in the outer run, so each test must begin with
// runInside() and return when it is true.
class AssistantRoad : public ComposedQueueTest {
protected:
    static InnerSession session()
    {
        InnerSession s;
        s.ownNetwork = false;
        s.environment = {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}};
        return s;
    }
    bool runInside() { return runCurrentTestInside(session()); }

    void SetUp() override
    {
        if (!insideInnerSession()) {
            const QString unavailable = innerSessionUnavailable(session());
            if (!unavailable.isEmpty())
                GTEST_SKIP() << unavailable.toStdString();
            // Leaves the queue unset and the settings unread; the outer run needs neither.
            return;
        }
        Localization::instance().load(QStringLiteral("en"));
        // Both overrides go in before the first read of the container, so that nothing composed
        // below is built on the real backend service or on cookies found on the machine.
        container.overrideWithValue(backendServiceProvider, backendServiceOn(backend.baseUrl()));
        container.overrideWith(allPlatformCookiesProvider, [](ProviderRef&) {
            return std::make_shared<AsyncValue<QList<PlatformCookie>>>([]() -> QCoro::Task<QList<PlatformCookie>> { co_return {}; });
        });
        SettingsNotifier& settings = container.read(settingsProvider);
        // Settings load asynchronously; the queue is started only once they are there, and the
        // test begins only when its startup recovery is over.
        ASSERT_TRUE(QTest::qWaitFor([&] { return settings.isInitialized(); }, 10000));
        queue = std::make_unique<DownloadQueueStartup>(container);
        queue->start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return queue->holder()->pending().startupRecoveryDone; }, 60000));
    }
    void TearDown() override
    {
        AppTheme::resetInstalled();
        setThemeBrandOverride(std::nullopt);
        ComposedQueueTest::TearDown();
    }

    // The shell of a brand in a window, on the assistant destination.
    AssistantScreen* openAssistant(QMainWindow& window, Brand brand)
    {
        auto* shell = new AppScaffold(container, brand);
        // The window owns the shell and drops the one it held before. A second call on the same
        // window therefore ends the life of any AssistantScreen returned by the first.
        window.setCentralWidget(shell);
        window.resize(1400, 900);
        window.show();
        QTest::qWait(50);
        // The navigation state lives in the container and is shared by all shells built on it. In
        // the brand loop it already stands at the assistant, and each new shell has to show that
        // screen all the same.
        container.read(navigationProvider).navigateToTab(destination::assistant);
        AssistantScreen* screen = nullptr;
        // Fatal assertions work only in functions returning void, so a timeout is recorded as a
        // failure and null is returned; callers must check the pointer.
        if (!QTest::qWaitFor([&] { return (screen = qobject_cast<AssistantScreen*>(shell->transientDestination())) != nullptr; }, 10000))
            ADD_FAILURE() << "the assistant screen did not show";
        QTest::qWait(300);
        return screen;
    }

    // Requests and tickets pile up here for the whole test, so later steps compare with an earlier
    // count instead of a fixed number.
    FakeBackend backend;
};

} // namespace

// All parts share one container: the chat started first is the one escalated, reopened and
// pictured for every brand, until the Arabic part clears it.
TEST_F(AssistantRoad, AQuestionStartsAChatThatIsHandedToSupport)
{
    if (runInside())
        return;
    QMainWindow window;
    AssistantScreen* screen = openAssistant(window, Brand::tarvo);
    ASSERT_NE(screen, nullptr);
    auto* welcome = qobject_cast<AssistantWelcomeView*>(screen->content());
    ASSERT_NE(welcome, nullptr);
    QTest::keyClicks(welcome->field(), QStringLiteral("My download stops at 99%"));
    QTest::keyClick(welcome->field(), Qt::Key_Return);
    // chatView() is tested first because the welcome view is still in place right after Return;
    // only a chat that shows its messages ends the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->chatView() && screen->chatView()->shownState() == QLatin1String("messages"); }, 30000));
    // The whole object is compared, so any field added to the request body fails here as well.
    EXPECT_EQ(backend.requestsTo(QStringLiteral("/assistant/sessions"), QStringLiteral("POST")).at(0).json(),
              (QJsonObject{{QStringLiteral("message"), QStringLiteral("My download stops at 99%")}}));
    // Read only after the messages are shown, since the optional is dereferenced and needs a
    // started chat.
    const QString sessionId = *container.read(activeAiChatProvider).value();

    QPushButton* escalate = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (escalate = screen->findChild<QPushButton*>(QStringLiteral("assistant-escalate"))) != nullptr; }, 30000));
    // The click has to return before the dialog can be looked up, so the dialog must not be opened
    // with a blocking exec().
    escalate->click();
    EscalationDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = window.findChild<EscalationDialog*>()) != nullptr; }, 10000));
    const QString folder = buildDir() + QStringLiteral("/screenshots/assistant_road");
    QDir().mkpath(folder);
    dialog->grab().save(folder + QStringLiteral("/escalation-dialog.png"));
    QTest::keyClicks(dialog->subjectField(), QStringLiteral("Stuck at 99%"));
    QTest::keyClick(dialog->subjectField(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->findChild<QPushButton*>(QStringLiteral("assistant-escalated-badge")) != nullptr; }, 30000));
    // Exactly one ticket, so a Return that submitted twice would fail; the session id then ties it
    // to this chat.
    ASSERT_EQ(backend.tickets.size(), 1);
    EXPECT_EQ(backend.tickets[0].value(QStringLiteral("ai_session_id")).toString(), sessionId);

    // Leaving and coming back shows the same chat, fetched again.
    const int fetches = backend.countTo(QStringLiteral("/assistant/sessions/") + sessionId, QStringLiteral("GET"));
    // Leaves the assistant first, so that coming back is a real change of destination.
    container.read(navigationProvider).navigateToTab(destination::home);
    QTest::qWait(100);
    AssistantScreen* again = openAssistant(window, Brand::tarvo);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->contentIdentity(), QStringLiteral("chat_") + sessionId);
    // Showing the right identity is not enough: if the first visit made 2 GETs, a third must
    // arrive, which proves the chat was not merely redrawn from memory.
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.countTo(QStringLiteral("/assistant/sessions/") + sessionId, QStringLiteral("GET")) > fetches; }, 30000));

    // Each brand's chat, light and dark.
    for (Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        // Set before the themes are built below, because lightTheme() and darkTheme() are given no
        // brand of their own.
        setThemeBrandOverride(brand);
        for (Brightness brightness : {Brightness::light, Brightness::dark}) {
            AppTheme::install(*qApp, brightness == Brightness::light ? AppTheme::lightTheme() : AppTheme::darkTheme());
            // Lives for one picture, so its shell is gone before the next theme is installed.
            QMainWindow branded;
            AssistantScreen* shown = openAssistant(branded, brand);
            ASSERT_NE(shown, nullptr) << brandName(brand).toStdString();
            ASSERT_TRUE(QTest::qWaitFor([&] { return shown->chatView() && shown->chatView()->shownState() == QLatin1String("messages"); }, 30000));
            QTest::qWait(100);
            EXPECT_TRUE(branded.grab().save(QStringLiteral("%1/%2-%3.png")
                                                .arg(folder, brandName(brand), brightness == Brightness::light ? "light" : "dark")));
        }
    }
    // A live switch to Arabic, on the welcome view.
    setThemeBrandOverride(Brand::tarvo);
    // The loop above ended on dark.
    AppTheme::install(*qApp, AppTheme::lightTheme());
    // The container still holds the chat, so both the active chat and the view mode are reset
    // before the new shell is built; otherwise it would not open on the welcome view.
    container.read(activeAiChatProvider).set(std::nullopt);
    container.read(assistantViewModeProvider).set(AssistantViewMode::welcome);
    QMainWindow arabic;
    ASSERT_NE(openAssistant(arabic, Brand::tarvo), nullptr);
    Localization::instance().setLanguage(QStringLiteral("ar"), nullptr);
    // The switch is given time to reach the widgets through the event loop before the layout
    // direction is checked and the picture taken.
    QTest::qWait(600);
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(arabic.grab().save(folder + QStringLiteral("/tarvo-light-ar.png")));
    // TearDown does not touch the language, so it is put back here. Only EXPECTs stand between the
    // switch and this line, so a failed check cannot skip it.
    Localization::instance().setLanguage(QStringLiteral("en"), nullptr);
}
