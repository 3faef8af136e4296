// The browser's chrome on the real engine under a theme change: the toolbar's and the find bar's
// icons take the new theme's ink instead of keeping the one they were painted with; only the
// active tab chip shows its close control.
#include "core/theme/app_theme.h"
#include "features/browser/presentation/browser_screen/browser_screen.h"
#include "support/browser_test_session.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QTabBar>
#include <QImage>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The colour an icon is drawn in: the mean of its opaque pixels, read at the icon's full
// resolution, where even thin strokes have opaque pixels.
QColor themedIconInk(const QToolButton* button)
{
    const QImage image = button->icon().pixmap(QSize(40, 40)).toImage().convertToFormat(QImage::Format_ARGB32);
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 250)
                continue;
            r += c.red();
            g += c.green();
            b += c.blue();
            ++n;
        }
    return n == 0 ? QColor() : QColor(int(r / n), int(g / n), int(b / n));
}

bool themedInkIs(const QToolButton* button, const QColor& expected)
{
    const QColor ink = themedIconInk(button);
    return ink.isValid() && std::abs(ink.red() - expected.red()) < 12 && std::abs(ink.green() - expected.green()) < 12 &&
           std::abs(ink.blue() - expected.blue()) < 12;
}

// The theme the other tests in this run expect stays installed after this one.
struct LightThemeAfterwards {
    ~LightThemeAfterwards() { AppTheme::install(*qApp, AppTheme::lightTheme()); }
};

} // namespace

TEST(BrowserTheme, TheToolbarsIconsFollowAThemeChange)
{
    if (const QString why = WebEngineSession::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    BrowserTestSession session;
    ASSERT_TRUE(session.start());
    LightThemeAfterwards restore;
    AppTheme::install(*qApp, AppTheme::lightTheme());
    BrowserScreen screen(session.container, *session.engine.factory(), MediaSniffPanelServices{});
    screen.resize(1000, 700);
    screen.show();
    screen.setActive(true);
    QTest::keyClick(&screen, Qt::Key_F, Qt::ControlModifier);
    // Two chips: the active one and another.
    screen.newTab();
    const QStringList names{QStringLiteral("browser_back"), QStringLiteral("browser_forward"), QStringLiteral("browser_reload"),
                            QStringLiteral("browser_home"), QStringLiteral("browser_history"), QStringLiteral("browser_bookmarks"),
                            QStringLiteral("browser_fullscreen"), QStringLiteral("browser_open_external"),
                            QStringLiteral("find_in_page_close"), QStringLiteral("browser_tab_close")};
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/browser");
    QDir().mkpath(folder);
    struct Case {
        const char* name;
        bool dark;
    };
    const auto closesSettled = [&screen] {
        const auto* bar = screen.findChild<QTabBar*>(QStringLiteral("browser_tab_bar"));
        for (int i = 0; i < bar->count(); ++i) {
            auto* close = bar->tabButton(i, QTabBar::RightSide) ? bar->tabButton(i, QTabBar::RightSide) : bar->tabButton(i, QTabBar::LeftSide);
            auto* fade = close ? qobject_cast<QGraphicsOpacityEffect*>(close->graphicsEffect()) : nullptr;
            if (!fade || fade->opacity() != (i == bar->currentIndex() ? 1.0 : 0.0))
                return false;
        }
        return true;
    };
    // Light to dark and back: each change paints every icon in the ink of the theme now shown.
    for (const Case& c : {Case{"dark", true}, Case{"light", false}}) {
        SCOPED_TRACE(c.name);
        AppTheme::install(*qApp, c.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        const QColor ink = screen.palette().color(QPalette::WindowText);
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            const auto* button = screen.findChild<QToolButton*>(name);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(themedInkIs(button, ink)) << themedIconInk(button).name().toStdString() << " for " << ink.name().toStdString();
        }
        // The active chip's close control shows once its fade has run, the other chip's is gone.
        EXPECT_TRUE(QTest::qWaitFor(closesSettled, 5000));
        // The blank tab shows the new tab page under the toolbar.
        screen.grab().save(folder + QStringLiteral("/new-tab-theme-") + QString::fromLatin1(c.name) + QStringLiteral(".png"));
    }
    screen.setLayoutDirection(Qt::RightToLeft);
    QApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor(closesSettled, 5000));
    screen.grab().save(folder + QStringLiteral("/new-tab-theme-rtl.png"));
}
