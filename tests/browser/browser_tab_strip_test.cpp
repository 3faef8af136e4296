// The browser's tab chips: the active one raised on its own fill and outline, the others on the
// strip, and a change of the active chip eased over 150 ms rather than switched.
#include "features/browser/domain/entities/browser_tabs.h"
#include "features/browser/presentation/browser_screen/browser_tab_strip.h"

#include <QImage>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvo::test {
namespace {

TEST(BrowserTabStripLook, TheActiveChipStandsRaisedAndAChangeOfChipIsEased)
{
    BrowserTabState tabs = BrowserTabState::initial(QStringLiteral("New tab"));
    ASSERT_TRUE(tabs.addTab(QStringLiteral("New tab")));
    const QString first = tabs.tabs.first().id;
    QWidget host;
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, QColor(0xF4, 0xF4, 0xF6));
    palette.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xFF));
    palette.setColor(QPalette::WindowText, QColor(0x10, 0x10, 0x14));
    host.setPalette(palette);
    auto* column = new QVBoxLayout(&host);
    BrowserTabStrip strip(tabs, &host);
    column->addWidget(strip.strip());
    column->addStretch();
    strip.rebuild();
    strip.refreshLook();
    host.resize(600, 80);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QTabBar* bar = strip.bar();
    // Inside a chip, left of its words: its fill.
    const auto fillOf = [bar](int index) {
        const QRect chip = bar->tabRect(index);
        return bar->grab().toImage().pixelColor(chip.left() + 4, chip.top() + 12);
    };
    // The darkest of a chip's pixels: its words at their fullest.
    const auto inkOf = [bar](int index) {
        const QImage shot = bar->grab().toImage();
        int darkest = 255;
        const QRect chip = bar->tabRect(index).intersected(shot.rect());
        for (int y = chip.top(); y <= chip.bottom(); ++y)
            for (int x = chip.left(); x <= chip.right(); ++x)
                darkest = std::min(darkest, qGray(shot.pixel(x, y)));
        return darkest;
    };
    const QColor raised = palette.color(QPalette::Base);
    EXPECT_EQ(fillOf(1), raised) << "the active chip";
    EXPECT_NE(fillOf(0), raised) << "the other chip lies on the strip";
    EXPECT_LT(inkOf(1), inkOf(0) - 40) << "the other chip's words are muted";

    const auto easing = [bar] {
        int running = 0;
        for (const QVariantAnimation* ease : bar->findChildren<QVariantAnimation*>(QStringLiteral("browser_tab_chip_ease")))
            if (ease->state() == QAbstractAnimation::Running) {
                EXPECT_EQ(ease->duration(), 150);
                ++running;
            }
        return running;
    };
    tabs.switchTo(first);
    strip.rebuild();
    EXPECT_GT(easing(), 0) << "the chips' colours ease to their new states";
    ASSERT_TRUE(QTest::qWaitFor([&] { return easing() == 0; }, 5000));
    EXPECT_EQ(fillOf(0), raised);
    EXPECT_NE(fillOf(1), raised);
    EXPECT_LT(inkOf(0), inkOf(1) - 40) << "the words follow the chip";
}

} // namespace
} // namespace tarvo::test
