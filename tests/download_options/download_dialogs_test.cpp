// The note editor and the schedule picker, driven with keys and clicks, on an injected clock.
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/widgets/time_picker_dialog.h"
#include "features/downloads/presentation/widgets/note_editor_dialog.h"
#include "support/when_shown.h"
#include "features/downloads/presentation/widgets/schedule_picker_dialog.h"
#include "support/await.h"
#include "quick_download_fixture.h"
#include "support/qt_printers.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Loads the English strings into the shared Localization instance before each test, so dialogs are
// built in a known language whatever an earlier test loaded.
class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override { Localization::instance().load(QStringLiteral("en")); }
};

TEST_F(DialogsTest, NoteEditorSavesCancelsAndLimits)
{
    // The task stays pending while the dialog is open. The test keeps it, drives the window and
    // awaits it last; awaiting it first would wait for a dialog that nobody closes.
    QCoro::Task<std::optional<QString>> task = NoteEditorDialog::show(nullptr, QStringLiteral("old"));
    NoteEditorDialog* dialog = shownDialog<NoteEditorDialog>();
    ASSERT_TRUE(dialog);
    QPlainTextEdit* field = dialog->field();
    // The expected text depends on typing after "old", so the caret is put there explicitly,
    // wherever the dialog opened it.
    field->moveCursor(QTextCursor::End);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClicks(field, QStringLiteral("line"));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("old\nline")) << "Enter alone is a line break";
    // Ctrl+Enter saves: the task then ends with the whole text, line break included.
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(awaitTask(std::move(task)), QStringLiteral("old\nline"));

    // An emptied note is returned as an empty text; Cancel returns nothing.
    task = NoteEditorDialog::show(nullptr, QStringLiteral("old"));
    dialog = shownDialog<NoteEditorDialog>();
    QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("note-clear")), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("note-save")), Qt::LeftButton);
    // An empty optional does not compare equal to a QString, so this also tells a saved empty note
    // from a cancelled one. A null and an empty QString do compare equal.
    EXPECT_EQ(awaitTask(std::move(task)), QString());
    task = NoteEditorDialog::show(nullptr, QStringLiteral("old"));
    dialog = shownDialog<NoteEditorDialog>();
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("note-cancel")), Qt::LeftButton);
    EXPECT_FALSE(awaitTask(std::move(task)));

    // Typing stops at 200 characters, and a pair of surrogates is never split.
    NoteEditorDialog limit(QString(199, QLatin1Char('a')));
    limit.field()->moveCursor(QTextCursor::End);
    // 199 characters leave room for one more: "b" is taken, "c" and "d" are refused, 199 + 1 =
    // 200.
    QTest::keyClicks(limit.field(), QStringLiteral("bcd"));
    EXPECT_EQ(limit.field()->toPlainText().size(), 200);
    // Four UTF-8 bytes, but two UTF-16 units in a QString. 199 + 2 = 201 is one over the limit,
    // and a plain cut at 200 would leave half of the pair, so limited() gives up both units and
    // returns 199.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    EXPECT_EQ(NoteEditorDialog::limited(QString(199, QLatin1Char('a')) + emoji), QString(199, QLatin1Char('a')));
    EXPECT_EQ(limit.findChild<QLabel*>(QStringLiteral("note-counter"))->text(), QStringLiteral("200/200"));

    // At the limit, typing inside the note is refused there: its end is never pushed out.
    NoteEditorDialog inside(QString(199, QLatin1Char('a')) + QLatin1Char('z'));
    // textCursor() returns a copy, so moving it has no effect on the editor until setTextCursor()
    // hands it back.
    QTextCursor caret = inside.field()->textCursor();
    caret.setPosition(10);
    inside.field()->setTextCursor(caret);
    QTest::keyClicks(inside.field(), QStringLiteral("xy"));
    // The closing "z" is a marker. Inserting at 10 and then cutting the text back to 200 would
    // give the right size but lose it.
    EXPECT_EQ(inside.field()->toPlainText(), QString(199, QLatin1Char('a')) + QLatin1Char('z'));
    // Refused keys leave the caret where it was too.
    EXPECT_EQ(inside.field()->textCursor().position(), 10);

    // A paste that goes over the limit is cut, and Ctrl+Z still takes back what was typed and pasted.
    NoteEditorDialog pasted(QStringLiteral("note"));
    pasted.field()->moveCursor(QTextCursor::End);
    QTest::keyClicks(pasted.field(), QStringLiteral(" x"));
    // The clipboard offers 300 characters, while "note x" takes 6 of the 200, so 194 of them fit.
    QApplication::clipboard()->setText(QString(300, QLatin1Char('p')));
    QTest::keyClick(pasted.field(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pasted.field()->toPlainText(), QStringLiteral("note x") + QString(194, QLatin1Char('p')));
    // The cut must stay part of the undo history. Trimming with setPlainText() would reset that
    // history, and this key would then have nothing to take back.
    QTest::keyClick(pasted.field(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(pasted.field()->toPlainText(), QStringLiteral("note x")) << "the paste was not taken back";
    EXPECT_EQ(pasted.findChild<QLabel*>(QStringLiteral("note-counter"))->text(), QStringLiteral("6/200"));
    // The second undo takes back the typed " x" as one step, which shows that the paste did not
    // merge with the typing before it.
    QTest::keyClick(pasted.field(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(pasted.field()->toPlainText(), QStringLiteral("note"));
}

TEST_F(DialogsTest, ScheduleDefaultTimes)
{
    const QDate day(2026, 3, 18);
    // The proposal lies an hour ahead, rounded up to five minutes with the seconds dropped:
    // 10:02:30 gives 11:02:30, then 11:05. 10:55 gives 11:55, already on a mark, so it stays.
    // 23:58 gives 00:58 and then 01:00, and the date moves on with it.
    EXPECT_EQ(SchedulePickerDialog::defaultDateTimeFor(QDateTime(day, QTime(10, 2, 30))), QDateTime(day, QTime(11, 5)));
    EXPECT_EQ(SchedulePickerDialog::defaultDateTimeFor(QDateTime(day, QTime(10, 55))), QDateTime(day, QTime(11, 55)));
    EXPECT_EQ(SchedulePickerDialog::defaultDateTimeFor(QDateTime(day, QTime(23, 58))), QDateTime(day.addDays(1), QTime(1, 0)));
}

TEST_F(DialogsTest, SchedulePickerRecurrenceAndPastTimes)
{
    // Wednesday 18 March 2026, 10:02.
    QDateTime clock(QDate(2026, 3, 18), QTime(10, 2));
    std::optional<QDate> nextDate;
    std::optional<QTime> nextTime;
    SchedulePickers pickers;
    // Besides answering, this checks what the dialog asks for: it starts at the selected date and
    // allows from today up to the same day next year.
    pickers.pickDate = [&](QWidget*, QDate initial, QDate first, QDate last) {
        EXPECT_EQ(initial, QDate(2026, 3, 18));
        EXPECT_EQ(first, QDate(2026, 3, 18));
        EXPECT_EQ(last, QDate(2027, 3, 18));
        return nextDate;
    };
    pickers.pickTime = [&](QWidget*, QTime) { return nextTime; };
    // The clock is passed as a function that reads the local variable, so the test can move time
    // on while a dialog is open.
    QCoro::Task<std::optional<ScheduleChoice>> task = SchedulePickerDialog::show(nullptr, [&] { return clock; }, pickers);
    SchedulePickerDialog* dialog = shownDialog<SchedulePickerDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->selected(), QDateTime(QDate(2026, 3, 18), QTime(11, 5)));

    // Looks the button up on each call and takes a visible one, as several children may share the
    // name. It captures the dialog pointer by reference, so it works on the second dialog as well.
    // A failed ASSERT leaves just this lambda, not the test.
    auto click = [&](const QString& key) {
        QPushButton* button = nullptr;
        for (auto* b : dialog->findChildren<QPushButton*>(key))
            if (b->isVisible())
                button = b;
        ASSERT_TRUE(button) << key.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    };
    click(QStringLiteral("schedule-recurrence-weekly"));
    // Days are numbered as in QDate::dayOfWeek(), Monday being 1. Weekly starts with the weekday
    // of the selected date, here Wednesday, 3.
    EXPECT_EQ(dialog->weekdays(), (std::set<int>{3}));
    click(QStringLiteral("schedule-day-3"));
    EXPECT_EQ(dialog->weekdays(), (std::set<int>{3})) << "the last day stays";
    click(QStringLiteral("schedule-day-1"));
    click(QStringLiteral("schedule-day-5"));
    // The same click that was refused above works now, because 1 and 5 remain.
    click(QStringLiteral("schedule-day-3"));
    EXPECT_EQ(dialog->weekdays(), (std::set<int>{1, 5}));
    {
        // A chosen day is a filled circle: its corner shows what lies behind, its middle the fill.
        QPushButton* monday = nullptr;
        for (auto* b : dialog->findChildren<QPushButton*>(QStringLiteral("schedule-day-1")))
            if (b->isVisible())
                monday = b;
        ASSERT_TRUE(monday);
        EXPECT_EQ(monday->size(), QSize(32, 32));
        // Drawn as the dialog shows it, over what lies behind.
        const QImage drawn = dialog->grab(QRect(monday->mapTo(dialog, QPoint()), monday->size())).toImage();
        const QRgb fill = QColor::fromRgba(AppTheme::installed().roles.accent).rgb();
        // Measured from the centre (16, 16) of a circle of radius 16, (16, 4) is 12 away and so
        // inside, while (1, 1) is about 21 away and so outside. These are image pixels, which
        // match the widget's at a scale of 1.
        EXPECT_EQ(drawn.pixelColor(16, 4).rgb(), fill);
        EXPECT_NE(drawn.pixelColor(1, 1).rgb(), fill) << "the corner of a circle is empty";
    }
    click(QStringLiteral("schedule-recurrence-daily"));
    click(QStringLiteral("schedule-recurrence-weekly"));
    // Going to daily and back keeps the chosen days. The next click leaves the dialog on daily,
    // which the result below relies on.
    EXPECT_EQ(dialog->weekdays(), (std::set<int>{1, 5}));
    click(QStringLiteral("schedule-recurrence-daily"));

    // An hour that has passed today: the error line and a disabled button.
    nextTime = QTime(9, 30);
    // 9:30 on the selected date lies before the clock's 10:02.
    click(QStringLiteral("schedule-time"));
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("schedule-past")));
    QPushButton* confirm = nullptr;
    for (auto* b : dialog->findChildren<QPushButton*>(QStringLiteral("schedule-confirm")))
        if (b->isVisible())
            confirm = b;
    ASSERT_TRUE(confirm);
    EXPECT_FALSE(confirm->isEnabled());
    // Another date keeps the hour and minute.
    nextDate = QDate(2026, 3, 20);
    click(QStringLiteral("schedule-date"));
    EXPECT_EQ(dialog->selected(), QDateTime(QDate(2026, 3, 20), QTime(9, 30)));
    // The 20th at 9:30 is ahead of the clock again, so the button disabled a moment ago now
    // accepts the click.
    click(QStringLiteral("schedule-confirm"));
    const std::optional<ScheduleChoice> choice = awaitTask(std::move(task));
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->dateTime, QDateTime(QDate(2026, 3, 20), QTime(9, 30)));
    EXPECT_EQ(choice->recurrence.type, RecurrenceType::daily);
    // The dialog still remembers days 1 and 5, but a daily choice must not carry them.
    EXPECT_TRUE(choice->recurrence.daysOfWeek.empty());

    // Confirming after the moment passed keeps the dialog open.
    task = SchedulePickerDialog::show(nullptr, [&] { return clock; }, pickers);
    dialog = shownDialog<SchedulePickerDialog>();
    // The dialog opened at 10:02 and proposes 11:05. Two hours later it is 12:02, so confirm() has
    // to read the clock again instead of relying on the check made at opening.
    clock = clock.addSecs(7200);
    dialog->confirm();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("schedule-past")));
    click(QStringLiteral("schedule-cancel"));
    EXPECT_FALSE(awaitTask(std::move(task)));
}

// The time row opens the clock picker on the selected time; what it picks replaces the hour and
// minute and keeps the date, and a cancelled picker changes nothing.
TEST_F(DialogsTest, TheTimeRowOpensTheClockPickerOnTheSelectedTime)
{
    // A default-constructed QLocale is the current default, so "was" must be made before
    // setDefault() below. The destructor puts it back even when an ASSERT ends the test early.
    struct LocaleBack {
        QLocale was;
        ~LocaleBack() { QLocale::setDefault(was); }
    } back;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Wednesday 18 March 2026, 10:02: the dialog proposes 11:05.
    const QDateTime clock(QDate(2026, 3, 18), QTime(10, 2));
    // Without pickers of its own, the dialog opens the real TimePickerDialog.
    QCoro::Task<std::optional<ScheduleChoice>> task = SchedulePickerDialog::show(nullptr, [&] { return clock; }, {});
    SchedulePickerDialog* dialog = shownDialog<SchedulePickerDialog>();
    ASSERT_TRUE(dialog);
    const auto timeRow = [&] {
        for (auto* b : dialog->findChildren<QPushButton*>(QStringLiteral("schedule-time")))
            if (b->isVisible())
                return b;
        return static_cast<QPushButton*>(nullptr);
    };
    // The action is registered before the click on the row, because the picker is opened, used and
    // closed before that mouseClick() returns; the checks follow directly after it.
    const auto whenPickerShows = [](std::function<void(TimePickerDialog*)> act) { whenShown<TimePickerDialog>(std::move(act)); };
    bool opened = false;
    whenPickerShows([&](TimePickerDialog* picker) {
        opened = true;
        EXPECT_EQ(picker->entryMode(), TimePickerEntryMode::dial);
        EXPECT_EQ(picker->time(), QTime(11, 5));
        // The hour comes first, then the minute on the same dial. From 11:05 in the morning the
        // clicks give 2:30, and PM turns that into 14:30.
        QTest::mouseClick(picker->dial(), Qt::LeftButton, {}, picker->dial()->placeOfHour(2).toPoint());
        QTest::mouseClick(picker->dial(), Qt::LeftButton, {}, picker->dial()->placeOfMinute(30).toPoint());
        picker->pmButton()->click();
        picker->okButton()->click();
    });
    ASSERT_TRUE(timeRow());
    QTest::mouseClick(timeRow(), Qt::LeftButton);
    EXPECT_TRUE(opened);
    EXPECT_EQ(dialog->selected(), QDateTime(QDate(2026, 3, 18), QTime(14, 30)));

    whenPickerShows([](TimePickerDialog* picker) {
        // An hour is picked before cancelling, so the unchanged 14:30 below shows that the change
        // was dropped.
        QTest::mouseClick(picker->dial(), Qt::LeftButton, {}, picker->dial()->placeOfHour(7).toPoint());
        picker->cancelButton()->click();
    });
    QTest::mouseClick(timeRow(), Qt::LeftButton);
    EXPECT_EQ(dialog->selected(), QDateTime(QDate(2026, 3, 18), QTime(14, 30)));
    dialog->reject();
    EXPECT_FALSE(awaitTask(std::move(task)));
}

} // namespace
} // namespace tarvo::test
