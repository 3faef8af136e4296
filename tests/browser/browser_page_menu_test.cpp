// The page menu stands raised on its own shadow where the desktop composites, and on a plain edge
// where it does not; either way its panel opens at the pointer, kept inside the window.
#include "core/desktop/window_compositing.h"
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "features/browser/presentation/browser_screen/browser_page_menu.h"
#include "support/inner_session.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tarvo;
using namespace tarvo::test;

struct Shown {
    QWidget owner;
    QMenu* menu = nullptr;
    ~Shown() { delete menu; }
};

// The menu as it shows over a light page, for the eye.
void savePicture(const QImage& menu, const QString& name, const QColor& under = QColor(0xF4, 0xF4, 0xF4))
{
    QImage page(menu.size() + QSize(40, 40), QImage::Format_RGB32);
    page.fill(under);
    QPainter painter(&page);
    painter.drawImage(QPoint(20, 20), menu);
    painter.end();
    QDir().mkpath(buildDir() + QStringLiteral("/screenshots/browser"));
    page.save(buildDir() + QStringLiteral("/screenshots/browser/") + name);
}

// The menu opened on a page, its panel's corner at (100, 100) of a large place.
void openMenu(Shown& shown, bool shadowed)
{
    shown.menu = buildBrowserPageMenu(nullptr, &shown.owner, QStringLiteral("https://example.com/page"), {}, shadowed);
    popUpBrowserPageMenu(shown.menu, QPoint(100, 100), QRect(0, 0, 1200, 900));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.menu));
}

// In light, in dark, and in Arabic after a switch of language: the menu is built anew for each
// click, so it reads the language and the theme of that moment.
TEST(BrowserPageMenu, ComposedItCastsItsOwnShadowAroundItsPanel)
{
    struct Look {
        const char* name;
        bool dark;
        const char* language;
    };
    ASSERT_TRUE(Localization::instance().setLanguage(QStringLiteral("en"), nullptr));
    for (const Look& look : {Look{"light-en", false, "en"}, Look{"dark-en", true, "en"}, Look{"light-ar", false, "ar"}}) {
        SCOPED_TRACE(look.name);
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        const bool arabic = QByteArray(look.language) == "ar";
        ASSERT_TRUE(Localization::instance().setLanguage(QString::fromLatin1(look.language), nullptr));
        QApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        Shown shown;
        openMenu(shown, true);
        QMenu* menu = shown.menu;
        EXPECT_TRUE(menu->testAttribute(Qt::WA_TranslucentBackground));
        const QImage picture = menu->grab().toImage();
        ASSERT_TRUE(picture.hasAlphaChannel());
        const QColor surface = QColor::fromRgba(AppTheme::installed().scheme.surfaceContainerHigh);
        // The panel's corner at the pointer, its entries inside it, and the room around it clear but
        // for the shade, deepest near the panel and deeper below it than above.
        const QRect panel = menu->geometry().marginsRemoved(QMargins(8, 6, 8, 10));
        EXPECT_EQ(panel.topLeft(), QPoint(100, 100));
        EXPECT_GE(panel.width(), 200);
        const QRect entry = menu->actionGeometry(menu->actions().first());
        EXPECT_GE(entry.left(), 8);
        EXPECT_GE(entry.top(), 6);
        const int middle = picture.width() / 2;
        EXPECT_EQ(picture.pixelColor(middle, 6 + 2), surface) << "the panel's own top, above its first entry";
        EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0) << "the far corner is clear";
        const int below = picture.pixelColor(middle, picture.height() - 9).alpha();
        const int under = picture.pixelColor(middle, picture.height() - 3).alpha();
        const int above = picture.pixelColor(middle, 1).alpha();
        EXPECT_GT(below, under) << "the shade fades away from the panel";
        EXPECT_GT(under, 0);
        EXPECT_LT(below, 120) << "a soft shade, not a frame";
        EXPECT_GT(below, above) << "the light comes from above";
        savePicture(picture, QStringLiteral("page-menu-shadowed-%1.png").arg(QString::fromLatin1(look.name)),
                    look.dark ? QColor(0x20, 0x20, 0x22) : QColor(0xF4, 0xF4, 0xF4));
    }
    ASSERT_TRUE(Localization::instance().setLanguage(QStringLiteral("en"), nullptr));
    QApplication::setLayoutDirection(Qt::LeftToRight);
    AppTheme::resetInstalled();
    qApp->setStyleSheet(QString());
}

TEST(BrowserPageMenu, WithoutCompositingThePanelFillsItsWindowWithAPlainEdge)
{
    Shown shown;
    openMenu(shown, false);
    QMenu* menu = shown.menu;
    EXPECT_FALSE(menu->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(menu->geometry().topLeft(), QPoint(100, 100));
    const QImage picture = menu->grab().toImage();
    const QColor edge = QColor::fromRgba(AppTheme::installed().scheme.outlineVariant);
    const QColor surface = QColor::fromRgba(AppTheme::installed().scheme.surfaceContainerHigh);
    EXPECT_EQ(picture.pixelColor(0, picture.height() / 2), edge);
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, 2), surface);
    savePicture(picture, QStringLiteral("page-menu-plain.png"));
}

// At the window's far corner the panel, not its shadow, opens towards the inside and stays whole
// within the window.
TEST(BrowserPageMenu, AtTheWindowsCornerThePanelOpensInwards)
{
    for (const bool shadowed : {true, false}) {
        SCOPED_TRACE(shadowed);
        QWidget owner;
        QMenu* menu = buildBrowserPageMenu(nullptr, &owner, QStringLiteral("https://example.com/page"), {}, shadowed);
        const QRect window(50, 40, 700, 500);
        popUpBrowserPageMenu(menu, window.bottomRight() - QPoint(3, 3), window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        const QMargins room = shadowed ? QMargins(8, 6, 8, 10) : QMargins();
        const QRect panel = menu->geometry().marginsRemoved(room);
        EXPECT_TRUE(window.contains(panel)) << panel.x() << "," << panel.y() << " " << panel.width() << "x" << panel.height();
        EXPECT_EQ(panel.bottomRight(), window.bottomRight());
        delete menu;
    }
}

// On X11 the menu asks whether a compositing manager runs each time it is built: inside an X
// display of the test's own, a stand-in for one takes the screen's selection and lets it go again.
class BrowserPageMenuProgram : public ::testing::Test {
protected:
    static InnerSession session()
    {
        InnerSession s;
        s.ownNetwork = false;
        s.environment = {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}};
        return s;
    }
    void SetUp() override
    {
        if (insideInnerSession())
            return;
        const QString unavailable = innerSessionUnavailable(session());
        if (!unavailable.isEmpty())
            GTEST_SKIP() << unavailable.toStdString();
    }
};

TEST_F(BrowserPageMenuProgram, TheMenuCastsItsOwnShadowOnlyWhileTheDesktopComposites)
{
    if (runCurrentTestInside(session()))
        return;
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const auto menuIsRaised = [] {
        QWidget owner;
        std::unique_ptr<QMenu> menu(buildBrowserPageMenu(nullptr, &owner, QStringLiteral("https://example.com/page"), {}));
        return menu->testAttribute(Qt::WA_TranslucentBackground);
    };
    EXPECT_FALSE(windowSystemComposites()) << "a bare X server composites nothing";
    EXPECT_FALSE(menuIsRaised());

    QProcess manager;
    manager.start(programsDir() + QStringLiteral("/x11_window"), {QStringLiteral("composite")});
    ASSERT_TRUE(manager.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.canReadLine() || manager.state() == QProcess::NotRunning; }, 20000));
    ASSERT_EQ(manager.readLine().trimmed(), QByteArray("holding")) << manager.readAllStandardError().toStdString();
    EXPECT_TRUE(windowSystemComposites());
    EXPECT_TRUE(menuIsRaised());

    manager.closeWriteChannel();
    ASSERT_TRUE(manager.waitForFinished(20000));
    EXPECT_EQ(manager.exitCode(), 0);
    EXPECT_TRUE(QTest::qWaitFor([] { return !windowSystemComposites(); }, 20000)) << "the manager went, and its selection with it";
    EXPECT_FALSE(menuIsRaised());
}

} // namespace
