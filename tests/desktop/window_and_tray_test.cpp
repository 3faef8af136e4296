/*
 * Checks the window, keyboard and tray services against a real QMainWindow and a temporary
 * preferences file, with the platform's tray replaced by a recording fake. Geometry flows both
 * ways: saved values are fitted to the display when the window service initializes, and changes to
 * the window are written back after a delay or by a direct save. Shortcuts and tray items call a
 * hook where one is set; without one they act on the window themselves. The window and keyboard
 * services are static and keep state between calls, so the fixture resets them around each test.
 */
#include "core/config/brand_config.h"
#include "core/desktop/keyboard_service.h"
#include "core/desktop/tray_service.h"
#include "core/desktop/window_service.h"
#include "core/storage/preferences_store.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// One row of the table below: the saved geometry, where an empty value means nothing was stored,
// the display's size, and the size and position expected back. An empty position means the saved
// one is not used.
struct RestoreCase {
    std::optional<double> width;
    std::optional<double> height;
    std::optional<double> x;
    std::optional<double> y;
    double displayWidth;
    double displayHeight;
    QSizeF size;
    std::optional<QPointF> position;
};

TEST(WindowService, RestoresGeometryWithinTheDisplay)
{
    // A size is capped at nine tenths of the display and then raised to at least 1024 x 720. So
    // 3000 on a 1920 display gives 1728, and 2000 x 2000 on 1000 x 700 is cut to 900 x 630 and
    // raised to 1024 x 720, larger than the display. A position needs both coordinates; x may run
    // from -100 to less than the display width minus 100, so 1819 is kept while 1820 and -101 are
    // dropped.
    const std::vector<RestoreCase> cases = {
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1920, 1080, {1200, 800}, std::nullopt},
        {3000, 800, 10, 10, 1920, 1080, {1728, 800}, QPointF(10, 10)},
        {800, 600, std::nullopt, 5, 1920, 1080, {1024, 720}, std::nullopt},
        {2000, 2000, 0, 0, 1000, 700, {1024, 720}, QPointF(0, 0)},
        {1200, 800, 1820, 0, 1920, 1080, {1200, 800}, std::nullopt},
        {1200, 800, 1819, 0, 1920, 1080, {1200, 800}, QPointF(1819, 0)},
        {1200, 800, -100, -100, 1920, 1080, {1200, 800}, QPointF(-100, -100)},
        {1200, 800, -101, 0, 1920, 1080, {1200, 800}, std::nullopt},
    };
    for (const RestoreCase& c : cases) {
        // The function takes height before width, both for the window and for the display, while
        // the table lists width first. All of them are doubles, so a swap would compile without a
        // warning. The fallbacks of 800 and 1200 are filled in here by the caller.
        const RestoredWindowState state = WindowService::restoreWindowState(
            true, c.x, c.y, c.height.value_or(800), c.width.value_or(1200), c.displayHeight, c.displayWidth);
        EXPECT_EQ(state.size, c.size);
        EXPECT_EQ(state.position, c.position);
        EXPECT_TRUE(state.maximized);
    }
}

// Gives each test an empty preferences file and a window that is not yet shown, and ties the
// static services to both.
class DesktopServices : public TempEnvTest {
protected:
    void SetUp() override
    {
        // Clears what an earlier test may have left before the new store and window are set.
        WindowService::reset();
        preferences = std::make_shared<PreferencesStore>(env.path(QStringLiteral("support/prefs.json")));
        WindowService::setPreferences(preferences);
        window = std::make_unique<QMainWindow>();
        // The service gets a plain pointer; the fixture stays the owner of the window.
        WindowService::setWindow(window.get());
    }
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so both services are reset
        // while the window still exists.
        KeyboardService::reset();
        WindowService::reset();
    }
    std::shared_ptr<PreferencesStore> preferences;
    std::unique_ptr<QMainWindow> window;
};

TEST_F(DesktopServices, InitializeAppliesTheSavedGeometryAndAReloadKeepsIt)
{
    ASSERT_TRUE(preferences->setDouble(QStringLiteral("window_width"), 1300));
    ASSERT_TRUE(preferences->setDouble(QStringLiteral("window_height"), 750));
    ASSERT_TRUE(preferences->setDouble(QStringLiteral("window_x"), 40));
    ASSERT_TRUE(preferences->setDouble(QStringLiteral("window_y"), 30));
    awaitTask(WindowService::initialize(false));
    EXPECT_TRUE(window->isVisible());
    const QSize display = QGuiApplication::primaryScreen()->size();
    // The size depends on the display the test runs on, so it is worked out by the same function
    // instead of written down. On 1920 x 1080 the saved 1300 x 750 passes unchanged; on a smaller
    // display it may be cut.
    const RestoredWindowState expected =
        WindowService::restoreWindowState(false, 40, 30, 750, 1300, display.height(), display.width());
    EXPECT_EQ(window->size(), expected.size.toSize());
    EXPECT_EQ(window->pos(), QPoint(40, 30));
    EXPECT_EQ(window->windowTitle(), WindowService::windowTitle());
    EXPECT_EQ(window->minimumSize(), QSize(1024, 720));

    // Started again while shown (a reload): neither size nor position changes.
    window->resize(1100, 760);
    awaitTask(WindowService::initialize(false));
    EXPECT_EQ(window->size(), QSize(1100, 760));
}

TEST_F(DesktopServices, BackgroundStartHidesTheWindow)
{
    // Shown first because a new QMainWindow is hidden anyway, and the check below would then pass
    // without initialize() doing anything.
    window->show();
    awaitTask(WindowService::initialize(true));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(DesktopServices, GeometrySavesAreDebouncedAndCanBeBlocked)
{
    window->setGeometry(50, 60, 1100, 740);
    // Two requests in a row leave a save pending and write nothing yet; the values appear only
    // when the delay has run out.
    WindowService::saveWindowStateDebounced();
    WindowService::saveWindowStateDebounced();
    EXPECT_TRUE(WindowService::hasPendingSave());
    EXPECT_FALSE(preferences->containsKey(QStringLiteral("window_width")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return preferences->containsKey(QStringLiteral("window_width")); }, 3000)) << "waited for: preferences->containsKey(QStringLiteral(\"window_width\"))";
    EXPECT_EQ(preferences->getDouble(QStringLiteral("window_width")), 1100.0);
    EXPECT_EQ(preferences->getDouble(QStringLiteral("window_x")), 50.0);
    EXPECT_EQ(preferences->getBool(QStringLiteral("window_maximized")), false);

    // Hooks are registered under an address. Only the address of this variable counts, not its
    // value.
    int owner = 0;
    bool blocked = true;
    // The last hook is asked before a save and blocks it by returning true.
    WindowService::registerHooks(&owner, {}, [&] { return blocked; });
    window->setGeometry(70, 60, 1200, 740);
    WindowService::saveWindowStateDebounced();
    // A blocked request does not even start the delay, and the direct save that follows writes
    // nothing: the window is 1200 wide by now, but 1100 stays stored.
    EXPECT_FALSE(WindowService::hasPendingSave());
    awaitTask(WindowService::saveWindowState());
    EXPECT_EQ(preferences->getDouble(QStringLiteral("window_width")), 1100.0);
    // A blocker that throws blocks too.
    WindowService::registerHooks(&owner, {}, []() -> bool { throw std::runtime_error("blocker broke"); });
    awaitTask(WindowService::saveWindowState());
    EXPECT_EQ(preferences->getDouble(QStringLiteral("window_width")), 1100.0);
    int stranger = 0;
    // Clearing with an address that did not register the hooks leaves them in place, so the
    // throwing blocker still holds and 1100 remains.
    WindowService::clearHooks(&stranger);
    awaitTask(WindowService::saveWindowState());
    EXPECT_EQ(preferences->getDouble(QStringLiteral("window_width")), 1100.0);
    // With the owner's own address the hooks go, and the next save finally writes 1200.
    WindowService::clearHooks(&owner);
    awaitTask(WindowService::saveWindowState());
    EXPECT_EQ(preferences->getDouble(QStringLiteral("window_width")), 1200.0);
}

// The shown window's geometry is saved half a second after it moves or changes size, not only at a
// quit; a full-screen frame is never stored as the window's geometry, even by a quit's save.
TEST_F(DesktopServices, TheShownWindowSavesItsGeometryWhenItChangesButNeverItsFullScreenFrame)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // A key not yet written reads as -1, which matches none of the expected values, so the lambda
    // can be polled before the first save.
    const auto saved = [&](const char* key) { return preferences->getDouble(QString::fromLatin1(key)).value_or(-1); };
    window->setGeometry(80, 90, 1150, 760);
    // No save is requested here; the move and resize alone must lead to one. Waiting until nothing
    // is pending as well keeps a late save from reaching into the next step.
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved("window_width") == 1150.0 && !WindowService::hasPendingSave(); }, 5000));
    EXPECT_EQ(saved("window_height"), 760.0);
    EXPECT_EQ(saved("window_x"), 80.0);
    EXPECT_EQ(saved("window_y"), 90.0);

    window->showFullScreen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isFullScreen() && !WindowService::hasPendingSave(); }, 5000));
    // A direct save skips the delay, as a quit does. It must leave the earlier 1150 x 760 in place
    // while the window fills the screen.
    awaitTask(WindowService::saveWindowState());
    EXPECT_EQ(saved("window_width"), 1150.0);
    EXPECT_EQ(saved("window_height"), 760.0);

    window->showNormal();
    // Back in the normal state, changes are stored again, so full screen only suspends saving.
    window->setGeometry(100, 110, 1180, 770);
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved("window_width") == 1180.0 && !WindowService::hasPendingSave(); }, 5000));
    EXPECT_EQ(saved("window_x"), 100.0);
}

TEST_F(DesktopServices, ShortcutsRegisterOnceAndFallBackWithoutHooks)
{
    awaitTask(KeyboardService::initialize());
    // The second call must add nothing: registering twice would give 20 shortcuts on the window,
    // and a key press would then be ambiguous to Qt.
    awaitTask(KeyboardService::initialize());
    ASSERT_EQ(KeyboardService::registrations().size(), 10u);
    EXPECT_EQ(window->findChildren<QShortcut*>().size(), 10);
    EXPECT_EQ(KeyboardService::toPhysical('x'), Qt::Key_A);
    EXPECT_EQ(KeyboardService::toPhysical(','), Qt::Key_Comma);

    // Without hooks: Ctrl+W minimizes, Ctrl+Q closes the window after saving its geometry.
    window->setGeometry(20, 20, 1100, 730);
    window->show();
    EXPECT_TRUE(KeyboardService::trigger(QKeySequence(Qt::CTRL | Qt::Key_W)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isMinimized(); }, 2000)) << "waited for: window->isMinimized()";
    window->showNormal();
    EXPECT_TRUE(KeyboardService::trigger(QKeySequence(Qt::CTRL | Qt::Key_Q)));
    // The geometry is saved before the window closes, so once the window is gone the key must
    // already be there and needs no wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 2000)) << "waited for: !window->isVisible()";
    EXPECT_TRUE(preferences->containsKey(QStringLiteral("window_width")));

    // With hooks, each combination reaches its own.
    QStringList called;
    // The hooks are static and capture a local list by reference, so they may only be triggered
    // while this test runs.
    KeyboardService::onFind = [&] { called << QStringLiteral("find"); };
    KeyboardService::onPauseAll = [&] { called << QStringLiteral("pause"); };
    KeyboardService::onOpenPlayer = [&] { called << QStringLiteral("player"); };
    KeyboardService::onQuit = [&]() -> QCoro::Task<> {
        called << QStringLiteral("quit");
        co_return;
    };
    KeyboardService::trigger(QKeySequence(Qt::CTRL | Qt::Key_F));
    KeyboardService::trigger(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    KeyboardService::trigger(QKeySequence(Qt::CTRL | Qt::Key_P));
    KeyboardService::trigger(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Checked without waiting: each hook has run by the time trigger() returns, the quit coroutine
    // included, since it never suspends. Ctrl+Shift+P and Ctrl+P must stay apart, or "pause" and
    // "player" would be mixed up.
    EXPECT_EQ(called, (QStringList{QStringLiteral("find"), QStringLiteral("pause"), QStringLiteral("player"),
                                   QStringLiteral("quit")}));
}

// The hotkeys belong to the main window: pressed while another of the program's windows (the
// picture-in-picture, the capture popup) is the active one, they do nothing.
TEST_F(DesktopServices, ShortcutsActOnlyWhileTheMainWindowIsActive)
{
    awaitTask(KeyboardService::initialize());
    int finds = 0;
    KeyboardService::onFind = [&] { ++finds; };
    window->setGeometry(20, 20, 800, 600);
    window->show();
    QWidget other;
    other.setGeometry(900, 20, 300, 200);
    other.show();
    other.activateWindow();
    // Activation is up to the window system and takes effect later, so the key is sent only once
    // the other window really is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QTest::keyClick(&other, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(finds, 0);
    // The same key on the main window must count. This shows that the zero above came from the
    // inactive window and not from a shortcut that was never registered.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(finds, 1);
}

// Stands in for the platform's tray: it keeps what the service sends and lets a test choose
// whether the icon loads and whether a tray is present.
class FakeTray : public TrayPlatform {
public:
    bool iconOk = true;
    bool present = true;
    QString toolTip;
    // Each setMenu() call appends a menu, so the size counts rebuilds and back() is the menu now
    // shown.
    std::vector<std::vector<TrayMenuEntry>> menus;
    QStringList messages;
    bool setIcon(const QString&) override { return iconOk; }
    void setToolTip(const QString& text) override { toolTip = text; }
    void setMenu(const std::vector<TrayMenuEntry>& entries) override { menus.push_back(entries); }
    void popUpMenu() override {}
    bool isPresent() const override { return present; }
    bool showMessage(const QString& title, const QString&) override
    {
        messages << title;
        return true;
    }
};

TEST_F(DesktopServices, TrayMenuActionsReachTheShellAndQuitClosesWithoutOne)
{
    auto platform = std::make_unique<FakeTray>();
    // The tray service takes ownership of the fake. This pointer keeps access to it and is valid
    // only as long as the tray service lives.
    FakeTray* fake = platform.get();
    TrayService tray(std::move(platform));
    // The fake reports a tray as present from the start, so the false here comes from the missing
    // initialize().
    EXPECT_FALSE(awaitTask(tray.canHideWindow()));
    awaitTask(tray.initialize());
    ASSERT_TRUE(tray.isInitialized());
    EXPECT_EQ(fake->toolTip, WindowService::windowTitle() + QStringLiteral(" - Video Downloader"));
    ASSERT_EQ(fake->menus.size(), 1u);
    QStringList keys;
    for (const auto& entry : fake->menus.back())
        keys << entry.key;
    // Separators are entries with an empty key, so they show up here as empty strings.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("show"), QString(), QStringLiteral("new_download"),
                                 QStringLiteral("downloads"), QString(), QStringLiteral("settings"), QString(),
                                 QStringLiteral("quit")}));
    EXPECT_TRUE(awaitTask(tray.canHideWindow()));

    QStringList called;
    tray.onShowDownloads = [&] { called << QStringLiteral("downloads"); };
    // The signal is emitted as the platform would on a click. The handler's effect may come later,
    // hence the wait.
    Q_EMIT fake->menuItemClicked(QStringLiteral("downloads"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return called.size() == 1; }, 2000)) << "waited for: called.size() == 1";
    // The test never showed the window itself: choosing "downloads" brings it up as well as
    // calling the hook.
    EXPECT_TRUE(window->isVisible());

    awaitTask(tray.updateReadyAction(false, true));
    awaitTask(tray.updateReadyAction(false, true));
    // One menu from initialize() and one from the first call. The repeated call changes nothing
    // and must not rebuild the menu.
    EXPECT_EQ(fake->menus.size(), 2u);
    // The new entry comes second, right after "show". Its label is compared with itself, which
    // leaves the wording out and checks only the key and the flag.
    EXPECT_EQ(fake->menus.back()[1], (TrayMenuEntry{QStringLiteral("restart_update"), fake->menus.back()[1].label, false}));

    window->setGeometry(30, 30, 1111, 744);
    // No quit hook is set, so the service saves the geometry and closes the window itself. The
    // width 1111 is used nowhere else and so proves the save came from this quit.
    Q_EMIT fake->menuItemClicked(QStringLiteral("quit"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 2000)) << "waited for: !window->isVisible()";
    EXPECT_EQ(preferences->getDouble(QStringLiteral("window_width")), 1111.0);

    awaitTask(tray.updateDownloadStatus(3));
    EXPECT_EQ(fake->toolTip, trayTooltipForDownloads(3));
    // The tray can vanish after a successful start, so its presence is asked anew each time.
    // Hiding the window then would leave no icon to bring it back.
    fake->present = false;
    EXPECT_FALSE(awaitTask(tray.canHideWindow()));
}

TEST_F(DesktopServices, AFailingTrayIconLeavesTheTrayUnusable)
{
    auto platform = std::make_unique<FakeTray>();
    // Has to be set before the move, as initialize() is where the icon's result counts.
    platform->iconOk = false;
    TrayService tray(std::move(platform));
    awaitTask(tray.initialize());
    EXPECT_FALSE(tray.isInitialized());
    EXPECT_FALSE(awaitTask(tray.canHideWindow()));
    // The fake would answer true, so the false shows that the service does not pass messages to a
    // tray that failed to start.
    EXPECT_FALSE(tray.showMessage(QStringLiteral("t"), QStringLiteral("b")));
}

TEST(Tray, TooltipAndCloseAction)
{
    // Taken from the brand configuration, so the expected texts hold for whatever name is set
    // there.
    const QString name = BrandConfig::current().displayName();
    EXPECT_EQ(trayTooltipForDownloads(0), name);
    EXPECT_EQ(trayTooltipForDownloads(1), name + QStringLiteral(" \u2014 1 active download"));
    EXPECT_EQ(trayTooltipForDownloads(2), name + QStringLiteral(" \u2014 2 active downloads"));
    // With 0 and false as the first two arguments nothing keeps the program running, and closing
    // quits. With a count of 1 the last argument decides: true hides the window, false minimizes
    // it. The second argument is enough by itself, as (0, true, false) minimizes too.
    EXPECT_EQ(windowCloseAction(0, false, true), WindowCloseAction::quit);
    EXPECT_EQ(windowCloseAction(1, false, true), WindowCloseAction::hide);
    EXPECT_EQ(windowCloseAction(1, false, false), WindowCloseAction::minimize);
    EXPECT_EQ(windowCloseAction(0, true, false), WindowCloseAction::minimize);
}

} // namespace
