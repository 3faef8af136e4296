// The strip over the rail carries the brand where the rail is: at the left in English, at the
// right in Arabic, after a live switch of language too; the caption buttons keep their order.
#include "core/l10n/localization.h"
#include "shell/window_top_strip.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;

TEST(WindowTopStrip, TheBrandSlotSitsOverTheRailInEitherDirectionAndFollowsALiveSwitch)
{
    Localization::instance().setLanguage(QStringLiteral("en"), nullptr);
    WindowTopStrip strip(Brand::norpeqx, true);
    strip.resize(1200, 40);
    strip.setWindowWidth(1200);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    auto* slot = strip.findChild<QWidget*>(QStringLiteral("window-strip-brand"));
    auto* logo = strip.findChild<QWidget*>(QStringLiteral("window-strip-brand-logo"));
    auto* name = strip.findChild<QLabel*>(QStringLiteral("rail_brand_wordmark"));
    auto* minimize = strip.findChild<QPushButton*>(QStringLiteral("window-control-minimize"));
    auto* close = strip.findChild<QPushButton*>(QStringLiteral("window-control-close"));
    ASSERT_TRUE(slot && logo && name && minimize && close);
    auto settle = [&] {
        QCoreApplication::processEvents();
        strip.layout()->activate();
        slot->layout()->activate();
    };
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar"), QStringLiteral("en")}) {
        SCOPED_TRACE(language.toStdString());
        Localization::instance().setLanguage(language, nullptr);
        settle();
        const bool rtl = language == QStringLiteral("ar");
        if (rtl) {
            EXPECT_EQ(slot->geometry().right(), strip.width() - 1);
            EXPECT_LT(close->geometry().right(), slot->geometry().left());
            EXPECT_GT(logo->geometry().left(), name->geometry().right()) << "the logo leads from the right";
        } else {
            EXPECT_EQ(slot->geometry().left(), 0);
            EXPECT_EQ(close->geometry().right(), strip.width() - 1);
            EXPECT_LT(logo->geometry().right(), name->geometry().left());
        }
        EXPECT_LT(minimize->geometry().left(), close->geometry().left()) << "the caption buttons keep their order";
    }
}
