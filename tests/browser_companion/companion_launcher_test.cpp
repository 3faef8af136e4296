/*
 * Checks the browser launcher screen against install states, from what it displays to what its
 * buttons do. Most tests push hand-made states through ScriptedInstallController::publish and read
 * the result back from the widgets by object name, so those names are a contract between screen
 * and tests. One test instead uses a plain controller over an installer that has really installed
 * a release, and follows a click on Open through to the started program. Brand, theme, language
 * and layout direction are process-wide settings here, so they are set before a screen is built,
 * and the tests that change brand, language or direction put those back at the end.
 */
#include "browser_companion/companion_install_fixture.h"

#include "core/config/brand_config.h"
#include "core/l10n/app_localizations.h"
#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/brand_colors.h"
#include "core/widgets/elided_label.h"
#include "features/browser/presentation/companion/tarvo_browser_launcher_screen.h"
#include "support/test_paths.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace tarvo {
namespace {

using Phase = TarvoBrowserInstallPhase;

// A controller whose states the test sets, over a real installer for the buttons that act.
class ScriptedInstallController : public TarvoBrowserInstallController {
public:
    using TarvoBrowserInstallController::TarvoBrowserInstallController;
    using TarvoBrowserInstallController::publish;
};

// Adds the launcher's own helpers to the install fixture. The helpers are static and take the
// screen as an argument, because each test builds its own screen, and some build one per case.
class CompanionLauncher : public test::CompanionInstallTest {
protected:
    void SetUp() override
    {
        // An override replaces the base version, so the base set-up has to be called by hand, and
        // first, for installer() and the release helpers to find their ground prepared.
        test::CompanionInstallTest::SetUp();
        // The expected texts below are mostly English literals such as "Not installed", so they
        // match only with English loaded.
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    }
    static QString screenshotFolder()
    {
        // mkpath creates missing parent folders too and also succeeds when the folder already
        // exists, so repeated runs write over the earlier pictures.
        const QString folder = test::buildDir() + QStringLiteral("/screenshots/browser_companion");
        QDir().mkpath(folder);
        return folder;
    }
    // Object names of the buttons on offer, in the order findChildren meets them. The expected
    // lists are compared in order, so Open has to come before Update or Retry among the screen's
    // children. isVisibleTo asks whether a button would show once the screen does, so the answer
    // doesn't depend on the window being on display.
    static QStringList buttonsOf(const QWidget& screen)
    {
        QStringList names;
        for (const QPushButton* button : screen.findChildren<QPushButton*>())
            if (button->isVisibleTo(&screen))
                names << button->objectName();
        return names;
    }
    // Text of a label the user can see. A missing label and a hidden one both give a null string,
    // and since Qt treats null and empty strings as equal, an expected "" in a table means that
    // nothing is shown there.
    static QString textOf(const QWidget& screen, const char* name)
    {
        const QLabel* label = screen.findChild<QLabel*>(QString::fromLatin1(name));
        return label && label->isVisibleTo(&screen) ? label->text() : QString();
    }
};

// Builds a state for a phase and lets the caller adjust single fields before it is returned. The
// default change is an empty std::function, and calling that would throw, hence the test before
// the call.
TarvoBrowserInstallState stateOf(Phase phase, std::function<void(TarvoBrowserInstallState&)> change = {})
{
    TarvoBrowserInstallState state = TarvoBrowserInstallState::of(phase);
    if (change)
        change(state);
    return state;
}

TEST_F(CompanionLauncher, EachPhaseShowsItsMessageVersionAndNextStep)
{
    // The controller and the holder are declared before the screen, which is given plain pointers
    // to both; locals are destroyed in reverse order, so the screen goes first.
    ScriptedInstallController controller{std::shared_ptr<TarvoBrowserInstaller>(installer())};
    BrowserPendingChromiumUrlHolder pending;
    TarvoBrowserLauncherScreen screen(&controller, &pending);
    screen.resize(900, 420);
    screen.show();
    // Rows worth noting: an available update shows the new version, 1.1.0, and not the installed
    // 1.0.0; a development build is ready but shows no version; an error that still has an
    // executable path keeps Open beside Retry, while an error without one leaves Retry alone.
    const struct {
        const char* label;
        TarvoBrowserInstallState state;
        QString message;
        QString version;
        QStringList buttons;
    } cases[] = {
        {"checking", stateOf(Phase::checking), "Checking…", "", {}},
        {"not installed", stateOf(Phase::notInstalled), "Not installed", "", {"tarvoBrowserInstallButton"}},
        {"downloading", stateOf(Phase::downloading, [](auto& s) { s.receivedBytes = 5242880; s.totalBytes = 10485760; s.version = "1.1.0"; }),
         "Downloading", "Version 1.1.0", {"tarvoBrowserCancelButton"}},
        {"ready", TarvoBrowserInstallState::ready("1.0.0", 1, "/x/TarvoBrowser"), "Ready", "Version 1.0.0", {"tarvoBrowserOpenButton"}},
        {"development", TarvoBrowserInstallState::ready("development", std::nullopt, "/x/TarvoBrowser"), "Ready", "", {"tarvoBrowserOpenButton"}},
        {"update", stateOf(Phase::updateAvailable, [](auto& s) { s.version = "1.0.0"; s.availableVersion = "1.1.0"; s.executablePath = "/x"; }),
         "Update available", "Version 1.1.0", {"tarvoBrowserOpenButton", "tarvoBrowserUpdateButton"}},
        {"shipped build", TarvoBrowserInstallState::failed("browser_manifest_not_configured"), "Unavailable", "", {"tarvoBrowserRetryButton"}},
        {"signature", TarvoBrowserInstallState::failed("authenticode_publisher_mismatch"), "The download failed the security check", "",
         {"tarvoBrowserRetryButton"}},
        {"failed update, old release kept", stateOf(Phase::error, [](auto& s) { s.errorCode = "browser_archive_incomplete"; s.version = "1.0.0"; s.executablePath = "/x"; }),
         AppLocalizations::browserLauncherInstallFailed(), "Version 1.0.0", {"tarvoBrowserOpenButton", "tarvoBrowserRetryButton"}},
        {"unsupported", stateOf(Phase::unsupported), "Unsupported", "", {}},
    };
    // One screen takes the states one after another, so each row also proves that texts and
    // buttons of the row before are gone. Nothing runs the event loop between publish and the
    // checks, so the screen has to apply a state before publish returns.
    for (const auto& c : cases) {
        controller.publish(c.state);
        EXPECT_EQ(textOf(screen, "tarvo_browser_status_message"), c.message) << c.label;
        EXPECT_EQ(textOf(screen, "tarvo_browser_version"), c.version) << c.label;
        EXPECT_EQ(buttonsOf(screen), c.buttons) << c.label;
    }
    // The status speaks in its own colour, its words as its icon; each phase has its picture.
    {
        // Expected colours are taken from the theme in force, so the checks hold whether it is
        // light or dark.
        const AppThemeData theme = AppTheme::installed();
        const struct {
            const char* label;
            TarvoBrowserInstallState state;
            const char* icon;
            QRgb colour;
        } looks[] = {
            {"not installed", stateOf(Phase::notInstalled), "download", AppColors::muted(theme.brightness)},
            {"unsupported", stateOf(Phase::unsupported), "info_outline", AppColors::muted(theme.brightness)},
            {"ready", TarvoBrowserInstallState::ready("1.0.0", 1, "/x/TarvoBrowser"), "check_circle_outline", AppColors::success(theme.brightness)},
            {"failed", TarvoBrowserInstallState::failed("browser_manifest_not_configured"), "error_outline", theme.scheme.error},
        };
        for (const auto& look : looks) {
            controller.publish(look.state);
            QLabel* message = screen.findChild<QLabel*>(QStringLiteral("tarvo_browser_status_message"));
            // The pointer is used straight away, so a missing label has to end the test here and
            // not merely be recorded.
            ASSERT_NE(message, nullptr);
            // Qt settles a widget's final font and palette when it is polished; asking for that
            // now keeps the palette check below from reading earlier values.
            message->ensurePolished();
            // A long failure wraps: its lines stay as far apart as the body style's line height.
            auto* spaced = dynamic_cast<SpacedLabel*>(message);
            ASSERT_TRUE(spaced) << look.label << " is drawn with the font's own spacing";
            EXPECT_EQ(spaced->lineHeight(), AppTypography::textTheme().bodyMedium.lineHeight) << look.label;
            // foregroundRole names the palette entry the label really draws its text with.
            // fromRgba keeps the alpha part of the colour, which the QColor constructor taking a
            // QRgb would drop.
            EXPECT_EQ(message->palette().color(message->foregroundRole()), QColor::fromRgba(look.colour)) << look.label;
            // The icon is a label too, so it is told apart by its iconName property: a label
            // without one returns an invalid QVariant. The search stays within the message's own
            // parent, which keeps pictures elsewhere on the screen out of it.
            QLabel* icon = nullptr;
            for (QLabel* label : message->parentWidget()->findChildren<QLabel*>())
                if (label->property("iconName").isValid())
                    icon = label;
            ASSERT_NE(icon, nullptr) << look.label;
            EXPECT_EQ(icon->property("iconName").toString(), QString::fromLatin1(look.icon)) << look.label;
        }
    }
    // Cancel is a text button: no frame is drawn round it, where Retry is outlined.
    {
        // Looks for a frame in the picture itself: the pixel on the button's left edge, at half
        // its height, is compared with the one 3 to the left, outside the button. Equal colours
        // mean that no line is drawn there. Widget coordinates are used as image coordinates,
        // which holds at one image pixel per logical pixel.
        const auto framed = [&](const char* key) {
            // The state published just before changes which buttons show, and the layout moves
            // them only when its posted event is handled; without this the edge would be looked
            // for in the old place.
            QApplication::processEvents();
            auto* button = screen.findChild<QPushButton*>(QString::fromLatin1(key));
            const QImage shot = screen.grab().toImage();
            const QPoint edge = button->mapTo(&screen, QPoint(0, button->height() / 2));
            return shot.pixel(edge) != shot.pixel(edge - QPoint(3, 0));
        };
        controller.publish(stateOf(Phase::downloading, [](auto& s) { s.receivedBytes = 1; s.totalBytes = 10; }));
        EXPECT_FALSE(framed("tarvoBrowserCancelButton"));
        controller.publish(TarvoBrowserInstallState::failed("browser_manifest_not_configured"));
        EXPECT_TRUE(framed("tarvoBrowserRetryButton"));
    }
    // With a total of 0 there is nothing to divide by: the percentage has to stay at 0%, and the
    // bar gets a maximum of 0, which QProgressBar draws as busy when its minimum is 0 as well.
    controller.publish(stateOf(Phase::downloading, [](auto& s) { s.receivedBytes = 0; s.totalBytes = 0; }));
    EXPECT_EQ(screen.findChild<QProgressBar*>()->maximum(), 0) << "a running bar without a total";
    EXPECT_EQ(textOf(screen, "tarvo_browser_bytes"), QStringLiteral("0 MB of 0 MB"));
    EXPECT_EQ(textOf(screen, "tarvo_browser_percent"), QStringLiteral("0%"));
    // More bytes than announced: 30 of 20 would be 150%, and the label has to stop at 100%.
    controller.publish(stateOf(Phase::downloading, [](auto& s) { s.receivedBytes = 30; s.totalBytes = 20; }));
    EXPECT_EQ(textOf(screen, "tarvo_browser_percent"), QStringLiteral("100%"));

    // The unit changes at exactly 1024 * 1024 * 1024 bytes. One byte less is still counted in MB:
    // 1073741823 / 1048576 is just under 1024 and rounds to 1024.0. 10485760 / 1048576 gives 10.0.
    EXPECT_EQ(TarvoBrowserLauncherScreen::formatBytes(1073741824), QStringLiteral("1.0 GB"));
    EXPECT_EQ(TarvoBrowserLauncherScreen::formatBytes(1073741823), QStringLiteral("1024.0 MB"));
    EXPECT_EQ(TarvoBrowserLauncherScreen::formatBytes(10485760), QStringLiteral("10.0 MB"));

    // The page's frame: a 52 high bar named after the brand's browser, its title cut with an
    // ellipsis where the window is narrow, and the card below it inside the body's margins.
    auto* bar = screen.findChild<QWidget*>(QStringLiteral("tarvo_browser_destination_bar"));
    auto* title = screen.findChild<QLabel*>(QStringLiteral("tarvo_browser_destination_title"));
    ASSERT_TRUE(bar && title);
    QApplication::processEvents();
    EXPECT_EQ(bar->height(), 52);
    const QString whole = AppLocalizations::appName() + QLatin1Char(' ') + AppLocalizations::navBrowser();
    EXPECT_EQ(title->text(), whole);
    auto* card = screen.findChild<QWidget*>(QStringLiteral("tarvo_browser_status_panel"));
    EXPECT_EQ(card->mapTo(&screen, QPoint(0, 0)).y(), 52 + 16);
    // Room for less than the whole title.
    title->resize(title->fontMetrics().horizontalAdvance(whole) / 2, title->height());
    // The label has to cut its text during the resize itself: no events are handled in between, so
    // the layout has no chance to give the width back. text() then returns the shortened title,
    // and the tool tip is where the whole one can still be read.
    EXPECT_NE(title->text(), whole);
    EXPECT_TRUE(title->text().endsWith(QChar(0x2026))) << title->text().toStdString();
    EXPECT_EQ(title->toolTip(), whole);
}

// Open and Update stand side by side, 12 apart, in the reading direction; where the card has no
// room for both, the second wraps onto a line of its own, 8 below the first.
TEST_F(CompanionLauncher, TwoButtonsThatDoNotFitWrapOntoASecondLine)
{
    ScriptedInstallController controller{std::shared_ptr<TarvoBrowserInstaller>(installer())};
    BrowserPendingChromiumUrlHolder pending;
    // Both widths are tried in both directions, because the side by side gap and the edge shared
    // by wrapped buttons swap sides with the direction.
    const struct {
        const char* label;
        int width;
        Qt::LayoutDirection direction;
        bool wrapped;
    } cases[] = {
        {"wide", 900, Qt::LeftToRight, false},
        {"wide, right to left", 900, Qt::RightToLeft, false},
        {"narrow", 220, Qt::LeftToRight, true},
        {"narrow, right to left", 220, Qt::RightToLeft, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new screen for each case, so a card that has turned to a column in one case can't
        // affect the next. Direction and style sheet are set before it is shown.
        TarvoBrowserLauncherScreen screen(&controller, &pending);
        screen.setLayoutDirection(c.direction);
        // Labels as large as a long translation or a large text setting makes them.
        screen.setStyleSheet(QStringLiteral("QPushButton{font-size:40px;}"));
        screen.resize(c.width, 420);
        screen.show();
        // updateAvailable with an executable path is the state that offers both Open and Update.
        controller.publish(stateOf(Phase::updateAvailable, [](auto& s) { s.version = "1.0.0"; s.availableVersion = "1.1.0"; s.executablePath = "/x"; }));
        auto* open = screen.findChild<QPushButton*>(QStringLiteral("tarvoBrowserOpenButton"));
        auto* update = screen.findChild<QPushButton*>(QStringLiteral("tarvoBrowserUpdateButton"));
        ASSERT_TRUE(open && update);
        // Showing and laying out take turns of the event loop; a rectangle read before that could
        // still have its initial size.
        ASSERT_TRUE(QTest::qWaitFor([&] { return open->isVisible() && update->isVisible() && open->width() > 0; }));
        // Shown alone, the screen is a window held at the row's minimum width until the card has
        // turned to a column; it narrows when asked again.
        if (c.wrapped) {
            screen.resize(c.width, 420);
            // Wrapped means that Update starts below the last pixel row of Open. The rectangles
            // are read only after this wait, once the row has become a column.
            EXPECT_TRUE(QTest::qWaitFor([&] { return update->geometry().top() > open->geometry().bottom(); }));
        }
        const QRect first = open->geometry();
        const QRect second = update->geometry();
        if (c.wrapped) {
            // QRect::bottom() is the last row inside the rectangle, hence the extra 1: with Open
            // at top 0 and 40 high, bottom is 39, and Update at 48 gives 48 - 39 - 1 = 8.
            EXPECT_EQ(second.top() - first.bottom() - 1, 8);
            // Wrapped buttons line up on the side where reading starts: left edges for left to
            // right, right edges for right to left.
            if (c.direction == Qt::LeftToRight)
                EXPECT_EQ(first.left(), second.left());
            else
                EXPECT_EQ(first.right(), second.right());
        } else {
            EXPECT_EQ(first.top(), second.top());
            // right() is inclusive as well: Open from 0 to 99 and Update from 112 give 112 - 99 -
            // 1 = 12. Right to left, Open is the rightmost button, so the gap runs from Update's
            // right edge to Open's left edge.
            const int gap = c.direction == Qt::LeftToRight ? second.left() - first.right() - 1 : first.left() - second.right() - 1;
            EXPECT_EQ(gap, 12);
        }
    }
}

// Goes through one installation from start to finish, and its steps build on each other: 1.0.0 is
// installed and opened, an update to 1.1.0 is begun and cancelled, and the files are removed last.
TEST_F(CompanionLauncher, OpenStartsTheInstalledReleaseOnThePendingAddressAndClearsIt)
{
    release(QStringLiteral("1.0.0"), 1);
    std::shared_ptr<TarvoBrowserInstaller> shared(installer());
    ASSERT_EQ(installAll(*shared).phase, Phase::ready);
    TarvoBrowserInstallController controller(shared);
    // The release was installed through the installer directly, not through this controller, so
    // the controller has to be told to look at what is there.
    test::awaitTask(controller.refresh());
    ASSERT_EQ(controller.state().phase, Phase::ready);
    BrowserPendingChromiumUrlHolder pending;
    pending.set(QStringLiteral("https://example.test/post/9"));
    TarvoBrowserLauncherScreen screen(&controller, &pending);
    screen.show();
    screen.findChild<QPushButton*>(QStringLiteral("tarvoBrowserOpenButton"))->click();
    // Opening goes on after click() returns, so the test waits for the holder to be emptied, for
    // up to 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pending.value().has_value(); }, 20000));
    const QString started = env.path(QStringLiteral("started.txt"));
    // The started program writes this file in its own time, so its existence isn't enough and the
    // wait is for content. A new QFileInfo on each poll avoids reading a cached size; a file that
    // doesn't exist yet counts as 0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(started).size() > 0; }, 20000));
    QFile output(started);
    output.open(QIODevice::ReadOnly);
    // The address has to be the last thing in the file; trimmed() removes a closing line break
    // that would otherwise spoil the comparison.
    EXPECT_TRUE(output.readAll().trimmed().endsWith("https://example.test/post/9"));

    // A second install while one runs is ignored; cancel publishes what is on disk.
    test::BytesRouteOptions slow;
    // A body sent in small pieces keeps the download of 1.1.0 running long enough for the test to
    // see it, ask for a second install and cancel.
    slow.trickleBytes = 65536;
    slow.trickleInterval = std::chrono::milliseconds(20);
    release(QStringLiteral("1.1.0"), 2, true, slow);
    test::awaitTask(controller.install());
    // The task returned by install() ends before the installation does; otherwise the downloading
    // phase would be over by now and this wait would run out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.state().phase == Phase::downloading; }, 30000));
    test::awaitTask(controller.install());
    EXPECT_EQ(controller.state().phase, Phase::downloading);
    test::awaitTask(controller.cancel());
    // Cancelling the update falls back to 1.0.0, which stayed installed while 1.1.0 was loading,
    // and leaves no partial download behind.
    EXPECT_EQ(controller.state().phase, Phase::ready);
    EXPECT_EQ(controller.state().version, QStringLiteral("1.0.0"));
    EXPECT_TRUE(downloadLeftovers().isEmpty());

    // Nothing installed: openIfInstalled says so instead of failing.
    QDir(root()).removeRecursively();
    // The last published state still said ready and nothing has refreshed it since the folder was
    // removed, so the answer has to come from a look at the disk.
    EXPECT_FALSE(test::awaitTask(controller.openIfInstalled(std::nullopt)));
}

// The product icon is the brand's own mark, 64 square, and reads as an image named like the page.
TEST_F(CompanionLauncher, TheProductIconIsEachBrandsOwnMark)
{
    ScriptedInstallController controller{std::shared_ptr<TarvoBrowserInstaller>(installer())};
    BrowserPendingChromiumUrlHolder pending;
    // Pictures of the brands already visited. Each new one is compared with all of them, so four
    // brands give 0 + 1 + 2 + 3 = 6 comparisons and every pair is covered.
    QList<QImage> seen;
    for (Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        SCOPED_TRACE(brandName(brand).toStdString());
        // Set before the screen is built, and still in force when the expected mark is looked up
        // below, so both follow the same brand.
        setThemeBrandOverride(brand);
        TarvoBrowserLauncherScreen screen(&controller, &pending);
        screen.resize(900, 300);
        screen.show();
        auto* icon = screen.findChild<QLabel*>(QStringLiteral("tarvo_browser_product_icon"));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->size(), QSize(64, 64));
        const QImage shown = icon->pixmap().toImage();
        const QPixmap mark(AppAssets::resource(AppAssets::logoMark()));
        // A resource that can't be loaded gives a null pixmap, and two null pictures would compare
        // as equal.
        ASSERT_FALSE(mark.isNull());
        // The mark is scaled to the size of the shown picture in real pixels, so the comparison
        // holds at any display scale: at a ratio of 2 the picture is 128 by 128 while its device
        // independent size is still 64 by 64.
        EXPECT_EQ(shown, mark.scaled(shown.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation).toImage());
        EXPECT_EQ(icon->pixmap().deviceIndependentSize(), QSizeF(64, 64));
        for (const QImage& other : seen)
            EXPECT_NE(shown, other) << "another brand's picture";
        seen << shown;
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(icon);
        ASSERT_NE(spoken, nullptr);
        EXPECT_EQ(spoken->role(), QAccessible::Graphic);
        EXPECT_EQ(spoken->text(QAccessible::Name).toStdString(),
                  (AppLocalizations::appName() + QLatin1Char(' ') + AppLocalizations::navBrowser()).toStdString());
    }
    setThemeBrandOverride(std::nullopt);
}

// Produces pictures for people to look at. Apart from the Arabic amounts near the end, what is
// checked is that each picture could be written.
TEST_F(CompanionLauncher, ScreenshotsPerBrandLightAndDark)
{
    ScriptedInstallController controller{std::shared_ptr<TarvoBrowserInstaller>(installer())};
    BrowserPendingChromiumUrlHolder pending;
    const QString folder = screenshotFolder();
    // The order counts: the right to left pictures pick the update state by its index, 2, and the
    // narrow pictures show whichever state comes last. The download stands at 7340032 / 1048576 =
    // 7.0 MB of 10.0 MB.
    const QList<QPair<QString, TarvoBrowserInstallState>> states{
        {"not-installed", stateOf(Phase::notInstalled)},
        {"downloading", stateOf(Phase::downloading, [](auto& s) { s.receivedBytes = 7340032; s.totalBytes = 10485760; s.version = "1.1.0"; })},
        {"update", stateOf(Phase::updateAvailable, [](auto& s) { s.version = "1.0.0"; s.availableVersion = "1.1.0"; s.executablePath = "/x"; })},
        {"unavailable", TarvoBrowserInstallState::failed("browser_manifest_not_configured")},
    };
    for (Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        setThemeBrandOverride(brand);
        for (Brightness brightness : {Brightness::light, Brightness::dark}) {
            // Installed after the brand is set and before the screen is built, so the screen comes
            // up under both.
            AppTheme::install(*qApp, brightness == Brightness::light ? AppTheme::lightTheme() : AppTheme::darkTheme());
            TarvoBrowserLauncherScreen screen(&controller, &pending);
            screen.resize(900, 300);
            screen.show();
            for (const auto& [name, state] : states) {
                controller.publish(state);
                // Runs the event loop briefly, so that the new state is laid out before the
                // picture is taken.
                QTest::qWait(10);
                EXPECT_TRUE(screen.grab().save(QStringLiteral("%1/%2-%3-%4.png")
                                                   .arg(folder, brandName(brand), brightness == Brightness::light ? "light" : "dark", name)));
            }
            // No state is published for the narrow picture, so it shows the last of the loop
            // above, "unavailable".
            screen.resize(480, 360);
            QTest::qWait(10);
            EXPECT_TRUE(screen.grab().save(QStringLiteral("%1/%2-%3-narrow.png")
                                               .arg(folder, brandName(brand), brightness == Brightness::light ? "light" : "dark")));
        }
    }
    // Right to left, as Arabic reads it, with both buttons and where they wrap.
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        // The brand override is still that of the last brand in the loop above; it is lifted only
        // before the Arabic pictures.
        AppTheme::install(*qApp, brightness == Brightness::light ? AppTheme::lightTheme() : AppTheme::darkTheme());
        TarvoBrowserLauncherScreen screen(&controller, &pending);
        screen.setLayoutDirection(Qt::RightToLeft);
        controller.publish(states[2].second);
        // Labels as long as a long translation makes them, so that the narrow card wraps them.
        screen.setStyleSheet(QStringLiteral("QPushButton{font-size:28px;}"));
        for (const int width : {900, 300}) {
            screen.resize(width, 480);
            screen.show();
            QTest::qWait(10);
            // The size is asked for again after the events have run: the first request can be held
            // at the minimum width of the button row, and only once the card has wrapped can the
            // window shrink to 300.
            screen.resize(width, 480);
            QTest::qWait(10);
            EXPECT_TRUE(screen.grab().save(QStringLiteral("%1/rtl-%2-%3.png")
                                               .arg(folder, brightness == Brightness::light ? "light" : "dark")
                                               .arg(width)));
        }
    }
    // Arabic after a switch of language: the shell builds its screens anew in the new language.
    setThemeBrandOverride(std::nullopt);
    // The language is switched before the screens below are built. The layout direction is a
    // separate application setting, so it is turned by hand on the next line.
    ASSERT_TRUE(Localization::instance().setLanguage(QStringLiteral("ar"), nullptr));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        AppTheme::install(*qApp, brightness == Brightness::light ? AppTheme::lightTheme() : AppTheme::darkTheme());
        TarvoBrowserLauncherScreen screen(&controller, &pending);
        screen.resize(900, 300);
        screen.show();
        for (const auto& [name, state] : states) {
            controller.publish(state);
            QTest::qWait(10);
            // Each amount keeps its unit beside it, "7.0 MB", not split round the words.
            if (state.phase == Phase::downloading) {
                // U+2066 and U+2069 open and close a left to right isolate. Without them the
                // number and its unit could be reordered separately within the Arabic sentence.
                EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("tarvo_browser_bytes"))->text(),
                          AppLocalizations::browserLauncherDownloadedOfTotal(QStringLiteral("\u2066""7.0 MB\u2069"),
                                                                             QStringLiteral("\u2066""10.0 MB\u2069")));
            }
            EXPECT_TRUE(screen.grab().save(QStringLiteral("%1/ar-%2-%3.png")
                                               .arg(folder, brightness == Brightness::light ? "light" : "dark", name)));
        }
    }
    // Direction, language and brand outlive this test within the process, and tests that run after
    // it expect left to right English.
    QApplication::setLayoutDirection(Qt::LeftToRight);
    ASSERT_TRUE(Localization::instance().setLanguage(QStringLiteral("en"), nullptr));
    setThemeBrandOverride(std::nullopt);
}

} // namespace
} // namespace tarvo
