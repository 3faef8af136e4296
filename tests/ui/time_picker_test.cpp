// The time picker: what a click on the clock face, typed fields and the AM/PM control pick comes
// back on OK, nothing comes back from Cancel, and the keyboard alone can pick a time.
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/theme/brand_colors.h"
#include "core/theme/time_picker_theme.h"
#include "core/widgets/modal_dialog_shell.h"
#include "core/widgets/time_picker_dialog.h"
#include "support/test_paths.h"
#include "support/when_shown.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace tarvo;

namespace {

// Language, theme, brand, default locale and layout direction are process-wide, so a test that
// changes one would leak into the next. SetUp gives each test English and the light theme;
// TearDown puts the other settings back. TearDown also runs after a failed ASSERT has left a test
// halfway, so tests may change these settings without undoing them themselves.
class TimePickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Several tests compare literal English texts such as "Enter a valid time". TearDown does
        // not reload the language, so this line is also what brings English back after a test that
        // ended in Arabic.
        Localization::instance().load(QStringLiteral("en"));
        AppTheme::install(*qApp, AppTheme::lightTheme());
    }
    void TearDown() override
    {
        QLocale::setDefault(m_locale);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        setThemeBrandOverride(std::nullopt);
        AppTheme::resetInstalled();
        qApp->setStyleSheet(QString());
    }

private:
    // A default-constructed QLocale copies the default locale of that moment. The test framework
    // builds a new fixture for each test before its body runs, so this holds the locale from
    // before the test's own setDefault calls.
    QLocale m_locale;
};

// The entry mode is fixed to the face here; tests that begin with the typed fields spell out the
// options themselves.
TimePickerDialog::Options dialOptions(bool use24Hour)
{
    return {TimePickerEntryMode::dial, use24Hour, {}};
}

// Takes a point in the widget's own coordinates and rounds it to whole pixels. Press and release
// fall on the same point with no move between, which is what sets a click apart from the drag
// tested further down.
void clickOn(QWidget* widget, QPointF at)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.toPoint());
}

// Runs `act` on the picker once it shows, while whoever opened it waits in its own loop.
void whenPickerShows(const std::function<void(TimePickerDialog*)>& act)
{
    tarvo::test::whenShown<TimePickerDialog>(act);
}

// One picker goes through the whole path in each case: hour, automatic step to minutes, minute,
// OK. The initial time matters because a 12-hour face has no way to say which half of the day is
// meant; the picker keeps the half it opened with.
TEST_F(TimePickerTest, AClickOnAnHourThenOnAMinuteOfTheFacePicksThem)
{
    struct Case {
        const char* name;
        bool use24Hour;
        QTime initial;
        int hour;  // as placed on the face: 0 to 11, or 12 to 23 on the inner ring of 24 hours
        int minute;
        QTime expected;
    };
    // Place 0 is the top of the face. Opened at 21:15 it means 0 + 12, so 12:00; opened at 0:30 it
    // stays 0, so 0:55 after the minute click. On 24 hours the ring decides alone: opened at
    // 14:00, a click on 0 gives hour 0 and not 12.
    const Case cases[] = {
        {"morning keeps the morning", false, QTime(9, 15), 3, 40, QTime(3, 40)},
        {"twelve in the afternoon is noon", false, QTime(21, 15), 0, 0, QTime(12, 0)},
        {"twelve in the morning is midnight", false, QTime(0, 30), 0, 55, QTime(0, 55)},
        {"the inner ring of 24 hours", true, QTime(9, 15), 17, 55, QTime(17, 55)},
        {"the outer ring of 24 hours", true, QTime(14, 0), 0, 5, QTime(0, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimePickerDialog picker(c.initial, dialOptions(c.use24Hour));
        picker.show();
        // Visibility checks and simulated clicks need a window that is really on screen. This is
        // an ASSERT because the checks below mean nothing without it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
        TimeDial* dial = picker.dial();
        ASSERT_TRUE(dial->isVisible());
        EXPECT_EQ(dial->picking(), TimeDial::Picking::hours);
        EXPECT_TRUE(picker.hourSelector()->isChecked());
        clickOn(dial, dial->placeOfHour(c.hour));
        // An hour picked, the face goes on to the minutes.
        EXPECT_EQ(dial->picking(), TimeDial::Picking::minutes);
        EXPECT_TRUE(picker.minuteSelector()->isChecked());
        clickOn(dial, dial->placeOfMinute(c.minute));
        // On 24 hours the box shows two figures, so hour 0 reads "00". On 12 hours there is no
        // leading zero and a remainder of 0 reads 12: hour 3 gives "3", while hours 0 and 12 both
        // give "12".
        EXPECT_EQ(picker.hourSelector()->text(),
                  c.use24Hour ? c.expected.toString(QStringLiteral("HH")) : QString::number(c.expected.hour() % 12 == 0 ? 12 : c.expected.hour() % 12));
        // Accepting only closes the dialog. The object lives on the stack until the end of the
        // iteration, so its result and time can still be read.
        picker.okButton()->click();
        EXPECT_EQ(picker.result(), QDialog::Accepted);
        EXPECT_EQ(picker.time(), c.expected);
    }
}

TEST_F(TimePickerTest, AClickBetweenTwoMinuteNumbersTakesTheNearestFiveAndADragTakesTheMinute)
{
    TimePickerDialog picker(QTime(8, 0), dialOptions(false));
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    // Goes to the minutes directly, so the hour stays at 8 in both checks.
    picker.minuteSelector()->click();
    TimeDial* dial = picker.dial();
    ASSERT_EQ(dial->picking(), TimeDial::Picking::minutes);
    // 23 lies two minutes from 25 and three from 20, so the click gives 25.
    clickOn(dial, dial->placeOfMinute(23));
    EXPECT_EQ(picker.time(), QTime(8, 25));
    QTest::mousePress(dial, Qt::LeftButton, {}, dial->placeOfMinute(10).toPoint());
    QTest::mouseMove(dial, dial->placeOfMinute(20).toPoint());
    // The drag passes 20 and ends on 37, and only the last place counts. It keeps 37 as it is,
    // where rounding to the nearest five would have made it 35.
    QTest::mouseMove(dial, dial->placeOfMinute(37).toPoint());
    QTest::mouseRelease(dial, Qt::LeftButton, {}, dial->placeOfMinute(37).toPoint());
    EXPECT_EQ(picker.time(), QTime(8, 37));
}

TEST_F(TimePickerTest, TheAmPmControlMovesTheHourToTheOtherHalfOfTheDay)
{
    TimePickerDialog picker(QTime(8, 30), dialOptions(false));
    // Both getters can return null, as the 24-hour picker at the end of this test shows, so the
    // pointers are checked before they are used.
    ASSERT_TRUE(picker.amButton() && picker.pmButton());
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    EXPECT_TRUE(picker.amButton()->isChecked());
    // Each half is a target of its own, one above the other.
    for (QAbstractButton* half : {picker.amButton(), picker.pmButton()})
        EXPECT_GE(half->height(), 24) << half->text().toStdString();
    // Both positions are relative to the parent, so the comparison relies on the two buttons being
    // siblings. QRect::bottom() is the last row inside the rectangle, so halves that touch pass.
    EXPECT_GE(picker.pmButton()->y(), picker.amButton()->geometry().bottom());
    QTest::mouseClick(picker.pmButton(), Qt::LeftButton);
    // 8 + 12 = 20 and the minute stays. The hour box must go on showing 8, since only the half of
    // the day has changed.
    EXPECT_EQ(picker.time(), QTime(20, 30));
    EXPECT_TRUE(picker.pmButton()->isChecked());
    EXPECT_EQ(picker.hourSelector()->text(), QStringLiteral("8"));
    QTest::mouseClick(picker.amButton(), Qt::LeftButton);
    EXPECT_EQ(picker.time(), QTime(8, 30));
    // Noon goes to midnight.
    TimePickerDialog noon(QTime(12, 10), dialOptions(false));
    // This picker is never shown: click() works on a hidden button, unlike a simulated mouse
    // click, which needs a place on screen. 12 - 12 = 0, so 12:10 becomes 0:10.
    noon.amButton()->click();
    EXPECT_EQ(noon.time(), QTime(0, 10));

    // With 24 hours the buttons do not exist at all, rather than being hidden, so code that uses
    // them has to test for null.
    TimePickerDialog day(QTime(8, 30), dialOptions(true));
    EXPECT_EQ(day.amButton(), nullptr);
    EXPECT_EQ(day.pmButton(), nullptr);
}

TEST_F(TimePickerTest, ATypedTimeComesBackAndOneThatIsNoTimeKeepsThePickerOpenWithAnError)
{
    struct Case {
        const char* name;
        bool use24Hour;
        const char* hour;
        const char* minute;
        bool pm;
        // Empty when the picker must refuse the typed text.
        std::optional<QTime> expected;
    };
    // On 12 hours the valid hours are 1 to 12: 7 PM becomes 19, 12 AM becomes 0 and 12 PM stays
    // 12, while 0 and 13 are refused. On 24 hours they are 0 to 23, so 24 is refused. Minutes end
    // at 59, and an empty field is not read as zero.
    const Case cases[] = {
        {"evening", false, "7", "05", true, QTime(19, 5)},
        {"twelve in the morning", false, "12", "00", false, QTime(0, 0)},
        {"twelve in the afternoon", false, "12", "30", true, QTime(12, 30)},
        {"thirteen in 12 hours", false, "13", "00", false, std::nullopt},
        {"zero in 12 hours", false, "0", "10", false, std::nullopt},
        {"a minute past the hour", false, "3", "60", false, std::nullopt},
        {"empty minute", false, "3", "", false, std::nullopt},
        {"last minute of the day", true, "23", "59", false, QTime(23, 59)},
        {"midnight in 24 hours", true, "00", "00", false, QTime(0, 0)},
        {"twenty-four", true, "24", "00", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimePickerDialog picker(QTime(10, 45), {TimePickerEntryMode::input, c.use24Hour, {}});
        picker.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
        EXPECT_FALSE(picker.dial()->isVisible());
        EXPECT_TRUE(picker.hourField()->isVisible());
        EXPECT_EQ(picker.hourField()->text(), QStringLiteral("10"));
        EXPECT_EQ(picker.minuteField()->text(), QStringLiteral("45"));
        // The field opens with the initial hour in it, so it is emptied first. The keys are sent
        // to the named field, whichever widget has the focus by then.
        picker.hourField()->clear();
        QTest::keyClicks(picker.hourField(), QString::fromLatin1(c.hour));
        picker.minuteField()->clear();
        QTest::keyClicks(picker.minuteField(), QString::fromLatin1(c.minute));
        // The PM cases are all 12-hour ones, so pmButton() exists there. The AM branch needs its
        // null test because the 24-hour cases come through it too.
        if (c.pm)
            picker.pmButton()->click();
        else if (picker.amButton())
            picker.amButton()->click();
        picker.okButton()->click();
        if (c.expected) {
            EXPECT_EQ(picker.result(), QDialog::Accepted);
            EXPECT_FALSE(picker.isVisible());
            EXPECT_EQ(picker.time(), *c.expected);
        } else {
            // OK on a time that does not exist must neither close the picker nor fall back to the
            // 10:45 it opened with.
            EXPECT_TRUE(picker.isVisible());
            EXPECT_TRUE(picker.showsError());
            EXPECT_TRUE(picker.errorLabel()->isVisible());
            EXPECT_EQ(picker.errorLabel()->text(), QStringLiteral("Enter a valid time"));
            // Typing again takes the error away.
            picker.minuteField()->selectAll();
            // The selected text is replaced by the typed figure. The error goes on the edit itself
            // and not because the time became valid: in the "13" case the hour is still 13 at this
            // point.
            QTest::keyClicks(picker.minuteField(), QStringLiteral("1"));
            EXPECT_FALSE(picker.showsError());
        }
    }
}

TEST_F(TimePickerTest, TheEntryModeIconSwitchesBetweenTheFaceAndTheFieldsKeepingTheTime)
{
    TimePickerDialog picker(QTime(6, 20), dialOptions(true));
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    // The button is named after the mode it leads to, not the one in use, so the name changes with
    // each switch.
    EXPECT_EQ(picker.entryModeButton()->accessibleName(), QStringLiteral("Switch to text input mode"));
    picker.entryModeButton()->click();
    EXPECT_EQ(picker.entryMode(), TimePickerEntryMode::input);
    EXPECT_EQ(picker.entryModeButton()->accessibleName(), QStringLiteral("Switch to dial picker mode"));
    EXPECT_EQ(picker.hourField()->text(), QStringLiteral("06"));
    // focusWidget() on a window gives the child that holds or would receive the focus, so this
    // check does not depend on the window being the active one.
    EXPECT_EQ(picker.focusWidget(), picker.hourField());
    // Two figures make the hour; the minutes take the keys next.
    QTest::keyClicks(picker.hourField(), QStringLiteral("18"));
    EXPECT_EQ(picker.focusWidget(), picker.minuteField());
    // Nothing is cleared before typing here: the figures must take the place of the 06 and 20
    // already in the fields. Typed after them they could not give 18:07.
    QTest::keyClicks(picker.minuteField(), QStringLiteral("07"));
    // Going back to the face takes over what was typed, without OK being pressed.
    picker.entryModeButton()->click();
    EXPECT_EQ(picker.entryMode(), TimePickerEntryMode::dial);
    EXPECT_TRUE(picker.dial()->isVisible());
    EXPECT_EQ(picker.dial()->time(), QTime(18, 7));
    EXPECT_EQ(picker.hourSelector()->text(), QStringLiteral("18"));
    EXPECT_EQ(picker.minuteSelector()->text(), QStringLiteral("07"));
}

TEST_F(TimePickerTest, TheKeyboardAloneStepsTheFaceAndEnterAnswers)
{
    TimePickerDialog picker(QTime(11, 58), dialOptions(false));
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    TimeDial* dial = picker.dial();
    // The face has the focus from the start, so the arrow keys work without a Tab first.
    EXPECT_EQ(picker.focusWidget(), dial);
    // Round the face within the morning: eleven goes on to twelve in the morning.
    QTest::keyClick(dial, Qt::Key_Up);
    // The step wraps inside the half of the day: 11 goes to 0 and not to 12, which would be noon.
    // The minute stays at 58.
    EXPECT_EQ(picker.time(), QTime(0, 58));
    QTest::keyClick(dial, Qt::Key_Left);
    EXPECT_EQ(picker.time(), QTime(11, 58));
    // Tab reaches the minute box; Space makes the face pick minutes.
    picker.minuteSelector()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(picker.minuteSelector(), Qt::Key_Space);
    EXPECT_EQ(dial->picking(), TimeDial::Picking::minutes);
    // Space on the minute box changes what the face picks; the test then moves the focus to the
    // face itself before sending it arrow keys.
    dial->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dial, Qt::Key_Right);
    QTest::keyClick(dial, Qt::Key_Right);
    // 58 goes to 59 and then to 0. The minutes wrap without carrying, so the hour stays 11.
    EXPECT_EQ(picker.time(), QTime(11, 0));
    // Return is sent to the face, not to the OK button, and must still accept the picker.
    QTest::keyClick(dial, Qt::Key_Return);
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.time(), QTime(11, 0));
}

TEST_F(TimePickerTest, PickAnswersThePickedTimeAndNothingWhenCancelledOrEscaped)
{
    QWidget window;
    window.resize(640, 720);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct Case {
        const char* name;
        // Runs inside the event loop of pick(). It has to end by closing the picker, or pick()
        // would not return.
        std::function<void(TimePickerDialog*)> act;
        std::optional<QTime> expected;
    };
    const Case cases[] = {
        {"OK after a click on the face",
         [](TimePickerDialog* p) {
             // Hour 4 is picked from 9:10, so the minute is kept and the answer is 4:10.
             clickOn(p->dial(), p->dial()->placeOfHour(4));
             p->okButton()->click();
         },
         QTime(4, 10)},
        {"Cancel after a click on the face",
         [](TimePickerDialog* p) {
             // The same pick as in the OK case, so the difference in the answer comes from the
             // button alone.
             clickOn(p->dial(), p->dial()->placeOfHour(4));
             p->cancelButton()->click();
         },
         std::nullopt},
        {"Escape", [](TimePickerDialog* p) { QTest::keyClick(p, Qt::Key_Escape); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This has to come before pick(), which blocks until the picker is closed; set up
        // afterwards, the action would have nothing to act on.
        whenPickerShows(c.act);
        EXPECT_EQ(TimePickerDialog::pick(&window, QTime(9, 10), dialOptions(false)), c.expected);
    }
}

TEST_F(TimePickerTest, TheLanguageDecidesBetween12And24HoursAndWhereTheAmPmMarkStands)
{
    struct Case {
        QLocale locale;
        bool use24Hour;
        // True where the AM/PM mark stands before the hour. The 24-hour locales expect false,
        // having no mark to place.
        bool periodFirst;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), false, false},
        {QLocale(QLocale::German, QLocale::Germany), true, false},
        {QLocale(QLocale::Japanese, QLocale::Japan), true, false},
        {QLocale(QLocale::Arabic, QLocale::Egypt), false, false},
        {QLocale(QLocale::Korean, QLocale::SouthKorea), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        EXPECT_EQ(TimePickerDialog::localeUses24Hour(c.locale), c.use24Hour) << c.locale.timeFormat(QLocale::ShortFormat).toStdString();
        EXPECT_EQ(TimePickerDialog::localePutsPeriodFirst(c.locale), c.periodFirst);
        // The options below name no clock, so the picker has to take it from the default locale.
        // TearDown puts the old default back.
        QLocale::setDefault(c.locale);
        TimePickerDialog picker(QTime(15, 0), TimePickerDialog::Options{});
        EXPECT_EQ(picker.use24Hour(), c.use24Hour);
        // The AM button is missing exactly when the clock runs to 24 hours.
        EXPECT_EQ(picker.amButton() == nullptr, c.use24Hour);
    }
}

// A time is written hours first and reads left to right in every language: in Arabic too the
// hour stands left of the minute, on the face's selectors as in the typed fields, whether the
// picker opens in Arabic or the language switches to Arabic while it is open.
TEST_F(TimePickerTest, TheHourStandsLeftOfTheMinuteInARightToLeftLanguage)
{
    struct Case {
        const char* name;
        TimePickerEntryMode mode;
        // When true, the picker opens in English from left to right and both language and
        // direction change afterwards, which tests the update of a picker already laid out.
        bool switchedWhileOpen;
    };
    const Case cases[] = {
        {"typed fields", TimePickerEntryMode::input, false},
        {"face selectors", TimePickerEntryMode::dial, false},
        {"typed fields after a live switch", TimePickerEntryMode::input, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool arabicFirst = !c.switchedWhileOpen;
        ASSERT_TRUE(Localization::instance().load(QLatin1String(arabicFirst ? "ar" : "en")));
        QGuiApplication::setLayoutDirection(arabicFirst ? Qt::RightToLeft : Qt::LeftToRight);
        QWidget window;
        window.setGeometry(40, 40, 520, 720);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Declared after its parent window, so it is destroyed first; in the other order the
        // window would try to delete a child that lives on the stack. With 24 hours there is no
        // AM/PM control beside the boxes.
        TimePickerDialog picker(QTime(22, 0), {c.mode, true, {}}, &window);
        picker.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
        if (c.switchedWhileOpen) {
            ASSERT_TRUE(Localization::instance().load(QStringLiteral("ar")));
            QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        }
        // Changes of layout are carried out through posted events, so these are handled before any
        // position is measured.
        QCoreApplication::processEvents();
        // Guards the test itself: in a picker that had stayed left to right, the hour would stand
        // on the left anyway and the check below would prove nothing.
        ASSERT_TRUE(picker.isRightToLeft());
        // The two branches have different widget types, so one is cast to the common base to give
        // the expression a single type.
        QWidget* hour = c.mode == TimePickerEntryMode::input ? static_cast<QWidget*>(picker.hourField()) : picker.hourSelector();
        QWidget* minute = c.mode == TimePickerEntryMode::input ? static_cast<QWidget*>(picker.minuteField()) : picker.minuteSelector();
        ASSERT_TRUE(hour->isVisible() && minute->isVisible());
        // Both edges are mapped into the picker, because the boxes may have different parents.
        // Widget x grows to the right even in a right-to-left layout, and x at width() is one past
        // the last pixel, so boxes that just touch pass.
        const int hourRight = hour->mapTo(&picker, QPoint(hour->width(), 0)).x();
        const int minuteLeft = minute->mapTo(&picker, QPoint(0, 0)).x();
        EXPECT_LE(hourRight, minuteLeft) << "hour at " << hour->mapTo(&picker, QPoint()).x() << ", minute at " << minuteLeft;
        picker.reject();
    }
}

// What each part is drawn in comes from the theme's picker look; the high-contrast themes take
// the scheme's own component colours. Every text of the picker reads on what lies under it.
TEST_F(TimePickerTest, EveryTextOfThePickerReadsOnItsFillInEveryBrandAndTheme)
{
    using S = WidgetState;
    for (const Brand brand : {Brand::corvanta, Brand::tarvo, Brand::norpeqx, Brand::pelkin}) {
        // Set before the inner loop builds its themes, so that all four are built under this
        // brand. That makes sixteen combinations of brand and theme.
        setThemeBrandOverride(brand);
        for (const AppThemeData& theme : {AppTheme::lightTheme(), AppTheme::darkTheme(), AppTheme::highContrastLightTheme(),
                                          AppTheme::highContrastDarkTheme()}) {
            SCOPED_TRACE(std::to_string(int(brand)) + (theme.highContrast ? " high contrast " : " ") +
                         std::to_string(int(theme.brightness)));
            const TimePickerTheme look = TimePickerTheme::of(theme);
            EXPECT_EQ(look.ownLook(), !theme.highContrast);
            if (look.ownLook()) {
                EXPECT_EQ(look.background(), theme.roles.surface1);
                EXPECT_EQ(look.fieldBackground(S::selected), theme.roles.selectionBg);
                // A field can be selected and disabled at once, and then disabled wins: the fill
                // is surface2, not the selection colour. The dial text follows the same order.
                EXPECT_EQ(look.fieldBackground(S::selected | S::disabled), theme.roles.surface2);
                EXPECT_EQ(look.dialText(S::selected | S::disabled), theme.roles.textMuted);
                EXPECT_EQ(look.pickerRadius(), std::optional<double>(theme.dialogRadius));
                EXPECT_EQ(look.fieldRadius(), theme.dialogRadius);
            } else {
                // An empty radius means that the look sets none of its own.
                EXPECT_EQ(look.pickerRadius(), std::nullopt);
            }
            const double ratio = theme.highContrast ? 7.0 : 4.5;
            for (const WidgetStates s : {WidgetStates(), WidgetStates(S::selected)}) {
                EXPECT_GE(AppColors::contrastRatio(look.fieldText(s), look.fieldBackground(s)), ratio) << "field " << int(s);
                // The fill of an AM/PM half is blended over the picker's background first, so the
                // text is measured against the colour that is seen, even where the fill is partly
                // transparent.
                const QRgb periodFill = AppColors::blend(look.periodBackground(s), look.background());
                EXPECT_GE(AppColors::contrastRatio(look.periodText(s), periodFill), ratio) << "period " << int(s);
            }
            EXPECT_GE(AppColors::contrastRatio(look.dialText({}), look.dialBackground()), ratio);
            // The selected number is held to a lower limit than the other texts: 3 instead of 4.5,
            // and 4.5 instead of 7 in high contrast.
            EXPECT_GE(AppColors::contrastRatio(look.dialText(S::selected), look.dialHand()), theme.highContrast ? 4.5 : 3.0);
        }
    }
}

// A theme switched while the picker is open reaches its typed fields, which carry the colours in
// a sheet of their own.
TEST_F(TimePickerTest, AThemeSwitchedWhileThePickerIsOpenRecoloursItsFields)
{
    TimePickerDialog picker(QTime(7, 0), {TimePickerEntryMode::input, false, {}});
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    // The field fill of a theme, written as it would appear in a style sheet, so that it can be
    // searched for as text.
    const auto fill = [](const AppThemeData& theme) { return AppColors::css(TimePickerTheme::of(theme).fieldBackground({})); };
    const AppThemeData dark = AppTheme::darkTheme();
    // If both themes had the same fill, the checks after the switch would pass without any
    // recolouring.
    ASSERT_NE(fill(AppTheme::lightTheme()), fill(dark));
    EXPECT_TRUE(picker.hourField()->styleSheet().contains(fill(AppTheme::lightTheme())));
    AppTheme::install(*qApp, dark);
    // The new colours may arrive only once events have been handled, so this waits up to two
    // seconds. The minute field is then checked without a wait of its own: both are expected to
    // change together.
    EXPECT_TRUE(QTest::qWaitFor([&] { return picker.hourField()->styleSheet().contains(fill(dark)); }, 2000));
    EXPECT_TRUE(picker.minuteField()->styleSheet().contains(fill(dark)));
}

// The picker light, dark, in Arabic and in high contrast, for the screenshots.
TEST_F(TimePickerTest, ThePickerOverAWindowInEachLookForTheScreenshots)
{
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/time-picker");
    ASSERT_TRUE(QDir().mkpath(folder));
    ModalDialogShell::install(*qApp);
    struct Case {
        const char* name;
        const char* language;
        Brand brand;
        // A function and not a finished theme, so the theme is built in the loop, after the brand
        // of the case has been set.
        AppThemeData (*theme)();
        TimePickerEntryMode mode;
        bool use24Hour;
        // Null in the cases that leave it out, which skips the typing and the press on OK below.
        const char* typedHour = nullptr;
    };
    const Case cases[] = {
        {"light-dial", "en", Brand::tarvo, &AppTheme::lightTheme, TimePickerEntryMode::dial, false},
        {"dark-dial", "en", Brand::corvanta, &AppTheme::darkTheme, TimePickerEntryMode::dial, false},
        {"light-input", "en", Brand::norpeqx, &AppTheme::lightTheme, TimePickerEntryMode::input, false},
        {"light-input-error", "en", Brand::corvanta, &AppTheme::lightTheme, TimePickerEntryMode::input, false, "13"},
        {"dark-24-hours", "en", Brand::pelkin, &AppTheme::darkTheme, TimePickerEntryMode::dial, true},
        {"arabic-dial", "ar", Brand::tarvo, &AppTheme::lightTheme, TimePickerEntryMode::dial, false},
        {"arabic-input", "ar", Brand::tarvo, &AppTheme::darkTheme, TimePickerEntryMode::input, false},
        {"high-contrast-light", "en", Brand::tarvo, &AppTheme::highContrastLightTheme, TimePickerEntryMode::dial, false},
        {"high-contrast-dark-input", "en", Brand::tarvo, &AppTheme::highContrastDarkTheme, TimePickerEntryMode::input, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(c.language)));
        QGuiApplication::setLayoutDirection(QString::fromLatin1(c.language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        QLocale::setDefault(QLocale(QString::fromLatin1(c.language)));
        // Has to come before c.theme() is called on the next line, or the theme would be built
        // under the brand of the previous case.
        setThemeBrandOverride(c.brand);
        AppTheme::install(*qApp, c.theme());
        QWidget window;
        window.setGeometry(40, 40, 520, 720);
        window.setAutoFillBackground(true);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // On the heap because WA_DeleteOnClose deletes it once it closes, which would be wrong for
        // an object on the stack.
        auto* picker = new TimePickerDialog(QTime(19, 37), {c.mode, c.use24Hour, {}}, &window);
        picker->setAttribute(Qt::WA_DeleteOnClose);
        // open() shows the picker as a modal and returns at once, where exec() would block before
        // the picture could be taken.
        picker->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
        if (c.typedHour) {
            // 13 is no hour on a 12-hour clock, so OK leaves the picker open with its error
            // showing for the picture.
            picker->hourField()->setText(QString::fromLatin1(c.typedHour));
            picker->okButton()->click();
            ASSERT_TRUE(picker->showsError());
        }
        QCoreApplication::processEvents();
        // Leaves 24 pixels on each side, so that the surroundings of the picker are in the picture
        // too.
        const QRect area = picker->frameGeometry().adjusted(-24, -24, 24, 24);
        // Window 0 stands for the whole screen, so the picture holds the picker together with what
        // lies behind it; grabbing the widget alone would leave that out. Nothing compares the
        // images, they are for looking at.
        window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .save(QStringLiteral("%1/%2.png").arg(folder, QLatin1String(c.name)));
        picker->reject();
    }
}

} // namespace
