// A style-sheet button with an icon and a text, painted in either reading direction: the icon leads
// the text and the two stand centred together, as the popup's and the home header's buttons show.
#include "core/widgets/leading_icon_button.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// The columns where pixels of a colour close to `colour` were painted.
std::pair<int, int> lcbColumnsOf(const QImage& image, const QColor& colour)
{
    int first = image.width(), last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
                std::abs(c.blue() - colour.blue()) < 40) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    return {first, last};
}

TEST(LeadingIconButton, TheIconLeadsTheTextAndBothStandCentredInEitherDirection)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        LeadingIconButton button;
        button.setLayoutDirection(direction);
        button.setStyleSheet(QStringLiteral("QPushButton{background:#202020;color:#ffffff;border:1px solid #202020;"
                                            "border-radius:8px;padding:6px 10px;font-weight:600;}"));
        QPixmap square(18, 18);
        square.fill(QColor(255, 0, 0));
        button.setIcon(QIcon(square));
        button.setIconSize(QSize(18, 18));
        button.setText(QStringLiteral("Download now"));
        button.resize(260, 40);
        button.ensurePolished();
        const QImage image = button.grab().toImage();
        const auto [iconLeft, iconRight] = lcbColumnsOf(image, QColor(255, 0, 0));
        const auto [textLeft, textRight] = lcbColumnsOf(image, QColor(255, 255, 255));
        ASSERT_GE(iconRight, 0) << "the icon is painted";
        ASSERT_GE(textRight, 0) << "the text is painted";
        if (direction == Qt::LeftToRight)
            EXPECT_LT(iconRight, textLeft) << "the icon stands before the text";
        else
            EXPECT_GT(iconLeft, textRight) << "the icon stands before the text, at its right";
        // The group's margins on both sides are alike: centred, not pushed against one edge.
        const int groupLeft = std::min(iconLeft, textLeft);
        const int groupRight = std::max(iconRight, textRight);
        EXPECT_LE(std::abs(groupLeft - (image.width() - 1 - groupRight)), 8)
            << "group from " << groupLeft << " to " << groupRight << " in " << image.width();
    }
}

} // namespace
