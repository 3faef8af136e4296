// The studio's panel kit: what each view reports, the config row's arrangement by width and
// caption length, the process button's states and the headers by brand.
#include "features/converter/presentation/kit/studio_panel_kit.h"

#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/widgets/brand_switch.h"
#include "core/widgets/turning_ring.h"

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QtMath>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::StudioPanelKit;

enum class KitLevel { light, balanced, strong };

class StudioPanelKitTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Localization::instance().load(QStringLiteral("en"))); }
    void TearDown() override { BrandConfig::setCurrentOverride(std::nullopt); }
};

// A caption of exactly n lines in the 124-wide label column at the given scale.
QString kitCaptionOfLines(int wanted, double scale)
{
    QString text;
    for (int words = 1; words < 200; ++words) {
        QString next = text.isEmpty() ? QStringLiteral("word") : text + QStringLiteral(" word");
        if (ConfigRow::captionLines(next, scale, Qt::LeftToRight) > wanted)
            return text;
        text = next;
    }
    return text;
}

TEST_F(StudioPanelKitTest, SegmentedReportsEveryTapAndMarksOnlyTheGivenValue)
{
    QList<KitLevel> reported;
    const QList<SegOption<KitLevel>> options{{KitLevel::light, QStringLiteral("Light")},
                                             {KitLevel::balanced, QStringLiteral("Balanced")},
                                             {KitLevel::strong, QStringLiteral("Strong")}};
    SegmentedOf<KitLevel> segmented(KitLevel::balanced, [&](KitLevel v) { reported << v; }, options);
    segmented.resize(360, 40);
    EXPECT_EQ(segmented.selectedIndex(), 1);
    // The selected option again is reported again; the track does not move its own mark.
    QTest::mouseClick(segmented.cell(1), Qt::LeftButton);
    QTest::mouseClick(segmented.cell(2), Qt::LeftButton);
    EXPECT_EQ(reported, (QList<KitLevel>{KitLevel::balanced, KitLevel::strong}));
    EXPECT_EQ(segmented.selectedIndex(), 1);
    segmented.setValue(KitLevel::strong);
    EXPECT_EQ(segmented.selectedIndex(), 2);
    EXPECT_TRUE(segmented.cell(2)->property("selected").toBool());
    EXPECT_FALSE(segmented.cell(1)->property("selected").toBool());

    // A value no option holds marks none, and any tap still reports its option.
    QList<int> ints;
    SegmentedOf<int> fps(17, [&](int v) { ints << v; }, {{10, QStringLiteral("10")}, {15, QStringLiteral("15")}});
    EXPECT_EQ(fps.selectedIndex(), -1);
    for (int i = 0; i < fps.count(); ++i)
        EXPECT_FALSE(fps.cell(i)->property("selected").toBool());
    QTest::mouseClick(fps.cell(0), Qt::LeftButton);
    EXPECT_EQ(ints, QList<int>{10});
}

TEST_F(StudioPanelKitTest, ConfigRowPlacesItsCaptionByWidthAndLines)
{
    const QString two = kitCaptionOfLines(2, 1.0);
    const QString three = kitCaptionOfLines(3, 1.0);
    ASSERT_EQ(ConfigRow::captionLines(two, 1.0, Qt::LeftToRight), 2);
    ASSERT_EQ(ConfigRow::captionLines(three, 1.0, Qt::LeftToRight), 3);
    struct Case {
        int width;
        QString caption;
        double scale;
        ConfigRow::Arrangement expected;
    };
    const Case cases[] = {
        {520, two, 1.0, ConfigRow::Arrangement::captionInColumn},
        {520, three, 1.0, ConfigRow::Arrangement::captionUnderRow},
        {519, three, 1.0, ConfigRow::Arrangement::stacked},
        {519, two, 1.0, ConfigRow::Arrangement::stacked},
        {800, QString(), 1.0, ConfigRow::Arrangement::captionInColumn},
        // A larger text scale pushes the two-line caption past two lines.
        {520, two, 1.6, ConfigRow::Arrangement::captionUnderRow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.width).arg(c.caption.size()).arg(c.scale).toStdString());
        EXPECT_EQ(ConfigRow::arrangementFor(c.width, c.caption, c.scale, Qt::LeftToRight), c.expected);
        ConfigRow row(QStringLiteral("Level"), new QLabel(QStringLiteral("control")), c.caption);
        row.setTextScale(c.scale);
        row.resize(c.width, 120);
        row.show();
        QApplication::processEvents();
        EXPECT_EQ(row.arrangement(), c.expected);
        if (c.caption.isEmpty()) {
            EXPECT_EQ(row.captionLabel(), nullptr);
        }
    }
    // The same row moves its caption when it is narrowed and widened again.
    ConfigRow row(QStringLiteral("Level"), new QLabel(QStringLiteral("control")), three);
    row.resize(700, 100);
    row.show();
    QApplication::processEvents();
    EXPECT_EQ(row.arrangement(), ConfigRow::Arrangement::captionUnderRow);
    row.resize(400, 100);
    QApplication::processEvents();
    EXPECT_EQ(row.arrangement(), ConfigRow::Arrangement::stacked);
    EXPECT_GT(row.captionLabel()->geometry().top(), row.findChild<FieldLabel*>()->geometry().bottom());
    EXPECT_GT(row.control()->geometry().top(), row.captionLabel()->geometry().bottom());
}

// A caption shows its lines one and a half times its text size apart, each line inside the label,
// in the label column and under the row alike.
TEST_F(StudioPanelKitTest, ACaptionsLinesStandAtLineHeightOneAndAHalf)
{
    for (const int lines : {2, 3}) {
        ConfigRow row(QStringLiteral("Level"), new QLabel(QStringLiteral("control")), kitCaptionOfLines(lines, 1.0));
        row.setTextScale(1.0);
        row.resize(700, 200);
        row.show();
        QApplication::processEvents();
        auto* caption = dynamic_cast<SpacedLabel*>(row.captionLabel());
        ASSERT_NE(caption, nullptr);
        const QFont font = caption->font();
        const int size = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
        EXPECT_EQ(caption->pitch(), std::max(caption->fontMetrics().height(), qCeil(size * 1.5))) << lines;
        EXPECT_GE(caption->height(), int(caption->shownLines().size()) * caption->pitch()) << lines;
    }
}

TEST_F(StudioPanelKitTest, ConfigRowMeasuresItsCaptionWithTheProgramsTextSize)
{
    // A row given no scale measures with the program's text: at one and a half times its usual
    // size a caption of two lines takes more, and stands under the whole row.
    const QString two = kitCaptionOfLines(2, 1.0);
    ASSERT_EQ(ConfigRow::captionLines(two, 1.0, Qt::LeftToRight), 2);
    const QFont before = QApplication::font();
    struct Case {
        int pixelSize;
        ConfigRow::Arrangement expected;
    };
    const Case cases[] = {{14, ConfigRow::Arrangement::captionInColumn}, {21, ConfigRow::Arrangement::captionUnderRow}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixelSize);
        QFont font = before;
        font.setPixelSize(c.pixelSize);
        QApplication::setFont(font);
        ConfigRow row(QStringLiteral("Level"), new QLabel(QStringLiteral("control")), two);
        row.resize(520, 120);
        row.show();
        QApplication::processEvents();
        EXPECT_EQ(row.arrangement(), c.expected);
    }
    // A row already shown follows a change of the program's text size.
    QFont font = before;
    font.setPixelSize(14);
    QApplication::setFont(font);
    ConfigRow row(QStringLiteral("Level"), new QLabel(QStringLiteral("control")), two);
    row.resize(520, 120);
    row.show();
    QApplication::processEvents();
    EXPECT_EQ(row.arrangement(), ConfigRow::Arrangement::captionInColumn);
    font.setPixelSize(21);
    QApplication::setFont(font);
    QApplication::processEvents();
    EXPECT_EQ(row.arrangement(), ConfigRow::Arrangement::captionUnderRow);
    QApplication::setFont(before);
}

TEST_F(StudioPanelKitTest, ProcessButtonReactsOnlyWhenEnabledAndNotBusy)
{
    int pressed = 0;
    ProcessButton button(true, QStringLiteral("Compress"), [&] { ++pressed; });
    button.resize(400, 44);
    button.show();
    struct Case {
        bool enabled, busy;
        QString text;
        bool reacts;
    };
    const Case cases[] = {
        {true, false, QStringLiteral("Compress"), true},
        {false, false, QStringLiteral("Compress"), false},
        {true, true, QStringLiteral("Analyzing…"), false},
        {false, true, QStringLiteral("Analyzing…"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.enabled).arg(c.busy).toStdString());
        button.setValues(c.enabled, QStringLiteral("Compress"), c.busy);
        const int before = pressed;
        QTest::mouseClick(&button, Qt::LeftButton);
        EXPECT_EQ(button.text(), c.text);
        EXPECT_EQ(button.reacts(), c.reacts);
        EXPECT_EQ(pressed - before, c.reacts ? 1 : 0);
        EXPECT_EQ(button.findChild<QWidget*>()->isVisible(), c.busy);
    }
}

TEST_F(StudioPanelKitTest, ChipsToggleAndStepReportWhatTheyAreGiven)
{
    int taps = 0;
    FormatChip chip(QStringLiteral("MP3"), false, [&] { ++taps; });
    QTest::mouseClick(&chip, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(chip.selected());
    chip.setSelected(true);
    EXPECT_TRUE(chip.property("selected").toBool());
    EXPECT_TRUE(chip.font().bold());

    QList<bool> flips;
    ToggleRow toggle(QStringLiteral("Keep bass"), QStringLiteral("Sub"), false, [&](bool v) { flips << v; });
    toggle.toggle()->toggle();
    EXPECT_EQ(flips, QList<bool>{true});
    EXPECT_FALSE(toggle.value());

    int mini = 0;
    MiniBtn add(QStringLiteral("add_rounded"), QStringLiteral("Add"), [&] { ++mini; });
    QTest::mouseClick(&add, Qt::LeftButton);
    EXPECT_EQ(mini, 1);

    StepLabel step(QStringLiteral("2"), QStringLiteral("Settings"));
    step.setValues(QStringLiteral("3"), QStringLiteral("Recent results"));
    EXPECT_EQ(step.number(), QStringLiteral("3"));
    EXPECT_EQ(step.title(), QStringLiteral("Recent results"));
}

TEST_F(StudioPanelKitTest, HeadersAndStandInsByBrand)
{
    for (Brand brand : {Brand::tarvo, Brand::corvanta, Brand::norpeqx, Brand::pelkin}) {
        BrandConfig::setCurrentOverride(brand);
        ToolHeader header(StudioToolId::trim);
        EXPECT_EQ(header.guideLabel() != nullptr, brand != Brand::pelkin) << brandName(brand).toStdString();
        if (header.guideLabel()) {
            EXPECT_EQ(header.guideLabel()->text(), toolGuide(StudioToolId::trim));
            header.setTool(StudioToolId::blur);
            EXPECT_EQ(header.guideLabel()->text(), toolGuide(StudioToolId::blur));
        }
    }
    ConfigurePlaceholder placeholder(StudioToolId::frames);
    EXPECT_FALSE(placeholder.processButton()->reacts());
    EXPECT_EQ(placeholder.processButton()->text(), toolName(StudioToolId::frames));

    ToolNotForAudio audio(QStringLiteral("<b>Blur</b>"));
    QLabel* title = audio.findChild<QLabel*>(QStringLiteral("studio-not-for-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("<b>Blur</b> needs a video"));
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    ToolNotForVideo video(QStringLiteral("Audio to video"));
    EXPECT_EQ(video.findChild<QLabel*>(QStringLiteral("studio-not-for-title"))->text(), QStringLiteral("Audio to video needs a sound file"));
}

TEST_F(StudioPanelKitTest, TheProcessButtonsArrowAndLabelStandTogetherInTheMiddleInEitherDirection)
{
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        ProcessButton button(true, QString::fromUtf8("\u0627\u0636\u063a\u0637 \u0627\u0644\u0645\u0644\u0641"), {});
        button.setLayoutDirection(direction);
        button.resize(560, 44);
        const QRect icon = button.iconRect();
        const QRect label = button.labelRect();
        const bool rtl = direction == Qt::RightToLeft;
        // The icon leads in the reading direction, right beside the label.
        if (rtl)
            EXPECT_EQ(icon.left() - 8, label.right() + 1);
        else
            EXPECT_EQ(label.left() - 8, icon.right() + 1);
        const int left = std::min(icon.left(), label.left());
        const int right = std::max(icon.right(), label.right());
        EXPECT_NEAR((left + right) / 2.0, button.width() / 2.0, 2.0) << (rtl ? "rtl" : "ltr");
        // The play arrow points the reading way: its tall base stands at the side it comes from.
        const QImage drawn = button.grab(icon).toImage();
        const auto inkHeight = [&drawn](int x) {
            int count = 0;
            for (int y = 0; y < drawn.height(); ++y)
                count += qGray(drawn.pixel(x, y)) > 200 ? 1 : 0;
            return count;
        };
        int first = -1;
        int last = -1;
        for (int x = 0; x < drawn.width(); ++x)
            if (inkHeight(x) > 0) {
                first = first < 0 ? x : first;
                last = x;
            }
        ASSERT_LT(first, last) << (rtl ? "rtl" : "ltr");
        if (rtl)
            EXPECT_GT(inkHeight(last - 1), inkHeight(first + 1)) << "the arrow points to the left";
        else
            EXPECT_GT(inkHeight(first + 1), inkHeight(last - 1)) << "the arrow points to the right";
        // Busy, the spinner takes the icon's place.
        button.setValues(true, button.text(), true);
        const QRect busyIcon = button.iconRect();
        auto* spinner = button.findChild<TurningRing*>();
        ASSERT_TRUE(spinner);
        EXPECT_NEAR(spinner->geometry().center().x(), busyIcon.center().x(), 1.0) << (rtl ? "rtl" : "ltr");
    }
}

} // namespace
