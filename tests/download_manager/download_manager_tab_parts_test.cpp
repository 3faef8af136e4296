// A home tab's count sits beside its label, after it in the reading direction, in every brand and
// in both directions, also when the tab is narrower than it asks to be (its label is then shortened).
#include "core/config/brand_config.h"
#include "features/home/presentation/download_manager/download_manager_controls.h"

#include <QWidget>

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
