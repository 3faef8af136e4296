// The "file missing" pill that a row and a group card show at the start of their metadata line.
#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "features/home/presentation/list/download_row_painter.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tarvo;

namespace {

TEST(FileMissingPill, ThePillStaysInsideItsLineInTheFailedColourAndTheLineGoesOnAfterIt)
{
    QFont font;
    font.setPixelSize(12);
    font.setBold(true);
    const double natural = QFontMetricsF(font).horizontalAdvance(l10n(QStringLiteral("downloads.fileMissing"))) + 28;
    struct Case {
        const char* name;
        QRectF line;
        Brightness brightness;
    };
    const Case cases[] = {
        {"wide line, light", QRectF(40, 30, 400, 20), Brightness::light},
        {"wide line, dark", QRectF(40, 30, 400, 20), Brightness::dark},
        {"line narrower than the text", QRectF(40, 30, 30, 20), Brightness::light},
    };
    for (const Case& c : cases) {
        QImage image(500, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        const double next = paintFileMissingPill(painter, c.line, c.brightness);
        painter.end();

        const double width = std::min(natural, c.line.width());
        EXPECT_DOUBLE_EQ(next, c.line.left() + width + 8) << c.name;
        // Nothing lands outside the pill but the half pixel of its border.
        const QRect pill = QRectF(c.line.left(), c.line.top(), width, c.line.height()).adjusted(-1, -1, 1, 1).toAlignedRect();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                if (!pill.contains(x, y)) {
                    ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << c.name << " at " << x << "," << y;
                }
            }
        // Its inside: in the dark theme a faint wash of the failed colour, in the light theme the
        // scheme's error container.
        const QColor wash = image.pixelColor(int(c.line.left() + 3), int(c.line.center().y()));
        if (c.brightness == Brightness::dark) {
            const QColor failed = QColor::fromRgba(AppColors::statusFailed(c.brightness));
            EXPECT_NEAR(wash.alpha(), 0.12 * 255, 4) << c.name;
            EXPECT_NEAR(wash.red(), failed.red(), 12) << c.name;
            EXPECT_NEAR(wash.green(), failed.green(), 12) << c.name;
        } else {
            const QColor container = QColor::fromRgba(AppColors::colorScheme(c.brightness, false).errorContainer);
            EXPECT_EQ(wash.alpha(), 255) << c.name;
            EXPECT_NEAR(wash.red(), container.red(), 12) << c.name;
            EXPECT_NEAR(wash.green(), container.green(), 12) << c.name;
            EXPECT_NEAR(wash.blue(), container.blue(), 12) << c.name;
        }
    }
}

} // namespace
