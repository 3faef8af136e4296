// A home tab's count sits beside its label, after it in the reading direction, in every brand and
// in both directions, also when the tab is narrower than it asks to be (its label is then shortened).
#include "core/config/brand_config.h"
#include "core/theme/desktop_appearance.h"
#include "features/home/presentation/download_manager/download_manager_controls.h"

#include <QTest>
#include <QWidget>

#include <cmath>

#include <gtest/gtest.h>

using namespace tarvo;

TEST(DownloadManagerTabParts, TheCountNeverCoversTheLabelAndFollowsItInReadingOrder)
{
    const QString arabicAll = QString::fromUtf8("الكل");
    for (const Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx}) {
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            for (const QString& label : {QStringLiteral("All"), QStringLiteral("Playlists"), arabicAll}) {
                for (const int count : {3, 128, 12345}) {
                    for (const bool narrow : {false, true}) {
                        SCOPED_TRACE(testing::Message() << int(brand) << " " << int(direction) << " "
                                                        << label.toStdString() << " " << count << " " << narrow);
                        QWidget host;
                        host.setLayoutDirection(direction);
                        DownloadManagerTabButton tab(label, count, false, brand, &host);
                        // Narrow: half the label's own width is missing.
                        const int shrink = narrow ? tab.fontMetrics().horizontalAdvance(label) / 2 : 0;
                        tab.resize(tab.sizeHint().width() - shrink, tab.sizeHint().height());
                        const DownloadManagerTabButton::Parts parts = tab.parts();
                        ASSERT_FALSE(parts.pill.isNull());
                        EXPECT_FALSE(QRectF(parts.label).intersects(parts.pill));
                        EXPECT_TRUE(QRectF(tab.rect()).contains(parts.pill));
                        if (direction == Qt::LeftToRight) {
                            EXPECT_GT(parts.pill.left(), parts.label.right());
                        } else {
                            EXPECT_LT(parts.pill.right(), parts.label.left());
                        }
                        if (!narrow) {
                            EXPECT_EQ(tab.shownLabel(), label) << "a tab of its own width shows its whole label";
                        }
                    }
                }
            }
        }
    }
}

// The label stands on a line 1.5 times its size, 4 above the underline; a tab is as high as that
// needs, or its brand's least height.
TEST(DownloadManagerTabParts, TheLabelsLineIsOneAndAHalfItsSizeAboveTheUnderline)
{
    struct Case {
        Brand brand;
        int labelSize;
        int height;
    };
    // tarvo and corvanta keep 38; norpeqx 2 + 21 + 9 = 32; pelkin 2 + 24 + 9 = 35.
    for (const Case& c : {Case{Brand::tarvo, 15, 38}, Case{Brand::corvanta, 15, 38}, Case{Brand::norpeqx, 14, 32},
                          Case{Brand::pelkin, 16, 35}}) {
        SCOPED_TRACE(int(c.brand));
        DownloadManagerTabButton tab(QStringLiteral("Videos"), 4, true, c.brand);
        EXPECT_EQ(tab.sizeHint().height(), c.height);
        tab.resize(tab.sizeHint());
        const QRect label = tab.parts().label;
        EXPECT_EQ(label.height(), int(std::ceil(c.labelSize * 1.5)));
        // The underline's 2 start 5 above the tab's bottom.
        EXPECT_EQ(tab.height() - 5 - (label.bottom() + 1), 4);
        EXPECT_GE(label.top(), 0);
    }
}

// Choosing a tab eases its underline in over 300 ms, and the keyboard's focus border in over 150;
// while the desktop asks for no animations both are simply there.
TEST(DownloadManagerTabParts, TheUnderlineAndTheFocusBorderEaseUnlessAnimationsAreOff)
{
    for (const bool still : {false, true}) {
        SCOPED_TRACE(still);
        DesktopAppearance::instance().setAnimationsDisabledOverride(still);
        QWidget host;
        auto* tab = new DownloadManagerTabButton(QStringLiteral("Videos"), 4, false, Brand::tarvo, &host);
        auto* other = new DownloadManagerTabButton(QStringLiteral("Audio"), 2, true, Brand::tarvo, &host);
        host.show();
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        EXPECT_EQ(tab->underlineShown(), 0.0);
        EXPECT_EQ(other->underlineShown(), 1.0) << "a tab made selected starts drawn";
        tab->setState(QStringLiteral("Videos"), 4, true);
        if (still) {
            EXPECT_EQ(tab->underlineShown(), 1.0);
            EXPECT_FALSE(tab->tabEasing());
        } else {
            EXPECT_TRUE(tab->tabEasing());
            EXPECT_LT(tab->underlineShown(), 1.0);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !tab->tabEasing(); }, 2000));
            EXPECT_EQ(tab->underlineShown(), 1.0);
        }
        other->setFocus(Qt::MouseFocusReason);
        tab->setFocus(Qt::TabFocusReason);
        if (!still) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !tab->tabEasing(); }, 2000));
        }
        EXPECT_EQ(tab->borderShown(), 1.0);
        other->setFocus(Qt::MouseFocusReason);
        if (!still) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !tab->tabEasing(); }, 2000));
        }
        EXPECT_EQ(tab->borderShown(), 0.0);
        EXPECT_EQ(other->borderShown(), 0.0) << "a click's focus shows no border";
    }
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
}

// The select-all box fades between 38 % (nothing to select) and full strength over 150 ms, at once
// while the desktop asks for no animations, and shows its focus border only when the keyboard
// brought the focus.
TEST(DownloadManagerTabParts, TheSelectAllBoxFadesWhenItCanSelectAndBordersOnlyTheKeyboardsFocus)
{
    for (const bool still : {false, true}) {
        SCOPED_TRACE(still);
        DesktopAppearance::instance().setAnimationsDisabledOverride(still);
        QWidget host;
        auto* select = new ToolbarSelectButton(Brand::tarvo, &host);
        auto* other = new DownloadManagerTabButton(QStringLiteral("All"), 1, true, Brand::tarvo, &host);
        other->move(60, 0);
        host.show();
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        EXPECT_DOUBLE_EQ(select->shownOpacity(), 0.38);
        select->setSelectionState(false, false, false);
        if (still) {
            EXPECT_DOUBLE_EQ(select->shownOpacity(), 1.0);
        } else {
            EXPECT_EQ(select->opacityEase()->state(), QAbstractAnimation::Running);
            EXPECT_EQ(select->opacityEase()->duration(), 150);
            EXPECT_TRUE(QTest::qWaitFor([&] { return select->opacityEase()->state() == QAbstractAnimation::Stopped; }, 2000));
            EXPECT_DOUBLE_EQ(select->shownOpacity(), 1.0);
        }
        select->setFocus(Qt::MouseFocusReason);
        EXPECT_TRUE(select->hasFocus());
        EXPECT_FALSE(select->focusHighlight()) << "a click's focus shows no border";
        other->setFocus(Qt::MouseFocusReason);
        select->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(select->focusHighlight());
    }
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
}
