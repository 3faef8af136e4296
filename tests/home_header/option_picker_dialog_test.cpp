#include "features/home/presentation/header/option_picker_dialog.h"
#include "support/await.h"

#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tarvo;
using tarvo::test::awaitTask;

namespace {

QList<PickerOption> videoOptions()
{
    return {
        {QVariant(-1), "Ask every time", QString("Choose for each download"), {}, std::nullopt, OptionTone::neutral},
        {QVariant(0), "Best available", QString("The highest the site offers"), {}, QString("Recommended"), OptionTone::neutral},
        {QVariant(1080), "1080p", std::nullopt, {}, QString("FHD"), OptionTone::neutral},
        {QVariant(720), "720p", std::nullopt, {}, QString("HD"), OptionTone::neutral},
        {QVariant(360), "360p", std::nullopt, {}, std::nullopt, OptionTone::neutral},
    };
}

TEST(OptionPicker, RowsShowTheirMarksAndTheCurrentValue)
{
    QList<PickerOption> options = videoOptions();
    options[1].badge.reset();
    const QStringList marks{"help", "recommended", "tag", "tag", ""};
    for (int i = 0; i < options.size(); ++i)
        EXPECT_EQ(OptionPickerDialog::qualityTrailingMark(options[i]), marks[i]) << i;
    // Audio choices are no integers: no help, no star, and no tag without a badge.
    EXPECT_EQ(OptionPickerDialog::qualityTrailingMark({QVariant(QString("320")), "320 kbps"}), "");

    OptionPickerDialog unmatched("Quality", options, QVariant(900), OptionPickerStyle::qualityTheater);
    for (QWidget* row : unmatched.rows())
        EXPECT_FALSE(static_cast<QRadioButton*>(row)->isChecked());
    OptionPickerDialog matched("Quality", options, QVariant(720), OptionPickerStyle::qualityTheater);
    EXPECT_TRUE(static_cast<QRadioButton*>(matched.rows()[3])->isChecked());
    EXPECT_EQ(matched.rows()[3]->accessibleName(), "720p");
    // A format stored in capitals matches no lower-case option.
    OptionPickerDialog formats("Format", {{QVariant(QString("mp4")), "MP4"}, {QVariant(QString("avi")), "AVI", QString("Older players"), {}, std::nullopt, OptionTone::warning}},
                               QVariant(QString("MP4")), OptionPickerStyle::compact);
    for (QWidget* row : formats.rows())
        EXPECT_FALSE(static_cast<QRadioButton*>(row)->isChecked());
}

TEST(OptionPicker, TheQualityCardFitsTheWindow)
{
    const std::pair<QSize, QualityCardFrame> cases[] = {
        {QSize(600, 700), {16, 24, 480, 620}},
        {QSize(1280, 900), {72, 64, 480, 620}},
        {QSize(800, 500), {72, 24, 480, 452}},
        {QSize(800, 260), {72, 24, 480, 240}},
    };
    for (const auto& [window, frame] : cases)
        EXPECT_EQ(QualityCardFrame::forWindow(window), frame) << window.width() << "x" << window.height();
}

TEST(OptionPicker, ATapChoosesAndDismissingReturnsNothing)
{
    QWidget parent;
    QTimer::singleShot(50, [&] {
        auto* dialog = parent.findChild<OptionPickerDialog*>();
        ASSERT_TRUE(dialog);
        QTest::mouseClick(dialog->rows()[2], Qt::LeftButton);
    });
    EXPECT_EQ(awaitTask(showOptionPicker(&parent, "Quality", videoOptions(), QVariant(0), OptionPickerStyle::qualityTheater)),
              std::optional<QVariant>(QVariant(1080)));

    QTimer::singleShot(50, [&] {
        for (auto* dialog : parent.findChildren<OptionPickerDialog*>())
            if (dialog->isVisible())
                QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_FALSE(awaitTask(showOptionPicker(&parent, "Quality", videoOptions(), QVariant(0), OptionPickerStyle::compact)));
}

} // namespace
