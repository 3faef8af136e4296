// The schedule picker read in Arabic: its lines and its weekday chips come from the language, the
// weekdays as the language abbreviates them.
#include "core/l10n/localization.h"
#include "features/downloads/presentation/widgets/schedule_picker_dialog.h"
#include "quick_download_fixture.h"
#include "support/await.h"
#include "support/shown_english_words.h"
#include "support/test_paths.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Drives the picker as a user would, with a fixed clock and a canned time answer, then reads the
// texts its widgets show. The language is shared by the whole process, so Arabic is loaded before
// the dialog is built and English is put back at the end.
TEST(ArabicSchedulePicker, ThePastTimeTheRepeatLineAndTheWeekdaysSpeakArabic)
{
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("ar")));
    // Wednesday 18 March 2026, 10:02; the time picked has passed.
    const QDateTime clock(QDate(2026, 3, 18), QTime(10, 2));
    SchedulePickers pickers;
    // Answers at once in place of a time dialog. 9:30 is 32 minutes before the clock's 10:02,
    // which brings up the line "schedule-past" looked for below.
    pickers.pickTime = [](QWidget*, QTime) { return std::optional<QTime>(QTime(9, 30)); };
    QCoro::Task<std::optional<ScheduleChoice>> task = SchedulePickerDialog::show(nullptr, [clock] { return clock; }, pickers);
    SchedulePickerDialog* dialog = shownDialog<SchedulePickerDialog>();
    ASSERT_TRUE(dialog);
    // The last visible button of that name is clicked, since hidden ones are skipped and the loop
    // has no break. A failed ASSERT leaves only this lambda; the test itself goes on.
    const auto click = [&](const QString& name) {
        QPushButton* button = nullptr;
        for (auto* b : dialog->findChildren<QPushButton*>(name))
            if (b->isVisible())
                button = b;
        ASSERT_TRUE(button) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    };
    click(QStringLiteral("schedule-recurrence-weekly"));
    click(QStringLiteral("schedule-time"));
    ASSERT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("schedule-past")));
    ASSERT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("schedule-repeat")));
    EXPECT_EQ(shownEnglishWords(dialog), QStringList());
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    for (int day = 1; day <= 7; ++day) {
        QPushButton* chip = nullptr;
        for (auto* b : dialog->findChildren<QPushButton*>(QStringLiteral("schedule-day-%1").arg(day)))
            if (b->isVisible())
                chip = b;
        ASSERT_TRUE(chip) << day;
        // Checked on its own because an empty text holds no Latin letter and would pass the next
        // line.
        EXPECT_FALSE(chip->text().isEmpty()) << day;
        EXPECT_FALSE(chip->text().contains(latin)) << day << ": " << chip->text().toStdString();
    }
    const QString folder = buildDir() + QStringLiteral("/screenshots/download_dialogs");
    // Saving a picture doesn't create folders, so the folder has to exist first.
    QDir().mkpath(folder);
    EXPECT_TRUE(dialog->grab().save(folder + QStringLiteral("/schedule-picker-weekly-ar.png")));
    click(QStringLiteral("schedule-cancel"));
    // Cancelling ends the dialog without a choice, so the task yields an empty optional. The click
    // must come first, or the wait would have nothing to finish it.
    EXPECT_FALSE(awaitTask(std::move(task)));
    Localization::instance().load(QStringLiteral("en"));
}

} // namespace
} // namespace tarvo::test
