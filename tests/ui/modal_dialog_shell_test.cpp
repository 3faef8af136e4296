// Modal dialogs over a program window: fitted inside the window's area, framed, and over the
// window dimmed behind them while they show; other kinds of window are left as they are.
#include "core/widgets/modal_dialog_shell.h"

#include "core/widgets/app_confirm_dialog.h"
#include "support/await.h"

#include "core/theme/app_theme.h"
#include "core/theme/brand_colors.h"

#include <QApplication>
#include <QDialog>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace tarvo;

namespace {

TEST(ModalDialogShellPlacement, ADialogLyingOutsideTheWindowMovesInsideItAndShrinksToItsArea)
{
    const QRect host(100, 100, 1280, 720);
    // 40 from the window's sides, 24 from its top and bottom.
    const int x = 40;
    const int y = 24;
    struct Case {
        const char* name;
        QRect dialog;
        QRect expected;
    };
    const Case cases[] = {
        {"inside stays where it is", QRect(300, 200, 400, 300), QRect(300, 200, 400, 300)},
        {"taller than the window, above its top edge", QRect(250, 80, 980, 760),
         QRect(250, 100 + y, 980, 720 - 2 * y)},
        {"larger both ways", QRect(0, 0, 1600, 1000), QRect(100 + x, 100 + y, 1280 - 2 * x, 720 - 2 * y)},
        {"fits but hangs over the right edge", QRect(1200, 300, 400, 300), QRect(540, 310, 400, 300)},
        {"fits but lies above the window", QRect(300, 0, 400, 300), QRect(540, 310, 400, 300)},
    };
    for (const Case& c : cases) {
        const QRect placed = ModalDialogShell::placement(host, c.dialog);
        EXPECT_EQ(placed, c.expected) << c.name;
        EXPECT_TRUE(host.contains(placed)) << c.name;
    }
}

class ModalDialogShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ModalDialogShell::install(*qApp);
        host.setGeometry(50, 60, 900, 600);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    QWidget host;
};

// A modal dialog larger than its window, opened either way a dialog here is opened.
TEST_F(ModalDialogShellTest, AModalDialogOpensInsideItsWindowFramedOverADimmedBackdropThatGoesWithIt)
{
    struct Case {
        const char* name;
        QSize size;
        QSize minimum;
        bool applicationModal;
    };
    const Case cases[] = {
        {"window modal, taller than the window", QSize(700, 760), QSize(), false},
        {"application modal, least size over the window", QSize(980, 760), QSize(950, 700), true},
        {"small enough, centred by the toolkit", QSize(300, 200), QSize(), true},
    };
    for (const Case& c : cases) {
        auto* dialog = new QDialog(&host);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        if (!c.minimum.isEmpty())
            dialog->setMinimumSize(c.minimum);
        dialog->resize(c.size);
        QPointer<QDialog> guard(dialog);
        if (c.applicationModal) {
            dialog->setModal(true);
            dialog->show();
        } else {
            dialog->open();
        }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog)) << c.name;
        EXPECT_TRUE(host.geometry().contains(dialog->geometry()))
            << c.name << ": " << dialog->geometry().x() << "," << dialog->geometry().y() << " "
            << dialog->width() << "x" << dialog->height();
        EXPECT_NE(dialog->findChild<QWidget*>(QStringLiteral("modal_dialog_frame")), nullptr) << c.name;
        QWidget* backdrop = ModalDialogShell::backdropOf(dialog);
        ASSERT_NE(backdrop, nullptr) << c.name;
        EXPECT_TRUE(backdrop->isVisible()) << c.name;
        EXPECT_EQ(backdrop->geometry(), host.rect()) << c.name;
        // The window grows while the dialog is open: the backdrop still covers it.
        host.resize(1000, 650);
        EXPECT_EQ(backdrop->geometry(), host.rect()) << c.name;
        host.resize(900, 600);

        dialog->accept();
        EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); })) << c.name;
        EXPECT_TRUE(QTest::qWaitFor([&] { return host.findChildren<QWidget*>(QStringLiteral("modal_backdrop")).isEmpty(); }))
            << c.name;
    }
}

// What the screen shows: the pixel of the window's backing store, which only a repaint changes.
QColor shownPixel(QWidget* window, QPoint at)
{
    return window->screen()->grabWindow(window->winId(), at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
}

TEST_F(ModalDialogShellTest, AThemeSwitchedWhileADialogIsOpenRepaintsItsFrameAndTheBackdropInTheNewColours)
{
    // The dark theme's palette would stay on the application after the theme is forgotten, and the
    // next test's windows would open dark.
    struct ThemeReset {
        QPalette palette = QApplication::palette();
        ~ThemeReset()
        {
            AppTheme::resetInstalled();
            qApp->setStyleSheet(QString());
            QApplication::setPalette(palette);
        }
    } reset;
    // The dialog's left edge, and a corner of the window well away from the dialog's shadow.
    const QPoint edge(0, 100), corner(4, 4);
    struct Shown {
        QColor frame, backdrop;
        bool operator==(const Shown&) const = default;
    };
    auto shown = [&](QDialog* dialog) { return Shown{shownPixel(dialog, edge), shownPixel(&host, corner)}; };
    auto open = [&]() {
        auto* dialog = new QDialog(&host);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->resize(300, 200);
        dialog->open();
        return dialog;
    };
    auto close = [&](QDialog* dialog) {
        QPointer<QDialog> guard(dialog);
        dialog->accept();
        EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }));
    };

    // Opened under the dark theme: what the dialog looks like when nothing stale can show.
    AppTheme::install(*qApp, AppTheme::darkTheme());
    QDialog* first = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ModalDialogShell::backdropOf(first) != nullptr; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(first).frame == QColor::fromRgb(AppTheme::darkTheme().scheme.outline); }))
        << "the dialog's edge shows " << shown(first).frame.name().toStdString();
    const Shown dark = shown(first);
    close(first);

    AppTheme::install(*qApp, AppTheme::lightTheme());
    QDialog* second = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(second).frame == QColor::fromRgb(AppTheme::lightTheme().scheme.outline); }));
    const Shown light = shown(second);
    ASSERT_NE(light.frame, dark.frame);
    ASSERT_NE(light.backdrop, dark.backdrop);

    AppTheme::install(*qApp, AppTheme::darkTheme());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(second) == dark; }))
        << "frame " << shown(second).frame.name().toStdString() << " (want " << dark.frame.name().toStdString()
        << "), backdrop " << shown(second).backdrop.name(QColor::HexArgb).toStdString() << " (want "
        << dark.backdrop.name(QColor::HexArgb).toStdString() << ")";
    close(second);
}

// A dialog that a press outside closes: framed over the dimmed window like a modal one, the window
// under it takes no press, key or wheel turn; a press there or Escape rejects the dialog, and the
// press that closes it does not also reach what lies under it. A press inside changes nothing.
TEST_F(ModalDialogShellTest, ADialogThatAPressOutsideClosesKeepsTheWindowUnderItFromInput)
{
    auto* under = new QPushButton(QStringLiteral("Under"), &host);
    under->setGeometry(10, 10, 120, 40);
    under->show();
    int pressedUnder = 0;
    QObject::connect(under, &QPushButton::clicked, &host, [&] { ++pressedUnder; });
    struct Case {
        const char* name;
        std::function<void(QDialog*)> act;
        bool closes;
    };
    const QList<Case> cases{
        {"a click on a part of the window the backdrop does not cover", [&](QDialog*) { QTest::mouseClick(under, Qt::LeftButton); }, true},
        {"Escape typed to the window under it", [&](QDialog*) { QTest::keyClick(under, Qt::Key_Escape); }, true},
        {"a key typed to the window under it", [&](QDialog*) { QTest::keyClick(under, Qt::Key_Space); }, false},
        {"a press inside the dialog", [&](QDialog* dialog) { QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(20, 20)); }, false},
    };
    for (const Case& c : cases) {
        auto* dialog = new DismissibleDialog(&host);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->resize(300, 200);
        QPointer<QDialog> guard(dialog);
        int rejected = 0;
        QObject::connect(dialog, &QDialog::rejected, &host, [&] { ++rejected; });
        dialog->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog)) << c.name;
        EXPECT_NE(ModalDialogShell::backdropOf(dialog), nullptr) << c.name;
        EXPECT_TRUE(host.geometry().contains(dialog->geometry())) << c.name;
        c.act(dialog);
        EXPECT_EQ(rejected, c.closes ? 1 : 0) << c.name;
        EXPECT_EQ(pressedUnder, 0) << c.name << ": the window under the dialog took it";
        if (!c.closes)
            dialog->reject();
        EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); })) << c.name;
    }
    // With the dialog gone the window takes its presses again.
    QTest::mouseClick(under, Qt::LeftButton);
    EXPECT_EQ(pressedUnder, 1);
}

TEST_F(ModalDialogShellTest, ANonModalDialogAPopupAndAWindowOfItsOwnAreLeftAsTheyAre)
{
    struct Case {
        const char* name;
        QWidget* parent;
        Qt::WindowFlags flags;
        bool modal;
    };
    const Case cases[] = {
        {"non-modal dialog", &host, Qt::Dialog, false},
        {"popup", &host, Qt::Popup, true},
        {"modal dialog with no window under it", nullptr, Qt::Dialog, true},
    };
    for (const Case& c : cases) {
        QDialog dialog(c.parent, c.flags);
        dialog.setModal(c.modal);
        dialog.setGeometry(20, 0, 300, 1000);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog)) << c.name;
        // Neither shrunk nor moved into the window (the platform may nudge it by its frame).
        EXPECT_EQ(dialog.size(), QSize(300, 1000)) << c.name;
        EXPECT_LT(std::abs(dialog.y()), 8) << c.name;
        EXPECT_FALSE(host.geometry().contains(dialog.geometry())) << c.name;
        EXPECT_EQ(ModalDialogShell::backdropOf(&dialog), nullptr) << c.name;
        EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("modal_dialog_frame")), nullptr) << c.name;
        dialog.hide();
    }
}

// Clicks through the window system, as a user's do: Qt drops them on a window a modal dialog blocks.
void clickAt(QWidget* window, QPoint at)
{
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

TEST_F(ModalDialogShellTest, AClickOutsideADismissibleDialogClosesItAsCancelDoesAndReachesNothingBehind)
{
    enum class Opened { open, exec, setModalAndShow };
    struct Case {
        const char* name;
        Opened how;
    };
    const Case cases[] = {
        {"open()", Opened::open},
        {"exec()", Opened::exec},
        {"setModal(true) and show()", Opened::setModalAndShow},
    };
    auto* behind = new QPushButton(QStringLiteral("behind"), &host);
    behind->setGeometry(8, 8, 120, 32);
    behind->show();
    int behindClicks = 0;
    QObject::connect(behind, &QPushButton::clicked, [&] { ++behindClicks; });
    for (const Case& c : cases) {
        DismissibleDialog dialog(&host);
        dialog.resize(300, 200);
        int finished = -1;
        QObject::connect(&dialog, &QDialog::finished, [&](int r) { finished = r; });
        bool clickedInside = false, stayedOpen = false, closedByClick = false;
        auto clickInsideThenOutside = [&] {
            if (!QTest::qWaitForWindowExposed(&dialog))
                return;
            clickAt(&dialog, QPoint(dialog.width() / 2, 6));
            clickedInside = true;
            stayedOpen = dialog.isVisible();
            EXPECT_NE(ModalDialogShell::backdropOf(&dialog), nullptr);
            clickAt(&host, behind->geometry().center());
            closedByClick = QTest::qWaitFor([&] { return !dialog.isVisible(); });
            // Left open, it would hold exec() for ever.
            if (!closedByClick)
                dialog.done(-1);
        };
        if (c.how == Opened::exec) {
            QTimer::singleShot(0, &dialog, clickInsideThenOutside);
            const int result = dialog.exec();
            EXPECT_EQ(result, QDialog::Rejected) << c.name;
        } else {
            if (c.how == Opened::open) {
                dialog.open();
            } else {
                dialog.setModal(true);
                dialog.show();
            }
            clickInsideThenOutside();
        }
        EXPECT_TRUE(clickedInside) << c.name;
        EXPECT_TRUE(stayedOpen) << c.name << ": a click inside leaves it open";
        EXPECT_TRUE(closedByClick) << c.name;
        EXPECT_EQ(finished, QDialog::Rejected) << c.name;
        EXPECT_EQ(behindClicks, 0) << c.name << ": the click outside pressed what lies behind";
        EXPECT_TRUE(QTest::qWaitFor([&] { return host.findChildren<QWidget*>(QStringLiteral("modal_backdrop")).isEmpty(); }))
            << c.name;
        // Closed, the window behind takes clicks again.
        clickAt(&host, behind->geometry().center());
        EXPECT_EQ(behindClicks, 1) << c.name;
        behindClicks = 0;
    }
}

// The standard confirmation answers a click beside it as its Cancel: no, and nothing behind it is
// pressed.
TEST_F(ModalDialogShellTest, AClickOutsideTheConfirmationAnswersNoAndReachesNothingBehind)
{
    auto* behind = new QPushButton(QStringLiteral("behind"), &host);
    behind->setGeometry(8, 8, 120, 32);
    behind->show();
    int behindClicks = 0;
    QObject::connect(behind, &QPushButton::clicked, [&] { ++behindClicks; });
    bool closedByClick = false;
    QTimer::singleShot(0, &host, [&] {
        auto* dialog = host.findChild<AppConfirmDialog*>();
        if (!dialog || !QTest::qWaitForWindowExposed(dialog))
            return;
        clickAt(&host, behind->geometry().center());
        closedByClick = QTest::qWaitFor([&] { return !dialog->isVisible(); });
        // Left open, it would hold the answer for ever.
        if (!closedByClick)
            dialog->confirmButton()->click();
    });
    const bool confirmed = tarvo::test::awaitTask(
        AppConfirmDialog::show(behind, QStringLiteral("Delete?"), QStringLiteral("It goes away."), QStringLiteral("Delete")));
    EXPECT_TRUE(closedByClick);
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(behindClicks, 0);
}

TEST_F(ModalDialogShellTest, AClickOutsideAPlainModalDialogNeitherClosesItNorReachesTheWindow)
{
    auto* behind = new QPushButton(QStringLiteral("behind"), &host);
    behind->setGeometry(8, 8, 120, 32);
    behind->show();
    int behindClicks = 0;
    QObject::connect(behind, &QPushButton::clicked, [&] { ++behindClicks; });
    QDialog dialog(&host);
    dialog.resize(300, 200);
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    clickAt(&host, behind->geometry().center());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(behindClicks, 0);
    dialog.reject();
}

TEST_F(ModalDialogShellTest, ADismissibleDialogTakesTheKeyboardAndTheWindowBehindBroughtForwardHandsItBack)
{
    DismissibleDialog dialog(&host);
    dialog.resize(300, 200);
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Opened, it has the keyboard, as a modal dialog would.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    struct ActivationSeen : QObject {
        bool seen = false;
        bool eventFilter(QObject*, QEvent* event) override
        {
            seen = seen || event->type() == QEvent::WindowActivate;
            return false;
        }
    } activation;
    host.installEventFilter(&activation);
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return activation.seen; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isActiveWindow(); }));
    host.removeEventFilter(&activation);
    dialog.reject();
}

// A dialog drawn as a card is cut to its rounded corners, so the dimmed window shows there, and
// casts its shadow downwards: the backdrop is darker below the card than above it.
TEST_F(ModalDialogShellTest, ACardDialogIsCutToItsRoundedCornersOverAShadowCastDownwards)
{
    QDialog dialog(&host);
    ModalDialogShell::setCardLook(&dialog, {16, 15, 97, 28, 16});
    dialog.resize(300, 200);
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ModalDialogShell::backdropOf(&dialog) != nullptr; }));
    EXPECT_FALSE(dialog.mask().isEmpty());
    EXPECT_FALSE(dialog.mask().contains(QPoint(1, 1))) << "the corner is cut";
    EXPECT_FALSE(dialog.mask().contains(QPoint(dialog.width() - 2, dialog.height() - 2)));
    EXPECT_TRUE(dialog.mask().contains(QPoint(16, 1))) << "the edge beside the corner stays";
    EXPECT_TRUE(dialog.mask().contains(dialog.rect().center()));
    const QPoint topLeft = host.mapFromGlobal(dialog.geometry().topLeft());
    const QPoint above(topLeft.x() + dialog.width() / 2, topLeft.y() - 6);
    const QPoint below(topLeft.x() + dialog.width() / 2, topLeft.y() + dialog.height() + 6);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownPixel(&host, below).lightness() < shownPixel(&host, above).lightness(); }))
        << "above " << shownPixel(&host, above).name().toStdString() << ", below " << shownPixel(&host, below).name().toStdString();
    dialog.reject();

    // A dialog that asks for no card has the theme's dialog corners (12 for corvanta), high
    // contrast too, its edge there drawn in the strong border colour.
    const AppThemeData before = AppTheme::installed();
    setThemeBrandOverride(Brand::corvanta);
    for (const bool highContrast : {false, true}) {
        SCOPED_TRACE(highContrast);
        AppTheme::install(*qApp, highContrast ? AppTheme::highContrastLightTheme() : AppTheme::lightTheme());
        QDialog plain(&host);
        plain.resize(300, 200);
        plain.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
        EXPECT_FALSE(plain.mask().contains(QPoint(2, 2))) << "the corner is cut";
        EXPECT_TRUE(plain.mask().contains(QPoint(20, 1))) << "the edge beside the corner stays";
        const AppThemeData theme = AppTheme::installed();
        const QRgb edge = highContrast ? theme.roles.borderStrong : theme.scheme.outline;
        EXPECT_EQ(plain.grab().toImage().pixelColor(plain.width() / 2, 0), QColor::fromRgb(edge));
        plain.reject();
    }
    setThemeBrandOverride(std::nullopt);
    AppTheme::install(*qApp, before);
}

TEST_F(ModalDialogShellTest, ADialogAskingForWiderMarginsKeepsThemFromTheWindowsEdges)
{
    QDialog dialog(&host);
    ModalDialogShell::setWindowMargins(&dialog, QMargins(24, 32, 24, 32));
    dialog.resize(2000, 2000);
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.geometry(), host.geometry().marginsRemoved(QMargins(24, 32, 24, 32)));
    dialog.reject();
}

} // namespace
