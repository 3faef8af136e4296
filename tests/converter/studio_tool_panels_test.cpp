// The tools' panels on the studio's kit: what each shows for the values it is given and what a
// click reports, the studio's value deciding what stands chosen.
#include "core/l10n/localization.h"
#include "features/converter/presentation/widgets/studio_compress_panel.h"
#include "features/converter/presentation/widgets/studio_transform_panels.h"

#include <QLabel>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;

class ToolPanelsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Localization::instance().load(QStringLiteral("en"))); }
};

TEST_F(ToolPanelsTest, TheCompressTargetScaleAndItsChipsFollowTheSourceSize)
{
    struct Case {
        double sourceMb;
        StudioCompressPanel::TargetRange range;
        QStringList chips;
    };
    const Case cases[] = {
        {4, {0.2, 4, 0.1, 38}, {"75%  ·  3.0 MB", "50%  ·  2.0 MB", "25%  ·  1.0 MB"}},
        {10, {1, 10, 0.1, 90}, {"75%  ·  7.5 MB", "50%  ·  5.0 MB", "25%  ·  2.5 MB"}},
        {6, {0.2, 6, 0.1, 58}, {"75%  ·  4.5 MB", "50%  ·  3.0 MB", "25%  ·  1.5 MB"}},
        {57.3, {1, 57.3, 1, 56}, {"75%  ·  43 MB", "50%  ·  29 MB", "25%  ·  14 MB"}},
        {3000, {1, 3000, 5, 400}, {"75%  ·  2250 MB", "50%  ·  1500 MB", "25%  ·  750 MB"}},
        // Unknown size: 1 to 100.
        {0, {1, 100, 1, 99}, {"75%  ·  75 MB", "50%  ·  50 MB", "25%  ·  25 MB"}},
        // Under 0.2 MiB the scale is the source's size alone.
        {0.1, {0.1, 0.1, 0.1, 1}, {"75%  ·  0.1 MB", "50%  ·  0.1 MB", "25%  ·  0.0 MB"}},
    };
    for (const Case& c : cases) {
        const StudioCompressPanel::TargetRange r = StudioCompressPanel::targetRange(c.sourceMb);
        EXPECT_NEAR(r.min, c.range.min, 1e-9) << c.sourceMb;
        EXPECT_NEAR(r.max, c.range.max, 1e-9) << c.sourceMb;
        EXPECT_EQ(r.step, c.range.step) << c.sourceMb;
        EXPECT_EQ(r.divisions, c.range.divisions) << c.sourceMb;
        StudioCompressPanel panel({});
        panel.setValues({false, StudioCompressLevel::balanced, ResolutionOption::original, false, StudioCompressMode::targetSize, true, 20,
                         c.sourceMb, std::nullopt});
        QStringList shown;
        for (StudioPanelKit::FormatChip* chip : panel.targetChips())
            shown << chip->text();
        EXPECT_EQ(shown, c.chips) << c.sourceMb;
        EXPECT_EQ(panel.targetSlider()->isEnabled(), c.sourceMb != 0.1) << c.sourceMb;
    }
    // A stored 20 MB on a 4 MiB file shows as 4.0 MB at the slider's right end.
    double reported = 0;
    StudioCompressPanel::Callbacks callbacks;
    callbacks.onTargetMbChanged = [&](double mb) { reported = mb; };
    StudioCompressPanel panel(callbacks);
    panel.setValues({false, StudioCompressLevel::balanced, ResolutionOption::original, false, StudioCompressMode::targetSize, true, 20, 4, 123456});
    EXPECT_EQ(panel.targetValue()->text(), QStringLiteral("4.0 MB"));
    EXPECT_EQ(panel.targetSlider()->value(), panel.targetSlider()->maximum());
    EXPECT_EQ(panel.estimate()->text(), QStringLiteral("121 KB"));
    panel.targetChips()[1]->click();
    EXPECT_DOUBLE_EQ(reported, 2.0);
    EXPECT_FALSE(panel.targetChips()[1]->selected()) << "the studio's value decides";
    panel.setValues({false, StudioCompressLevel::balanced, ResolutionOption::original, false, StudioCompressMode::targetSize, true, 2.04, 4, 1});
    EXPECT_TRUE(panel.targetChips()[1]->selected());
    EXPECT_FALSE(panel.targetChips()[0]->selected());
    panel.targetSlider()->setValue(0);
    EXPECT_NEAR(reported, 0.2, 1e-9);
    // A short file keeps the quality controls even with target size stored; its estimate has a tilde.
    panel.setValues({false, StudioCompressLevel::balanced, ResolutionOption::original, false, StudioCompressMode::targetSize, false, 2, 4, 2048});
    EXPECT_FALSE(panel.targetSlider()->isVisibleTo(&panel));
    EXPECT_EQ(panel.estimate()->text(), QStringLiteral("~2 KB"));
    EXPECT_EQ(StudioCompressPanel::mbText(20), QStringLiteral("20"));
    EXPECT_EQ(StudioCompressPanel::mbText(4), QStringLiteral("4.0"));
    EXPECT_EQ(StudioCompressPanel::mbText(57.3 / 4), QStringLiteral("14"));
}

TEST_F(ToolPanelsTest, TheCropRatioChipsActOnceAndTheLoopCaptionGivesTheResultsLength)
{
    std::optional<double> asked = -1.0;
    StudioTransformPanel::Callbacks callbacks;
    callbacks.onCropRatio = [&](std::optional<double> r) { asked = r; };
    StudioTransformPanel transform(callbacks);
    transform.setValues({0, false, false, false});
    QList<StudioPanelKit::FormatChip*> chips = transform.ratioChips();
    ASSERT_EQ(chips.size(), 6);
    EXPECT_TRUE(chips[0]->selected());
    chips[3]->click();
    ASSERT_TRUE(asked.has_value());
    EXPECT_DOUBLE_EQ(*asked, 0.5625);
    transform.setValues({1, false, false, true});
    for (StudioPanelKit::FormatChip* chip : chips)
        EXPECT_FALSE(chip->selected()) << chip->text().toStdString();
    chips[0]->click();
    EXPECT_FALSE(asked.has_value());

    StudioLoopPanel loop({});
    loop.setValues({StudioLoopMode::loop, 3, 30000});
    EXPECT_EQ(loop.caption()->text(), QStringLiteral("The result runs 1:30."));
    loop.setValues({StudioLoopMode::reverse, 3, 30000});
    EXPECT_EQ(loop.caption()->text(), QStringLiteral("The file plays backwards, sound included."));
}

} // namespace
