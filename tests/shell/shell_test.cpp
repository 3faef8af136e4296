// The main window's shell: destinations per brand, the rail's rows and selection, the layout
// thresholds, and the shell itself taking a website deep link to its home page.
#include "core/theme/app_theme.h"
#include "features/downloads/domain/repositories/lan_transfer_service.h"
#include "core/database/app_database.h"
#include "core/database/sqlite_connection.h"
#include "core/database/queries/conversion_job_queries.h"
#include "support/conversion_queue_fakes.h"
#include "core/desktop/keyboard_service.h"
#include "core/platform/platform_channels.h"
#include "features/player/presentation/providers/player_providers.h"
#include "core/desktop/desktop_service_providers.h"
#include "core/desktop/power_event_service.h"
#include "core/desktop/tray_service.h"
#include "core/desktop/window_service.h"
#include "features/downloads/presentation/providers/download_list_providers.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/home/presentation/history/downloads_history_screen.h"
#include "features/home/presentation/list/download_list_toolbar.h"
#include "core/l10n/localization.h"
#include "core/storage/preferences_providers.h"
#include "core/storage/preferences_store.h"
#include "core/navigation/navigation_notifier.h"
#include "core/navigation/pending_website_download_deep_link.h"
#include "core/navigation/following_admission.h"
#include "core/config/brand_config.h"
#include "core/services/due_work_wake.h"
#include <QAccessible>
#include <QScrollArea>
#include <QSignalSpy>
#include "core/providers/provider_container.h"
#include "shell/app_scaffold.h"
#include "shell/home_screen_composition.h"
#include "shell/native_caption_surface_observer.h"
#include "shell/shell_banners.h"
#include "shell/shell_drop.h"
#include "shell/history_drawer_wrapper.h"
#include "core/binaries/binary_providers.h"
#include "features/player/presentation/providers/right_panel_notifier.h"
#include "core/network/network_monitor_service.h"
#include "core/widgets/app_global_banner.h"
#include <QLabel>
#include "shell/shell_quit.h"
#include "shell/update_install_binding.h"
#include "core/services/backend_providers.h"
#include "core/services/process_work_admission_gate.h"
#include "core/network/shared_http_client.h"
#include "core/update/auto_update_notifier.h"
#include "support/await.h"
#include "core/logging/app_logger.h"
#include "features/player/presentation/providers/desktop_pip_window_provider.h"
#include <QCoroSignal>
#include <QTimer>
#include "support/placeholder_home_page.h"
#include "shell/left_nav_rail.h"
#include "shell/shell_layout.h"
#include "shell/window_top_strip.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QTest>

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/test_paths.h"

namespace {

using namespace tarvo;
using tarvo::test::PlaceholderHomePage;
namespace layout = tarvo::shell_layout;

// Checks two layers with the same rule. The static resolver is run over a table of codes and
// brands, then a NavigationNotifier is driven to show that the rule is applied before the state
// changes. A code a brand does not offer falls back to 0: code 1 stays 1 for norpeqx and becomes 0
// for the other three, 1017 stays for pelkin alone, and 1016 becomes 0 for all four. A code such
// as 42 passes through unchanged.
TEST(Navigation, DestinationsEachBrandOffers)
{
    // Columns: tarvo, corvanta, norpeqx, pelkin.
    struct Case {
        int code;
        // Indexed by the same b as the brands array below, so the order of the columns and the
        // order of that array have to change together.
        int expected[4];
    };
    const Brand brands[4] = {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin};
    const std::vector<Case> cases = {
        {0, {0, 0, 0, 0}},          {1, {0, 0, 1, 0}},          {2, {0, 0, 2, 2}},
        {3, {3, 3, 3, 3}},          {42, {42, 42, 42, 42}},     {1000, {1000, 1000, 1000, 1000}},
        {1016, {0, 0, 0, 0}},       {1017, {0, 0, 0, 1017}},    {1018, {0, 0, 0, 1018}},
        {2001, {2001, 2001, 2001, 2001}}, {3000, {3000, 3000, 3000, 3000}},
    };
    // All 44 pairs are checked with EXPECT, so one wrong cell does not hide the others, and the
    // streamed text names the code and the brand of the cell that failed.
    for (const Case& c : cases)
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(NavigationConstants::resolveAvailableDestination(c.code, brands[b]), c.expected[b])
                << "code " << c.code << " brand " << brandName(brands[b]).toStdString();

    // The notifier starts at 0. Going to -1 or to 0 therefore leaves the state alone and emits
    // nothing.
    NavigationNotifier navigation(Brand::tarvo);
    int changes = 0;
    QObject::connect(&navigation, &NavigationNotifier::stateChanged, [&] { ++changes; });
    navigation.navigateToTab(-1);
    navigation.navigateToTab(0);
    EXPECT_EQ(changes, 0);
    // For tarvo 1017 resolves to 0, which is where the notifier already stands. The final count of
    // one change shows that this call was silent too, and that the move to 42 alone was announced.
    navigation.navigateToTab(1017);
    EXPECT_EQ(navigation.state(), 0);
    navigation.navigateToTab(42);
    EXPECT_EQ(navigation.state(), 42);
    // The state keeps the raw 42 while its label is home's: a code without a name of its own is
    // still a valid state and borrows home's label key.
    EXPECT_EQ(appDestinationSemanticLabelKey(42), QStringLiteral("navigation.home"));
    EXPECT_EQ(changes, 1);
}

// Covers the pure functions behind the rail without building a widget: which rows a brand gets and
// in which order, which row is lit for a current destination, and the name shown for a language
// code.
TEST(Rail, RowsAndTheRowLitForEachBrand)
{
    // Reduces the row specs to their codes. Comparing QLists is sensitive to order, so the
    // expectations below pin the sequence of the rows as well as their presence.
    const auto codes = [](Brand brand) {
        QList<int> out;
        for (const RailItemSpec& item : railItems(brand))
            out << item.code;
        return out;
    };
    EXPECT_EQ(codes(Brand::tarvo), (QList<int>{0, 3, 3000, 2000, 2001, 1014, 1000}));
    EXPECT_EQ(codes(Brand::corvanta), (QList<int>{0, 3, 3000, 2000, 2001, 1014, 1000}));
    // The common seven rows are those of tarvo. Here code 1 slips in directly after home; pelkin
    // puts 2 in that place and adds 1017 and 1018 after 3000.
    EXPECT_EQ(codes(Brand::norpeqx), (QList<int>{0, 1, 3, 3000, 2000, 2001, 1014, 1000}));
    EXPECT_EQ(codes(Brand::pelkin), (QList<int>{0, 2, 3, 3000, 1017, 1018, 2000, 2001, 1014, 1000}));

    struct Case {
        Brand brand;
        int current;
        int lit;
    };
    // The lit row need not equal the current code. Codes 4 and 999 light home, 1011 lights nothing
    // and gives -1, and 2 on norpeqx lights row 1, because that brand's rail has no row for 2
    // while pelkin's has.
    const std::vector<Case> cases = {
        {Brand::tarvo, 0, 0},      {Brand::tarvo, 4, 0},        {Brand::tarvo, 999, 0},    {Brand::tarvo, 3, 3},
        {Brand::tarvo, 1011, -1},  {Brand::tarvo, 1000, 1000},  {Brand::norpeqx, 2, 1},    {Brand::pelkin, 2, 2},
        {Brand::pelkin, 1017, 1017}, {Brand::tarvo, 2001, 2001}, {Brand::pelkin, 2001, 2001},
    };
    for (const Case& c : cases)
        EXPECT_EQ(railSelectedCode(c.brand, c.current), c.lit) << brandName(c.brand).toStdString() << " " << c.current;
    // The code nl comes back as it went in, while de is given by its name in its own language.
    EXPECT_EQ(railLanguageName(QStringLiteral("nl")), QStringLiteral("nl"));
    EXPECT_EQ(railLanguageName(QStringLiteral("de")), QStringLiteral("Deutsch"));
}

// Each brand's rail, as drawn: the assistant's row comes right after Support, in Support's group,
// named in the screen's language, and choosing it asks for the assistant.
TEST(Rail, TheAssistantFollowsSupportInItsGroupOnEveryBrand)
{
    // The two rows are found below by their English accessible names, so the language has to be
    // loaded before the rail is built. Localization is one instance for the whole process, hence
    // the unload at the end of the test.
    Localization::instance().load(QStringLiteral("en"));
    for (Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        SCOPED_TRACE(brandName(brand).toStdString());
        LeftNavRail rail(brand);
        rail.setExpanded(true);
        rail.resize(240, 900);
        rail.show();
        QList<int> chosen;
        QObject::connect(&rail, &LeftNavRail::destinationSelected, [&](int code) { chosen << code; });
        QPushButton* support = nullptr;
        QPushButton* assistant = nullptr;
        for (QPushButton* button : rail.itemButtons()) {
            if (button->accessibleName() == QLatin1String("Support"))
                support = button;
            if (button->accessibleName() == QLatin1String("Assistant"))
                assistant = button;
        }
        ASSERT_NE(support, nullptr);
        ASSERT_NE(assistant, nullptr);
        EXPECT_EQ(assistant->parentWidget(), support->parentWidget()) << "the same group";
        // The position in the parent's layout, which is the order the rows are laid out in.
        // Comparing two of these numbers means something only if both buttons share a parent,
        // which the expectation above establishes first.
        const auto indexIn = [](QWidget* w) { return w->parentWidget()->layout()->indexOf(w); };
        EXPECT_EQ(indexIn(assistant), indexIn(support) + 1);
        // Trimmed, so that spacing around the label in the button's text does not count as part of
        // the name.
        EXPECT_EQ(assistant->text().trimmed(), QStringLiteral("Assistant"));
        assistant->click();
        // Comparing with a list of one also shows that a single click announces the destination
        // once.
        EXPECT_EQ(chosen, QList<int>{destination::assistant});
    }
    Localization::instance().unload();
}

// In the narrow rail of an 800-pixel window the image brands' logo is drawn whole and in the
// middle: its header is as wide as the logo and stands clear of both edges of what the rail shows,
// in either direction, also when a short window makes the rail scroll.
TEST(Rail, TheNarrowRailShowsTheWholeLogoInItsMiddle)
{
    Localization::instance().load(QStringLiteral("en"));
    // Just the widget's own height changes between the two passes. The window height told to the
    // rail stays at 800 below, so the 420 pass makes the rows overflow without changing that
    // input.
    for (const int height : {800, 420}) {
        for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            // The right-to-left rail in the dark theme, the other in the light one.
            const Brightness brightness = direction == Qt::RightToLeft ? Brightness::dark : Brightness::light;
            AppTheme::install(*qApp, brightness == Brightness::dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
            for (Brand brand : {Brand::tarvo, Brand::corvanta}) {
                SCOPED_TRACE(brandName(brand).toStdString() + " " + std::to_string(height) +
                             (direction == Qt::RightToLeft ? " rtl" : ""));
                LeftNavRail rail(brand);
                rail.setLayoutDirection(direction);
                rail.setExpanded(false);
                rail.setBrightness(brightness);
                rail.setWindowHeight(800);
                rail.resize(layout::kRailCollapsedWidth, height);
                rail.show();
                // Lets pending layout and show events run, since the geometry read below would
                // otherwise be that of a rail not yet laid out.
                QCoreApplication::processEvents();
                auto* header = rail.findChild<QPushButton*>(QStringLiteral("rail_brand_header"));
                ASSERT_NE(header, nullptr);
                auto* scroll = rail.findChild<QScrollArea*>(QStringLiteral("rail-scroll"));
                ASSERT_NE(scroll, nullptr);
                // The measurements are made against the viewport and not the rail, because the
                // viewport is the part of the scroll area that is really shown; anything beyond it
                // is cut off.
                const QWidget* shown = scroll->viewport();
                EXPECT_LE(shown->width(), rail.width() - 1) << "the border stays outside";
                auto* mark = header->findChild<QLabel*>(QStringLiteral("rail_brand_logo"));
                ASSERT_NE(mark, nullptr);
                const int logo = mark->width();
                EXPECT_EQ(logo, 58);
                EXPECT_GE(header->width(), logo);
                // The logo's rectangle in viewport coordinates. QRect::right() is left + width -
                // 1, the last pixel inside, which is why the right edge is compared with the
                // viewport's width - 1.
                const QRect inView(mark->mapTo(shown, QPoint(0, 0)), mark->size());
                const int logoLeft = inView.left();
                const int logoRight = inView.right();
                EXPECT_GE(logoLeft, 0);
                EXPECT_LE(logoRight, shown->width() - 1);
                // Compares the gaps on both sides and allows two pixels for rounding. In a
                // viewport 70 wide, a logo of 58 at left 5 ends at 62, leaving gaps of 5 and 7,
                // which passes; at left 4 it ends at 61, the gaps are 4 and 8, and the check
                // fails.
                EXPECT_LE(std::abs(logoLeft - (shown->width() - 1 - logoRight)), 2) << "in the middle of the rail";
                // The rows are checked sideways only. In the 420 pass some may lie below the
                // visible part, which is what scrolling is for, but none may stick out to the left
                // or right.
                for (QPushButton* item : rail.itemButtons()) {
                    const QRect box(item->mapTo(shown, QPoint(0, 0)), item->size());
                    EXPECT_TRUE(box.left() >= 0 && box.right() <= shown->width() - 1) << item->accessibleName().toStdString();
                }
                // A picture for the eye, with brand, height and direction in its name so that the
                // eight passes do not overwrite each other. The result of save is not checked, so
                // the picture decides nothing about the test.
                rail.grab().save(tarvo::test::buildDir() + QStringLiteral("/screenshots/rail_narrow_%1_%2%3.png")
                                                             .arg(brandName(brand))
                                                             .arg(height)
                                                             .arg(direction == Qt::RightToLeft ? "_rtl" : ""));
            }
        }
    }
    // The installed theme and the style sheet belong to the application and not to the rail, so
    // they are put back for the tests that run after this one in the same process.
    AppTheme::resetInstalled();
    qApp->setStyleSheet(QString());
    Localization::instance().unload();
}

// A screen reader meets each rail row and the brand header as one button with its name, the lit
// row checked and selected, and a tap: the mark, the name, a row's trailing glyph and the lit row's
// indicator drawn on them are no nodes of their own.
TEST(Rail, EachRowAndTheBrandHeaderReadAsOneButtonWithItsName)
{
    Localization::instance().load(QStringLiteral("en"));
    for (Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        for (const bool expanded : {true, false}) {
            SCOPED_TRACE(brandName(brand).toStdString() + (expanded ? " wide" : " narrow"));
            LeftNavRail rail(brand);
            rail.setExpanded(expanded);
            // Home is selected before the nodes are read, because the checks below count on one
            // row being lit.
            rail.setSelectedDestination(destination::home);
            rail.resize(expanded ? layout::kRailExpandedWidth : layout::kRailCollapsedWidth, 900);
            rail.show();
            QList<int> chosen;
            QObject::connect(&rail, &LeftNavRail::destinationSelected, [&](int code) { chosen << code; });
            // The header comes out of itemButtons() together with the rows, so one loop covers
            // both; the two counters tell afterwards how many headers and how many lit nodes were
            // met.
            int headers = 0;
            int lit = 0;
            for (QPushButton* button : rail.itemButtons()) {
                const bool header = button->objectName() == QLatin1String("rail_brand_header");
                headers += header ? 1 : 0;
                const std::string name = button->accessibleName().toStdString();
                // Asks for the node a screen reader would get. Qt keeps the interface in its own
                // cache, so it is not deleted here.
                QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
                ASSERT_NE(node, nullptr) << name;
                EXPECT_EQ(node->role(), QAccessible::Button) << name;
                EXPECT_FALSE(node->text(QAccessible::Name).isEmpty());
                EXPECT_EQ(node->text(QAccessible::Name), button->accessibleName());
                // A label or glyph placed on the button as a child widget would by default show up
                // as a node below it, and the row would be read in pieces.
                EXPECT_EQ(node->childCount(), 0) << name << ": its parts read as nodes of their own";
                // Both states follow isChecked(), for the rows that are not lit just as for the
                // one that is: an unlit row must not claim to be selected either.
                EXPECT_EQ(node->state().checked, button->isChecked()) << name;
                EXPECT_EQ(node->state().selected, button->isChecked()) << name;
                lit += node->state().selected ? 1 : 0;
                ASSERT_NE(node->actionInterface(), nullptr) << name;
                // The first action has to be press for a checkable row as well as for the plain
                // header. value(0) gives an empty string when there are no actions, so a button
                // without one fails the comparison instead of reading past the end.
                EXPECT_EQ(node->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction())
                    << name << ": a tap, checkable or not";
                if (header) {
                    EXPECT_EQ(node->text(QAccessible::Name), BrandConfig::forBrand(brand).displayName());
                    // The action is run through the accessibility interface and not with click(),
                    // so this covers the path a screen reader takes. The list of chosen codes is
                    // new for each rail, and nothing was pressed in it before the header.
                    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                    EXPECT_EQ(chosen, QList<int>{destination::home}) << "the header's tap goes home";
                }
            }
            // Norpeqx has no button by the header's object name; the other three brands have
            // exactly one.
            EXPECT_EQ(headers, brand == Brand::norpeqx ? 0 : 1);
            // The header is counted here too, so it must not read as selected although its tap
            // leads to the same place as the lit row.
            EXPECT_EQ(lit, 1) << "home's row alone";
        }
    }
    Localization::instance().unload();
}

// Tests both sides of each edge. The rail is wide from 1120 on and short up to and including 800;
// at that same height of 800 the pelkin rail is compact and the tarvo rail is not.
TEST(ShellLayout, RailAndRightPanelThresholds)
{
    EXPECT_FALSE(layout::railExpanded(1119));
    EXPECT_TRUE(layout::railExpanded(1120));
    EXPECT_TRUE(layout::railShort(800));
    EXPECT_FALSE(layout::railShort(801));
    EXPECT_TRUE(layout::railCompact(Brand::pelkin, 800));
    EXPECT_FALSE(layout::railCompact(Brand::tarvo, 800));

    struct Case {
        int width;
        layout::RightPanelLayout expected;
    };
    // The widths sit right at the edges. At 1500 the first value is 360 and at 1499 it drops to
    // 320. From 1160 to 1159 the 320 stays, but the last value falls to 0 and two of the flags
    // swap. At 300 the first value shrinks to the width itself.
    const std::vector<Case> cases = {
        {1500, {360, true, true, false, 360}}, {1499, {320, true, true, false, 320}},
        {1160, {320, true, true, false, 320}}, {1159, {320, false, true, true, 0}},
        {300, {300, false, true, true, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layout::rightPanelLayout(c.width, true, true), c.expected) << c.width;
    // Not wanted or not eligible: hidden, no inset.
    EXPECT_FALSE(layout::rightPanelLayout(1600, true, false).visible);
    EXPECT_EQ(layout::rightPanelLayout(1600, false, true).rightInset, 0);
    // The panel is ruled out by destination and not only by width: 3 and 1017 never have it, while
    // 1018, which shares the 1017 row's brand, does.
    EXPECT_FALSE(layout::panelEligibleDestination(3));
    EXPECT_FALSE(layout::panelEligibleDestination(1017));
    EXPECT_TRUE(layout::panelEligibleDestination(1018));
}

// Adds nothing to TempEnvTest. It gives the group its name and the temporary environment, whose
// env the tests below use for files and folders.
class Shell : public tarvo::test::TempEnvTest {};

// The shell's routing is tested against a stand-in home that records what reaches it.
void usePlaceholderHome(ProviderContainer& container)
{
    // Replaces the factory and not a finished page, so the shell still makes its home in its own
    // way and passes its own parent. The tests that use this call it before building the
    // AppScaffold, because the shell finds its home through the container.
    container.overrideWith(homeDestinationFactoryProvider, [](ProviderRef&) {
        return std::make_shared<HomeDestinationFactory>(HomeDestinationFactory{
            [](ProviderContainer&, QWidget* parent) -> HomeDestination* { return new PlaceholderHomePage(parent); }});
    });
}

TEST_F(Shell, KeepsHomeMountedAndRoutesADeepLinkToIt)
{
    // Declared before the window on purpose. Locals are destroyed in reverse order, so the window
    // and the shell it owns as central widget go first, while the container the shell was given
    // still exists. The other tests here keep the same order.
    ProviderContainer container;
    usePlaceholderHome(container);
    QMainWindow window;
    window.resize(1280, 720);
    auto* shell = new AppScaffold(container, Brand::tarvo);
    window.setCentralWidget(shell);
    window.show();

    // A request parked before the shell existed is taken once.
    auto& pending = container.read(pendingWebsiteDownloadDeepLinkProvider);
    pending.publish(WebsiteDownloadDeepLinkRequest::fromUri(QUrl(QStringLiteral("tarvo://download?url=http%3A%2F%2F127.0.0.1%3A9%2Fa.mp4"))));
    auto* home = qobject_cast<PlaceholderHomePage*>(shell->home());
    ASSERT_NE(home, nullptr);
    // The handover runs through the event loop, so the test waits for it with a limit instead of
    // checking at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !home->receivedLinks().isEmpty(); }, 5000));
    EXPECT_EQ(home->receivedLinks(), QStringList{QStringLiteral("http://127.0.0.1:9/a.mp4")});
    // The slot is empty after the handover. A request left in it could be taken a second time.
    EXPECT_FALSE(pending.request());

    // Away from home and back: the same home page, a new transient page per visit.
    shell->handleNavigationTap(1000);
    EXPECT_EQ(shell->currentDestination(), 1000);
    // A QPointer turns null when its widget is destroyed, which makes it possible to ask further
    // down whether the old page is really gone.
    QPointer<QWidget> settings = shell->transientDestination();
    ASSERT_TRUE(settings);
    shell->handleNavigationTap(2000);
    // Runs the event loop for a moment, so that a deletion left to it has happened before the
    // pointer is looked at.
    QTest::qWait(10);
    EXPECT_FALSE(settings);
    shell->handleNavigationTap(3000);
    // The browser differs from the transient pages: once visited it stays mounted, as the check
    // after the return home shows again.
    EXPECT_TRUE(shell->browserMounted());

    // A link that arrives while another destination shows brings home back.
    pending.publish(WebsiteDownloadDeepLinkRequest::fromUri(QUrl(QStringLiteral("tarvo://download?url=http%3A%2F%2F127.0.0.1%3A9%2Fb.mp4"))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return home->receivedLinks().size() == 2; }, 5000));
    EXPECT_EQ(shell->currentDestination(), 0);
    // Compares the pointer: coming back shows the home page from the start of the test and not a
    // new one, so what it recorded earlier is still there.
    EXPECT_EQ(home, qobject_cast<PlaceholderHomePage*>(shell->home()));
    EXPECT_TRUE(shell->browserMounted());

    // The rail follows the window's width.
    window.resize(1119, 720);
    QTest::qWait(10);
    EXPECT_FALSE(shell->rail()->expanded());
    window.resize(1120, 720);
    QTest::qWait(10);
    EXPECT_TRUE(shell->rail()->expanded());
}

// Codes the destination table does not name show the downloads history, labelled as home, as
// 4 to 999 do; a named code keeps its own screen.
TEST_F(Shell, CodesWithoutAScreenOfTheirOwnShowTheDownloadsHistory)
{
    ProviderContainer container;
    usePlaceholderHome(container);
    QMainWindow window;
    window.resize(1280, 720);
    auto* shell = new AppScaffold(container, Brand::tarvo);
    window.setCentralWidget(shell);
    window.show();
    // True if the page on show is the history or contains it, as the screen may be wrapped in
    // another widget. With no transient page it is false and not an error.
    const auto history = [&] {
        QWidget* page = shell->transientDestination();
        return page && (qobject_cast<DownloadsHistoryScreen*>(page) || page->findChild<DownloadsHistoryScreen*>());
    };
    // Several of these lie right beside a code that has a row on the rail: 1001 next to 1000, 2002
    // next to 2001, 3001 next to 3000. A lookup by range instead of by exact code would show up
    // here.
    for (const int code : {7, 999, 1001, 1012, 1500, 2002, 3001}) {
        SCOPED_TRACE(code);
        shell->handleNavigationTap(code);
        EXPECT_TRUE(history());
        // Both sides go through the same translation call, so the comparison holds whichever
        // language is loaded, or none.
        EXPECT_EQ(shell->findChild<QStackedWidget*>(QStringLiteral("app-destination-route"))->accessibleName(),
                  Localization::instance().tr(QStringLiteral("navigation.home")));
    }
    // The loop ended on the history, so this also shows that a named destination replaces the page
    // that was there.
    shell->handleNavigationTap(destination::settings);
    EXPECT_FALSE(history()) << "the settings keep their own screen";
}

// A picture-in-picture window that ends only when the test lets it, or fails to.
class HeldPipWindow final : public DesktopPipWindow {
public:
    // Single shot, so one release() ends one wait and the timer does not keep firing afterwards.
    HeldPipWindow() { m_release.setSingleShot(true); }
    DesktopPipSessionPhase phase() const override { return m_phase; }
    QString createSessionId() override { return QStringLiteral("held"); }
    QCoro::Task<> open(DesktopPipLaunchRequest) override { co_return; }
    // Suspends until the test lets it go. The count goes up before the wait, so the test can see
    // that the ending was asked for while it is still pending. The phase turns idle before the
    // possible throw, so a failed ending also leaves no session active, and a later link has
    // nothing to wait for.
    QCoro::Task<> requestTerminal() override
    {
        ++terminalRequests;
        co_await qCoro(&m_release, &QTimer::timeout);
        m_phase = DesktopPipSessionPhase::idle;
        if (failEnding)
            throw std::runtime_error("window gone");
    }
    void completeTerminal(const QString&) override { m_phase = DesktopPipSessionPhase::idle; }
    // Fires on the next turn of the event loop and not inside this call. It has to come after
    // requestTerminal() has begun to wait: a timeout nobody awaits is lost, and the coroutine
    // would then stay suspended.
    void release() { m_release.start(0); }
    bool failEnding = false;
    int terminalRequests = 0;

private:
    // Starts active, so that the shell finds a session it has to end as soon as the first link
    // arrives.
    DesktopPipSessionPhase m_phase = DesktopPipSessionPhase::active;
    QTimer m_release;
};

// A website link brings the window back from picture-in-picture before home takes it; a window
// that cannot end its session still lets the link through, with a warning.
TEST_F(Shell, AWebsiteLinkEndsPictureInPictureBeforeHomeTakesIt)
{
    // The successful pass has to come first. The log is shared by both passes, so a warning from a
    // failing first pass could still be among the recent entries when the second pass expects
    // none.
    for (const bool failEnding : {false, true}) {
        SCOPED_TRACE(failEnding ? "ending fails" : "ending succeeds");
        ProviderContainer container;
        usePlaceholderHome(container);
        // The test keeps its own share of the window, so it can watch the request count and
        // release the wait while the container hands out the same object.
        auto pip = std::make_shared<HeldPipWindow>();
        pip->failEnding = failEnding;
        container.overrideWithValue<DesktopPipWindow>(desktopPipWindowProvider, pip);
        QMainWindow window;
        window.resize(1280, 720);
        auto* shell = new AppScaffold(container, Brand::tarvo);
        window.setCentralWidget(shell);
        window.show();
        auto* home = qobject_cast<PlaceholderHomePage*>(shell->home());
        ASSERT_NE(home, nullptr);
        // Moves away from home first. Otherwise the destination would be 0 all along, and neither
        // the waiting nor the return could be told from it.
        shell->handleNavigationTap(1000);

        container.read(pendingWebsiteDownloadDeepLinkProvider)
            .publish(WebsiteDownloadDeepLinkRequest::fromUri(QUrl(QStringLiteral("tarvo://download?url=http%3A%2F%2F127.0.0.1%3A9%2Fp.mp4"))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return pip->terminalRequests == 1; }, 5000));
        // Gives the shell a chance to go on too early. Without it the two checks below would pass
        // merely because nothing had been processed yet.
        QCoreApplication::processEvents();
        EXPECT_TRUE(home->receivedLinks().isEmpty()) << "home waits for the window to come back";
        EXPECT_EQ(shell->currentDestination(), 1000);

        pip->release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !home->receivedLinks().isEmpty(); }, 5000));
        EXPECT_EQ(home->receivedLinks(), QStringList{QStringLiteral("http://127.0.0.1:9/p.mp4")});
        EXPECT_EQ(shell->currentDestination(), 0);
        // One comparison covers both passes: the warning must be in the log when the ending failed
        // and must be absent when it succeeded.
        EXPECT_EQ(appLogger().getRecentLogs(40).contains(QStringLiteral("[Website handoff] restore PiP failed")), failEnding);

        // Once the session is idle a later link goes straight through.
        container.read(pendingWebsiteDownloadDeepLinkProvider)
            .publish(WebsiteDownloadDeepLinkRequest::fromUri(QUrl(QStringLiteral("tarvo://download?url=http%3A%2F%2F127.0.0.1%3A9%2Fq.mp4"))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return home->receivedLinks().size() == 2; }, 5000));
        // Still one request after the second link: an idle window is not asked to end again.
        EXPECT_EQ(pip->terminalRequests, 1);
    }
}

// Runs the real close button of the top strip through to what becomes of the window, the database
// and the stored geometry. The two cases differ in the tray preference alone.
TEST_F(Shell, CloseButtonQuitsOrMinimizesByTheTraySetting)
{
    struct Case {
        const char* name;
        bool minimizeToTray;
        bool quits;
    };
    // Offscreen there is no tray: with the setting on, the window minimizes instead of hiding.
    for (const Case& c : {Case{"tray setting off: quit", false, true}, Case{"tray setting on, no tray: minimize", true, false}}) {
        ProviderContainer container;
        usePlaceholderHome(container);
        auto preferences = container.readShared(sharedPreferencesProvider);
        preferences->setBool(QStringLiteral("minimize_to_tray"), c.minimizeToTray);
        // The preferences outlive the container, so the width stored by the first case would
        // satisfy the second one's check if it were not removed.
        preferences->remove(QStringLiteral("window_width"));
        QMainWindow window;
        window.resize(1300, 740);
        // WindowService keeps this pointer in static state. It is taken back at the end of each
        // case, before the window on the stack goes out of scope, so that no later code reaches a
        // destroyed window.
        WindowService::setWindow(&window);
        WindowService::setPreferences(preferences);
        auto* shell = new AppScaffold(container, Brand::tarvo);
        int exits = 0;
        // Puts a counter in place of ending the process. Without it the quitting case would end
        // the test program itself.
        shell->setProcessExit([&] { ++exits; });
        window.setCentralWidget(shell);
        window.show();
        QTest::qWait(20);
        // A write queued just before the quit still reaches the file.
        auto& database = container.read(db::databaseProvider);
        QFuture<int> write = database.run<int>([](db::SqliteConnection&) { return 1; });

        QPushButton* close = shell->strip()->findChild<QPushButton*>(QStringLiteral("window-control-close"));
        ASSERT_NE(close, nullptr);
        close->click();
        // Waits for either outcome and leaves it to the next lines to say which was right, so a
        // wrong outcome fails there at once instead of running into the time limit.
        EXPECT_TRUE(QTest::qWaitFor([&] { return exits > 0 || window.isMinimized(); }, 5000)) << c.name;
        EXPECT_EQ(exits, c.quits ? 1 : 0) << c.name;
        EXPECT_TRUE(window.isVisible()) << c.name;
        if (c.quits) {
            // The future shows that the queued job was run and not dropped, and the closed
            // database shows that the quit went on to the end of its flush.
            EXPECT_TRUE(write.isFinished()) << c.name;
            EXPECT_TRUE(database.isClosed()) << c.name;
        } else {
            EXPECT_TRUE(window.isMinimized()) << c.name;
        }
        // Either way the geometry is stored for the next start.
        EXPECT_EQ(preferences->getDouble(QStringLiteral("window_width")).value_or(0), 1300) << c.name;
        // The program's own close (a quit ending the event loop) is not held up.
        window.showNormal();
        EXPECT_TRUE(window.close()) << c.name;
        WindowService::setWindow(nullptr);
    }
}

// Drives ShellQuit with made-up counts and answers. The first question carries the active work,
// the second the running conversions; each appears only if its count is above zero, and a no ends
// the round. With 2 and 1 and two yeses the counts asked are "2" and "1" and the program exits;
// with 2 and 2 and a no to the second question it stays.
TEST_F(Shell, QuittingOverRunningWorkAsksFirstAndANoKeepsTheProgram)
{
    Localization::instance().load(QStringLiteral("en"));
    struct Case {
        const char* name;
        int activeWork;
        int converting;
        QList<bool> answers;        // in the order the questions come
        QStringList expectedTitles; // the questions asked
        QStringList expectedCounts; // the count each question carries
        bool quits;
    };
    const QString downloads = QStringLiteral("Downloads in progress");
    const QString conversions = QStringLiteral("Conversions in progress");
    const std::vector<Case> cases = {
        {"nothing running: no question", 0, 0, {}, {}, {}, true},
        {"downloads, declined", 3, 0, {false}, {downloads}, {"3"}, false},
        {"downloads, confirmed", 3, 0, {true}, {downloads}, {"3"}, true},
        {"two converting, second declined", 2, 2, {true, false}, {downloads, conversions}, {"2", "2"}, false},
        {"one converting one queued, both confirmed", 2, 1, {true, true}, {downloads, conversions}, {"2", "1"}, true},
    };
    for (const Case& c : cases) {
        ProviderContainer container;
        int exits = 0;
        QStringList titles;
        QStringList messages;
        int shows = 0;
        ShellQuit::Work work;
        // Copied into locals and captured by value, so the coroutines carry their own numbers and
        // do not depend on the table.
        const int active = c.activeWork;
        const int converting = c.converting;
        work.activeWorkCount = [active]() -> QCoro::Task<int> { co_return active; };
        work.runningConversionCount = [converting]() -> QCoro::Task<int> { co_return converting; };
        QList<bool> answers = c.answers;
        work.confirm = [&](QString title, QString message, QString confirmLabel) -> QCoro::Task<bool> {
            titles << title;
            messages << message;
            EXPECT_TRUE(confirmLabel == QStringLiteral("Quit anyway")) << confirmLabel.toStdString();
            // A question beyond the prepared answers counts as a no. It then shows up as a wrong
            // list of titles, not as a read from an empty list.
            co_return answers.isEmpty() ? false : answers.takeFirst();
        };
        work.showWindow = [&] { ++shows; };
        ShellQuit quit(container, [&] { ++exits; }, work);

        QCoro::Task<> quitting = quit.quitNow(QStringLiteral("tray menu"));
        test::awaitTask(std::move(quitting));
        EXPECT_EQ(exits, c.quits ? 1 : 0) << c.name;
        EXPECT_EQ(titles, c.expectedTitles) << c.name;
        // The window is brought up once for each question and not at all when nothing is asked: a
        // question on a window hidden in the tray would not be seen.
        EXPECT_EQ(shows, c.expectedTitles.size()) << c.name;
        // Bounded by both lists, so a wrong number of questions, already reported by the titles,
        // does not lead to an index past the end. The space after the count keeps an expected 3
        // from matching a message that begins with 30.
        for (int i = 0; i < messages.size() && i < c.expectedCounts.size(); ++i)
            EXPECT_TRUE(messages[i].startsWith(c.expectedCounts[i] + QLatin1Char(' '))) << c.name << ": " << messages[i].toStdString();
        if (!c.quits) {
            // A declined quit can be asked again, and a yes then ends the program.
            answers = {true, true};
            // Uses the same ShellQuit object, so this shows that a declined round leaves nothing
            // behind that would block the next. Two yeses are ready because a case with
            // conversions asks both questions again.
            QCoro::Task<> again = quit.quitNow(QStringLiteral("keyboard shortcut"));
            test::awaitTask(std::move(again));
            EXPECT_EQ(exits, 1) << c.name;
        }
    }
}

// A write queued before the quit lands in the file even when it outlasts the limit of the other
// flush steps: the database drains under a bound of its own, then closes.
TEST_F(Shell, AQuitDrainsTheWritesQueuedBeforeItPastTheFlushLimitThenClosesTheDatabase)
{
    ProviderContainer container;
    int exits = 0;
    ShellQuit quit(container, [&] { ++exits; });
    db::AppDatabase& database = container.read(db::databaseProvider);
    QString file;
    // Runs as a queued job of the database, apart from the test's own thread. The variable file is
    // written in there, so it may be read only after the future has finished, which is asserted
    // before the file is opened.
    QFuture<qint64> write = database.run<qint64>([&file](db::SqliteConnection& connection) {
        file = connection.filePath();
        // One second longer than the limit of the other flush steps. A quit that held the database
        // to that same limit would move on before the insert had run.
        QThread::msleep(ShellQuit::kFlushLimitMs + 1000);
        connection.execute(QStringLiteral("CREATE TABLE quit_marker (id INTEGER)"));
        return connection.execute(QStringLiteral("INSERT INTO quit_marker (id) VALUES (7)"));
    });

    test::awaitTask(quit.quitNow(QStringLiteral("tray menu")));
    EXPECT_EQ(exits, 1);
    ASSERT_TRUE(write.isFinished());
    // The insert reports one changed row. result() would block on an unfinished future, which is
    // why the finish is asserted first and a failure there ends the test instead of hanging it.
    EXPECT_EQ(write.result(), 1);
    EXPECT_TRUE(database.isClosed());
    // Reads through a connection of its own, after the database has closed, so the 7 must come
    // from the file and not from anything the first connection still held.
    db::SqliteConnection reader;
    reader.open(file);
    const db::SqlValue marker = reader.selectValue(QStringLiteral("SELECT id FROM quit_marker"));
    ASSERT_TRUE(std::holds_alternative<qint64>(marker));
    EXPECT_EQ(std::get<qint64>(marker), 7);
}

// A picture-in-picture window that hands back a last state when the quit ends its session.
class QuittingPipWindow final : public DesktopPipWindow {
public:
    // The state to hand back is fixed at construction. The window reports itself active from then
    // on, so a quit finds a session to end, and disposeForQuit() is the one call that gives the
    // state away.
    explicit QuittingPipWindow(std::optional<DesktopPipPlaybackState> last) : m_last(std::move(last)) {}
    DesktopPipSessionPhase phase() const override { return DesktopPipSessionPhase::active; }
    QString createSessionId() override { return QStringLiteral("quitting"); }
    QCoro::Task<> open(DesktopPipLaunchRequest) override { co_return; }
    QCoro::Task<> requestTerminal() override { co_return; }
    void completeTerminal(const QString&) override {}
    QCoro::Task<std::optional<DesktopPipPlaybackState>> disposeForQuit() override { co_return m_last; }

private:
    std::optional<DesktopPipPlaybackState> m_last;
};

// Quitting while a video plays in the picture-in-picture window keeps where it stood as the
// download's resume point, but only for the session the overlay handed to that window.
TEST_F(Shell, QuittingDuringPictureInPictureKeepsTheOverlaysResumePoint)
{
    // The overlay's session is pip-1 in each case; the window reports its own session, position
    // 42000 and a length. With pip-1 and a length of 100000 the resume point becomes 42000. With
    // pip-2 the state belongs to another session, and with a length of 0 the position cannot be
    // set against a length, so both keep nothing.
    struct Case {
        const char* name;
        QString windowSession;
        qint64 durationMs;
        std::optional<qint64> resumeAtMs;
    };
    const std::vector<Case> cases = {
        {"the overlay's session", QStringLiteral("pip-1"), 100000, 42000},
        {"another session", QStringLiteral("pip-2"), 100000, std::nullopt},
        {"a length not known", QStringLiteral("pip-1"), 0, std::nullopt},
    };
    qint64 downloadId = 700;
    for (const Case& c : cases) {
        // The preferences outlive a container, so each case plays a download of its own.
        ++downloadId;
        ProviderContainer container;
        DesktopPipPlaybackState last;
        last.sessionId = c.windowSession;
        last.positionMs = 42000;
        last.durationMs = c.durationMs;
        last.playing = true;
        // Overridden before the first read. The read further down then creates the instance, so
        // the quit meets a window service that exists already.
        container.overrideWithValue<DesktopPipWindow>(desktopPipWindowServiceProvider, std::make_shared<QuittingPipWindow>(last));
        // The program builds the window service when its playback mounts, long before a quit.
        container.read(desktopPipWindowServiceProvider);
        // Watched marks are not at stake here: the resume points live in the preferences.
        container.overrideWith(playerDownloadRepositoryProvider, [](ProviderRef&) { return std::shared_ptr<DownloadRecordUpdates>(); });
        // The overlay's own record of what plays: the download the resume point is stored under,
        // and the session the window's last state has to match.
        MiniVideoPlayerState video;
        video.download.id = downloadId;
        video.playerId = QStringLiteral("overlay");
        video.sessionId = QStringLiteral("pip-1");
        container.read(miniVideoPlayerStateProvider).set(video);
        int exits = 0;
        ShellQuit quit(container, [&] { ++exits; });

        test::awaitTask(quit.quitNow(QStringLiteral("tray menu")));
        EXPECT_EQ(exits, 1) << c.name;
        const std::optional<WatchProgress> kept = container.read(playbackCoreProvider).watchProgress(downloadId);
        // Presence is compared first and the position only when both sides have one, since reading
        // an empty optional would be undefined.
        EXPECT_EQ(kept.has_value(), c.resumeAtMs.has_value()) << c.name;
        if (kept && c.resumeAtMs) {
            EXPECT_EQ(kept->positionMs, *c.resumeAtMs) << c.name;
        }
    }
}

// The tray setting is off, which with nothing running means quit. One piece of active work turns
// the close into a minimize, so a click on the close button cannot end a download.
TEST_F(Shell, ClosingWithRunningWorkKeepsTheProgramEvenWithTheTraySettingOff)
{
    ProviderContainer container;
    auto preferences = container.readShared(sharedPreferencesProvider);
    preferences->setBool(QStringLiteral("minimize_to_tray"), false);
    QMainWindow window;
    window.resize(900, 600);
    WindowService::setWindow(&window);
    WindowService::setPreferences(preferences);
    window.show();
    int exits = 0;
    int questions = 0;
    ShellQuit::Work work;
    work.activeWorkCount = []() -> QCoro::Task<int> { co_return 1; };
    // Would say yes if it were asked, so a wrongly asked question would lead to an exit and be
    // caught by both counters.
    work.confirm = [&](QString, QString, QString) -> QCoro::Task<bool> {
        ++questions;
        co_return true;
    };
    ShellQuit quit(container, [&] { ++exits; }, work);
    QCoro::Task<> closing = quit.onWindowClose();
    test::awaitTask(std::move(closing));
    // Offscreen there is no tray to hide in, so the window minimizes; nothing is asked or ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isMinimized(); }, 5000));
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(questions, 0);
    window.showNormal();
    WindowService::setWindow(nullptr);
}

// Compares the shell's two counts over the same queue. Four conversions are held and one is
// cancelled, which leaves three for the running count.
TEST_F(Shell, ConversionsProbingOrConvertingAreWhatTheSecondQuestionCounts)
{
    ProviderContainer container;
    usePlaceholderHome(container);
    // Three jobs run; a fourth was cancelled and no longer counts.
    QTemporaryDir inputs;
    // The queue is put in place before the shell is built, so that the shell and the test work on
    // the same one.
    const std::shared_ptr<ConversionQueueNotifier> queue = test::holdingConversionQueue(container);
    for (int i = 0; i < 3; ++i)
        test::holdConversion(*queue, inputs.path());
    const ConversionJob stopped = test::holdConversion(*queue, inputs.path());
    test::awaitTask(queue->cancelJob(stopped.id));
    // Built on the stack without a window, as the counts need nothing on screen. It comes after
    // the container and is therefore destroyed before it.
    AppScaffold shell(container, Brand::tarvo);
    QCoro::Task<int> counting = shell.runningConversionCount();
    EXPECT_EQ(test::awaitTask(std::move(counting)), 3);
    // Without the update consent mounted nothing reports running work.
    QCoro::Task<int> active = shell.activeWorkCount();
    // Zero although three conversions run: this count is gathered through the update consent,
    // which a later test mounts and then gets 3 for the same setup.
    EXPECT_EQ(test::awaitTask(std::move(active)), 0);
}

// A transfer service of the test's own with two sessions open: they count as running work, so
// quitting would ask first.
TEST_F(Shell, OpenTransfersToAnotherDeviceCountAsRunningWork)
{
    // The session count is the one answer that matters here; the other members return empty values
    // because the interface demands them. The count comes through without the update consent being
    // mounted, unlike the conversions in the test above.
    class OpenSessions : public LanTransferService {
    public:
        QCoro::Task<LanTransferSessionHandle> start(QList<qint64>) override { co_return LanTransferSessionHandle{}; }
        QCoro::Task<LanTransferState> status(LanTransferSessionHandle) override { co_return LanTransferState{}; }
        void end(const LanTransferSessionHandle&) override {}
        int activeSessionCount() const override { return 2; }
    };
    ProviderContainer container;
    usePlaceholderHome(container);
    container.overrideWithValue(lanTransferServiceProvider, std::shared_ptr<LanTransferService>(std::make_shared<OpenSessions>()));
    AppScaffold shell(container, Brand::tarvo);
    QCoro::Task<int> active = shell.activeWorkCount();
    EXPECT_EQ(test::awaitTask(std::move(active)), 2);
}

// Back from sleep the window counts as in front again: the players' background ends.
TEST_F(Shell, AResumeFromSleepEndsThePlayersBackground)
{
    ProviderContainer container;
    usePlaceholderHome(container);
    // The service's channel is named after this string, as the runner below shows. A name of its
    // own keeps the messages of this test apart from those of the other power test.
    const QString application = QStringLiteral("com.tarvo.shell.power");
    container.overrideWithValue(powerEventServiceProvider, std::make_shared<PowerEventService>(application));
    AppScaffold shell(container, Brand::tarvo);
    PlayerManager& players = container.read(playerManagerProvider);
    // The signal is emitted by hand, which tells the shell that the application lost the front
    // without needing a real change of focus. Waiting for the background is what makes its end
    // after the resume mean something.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    ASSERT_TRUE(QTest::qWaitFor([&] { return players.isBackgrounded(); }, 5000));
    // Takes the platform's end of the channel, so the call arrives the way an event from the
    // native runner would.
    const MethodChannel runner(application + QStringLiteral("/power_events"), ChannelSide::platform);
    test::awaitTask(runner.invokeMethod(QStringLiteral("handlePowerEvent"), QStringLiteral("resume")));
    EXPECT_FALSE(players.isBackgrounded());
    // Announces the active state again, so that listeners on the shared application object are not
    // left with the inactive one.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
}

// Before the machine sleeps the video overlay goes with its player: no video surface outlives the
// sleep of the graphics device.
TEST_F(Shell, ASleepClosesTheVideoOverlay)
{
    ProviderContainer container;
    usePlaceholderHome(container);
    const QString application = QStringLiteral("com.tarvo.shell.sleep");
    container.overrideWithValue(powerEventServiceProvider, std::make_shared<PowerEventService>(application));
    // An empty repository pointer: closing the overlay then has no download records to write to,
    // and none are needed here.
    container.overrideWith(playerDownloadRepositoryProvider, [](ProviderRef&) { return std::shared_ptr<DownloadRecordUpdates>(); });
    AppScaffold shell(container, Brand::tarvo);
    // The playback is mounted by hand because no window or program start does it in this test; the
    // overlay that the sleep has to close belongs to it.
    shell.mountPlayback(container.readShared(playbackCoreProvider), nullptr);
    MiniVideoPlayerState video;
    video.download.id = 901;
    video.playerId = QStringLiteral("overlay");
    container.read(miniVideoPlayerStateProvider).set(video);
    const MethodChannel runner(application + QStringLiteral("/power_events"), ChannelSide::platform);
    test::awaitTask(runner.invokeMethod(QStringLiteral("handlePowerEvent"), QStringLiteral("suspend")));
    // The state is an optional, and empty means that no overlay is open. The closing may take a
    // few turns of the event loop, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !container.read(miniVideoPlayerStateProvider).value().has_value(); }, 5000));
}

// The first quit question counts every unfinished conversion among the active work, so three held
// conversions are what it names; declining it asks nothing more and keeps the program.
TEST_F(Shell, TheFirstQuitQuestionCountsConversionsAmongTheActiveWork)
{
    Localization::instance().load(QStringLiteral("en"));
    ProviderContainer container;
    usePlaceholderHome(container);
    QTemporaryDir inputs;
    const std::shared_ptr<ConversionQueueNotifier> queue = test::holdingConversionQueue(container);
    for (int i = 0; i < 3; ++i)
        test::holdConversion(*queue, inputs.path());
    AppScaffold shell(container, Brand::tarvo);
    // The update consent over the conversions alone: no downloads or engines are part of this.
    UpdateInstallWorkParts parts;
    parts.preferences = container.readShared(sharedPreferencesProvider);
    parts.brandWord = QStringLiteral("tarvo");
    parts.gate = std::make_shared<ProcessWorkAdmissionGate>();
    AutoUpdateNotifierConfig config;
    config.updatesFolder = env.path(QStringLiteral("updates"));
    config.brandWord = QStringLiteral("tarvo");
    // Neither callback does anything, so no installer can be started and the test process cannot
    // be ended from here. The updates folder lies in the temporary environment for the same
    // reason.
    config.startDetached = [](const QString&, const QStringList&) { return false; };
    config.endProcess = [] {};
    parts.updater = std::make_shared<AutoUpdateNotifier>(SharedHttpClient::instance(), config);
    parts.offers = container.readShared(appUpdateProvider);
    parts.database = container.readShared(db::databaseProvider);
    parts.conversions = queue;
    parts.checkForUpdatesNow = []() -> QCoro::Task<bool> { co_return true; };
    shell.mountUpdateInstallWork(std::move(parts));
    int exits = 0;
    shell.setProcessExit([&] { ++exits; });
    QStringList titles;
    QStringList messages;
    // Answers no to whatever is asked. Conversions are running as well, so a second title in the
    // list would mean that the quit went on asking after the first no.
    shell.setQuitConfirm([&](QString title, QString message, QString) -> QCoro::Task<bool> {
        titles << title;
        messages << message;
        co_return false;
    });
    test::awaitTask(shell.quitNow(QStringLiteral("tray menu")));
    EXPECT_EQ(titles, QStringList{QStringLiteral("Downloads in progress")});
    ASSERT_EQ(messages.size(), 1);
    // Three held conversions and no downloads give 3. The trailing space keeps a 30 from passing.
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("3 "))) << messages[0].toStdString();
    EXPECT_EQ(exits, 0);
}

// The keys and the tray reach the real home: the search opens where the downloads are listed,
// and the player key and the tray's downloads item show every download.
TEST_F(Shell, TheSearchKeyOpensHomesSearchAndThePlayerKeyShowsAllDownloads)
{
    // No placeholder here: the real home is built, because the search field and the tabs belong to
    // it.
    ProviderContainer container;
    // With nothing listed the manager shows its bare tabs: one finished download brings the search.
    CreateDownloadRequest request;
    request.url = QStringLiteral("https://media.test/clip");
    request.filename = QStringLiteral("clip.mp4");
    request.savePath = env.path(QStringLiteral("save"));
    request.initialStatus = DownloadStatus::cancelled;
    ASSERT_TRUE(test::awaitTask(container.read(downloadRepositoryProvider).createDownload(std::move(request))).isSuccess());
    QMainWindow window;
    window.resize(1300, 800);
    auto* shell = new AppScaffold(container, Brand::tarvo);
    window.setCentralWidget(shell);
    window.show();
    // The search is expected to take the keyboard focus later on, and that needs a window that is
    // really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    CollapsibleDownloadSearch* search = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Home may hold more than one search field, so the visible one is picked. The pointer is
        // set inside the wait because the list is filled only after the downloads have loaded.
        for (CollapsibleDownloadSearch* s : shell->home()->findChildren<CollapsibleDownloadSearch*>())
            if (s->isVisible())
                search = s;
        return search != nullptr;
    }, 10000));
    ASSERT_FALSE(search->isExpanded());

    // Away from home the key does nothing; on home it opens the search with the focus in it.
    shell->handleNavigationTap(1000);
    // The key handlers are static function objects set by the shell. Calling an empty one would
    // throw, so its presence is asserted first.
    ASSERT_TRUE(KeyboardService::onFind);
    KeyboardService::onFind();
    EXPECT_FALSE(search->isExpanded());
    shell->handleNavigationTap(0);
    KeyboardService::onFind();
    EXPECT_TRUE(QTest::qWaitFor([&] { return search->isExpanded() && search->field()->hasFocus(); }, 5000));

    FilterNotifier& filter = container.read(filterProvider);
    // Takes copies of the two handlers, the player key's and the tray's. Starting each round on
    // the audio tab and away from home makes both effects visible: the destination becomes 0 and
    // the tab becomes all.
    for (auto open : {KeyboardService::onOpenPlayer, TrayService::instance().onShowDownloads}) {
        filter.selectTab(FilterTab::audio);
        shell->handleNavigationTap(1000);
        ASSERT_TRUE(open);
        open();
        EXPECT_EQ(shell->currentDestination(), 0);
        EXPECT_EQ(filter.state().selectedTab, FilterTab::all);
    }
    // Deleted by hand while the window still lives; Qt removes a destroyed child from its parent,
    // so the window does not delete it again. The handlers are static and outlive the shell, and
    // one left behind would act on an object that is gone.
    delete shell;
    EXPECT_FALSE(KeyboardService::onFind) << "a gone shell leaves no key behind";
    EXPECT_FALSE(KeyboardService::onPauseAll);
}

// Saves one picture for each brand and brightness and then probes a few pixels, so a shell that
// comes out blank or in the wrong colours fails and does not merely look odd. The names follow the
// pattern shell_tarvo_dark.png.
TEST_F(Shell, ScreenshotsPerBrandLightAndDark)
{
    Localization::instance().load(QStringLiteral("en"));
    const QString folder = (tarvo::test::buildDir() + QStringLiteral("/screenshots"));
    QDir().mkpath(folder);
    for (Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        for (Brightness brightness : {Brightness::light, Brightness::dark}) {
            ProviderContainer container;
            usePlaceholderHome(container);
            QMainWindow window;
            window.resize(1280, 760);
            auto* shell = new AppScaffold(container, brand);
            window.setCentralWidget(shell);
            // The application's theme and the shell's brightness are set separately and have to
            // agree; both are in place before the window is first shown and grabbed.
            AppTheme::install(*qApp, brightness == Brightness::dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
            shell->setBrightness(brightness);
            window.show();
            QTest::qWait(20);
            const QString name = folder + QStringLiteral("/shell_%1_%2.png")
                                              .arg(brandName(brand), brightness == Brightness::dark ? "dark" : "light");
            const QImage image = window.grab().toImage();
            ASSERT_TRUE(image.save(name));
            // The selected Home row is filled, the rail below it is not: the rail is drawn.
            QPushButton* homeRow = nullptr;
            // The header is among these buttons too, but the checked one is the lit row, here
            // home, since nothing has been navigated to.
            for (QPushButton* button : shell->rail()->itemButtons())
                if (button->isChecked())
                    homeRow = button;
            ASSERT_NE(homeRow, nullptr);
            // The middle of the lit row in window coordinates, which are also the coordinates of
            // the grabbed image. At a width of 1280 the rail is wide, so x = 100 lies on it at
            // both heights compared.
            const int homeRowY = homeRow->mapTo(&window, QPoint(0, homeRow->height() / 2)).y();
            EXPECT_NE(image.pixel(100, homeRowY), image.pixel(100, 500)) << name.toStdString();
            // The missing-tools banner along the bottom wears the error container of the theme shown.
            if (auto* banner = window.findChild<QWidget*>(QStringLiteral("app-global-banner-missing-binaries"));
                banner && banner->isVisible()) {
                // Probes four pixels in from the right edge at half height, where the banner's
                // plain background is expected. The check depends on the banner being visible,
                // because the state of the tools is not overridden in this test.
                const QPoint inside = banner->mapTo(&window, QPoint(banner->width() - 4, banner->height() / 2));
                EXPECT_EQ(image.pixel(inside), AppTheme::installed().scheme.errorContainer) << name.toStdString();
            }
        }
    }
    // Undoes the last theme installed, since both the theme and the style sheet would carry over
    // to the tests that follow.
    AppTheme::resetInstalled();
    qApp->setStyleSheet(QString());
}

TEST(ShellBanners, MissingToolsAndAKnownOfflineStateEachGetTheirBanner)
{
    Localization::instance().load(QStringLiteral("en"));
    using Tools = std::optional<QList<BinaryType>>;
    struct Case {
        const char* name;
        Tools missing;
        std::optional<bool> online;
        QStringList ids;
    };
    // An unknown connection is not treated as offline: nullopt gives no banner, and only a
    // definite false does. With both problems the missing tools come first in the list.
    const std::vector<Case> cases = {
        {"nothing known", std::nullopt, std::nullopt, {}},
        {"all tools there, online", Tools(QList<BinaryType>{}), true, {}},
        {"offline", std::nullopt, false, {QStringLiteral("offline")}},
        {"two tools missing and offline", Tools(QList<BinaryType>{BinaryType::ytDlp, BinaryType::deno}), false,
         {QStringLiteral("missing-binaries"), QStringLiteral("offline")}},
    };
    for (const Case& c : cases) {
        QStringList ids;
        for (const AppGlobalBanner& banner : shell_layout::globalBanners(c.missing, c.online))
            ids << banner.id;
        EXPECT_EQ(ids, c.ids) << c.name;
    }
    // All four tools at once: they share one banner, named for people and in the order of the
    // list. It is marked as an error and as blocking.
    const auto banners = shell_layout::globalBanners(QList<BinaryType>{BinaryType::ytDlp, BinaryType::ffmpeg,
                                                                       BinaryType::galleryDl, BinaryType::deno},
                                                     std::nullopt);
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_TRUE(banners[0].message.contains(QStringLiteral("yt-dlp, FFmpeg, gallery-dl, Deno"))) << banners[0].message.toStdString();
    EXPECT_EQ(banners[0].tone, AppGlobalBannerTone::error);
    EXPECT_EQ(banners[0].priority, AppGlobalBannerPriority::blocking);
}

TEST(ShellBanners, OnlyAChangeOfWhatThePanelShowsClosesTheDrawer)
{
    DownloadEntity a;
    a.id = 1;
    DownloadEntity b;
    b.id = 2;
    PlaylistExecutionSession run;
    run.id = QStringLiteral("run-1");
    // Builds a detail state around an item, an execution session, or neither, so that each row of
    // the table differs only in the part it is about.
    const auto detail = [](std::optional<DownloadEntity> item, std::optional<PlaylistExecutionSession> session = std::nullopt) {
        RightPanelState s;
        s.mode = RightPanelMode::detail;
        s.item = std::move(item);
        s.executionSession = std::move(session);
        return s;
    };
    // Default-constructed, which stands for the quick start in the table below.
    const RightPanelState quick;
    struct Case {
        const char* name;
        std::optional<RightPanelState> previous;
        RightPanelState next;
        bool dismiss;
    };
    // What counts is the mode together with the id of the thing shown. Item 1 followed by item 1
    // keeps the drawer, item 1 followed by 2 closes it, and run-1 followed by run-1 keeps it. With
    // no previous state the drawer is closed.
    const std::vector<Case> cases = {
        {"no previous state", std::nullopt, detail(a), true},
        {"the same item again", detail(a), detail(a), false},
        {"another item", detail(a), detail(b), true},
        {"detail to quick start", detail(a), quick, true},
        {"the same execution", detail(std::nullopt, run), detail(std::nullopt, run), false},
        {"an item instead of the execution", detail(std::nullopt, run), detail(a), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell_layout::shouldDismissHistoryDrawerForRightPanelChange(c.previous ? &*c.previous : nullptr, c.next),
                  c.dismiss)
            << c.name;
}

// The shell tells missing tools and a lost connection along its bottom edge and follows both;
// an open history drawer closes when the right panel turns to another item; the yt-dlp update row
// shows only while an update runs.
TEST_F(Shell, BannersDrawerAndUpdateRowFollowTheirState)
{
    Localization::instance().load(QStringLiteral("en"));
    ProviderContainer container;
    usePlaceholderHome(container);
    // Captured by reference in the override, so each new read sees the current list. Changing it
    // has no effect by itself: the shell learns of it only when refreshBinaryAvailability() has
    // the provider read again.
    QList<BinaryType> missing;
    container.overrideWith(missingBinariesProvider, [&missing](ProviderRef&) {
        return std::make_shared<AsyncValue<QList<BinaryType>>>([&missing]() -> QCoro::Task<QList<BinaryType>> { co_return missing; });
    });
    // Starts with a known online state, so the first check finds no banner at all.
    auto network = std::make_shared<NetworkMonitorService>([] { return std::optional<bool>(true); });
    container.overrideWithValue(networkMonitorServiceProvider, network);
    QMainWindow window;
    window.resize(1280, 720);
    auto* shell = new AppScaffold(container, Brand::tarvo);
    window.setCentralWidget(shell);
    window.show();
    QTest::qWait(20);
    EXPECT_TRUE(shell->banners()->shownIds().isEmpty());

    network->notifyOnline(false);
    // Checked without a wait: the connection's change reaches the banners within the call, whereas
    // the missing tools come from an asynchronous read and are waited for below.
    EXPECT_EQ(shell->banners()->shownIds(), QStringList{QStringLiteral("offline")});
    missing = {BinaryType::ffmpeg};
    refreshBinaryAvailability(container);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell->banners()->shownIds().size() == 2; }, 5000));
    // The blocking banner lies lowest.
    EXPECT_EQ(shell->banners()->shownIds(), (QStringList{QStringLiteral("offline"), QStringLiteral("missing-binaries")}));
    // Along the bottom edge, across the whole width.
    EXPECT_EQ(shell->banners()->geometry().bottom(), shell->rect().bottom());
    EXPECT_EQ(shell->banners()->width(), shell->width());
    network->notifyOnline(true);
    missing.clear();
    refreshBinaryAvailability(container);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell->banners()->shownIds().isEmpty(); }, 5000));

    auto& panel = container.read(rightPanelProvider);
    DownloadEntity a;
    a.id = 7;
    a.filename = QStringLiteral("a.mp4");
    // The item is shown before the drawer opens, so that this first change of the panel is not the
    // one that closes it.
    panel.showDetail(a);
    shell->toggleHistoryDrawer();
    ASSERT_TRUE(shell->isHistoryDrawerOpen());
    panel.showDetail(a);
    EXPECT_TRUE(shell->isHistoryDrawerOpen()) << "the same item again leaves the drawer open";
    // A copy that differs in its id alone, which shows that the id decides whether the drawer
    // closes.
    DownloadEntity b = a;
    b.id = 8;
    panel.showDetail(b);
    EXPECT_FALSE(shell->isHistoryDrawerOpen());

    QWidget* row = shell->findChild<QWidget*>(QStringLiteral("ytdlp-update-row"));
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->isVisible());
    auto& progress = container.read(ytdlpUpdateProgressProvider);
    // The progress is an optional: any value, even an empty default one, shows the row, and
    // nullopt hides it. Both take effect within the call to set.
    progress.set(BinaryDownloadProgress{});
    EXPECT_TRUE(row->isVisible());
    EXPECT_EQ(row->height(), 18);
    EXPECT_EQ(row->accessibleName(), Localization::instance().tr(QStringLiteral("ytdlpUpdate.progressLabel")));
    progress.set(std::nullopt);
    EXPECT_FALSE(row->isVisible());
}

// The history drawer stands over the page it was opened on; every road to another destination
// closes it, the keys and the tray as well as the rail.
TEST_F(Shell, LeavingByShortcutOrTrayClosesTheHistoryDrawer)
{
    ProviderContainer container;
    usePlaceholderHome(container);
    QMainWindow window;
    window.resize(1280, 720);
    auto* shell = new AppScaffold(container, Brand::tarvo);
    window.setCentralWidget(shell);
    window.show();
    struct Road {
        const char* name;
        std::function<void()> take;
        int destination;
    };
    // Each road calls its handler through a lambda, so the static function is looked up when the
    // road is taken. The number is the destination it should end on.
    const std::vector<Road> roads = {
        {"settings key", [] { KeyboardService::onOpenSettings(); }, 1000},
        {"tray settings", [] { TrayService::instance().onOpenSettings(); }, 1000},
        {"player key", [] { KeyboardService::onOpenPlayer(); }, 0},
        {"tray downloads", [] { TrayService::instance().onShowDownloads(); }, 0},
    };
    for (const Road& road : roads) {
        // Starts from the opposite side, 1000 for the roads that lead home and 0 for those that
        // lead to the settings, so that each road really changes the destination. It has to come
        // before the drawer opens, because a change of destination closes it.
        shell->handleNavigationTap(road.destination == 0 ? 1000 : 0);
        shell->toggleHistoryDrawer();
        ASSERT_TRUE(shell->isHistoryDrawerOpen()) << road.name;
        road.take();
        EXPECT_EQ(shell->currentDestination(), road.destination) << road.name;
        EXPECT_FALSE(shell->isHistoryDrawerOpen()) << road.name;
    }
}

TEST(Drops, TheFirstLinkOrTextFileCounts)
{
    using Kind = DropChoice::Kind;
    struct Case {
        const char* name;
        QStringList paths;
        DropChoice expected;
    };
    const std::vector<Case> cases = {
        {"link", {"https://videos.test/a"}, {Kind::link, "https://videos.test/a"}},
        {"plain http", {"http://videos.test/a"}, {Kind::link, "http://videos.test/a"}},
        {"scheme in capitals is not a link", {"HTTPS://videos.test/a"}, {}},
        {"text file, any case", {"/tmp/LIST.TXT"}, {Kind::textFile, "/tmp/LIST.TXT"}},
        {"link before a file wins", {"https://a.test/x", "/tmp/list.txt"}, {Kind::link, "https://a.test/x"}},
        {"file before a link wins", {"/tmp/list.txt", "https://a.test/x"}, {Kind::textFile, "/tmp/list.txt"}},
        {"other files are skipped", {"/tmp/movie.mp4", "/tmp/list.txt"}, {Kind::textFile, "/tmp/list.txt"}},
        {"nothing usable", {"/tmp/movie.mp4", "ftp://a.test/x"}, {}},
        {"nothing dropped", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseDropItem(c.paths), c.expected) << c.name;
}

TEST_F(Shell, ADroppedTextFileStartsItsOnlyLinkOrOpensTheBatchImport)
{
    ProviderContainer container;
    usePlaceholderHome(container);
    QMainWindow window;
    auto* shell = new AppScaffold(container, Brand::tarvo);
    window.setCentralWidget(shell);
    auto* home = qobject_cast<PlaceholderHomePage*>(shell->home());
    ASSERT_NE(home, nullptr);

    // The spaces before the link and the line break after it must not reach home: a file with one
    // link is handled like a dropped link and opens no batch import.
    const QString single = env.writeFile(QStringLiteral("one.txt"), "  https://videos.test/one\n");
    tarvo::test::awaitTask(shell->handleDrop({single}));
    EXPECT_EQ(home->receivedLinks(), QStringList{QStringLiteral("https://videos.test/one")});
    EXPECT_TRUE(home->batchText().isEmpty());

    const QString several = env.writeFile(QStringLiteral("several.TXT"), "https://videos.test/a\nhttps://videos.test/b\n");
    // The movie comes first and is skipped. The batch text is the file's content as it stands,
    // line breaks included, and not a list rebuilt from the links.
    tarvo::test::awaitTask(shell->handleDrop({QStringLiteral("/tmp/clip.mp4"), several}));
    EXPECT_EQ(home->batchText(), QStringLiteral("https://videos.test/a\nhttps://videos.test/b\n"));

    // The file is read as the batch import reads it: one link among words starts at once, the
    // same link twice is a list.
    const QString worded = env.writeFile(QStringLiteral("worded.txt"), "Watch https://videos.test/worded tonight\n");
    tarvo::test::awaitTask(shell->handleDrop({worded}));
    // Home records the newest link first, so first() is the one just dropped.
    EXPECT_EQ(home->receivedLinks().first(), QStringLiteral("https://videos.test/worded"));
    const QString twice =
        env.writeFile(QStringLiteral("twice.txt"), "https://videos.test/same\nhttps://videos.test/same\n");
    tarvo::test::awaitTask(shell->handleDrop({twice}));
    EXPECT_EQ(home->batchText(), QStringLiteral("https://videos.test/same\nhttps://videos.test/same\n"));
    // Repeats the earlier link to show that the doubled one was not started: the two copies are
    // not merged into one, and go to the batch import only.
    EXPECT_EQ(home->receivedLinks().first(), QStringLiteral("https://videos.test/worded"));

    // Only the first MiB is read: a link past it is not seen.
    QByteArray big(kDroppedTextFileLimit, ' ');
    big += "https://videos.test/far\n";
    const QString huge = env.writeFile(QStringLiteral("huge.txt"), "https://videos.test/near\n" + big);
    const DroppedLinks read = readDroppedTextFile(huge);
    EXPECT_EQ(read.links, QStringList{QStringLiteral("https://videos.test/near")});
    EXPECT_TRUE(read.truncated);
    // One link was found, yet it is not a clean single: the rest of the file was not read, so it
    // cannot be known to be the only one.
    EXPECT_FALSE(read.cleanSingle);
    EXPECT_EQ(read.text.size(), kDroppedTextFileLimit);

    // An unreadable file and a file without links change nothing on home.
    const QStringList before = home->receivedLinks();
    tarvo::test::awaitTask(shell->handleDrop({env.path(QStringLiteral("missing.txt"))}));
    tarvo::test::awaitTask(shell->handleDrop({env.writeFile(QStringLiteral("none.txt"), "no links here")}));
    EXPECT_EQ(home->receivedLinks(), before);

    // A dropped link goes to home from any destination.
    shell->handleNavigationTap(1000);
    tarvo::test::awaitTask(shell->handleDrop({QStringLiteral("https://videos.test/dropped")}));
    EXPECT_EQ(shell->currentDestination(), 0);
    EXPECT_EQ(home->receivedLinks().first(), QStringLiteral("https://videos.test/dropped"));
}

// Follows the observer through pushes, pops, a covered shell, a replaced root and a failed send.
// Each value it sends goes into one growing list, so the later comparisons also show that no extra
// message slipped in between.
TEST(CaptionSurface, LiveOnlyWhileTheShellIsTheSolePageAndExposed)
{
    QList<bool> sent;
    bool failNext = false;
    NativeCaptionSurfaceObserver observer([&](bool enabled) -> QCoro::Task<> {
        sent << enabled;
        // The value has been recorded before the throw, so a failed attempt still appears in the
        // list. exchange() clears the flag at the same time, so just one send fails.
        if (std::exchange(failNext, false))
            throw std::runtime_error("native side refused");
        co_return;
    });
    // Only the addresses matter: they tell the pages apart, and the values are never read.
    int shell = 0, dialog = 0, menu = 0, page = 0;
    // Waits until the sends queued so far are done. The future is passed as a parameter and not
    // captured, because a coroutine keeps its parameters in its own frame, while the captures
    // would go with the temporary lambda.
    const auto settle = [&] { tarvo::test::awaitTask([](QFuture<void> f) -> QCoro::Task<> { co_await f; }(observer.settled())); };

    observer.didPush(&shell);
    settle();
    EXPECT_EQ(sent, QList<bool>{true});
    // A dialog disables it until closed; a second dialog on top sends nothing new.
    observer.didPush(&dialog);
    // No settling between these four calls. The first push asks for false, the menu on top changes
    // nothing, and only the last pop asks for true, so two values are added and in that order.
    observer.didPush(&menu);
    observer.didPop(&menu);
    observer.didPop(&dialog);
    settle();
    EXPECT_EQ(sent, (QList<bool>{true, false, true}));
    // The shell covered by a start-up screen: disabled although nothing is pushed.
    observer.setShellSurfaceExposed(false);
    // The repeated false is swallowed; the list below has one new entry for the two calls.
    observer.setShellSurfaceExposed(false);
    settle();
    EXPECT_EQ(sent, (QList<bool>{true, false, true, false}));
    observer.setShellSurfaceExposed(true);
    settle();
    // Replacing the root keeps the new page as the root.
    observer.didReplace(&page, &shell);
    settle();
    EXPECT_EQ(sent, (QList<bool>{true, false, true, false, true}));
    // A failed send is forgotten, so the next change sends again even if it asks for the same.
    failNext = true;
    observer.didPush(&dialog);
    settle();
    // After the refusal the observer no longer knows what the native side has, so it remembers
    // nothing instead of the false that did not arrive.
    EXPECT_FALSE(observer.lastRequested().has_value());
    observer.didPop(&dialog);
    settle();
    EXPECT_EQ(sent, (QList<bool>{true, false, true, false, true, false, true}));
    EXPECT_EQ(observer.lastRequested(), std::optional<bool>(true));
}

} // namespace

// The missing-tools banner keeps its place under its id but always says what is missing now: a
// tool repaired meanwhile leaves the list, and the row shows the new text.
TEST_F(Shell, ABannersLongMessageWrapsWholeInANarrowWindow)
{
    Localization::instance().load(QStringLiteral("en"));
    ProviderContainer container;
    usePlaceholderHome(container);
    // A fixed list of three tools, which makes a message long enough to need more lines in a
    // narrow window.
    container.overrideWith(missingBinariesProvider, [](ProviderRef&) {
        return std::make_shared<AsyncValue<QList<BinaryType>>>([]() -> QCoro::Task<QList<BinaryType>> {
            co_return QList<BinaryType>{BinaryType::ytDlp, BinaryType::ffmpeg, BinaryType::galleryDl};
        });
    });
    QMainWindow window;
    window.resize(1280, 720);
    auto* shell = new AppScaffold(container, Brand::tarvo);
    window.setCentralWidget(shell);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->banners()->shownIds().size() == 1; }, 5000));
    // Measured while the message has the full 1280 to itself, as the height to compare with.
    const int wide = shell->banners()->height();
    window.resize(200, 720);
    // Does not insist on 200: the window may be held to a larger minimum width. Any width below
    // 1280 will do, and the checks below use the width the shell really got.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->width() < 1280; }, 5000));
    QApplication::processEvents();
    EXPECT_GT(shell->banners()->height(), wide) << "the message takes more lines: " << shell->banners()->findChild<QLabel*>(QStringLiteral("banner-message"))->text().toStdString();
    // The height has to be what the wrapped text needs at this width, neither cut short nor
    // padded, and the banner still has to end at the bottom edge.
    EXPECT_EQ(shell->banners()->height(), shell->banners()->heightForWidth(shell->width()));
    EXPECT_EQ(shell->banners()->geometry().bottom(), shell->rect().bottom());
}

TEST_F(Shell, TheMissingToolsBannerListsOnlyWhatIsStillMissing)
{
    Localization::instance().load(QStringLiteral("en"));
    ProviderContainer container;
    usePlaceholderHome(container);
    // Read by reference at each refresh, so the later assignment is what the next read reports.
    QList<BinaryType> missing{BinaryType::ytDlp, BinaryType::ffmpeg};
    container.overrideWith(missingBinariesProvider, [&missing](ProviderRef&) {
        return std::make_shared<AsyncValue<QList<BinaryType>>>([&missing]() -> QCoro::Task<QList<BinaryType>> { co_return missing; });
    });
    QMainWindow window;
    window.resize(1280, 720);
    auto* shell = new AppScaffold(container, Brand::tarvo);
    window.setCentralWidget(shell);
    window.show();
    // Looks the label up anew on each call, since the row may be rebuilt when the banners change.
    // It returns an empty text when there is no such banner.
    const auto message = [&] {
        auto* row = shell->banners()->findChild<QWidget*>(QStringLiteral("app-global-banner-missing-binaries"));
        auto* label = row ? row->findChild<QLabel*>(QStringLiteral("banner-message")) : nullptr;
        return label ? label->text() : QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return message().contains(QStringLiteral("yt-dlp, FFmpeg")); }, 5000))
        << message().toStdString();
    missing = {BinaryType::ffmpeg};
    refreshBinaryAvailability(container);
    // An empty text would satisfy this wait too, so the next line has to confirm that the banner
    // is still there and names FFmpeg.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !message().contains(QStringLiteral("yt-dlp")); }, 5000)) << message().toStdString();
    EXPECT_TRUE(message().contains(QStringLiteral("FFmpeg"))) << message().toStdString();
    // The spoken name follows the text on show, so a screen reader is not told of a tool that has
    // been repaired.
    EXPECT_EQ(shell->banners()->findChild<QWidget*>(QStringLiteral("app-global-banner-missing-binaries"))->accessibleName(),
              message());
}

// The followed-channel scan admits through a shell's roads only while that shell stands: a gone
// shell leaves none behind, so that the scan keeps its items waiting instead of failing each one
// on a home screen that is no more, and roads another owner put there meanwhile stay.
TEST_F(Shell, AGoneShellTakesItsFollowingAdmissionRoadsAwayAndOnlyItsOwn)
{
    // Sets the process-wide brand for the length of the test and clears it in the destructor, so
    // an assertion that returns early cannot leave it behind. As the first local it is also the
    // last to go, after the shell and the container.
    struct BrandFor {
        explicit BrandFor(Brand brand) { BrandConfig::setCurrentOverride(brand); }
        ~BrandFor() { BrandConfig::setCurrentOverride(std::nullopt); }
    } following(Brand::pelkin);
    ProviderContainer container;
    usePlaceholderHome(container);
    // A reference into the container, which outlives both shells below; this is what allows the
    // roads to be looked at after a shell has been deleted.
    FollowingAdmissionRoads& roads = container.read(followingAutoAdmissionProvider);
    auto* shell = new AppScaffold(container, Brand::pelkin);
    // The roads need not be there when the constructor returns, so the test waits for both of
    // them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return roads.automatic && roads.manual; }, 5000)) << "the shell publishes its roads";
    delete shell;
    EXPECT_FALSE(roads.automatic) << "a gone shell leaves no automatic admission behind";
    EXPECT_FALSE(roads.manual);

    shell = new AppScaffold(container, Brand::pelkin);
    ASSERT_TRUE(QTest::qWaitFor([&] { return roads.automatic && roads.manual; }, 5000));
    // Only one of the two roads is replaced. The shell therefore has to tell at its end which ones
    // are still its own, and take away the manual one alone.
    roads.automatic = [](FollowingAdmissionRequest) -> QCoro::Task<std::optional<qint64>> { co_return 7; };
    delete shell;
    ASSERT_TRUE(roads.automatic) << "an admission someone else published survives the shell";
    // Called and not just checked for presence, so the 7 shows that it is the replacement that
    // survived.
    EXPECT_EQ(test::awaitTask(roads.automatic(FollowingAdmissionRequest{})), std::optional<qint64>(7));
    EXPECT_FALSE(roads.manual) << "while the shell's own road goes";
}

// The frame draws its border only around a window that is neither maximized nor full screen, also
// when the window already was so before the shell came into it.
TEST_F(Shell, TheFrameFollowsTheStateTheWindowAlreadyHasWhenTheShellComesIn)
{
    struct Case {
        const char* name;
        Qt::WindowState state;
        bool border;
    };
    for (const Case& c : {Case{"normal", Qt::WindowNoState, true}, Case{"maximized", Qt::WindowMaximized, false},
                          Case{"full screen", Qt::WindowFullScreen, false}}) {
        SCOPED_TRACE(c.name);
        ProviderContainer container;
        usePlaceholderHome(container);
        QMainWindow window;
        window.resize(1280, 720);
        // Set before the window is shown and before the shell exists, so no change of state
        // happens while the frame is there to hear it; the frame has to read the state on arrival.
        window.setWindowState(c.state);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto* shell = new AppScaffold(container, Brand::tarvo);
        window.setCentralWidget(shell);
        auto* frame = shell->findChild<AppWindowFrame*>();
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return frame->showsBorder() == c.border; }, 5000));
        // And it follows the window from then on.
        window.setWindowState(c.border ? Qt::WindowMaximized : Qt::WindowNoState);
        EXPECT_TRUE(QTest::qWaitFor([&] { return frame->showsBorder() == !c.border; }, 5000));
    }
}

// Due work runs from the end of the shell's wiring to its teardown: the shell's arrival wakes the
// scheduler for what fell due while it was not there.
TEST_F(Shell, DueWorkRunsFromTheShellsWiringToItsTeardown)
{
    ProviderContainer container;
    usePlaceholderHome(container);
    DueWorkWake& nudges = container.read(dueWorkWakeProvider);
    // From this call on due work is held back until a shell has arrived, which the assertion
    // confirms before the shell is built.
    nudges.expectShell();
    ASSERT_FALSE(nudges.dueWorkMayRun());
    // Attached before the shell is built, since the wake is sent while it is being wired up and
    // would be missed later.
    QSignalSpy woken(&nudges, &DueWorkWake::wakeRequested);
    {
        // Lives in a block of its own, so that its destructor runs while the container and the
        // wake object are still there to be asked.
        AppScaffold shell(container, Brand::tarvo);
        EXPECT_TRUE(nudges.dueWorkMayRun());
        // At least one, as the number of wakes during the wiring is not fixed; what matters is
        // that work that fell due earlier is not left waiting.
        EXPECT_GE(woken.count(), 1);
    }
    EXPECT_FALSE(nudges.dueWorkMayRun());
}
