// The content transition, the theme following the desktop, and platform icons drawn per theme.
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_controller.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/fade_slide.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/platform_icon.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

class TransitionsAndIconsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        DesktopAppearance& desktop = DesktopAppearance::instance();
        desktop.setAnimationsDisabledOverride(std::nullopt);
        desktop.setDarkOverride(std::nullopt);
        desktop.setHighContrastOverride(std::nullopt);
        AppTheme::resetInstalled();
        qApp->setStyleSheet(QString());
    }
};

TEST_F(TransitionsAndIconsTest, FadeSlideEndsInPlaceAndRespectsTheDesktop)
{
    QWidget parent;
    parent.resize(400, 400);
    auto* child = new QWidget(&parent);
    child->setGeometry(10, 20, 300, 200);
    parent.show();
    QAbstractAnimation* animation = fadeSlideTransition(child, 120);
    ASSERT_TRUE(animation);
    EXPECT_EQ(child->pos(), QPoint(10, 26)) << "starts 3 % of its height lower";
    QPointer<QAbstractAnimation> guard(animation);
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
    EXPECT_EQ(child->pos(), QPoint(10, 20));
    EXPECT_EQ(child->graphicsEffect(), nullptr);

    DesktopAppearance::instance().setAnimationsDisabledOverride(true);
    EXPECT_EQ(responsiveFadeSlideTransition(child), nullptr);
    EXPECT_EQ(child->graphicsEffect(), nullptr);
    QAbstractAnimation* page = pageRouteTransition(child);
    ASSERT_TRUE(page) << "page routes animate regardless";
    EXPECT_EQ(page->totalDuration(), 250);
    page->stop();
}

// A page that came with the page transition leaves with it when it is closed: it fades out while
// it sinks 3 % of its height over 200 ms (also while the desktop asks for no animations), and only
// then closes. A page replaced by the next one closes at once.
TEST_F(TransitionsAndIconsTest, APageRouteGoesBackOverTwoHundredMillisecondsBeforeItCloses)
{
    DesktopAppearance::instance().setAnimationsDisabledOverride(true);
    QWidget window;
    window.resize(400, 400);
    window.show();
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "closed");
        QPointer<QWidget> page(new QWidget(&window));
        page->setAttribute(Qt::WA_DeleteOnClose);
        page->setGeometry(0, 0, 400, 300);
        page->show();
        leaveWithPageRoute(page);
        if (replaced)
            page->setProperty("pageRouteLeaves", false);
        page->close();
        if (replaced) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return page.isNull(); }, 2000));
            continue;
        }
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->isVisible()) << "stays for its way back";
        auto* back = page->findChild<QAbstractAnimation*>();
        ASSERT_TRUE(back);
        EXPECT_EQ(back->totalDuration(), 200);
        auto* fading = qobject_cast<QGraphicsOpacityEffect*>(page->graphicsEffect());
        ASSERT_TRUE(fading);
        EXPECT_EQ(fading->opacity(), 1.0);
        page->close(); // closed again on its way out: still goes once, at the end
        EXPECT_TRUE(page);
        EXPECT_TRUE(QTest::qWaitFor([&] { return page.isNull(); }, 5000));
    }
    // The way back by itself: from in place and opaque to 3 % lower and clear.
    auto* page = new QWidget(&window);
    page->setGeometry(0, 0, 400, 300);
    page->show();
    QAbstractAnimation* back = pageRouteTransition(page, true);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->totalDuration(), 200);
    back->setCurrentTime(200);
    EXPECT_EQ(page->pos(), QPoint(0, 9));
    EXPECT_EQ(qobject_cast<QGraphicsOpacityEffect*>(page->graphicsEffect())->opacity(), 0.0);
    back->stop();
}

TEST_F(TransitionsAndIconsTest, ThemeFollowsModeAndDesktop)
{
    DesktopAppearance& desktop = DesktopAppearance::instance();
    desktop.setDarkOverride(false);
    desktop.setHighContrastOverride(false);
    AppThemeController controller(*qApp, DesktopAppearance::instance());
    EXPECT_EQ(AppTheme::installed().brightness, Brightness::light);
    QSignalSpy changed(&controller, &AppThemeController::themeChanged);
    desktop.setDarkOverride(true);
    EXPECT_EQ(AppTheme::installed().brightness, Brightness::dark);
    desktop.setHighContrastOverride(true);
    EXPECT_TRUE(AppTheme::installed().highContrast);
    controller.setMode(ThemeMode::light);
    EXPECT_EQ(AppTheme::installed().brightness, Brightness::light);
    EXPECT_TRUE(AppTheme::installed().highContrast);
    EXPECT_EQ(changed.count(), 3);
}

// A new theme fades in over 200 ms: each shown window first keeps its old look on top, which gives
// way to the new colours; a window not shown gets no fade, and no change of theme makes none.
TEST_F(TransitionsAndIconsTest, AThemeChangeFadesEachShownWindowFromItsOldColoursIntoTheNew)
{
    DesktopAppearance& desktop = DesktopAppearance::instance();
    desktop.setDarkOverride(true);
    desktop.setHighContrastOverride(false);
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QWidget window;
    window.resize(200, 120);
    auto* page = new QWidget(&window);
    page->setAutoFillBackground(true);
    page->setGeometry(window.rect());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWidget hidden;
    hidden.resize(50, 50);
    const auto middle = [&window] { return window.grab().toImage().pixelColor(100, 60).rgb(); };
    const auto fades = [](QWidget& w) {
        return w.findChildren<QWidget*>(QStringLiteral("theme-change-fade"), Qt::FindDirectChildrenOnly);
    };
    // The program's first theme is its look from the start, not a change.
    {
        AppThemeController first(*qApp, desktop, ThemeMode::dark);
        EXPECT_EQ(AppTheme::installed().brightness, Brightness::dark);
        EXPECT_TRUE(fades(window).isEmpty());
    }
    desktop.setDarkOverride(false);
    AppThemeController controller(*qApp, desktop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fades(window).isEmpty(); }, 5000));
    const QRgb lightColour = middle();

    desktop.setDarkOverride(true);
    ASSERT_EQ(fades(window).size(), 1);
    QPointer<QWidget> fade = fades(window).first();
    EXPECT_EQ(fade->geometry(), window.rect());
    EXPECT_TRUE(fade->testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks reach the screens below";
    EXPECT_TRUE(fades(hidden).isEmpty());
    EXPECT_EQ(middle(), lightColour) << "the window starts from its old look";
    // A screen rebuilt in the new colours while the fade runs stays below it.
    auto* rebuilt = new QWidget(&window);
    rebuilt->setAutoFillBackground(true);
    rebuilt->setGeometry(window.rect());
    rebuilt->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fade && window.children().last() == fade.data(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fade.isNull(); }, 5000));
    EXPECT_NE(middle(), lightColour) << "the new colours show once the fade is gone";

    controller.setMode(ThemeMode::dark);
    EXPECT_TRUE(fades(window).isEmpty()) << "the same theme again: nothing to fade";
}

QImage render(const char* platform, bool dark, std::optional<QColor> color = std::nullopt)
{
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    PlatformIcon::paint(p, QRectF(0, 0, 48, 48), QString::fromLatin1(platform), color, dark);
    return image;
}

// The most common opaque colour of an icon.
QRgb dominant(const QImage& image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 255)
                ++counts[c.rgba()];
        }
    QRgb best = 0;
    int most = 0;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return best;
}

TEST_F(TransitionsAndIconsTest, PlatformIconsTintNearBlackLogosWhiteInDarkThemes)
{
    EXPECT_EQ(dominant(render("tiktok", false)), 0xFF000000u);
    EXPECT_EQ(dominant(render("tiktok", true)), 0xFFFFFFFFu);
    EXPECT_EQ(dominant(render("twitter", true)), 0xFFFFFFFFu);
    EXPECT_EQ(dominant(render("pinterest", true)), 0xFFE60023u) << "above the threshold, kept";
    EXPECT_EQ(dominant(render("youtube", true, QColor(Qt::green))), 0xFFFF0000u) << "a caller colour never tints a logo";
    // No logo: the fallback icon in the platform's colour, or the caller's, never tinted.
    EXPECT_EQ(dominant(render("dailymotion", true)), 0xFF0066DCu);
    EXPECT_EQ(dominant(render("vimeo", false, QColor(0, 128, 0))), QColor(0, 128, 0).rgba());

    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(16);
    auto* icon = new PlatformIcon(QStringLiteral("x"), 24);
    layout->addWidget(icon);
    row.show();
    EXPECT_EQ(icon->size(), QSize(24, 24));
    EXPECT_EQ(icon->x(), 16) << "the icon keeps its size beside a spacing";
    EXPECT_EQ(icon->logoResource(), QStringLiteral(":/assets/icons/platforms/x.svg"));
}

} // namespace

namespace {

QImage iconImage(const QString& name)
{
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    AppIcon::paint(p, QRectF(0, 0, 48, 48), name, Qt::black);
    p.end();
    return image;
}

} // namespace

// Names without a drawing of their own come from the Material icon font, a style suffix the font
// has no variant for falls back to the plain icon, and only a name the font lacks is a dot.
TEST(AppIconFont, NamesWithoutADrawingComeFromTheIconFont)
{
    const QImage dot = iconImage(QStringLiteral("no_such_icon_name"));
    const QImage settings = iconImage(QStringLiteral("settings"));
    const QImage language = iconImage(QStringLiteral("language"));
    EXPECT_NE(settings, dot);
    EXPECT_NE(language, dot);
    EXPECT_NE(settings, language);
    EXPECT_EQ(iconImage(QStringLiteral("settings_rounded")), settings);
    ASSERT_FALSE(AppIcon::hasDrawing(QStringLiteral("tune")));
    EXPECT_EQ(iconImage(QStringLiteral("tune_outlined")), iconImage(QStringLiteral("tune")));
    // Names that screens use from the font (the capture card's status row, the assistant's
    // escalation): a dot there would say nothing.
    EXPECT_NE(iconImage(QStringLiteral("snooze_rounded")), dot);
    EXPECT_NE(iconImage(QStringLiteral("notifications_active_rounded")), dot);
    EXPECT_NE(iconImage(QStringLiteral("support_agent")), dot);
    // The assistant's quick actions.
    for (const char* name : {"build", "high_quality", "playlist_add_check", "music_note", "speed"})
        EXPECT_NE(iconImage(QString::fromLatin1(name)), dot) << name;
}
