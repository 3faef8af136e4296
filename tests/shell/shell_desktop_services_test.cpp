// The shell reaches the desktop's tray through the container it is built with: the tray a test (or
// the entry point) puts there is the one whose menu drives the shell and that the close hides into.
#include "core/database/app_database.h"
#include "core/database/sqlite_connection.h"
#include "core/desktop/desktop_service_providers.h"
#include "core/network/shared_http_client.h"
#include "core/services/backend_providers.h"
#include "core/services/process_work_admission_gate.h"
#include "core/update/auto_update_notifier.h"
#include "core/update/source_execution_activity.h"
#include "startup/source_execution_composition.h"
#include "shell/update_install_binding.h"
#include "core/desktop/tray_service.h"
#include "core/desktop/window_service.h"
#include "core/providers/provider_container.h"
#include "core/storage/preferences_providers.h"
#include "core/storage/preferences_store.h"
#include "shell/app_scaffold.h"
#include "shell/home_screen_composition.h"
#include "shell/window_top_strip.h"
#include "support/await.h"
#include "support/placeholder_home_page.h"
#include "support/temp_environment.h"

#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

// A tray that is there and records what is shown in it.
class PresentTray : public TrayPlatform {
public:
    // The last text the shell handed to the tray. It is the one call this fake remembers, so the
    // tests poll it to learn what the user would read; the calls that return a result just report
    // success.
    QString toolTip;
    bool setIcon(const QString&) override { return true; }
    void setToolTip(const QString& text) override { toolTip = text; }
    void setMenu(const std::vector<TrayMenuEntry>&) override {}
    void popUpMenu() override {}
    // Reporting a present tray matters to the first test: its close is expected to hide the window
    // into the tray.
    bool isPresent() const override { return true; }
    bool showMessage(const QString&, const QString&) override { return true; }
};

class ShellDesktopServices : public tarvo::test::TempEnvTest {};

TEST_F(ShellDesktopServices, TheTrayOfTheContainerCarriesTheShellsActionsAndTakesTheHiddenWindow)
{
    ProviderContainer container;
    // The placeholder page stands in for the real home page, and the override has to be in the
    // container before the shell is built from it.
    container.overrideWith(homeDestinationFactoryProvider, [](ProviderRef&) {
        return std::make_shared<HomeDestinationFactory>(HomeDestinationFactory{
            [](ProviderContainer&, QWidget* parent) -> HomeDestination* { return new tarvo::test::PlaceholderHomePage(parent); }});
    });
    auto platform = std::make_unique<PresentTray>();
    // Taken before the move below, which leaves the unique pointer null. It stays usable because
    // the test keeps its own share of the tray service until the end.
    PresentTray* shown = platform.get();
    auto tray = std::make_shared<TrayService>(std::move(platform));
    awaitTask(tray->initialize());
    ASSERT_TRUE(tray->isInitialized());
    // The container gets the same object the test holds, so handlers the shell installs on it can
    // be checked from here, even after the shell is gone.
    container.overrideWithValue(trayServiceProvider, tray);
    auto preferences = container.readShared(sharedPreferencesProvider);
    preferences->setBool(QStringLiteral("minimize_to_tray"), true);

    QMainWindow window;
    window.resize(1200, 720);
    WindowService::setWindow(&window);
    WindowService::setPreferences(preferences);
    // The window takes ownership of the shell through setCentralWidget, so the guarded pointer is
    // used: it turns null once the shell is deleted, whoever deletes it.
    QPointer<AppScaffold> shell = new AppScaffold(container, Brand::tarvo);
    // An empty exit keeps a quit through the shell from ending the test process.
    shell->setProcessExit([] {});
    window.setCentralWidget(shell);
    window.show();

    EXPECT_TRUE(tray->onShowDownloads) << "the tray's menu reaches the shell";
    EXPECT_TRUE(tray->onQuit);
    EXPECT_EQ(WindowService::hookOwner(), static_cast<const void*>(shell.data()))
        << "the shell holds the window's show preparation and persistence blocker";

    // This tray is there: the close with the tray setting on hides the window into it, and the
    // tray then tells that nothing is downloading.
    QPushButton* close = shell->strip()->findChild<QPushButton*>(QStringLiteral("window-control-close"));
    ASSERT_NE(close, nullptr);
    close->click();
    // Both conditions sit in one predicate, so they must hold at the same moment. The wait keeps
    // the event loop running for up to 5000 ms, which lets work queued by the click finish.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible() && shown->toolTip == trayTooltipForDownloads(0); }, 5000))
        << "visible: " << window.isVisible() << ", minimized: " << window.isMinimized() << ", tooltip: "
        << shown->toolTip.toStdString();
    awaitTask(WindowService::show());
    EXPECT_TRUE(window.isVisible()) << "the shell's show preparation does not hold the window back";

    // Deleted by hand while the tray, the window and the container still live, so the checks below
    // see what the shell's destruction cleared. Deleting a child widget also detaches it from its
    // parent, so the window does not delete it again.
    delete shell;
    EXPECT_FALSE(tray->onShowDownloads) << "a gone shell leaves no tray action behind";
    EXPECT_FALSE(tray->onQuit);
    EXPECT_EQ(WindowService::hookOwner(), nullptr) << "a gone shell leaves no window hook behind";
    // The window is a local of this test while the service's pointer is static, so it is cleared
    // before the window goes out of scope.
    WindowService::setWindow(nullptr);
}

// The tray's tooltip counts executions too, and follows them as their records change: one that
// starts listing while nothing downloads shows, and the tooltip goes back once it has finished.
TEST_F(ShellDesktopServices, TheTrayTooltipFollowsTheActiveExecutions)
{
    ProviderContainer container;
    container.overrideWith(homeDestinationFactoryProvider, [](ProviderRef&) {
        return std::make_shared<HomeDestinationFactory>(HomeDestinationFactory{
            [](ProviderContainer&, QWidget* parent) -> HomeDestination* { return new tarvo::test::PlaceholderHomePage(parent); }});
    });
    auto platform = std::make_unique<PresentTray>();
    PresentTray* shown = platform.get();
    auto tray = std::make_shared<TrayService>(std::move(platform));
    awaitTask(tray->initialize());
    container.overrideWithValue(trayServiceProvider, tray);
    bindSourceExecutions(container);
    const std::shared_ptr<db::AppDatabase> database = container.readShared(db::databaseProvider);

    // Declared after the container and the tray, so it is destroyed before them.
    AppScaffold shell(container, Brand::tarvo);
    UpdateInstallWorkParts parts;
    parts.preferences = container.readShared(sharedPreferencesProvider);
    parts.brandWord = QStringLiteral("tarvo");
    parts.gate = std::make_shared<ProcessWorkAdmissionGate>();
    AutoUpdateNotifierConfig config;
    config.updatesFolder = env.path(QStringLiteral("updates"));
    config.brandWord = QStringLiteral("tarvo");
    // Together with the empty endProcess below, this keeps the updater from launching another
    // program or ending the test process.
    config.startDetached = [](const QString&, const QStringList&) { return false; };
    config.endProcess = [] {};
    parts.updater = std::make_shared<AutoUpdateNotifier>(SharedHttpClient::instance(), config);
    parts.offers = container.readShared(appUpdateProvider);
    parts.database = database;
    parts.executions = container.readShared(sourceExecutionActivityProvider);
    parts.checkForUpdatesNow = []() -> QCoro::Task<bool> { co_return true; };
    shell.mountUpdateInstallWork(std::move(parts));
    // The zero text must be there before any row is written; otherwise the later change to one and
    // back would prove nothing, so a failure stops the test here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->toolTip == trayTooltipForDownloads(0); }, 5000)) << shown->toolTip.toStdString();

    // The statement is captured by value because the database may run it after this call's
    // argument is gone. Waiting on the future finishes each write before the next begins, which
    // keeps the session row ahead of the item that names it.
    const auto write = [&](const QString& sql) {
        awaitFuture(database->run<void>([sql](db::SqliteConnection& c) { c.execute(sql); }));
    };
    write(QStringLiteral("INSERT INTO playlist_execution_sessions (id, source_url, title, state, selection_mode, default_preset_json, "
                         "control_intent, organization_state) VALUES ('listing', 'https://a.invalid/p', 't', 'preparing', 'all', '{}', "
                         "'run', 'pending')"));
    // One session with one item still being listed, and no download added anywhere, so the
    // expected count of 1 can come only from the execution.
    write(QStringLiteral("INSERT INTO playlist_execution_items (execution_id, video_id, canonical_url, position, state) VALUES "
                         "('listing', 'v0', 'https://a.invalid/v', 0, 'enriching')"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown->toolTip == trayTooltipForDownloads(1); }, 5000)) << shown->toolTip.toStdString();
    // Only the session changes; its item stays 'enriching'. The count therefore has to fall from 1
    // to 0 on the session's state alone, without waiting for leftover items.
    write(QStringLiteral("UPDATE playlist_execution_sessions SET state = 'completed' WHERE id = 'listing'"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown->toolTip == trayTooltipForDownloads(0); }, 5000)) << shown->toolTip.toStdString();
}

} // namespace
