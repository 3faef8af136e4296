// Notices and progress toasts in a real (offscreen) window: replacement, in-place progress
// updates, completion, the repeat badge, reading times and placement.
#include "core/theme/app_theme.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/elided_label.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace tarvo;

namespace {

// Runs each test against one static AppSnackBar, with a real window as the stage and a clock the
// test moves by hand. A test shows something through `content`, reads the card back with notice()
// or toast(), and checks its look, text or geometry. Because AppSnackBar's state is static and
// outlives a fixture, it is reset before and after each test. Deletion and layout are partly
// queued, so a test lets the event loop run before it checks that a card is gone or measures one.
class SnackBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppSnackBar::reset();
        // The lambda reads this fixture's `now` through `this`, so it must not be called once the
        // fixture is destroyed.
        AppSnackBar::setClock([this] { return now; });
        window.resize(1280, 720);
        window.show();
        content = new QWidget(&window);
    }
    void TearDown() override { AppSnackBar::reset(); }

    // qobject_cast gives null for a card of the other kind as well as for no card, so
    // ASSERT_TRUE(notice()) checks the kind and the presence at once. The same holds for toast().
    SnackCard* notice() { return qobject_cast<SnackCard*>(AppSnackBar::currentCard(content)); }
    ProgressSnackCard* toast() { return qobject_cast<ProgressSnackCard*>(AppSnackBar::currentCard(content)); }
    // Lets deleteLater and queued work run.
    static void settle() { QTest::qWait(0); QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Stands still until a test adds to it, which makes the gaps between messages exact. Closing
    // timers do not follow it: notices close in these tests while `now` stays put.
    QDateTime now = QDateTime(QDate(2026, 1, 1), QTime(12, 0));
    QWidget window;
    // Owned by the window as its child. It is created after window.show() and never shown or
    // sized, so the placement tests measure cards against the window's 1280 x 720, not against
    // this widget.
    QWidget* content = nullptr;
};

TEST_F(SnackBarTest, ANewNoticeReplacesItsPredecessor)
{
    AppSnackBar::info(content, QStringLiteral("First"));
    // A QPointer turns null when its object is deleted, so the test can ask whether the old card
    // is gone without touching a dangling pointer.
    QPointer<SnackCard> first = notice();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->look().accent, AppSnackBar::infoAccent);
    AppSnackBar::error(content, QStringLiteral("Second"));
    settle();
    EXPECT_TRUE(first.isNull());
    ASSERT_TRUE(notice());
    EXPECT_EQ(notice()->look().message, QStringLiteral("Second"));
    EXPECT_EQ(notice()->look().accent, AppSnackBar::errorAccent);
    // Counted over the whole window, so a predecessor that was only hidden or covered would still
    // make this 2.
    EXPECT_EQ(window.findChildren<SnackCard*>().size(), 1);
    AppSnackBar::dismiss(content);
    settle();
    EXPECT_EQ(AppSnackBar::currentCard(content), nullptr);
}

TEST_F(SnackBarTest, RepeatBadgeCountsMessagesWithinTenSeconds)
{
    struct Step {
        // The gap since the step before, not since the first one. The steps therefore fall at 0,
        // 5, 14, 23, 24, 25 and 35 seconds. The fourth "Saved" comes 23 seconds after the first
        // and still counts 4, so the ten seconds run from the latest showing. The "Saved" at 25
        // seconds starts again at 1, though the one before it is 2 seconds old, because "Other"
        // came between. The last gap is exactly 10000 ms and no longer counts as a repeat.
        qint64 afterMs;
        const char* message;
        bool asError;
        int expectedCount;
    };
    const std::vector<Step> steps{
        {0, "Saved", false, 1},     {5000, "Saved", true, 2}, // the tone plays no part
        {9000, "Saved", false, 3},  {9000, "Saved", false, 4}, // counts on without limit
        {1000, "Other", false, 1},  {1000, "Saved", false, 1}, // another message resets
        {10000, "Saved", false, 1}, // ten seconds or more: a fresh notice
    };
    for (const Step& s : steps) {
        now = now.addMSecs(s.afterMs);
        if (s.asError)
            AppSnackBar::error(content, QString::fromLatin1(s.message));
        else
            AppSnackBar::info(content, QString::fromLatin1(s.message));
        ASSERT_TRUE(notice());
        EXPECT_EQ(notice()->look().repeatCount, s.expectedCount) << s.message << " +" << s.afterMs;
        // The badge label exists only from the second showing on; a first notice has no such
        // child, not a hidden one.
        EXPECT_EQ(notice()->findChild<QLabel*>(QStringLiteral("snack-badge")) != nullptr, s.expectedCount > 1);
    }
    // badgeText() still gives a text at a count of 1, so it cannot be used to tell whether a badge
    // is shown.
    EXPECT_EQ(notice()->badgeText(), QStringLiteral("×1"));
}

TEST_F(SnackBarTest, ReadingTimeAndDurations)
{
    struct Case {
        int length;
        bool error;
        int expected;
    };
    // Lengths 1 and 40 give the same 6000, so short texts share a floor, and an error's floor is
    // higher at 10000. The gain per letter shrinks as texts grow: from 200 to 300 letters a notice
    // gains 2000 ms, although 200 letters alone are given 12000.
    for (const Case& c : std::vector<Case>{{1, false, 6000},
                                           {40, false, 6000},
                                           {40, true, 10000},
                                           {200, false, 12000},
                                           {300, false, 14000},
                                           {300, true, 17500},
                                           {500, true, 24000}})
        EXPECT_EQ(AppSnackBar::readingTimeMs(QString(c.length, QLatin1Char('a')), c.error), c.expected) << c.length;
    // Graphemes, not code units: a family emoji is one character.
    const QString family = QStringLiteral("👨‍👩‍👧‍👦");
    // One family is four emoji of two UTF-16 units each plus three joiners, 11 units in all. The
    // 200 repeats make 2200 units, yet must get the same 12000 as the 200 plain letters above.
    EXPECT_EQ(AppSnackBar::readingTimeMs(family.repeated(200), false), 12000);

    // A duration passed in wins over the reading time: one letter would otherwise give 6000. The
    // countdown belongs to the short notice only; at 60000 ms there is none.
    AppSnackBar::info(content, QStringLiteral("x"), std::nullopt, 2000);
    EXPECT_EQ(notice()->look().durationMs, 2000);
    EXPECT_TRUE(notice()->hasCountdown());
    AppSnackBar::info(content, QStringLiteral("x"), std::nullopt, 60000);
    EXPECT_FALSE(notice()->hasCountdown());
    // A prompt keeps to 6000 whatever its length: even 200 letters would read for 12000 as an
    // ordinary notice, and this one has 400.
    AppSnackBar::prompt(content, SnackAction{QStringLiteral("Go"), [] {}}, QString(400, QLatin1Char('p')));
    EXPECT_EQ(notice()->look().durationMs, 6000);
    EXPECT_EQ(notice()->look().accent, AppTheme::installed().roles.accent);
}

TEST_F(SnackBarTest, NoticeClosesAfterItsDuration)
{
    AppSnackBar::success(content, QStringLiteral("Quick"), std::nullopt, 50);
    QPointer<SnackCard> card = notice();
    ASSERT_TRUE(card);
    // The 50 ms pass in real time while `now` stands still. The 5000 is only the longest wait
    // before the test gives up; qWaitFor returns as soon as the card is deleted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return card.isNull(); }, 5000));
    EXPECT_EQ(AppSnackBar::currentCard(content), nullptr);
}

// A plain notice is its words on the neutral card: no tone, icon, badge, button or countdown, and it
// closes after its reading time (the timer every notice has), the same message again included.
TEST_F(SnackBarTest, APlainNoticeShowsItsTextAloneAndGoesByItself)
{
    const QString message = QStringLiteral("The folder could not be made");
    // The second pass shows the same message with the clock unmoved, which on an ordinary notice
    // would bring up a badge with a count of 2. Here every check must hold unchanged.
    for (int shown = 0; shown < 2; ++shown) {
        AppSnackBar::plain(content, message);
        QTest::qWait(0);
        QPointer<SnackCard> card = notice();
        ASSERT_TRUE(card);
        EXPECT_TRUE(card->look().plain);
        EXPECT_EQ(card->look().message, message);
        EXPECT_EQ(card->look().accent, QRgb(0));
        EXPECT_FALSE(card->look().action.has_value());
        EXPECT_EQ(card->look().durationMs, AppSnackBar::readingTimeMs(message, false));
        EXPECT_FALSE(card->hasCountdown());
        EXPECT_EQ(card->findChildren<QPushButton*>().size(), 0) << "no close button, no action";
        EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("snack-badge")), nullptr);
        const QList<QLabel*> labels = card->findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels.front()->text(), message);
        // The text keeps 16 from both sides of the card, with no accent bar or icon before it.
        EXPECT_EQ(labels.front()->geometry().left(), 16);
        // QRect::right() is the last column inside the rectangle, hence the + 1. In a card 300
        // wide the label would cover columns 16 to 283, and 300 - 284 leaves 16.
        EXPECT_EQ(card->width() - (labels.front()->geometry().right() + 1), 16);
    }
    // Pictures in the light and dark themes and right to left.
    const QString shots = tarvo::test::buildDir() + QStringLiteral("/screenshots/ui");
    // Saving a picture does not create its folder, so without this the save below would return
    // false and fail the test.
    QDir().mkpath(shots);
    // The theme is installed for the whole application and would carry over into later tests, so
    // the one found here is put back after the pictures.
    const AppThemeData before = AppTheme::installed();
    for (const auto& [look, dark, rtl] : {std::tuple{"light", false, false}, std::tuple{"dark", true, false}, std::tuple{"ar", false, true}}) {
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        window.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        AppSnackBar::plain(content, rtl ? QStringLiteral("تعذّر إنشاء المجلد") : message);
        QTest::qWait(0);
        ASSERT_TRUE(notice());
        // Checks only that a picture could be written; what it looks like is left to whoever opens
        // it.
        EXPECT_TRUE(notice()->grab().save(shots + QStringLiteral("/plain-notice-%1.png").arg(QLatin1String(look))));
    }
    AppTheme::install(*qApp, before);
    window.setLayoutDirection(Qt::LeftToRight);
}

TEST_F(SnackBarTest, ActionClosesTheNoticeFirstThenRuns)
{
    // Turns true only if the action ran and found no current card. An action that never runs, or
    // runs while the notice is still up, leaves it false.
    bool cardGoneWhenRun = false;
    AppSnackBar::info(content, QStringLiteral("Deleted"),
                      SnackAction{QStringLiteral("Undo"), [&] { cardGoneWhenRun = AppSnackBar::currentCard(content) == nullptr; }});
    auto* button = notice()->findChild<QPushButton*>(QStringLiteral("snack-action"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Undo"));
    button->click();
    EXPECT_TRUE(cardGoneWhenRun);
}

TEST_F(SnackBarTest, PlacementKeepsToTheBottomRightCorner)
{
    AppSnackBar::info(content, QStringLiteral("Wide window"));
    QTest::qWait(0);
    // The widest a notice gets: the window has room for far more than 420.
    EXPECT_EQ(notice()->width(), 420);
    EXPECT_EQ(notice()->geometry().right() + 1, 1280 - 16);
    EXPECT_EQ(notice()->geometry().bottom() + 1, 720 - 16);
    EXPECT_GE(notice()->height(), 48);
    window.resize(300, 400);
    QTest::qWait(0);
    // Too narrow for 420, so the card takes what is left between the two margins: 300 - 2 x 16 =
    // 268, starting at 16.
    EXPECT_EQ(notice()->width(), 268);
    EXPECT_EQ(notice()->x(), 16);
}

// Along a card's row, right to left: a gap of 4, then the last part with its own space at its
// right (the close button's 4, the percentage's 12); the percentage stands right after the
// message and the progress toast keeps within the host's 460.
TEST_F(SnackBarTest, TheCardsRowsEndWithTheGapsTheyAreGiven)
{
    AppSnackBar::progress(content, QStringLiteral("gaps"), QStringLiteral("Starting 1 of 4"), 0.25);
    QTest::qWait(0);
    ASSERT_TRUE(toast());
    EXPECT_LE(toast()->width(), 460);
    EXPECT_EQ(toast()->geometry().right() + 1, 1280 - 16);
    const QRect message = toast()->findChild<QLabel*>(QStringLiteral("progress-message"))->geometry();
    const QRect percent = toast()->findChild<QLabel*>(QStringLiteral("progress-percent"))->geometry();
    EXPECT_EQ(percent.left(), message.right() + 1) << "no gap before the percentage";
    // The label's own 12 lies outside its geometry here, so it adds to the row's gap of 4: the
    // last column of the percentage ends 16 before the card's edge.
    EXPECT_EQ(toast()->width() - (percent.right() + 1), 12 + 4);

    AppSnackBar::info(content, QStringLiteral("Saved"));
    QTest::qWait(0);
    ASSERT_TRUE(notice());
    const QRect close = notice()->findChild<QPushButton*>(QStringLiteral("snack-close"))->geometry();
    EXPECT_EQ(notice()->width() - (close.right() + 1), 4 + 4);
}

TEST_F(SnackBarTest, ProgressToastUpdatesInPlaceAndCompletes)
{
    AppSnackBar::progress(content, QStringLiteral("batch"), QStringLiteral("Starting 1 of 4"), 0.25);
    QPointer<ProgressSnackCard> card = toast();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->percentText(), QStringLiteral("25%"));
    EXPECT_TRUE(AppSnackBar::hasProgress(QStringLiteral("batch")));

    // The percentage is rounded to the nearest whole number: 0.004 is 0.4 and shows as 0%, while
    // 0.995 further down is 99.5 and shows as 100% before the work is done.
    AppSnackBar::progress(content, QStringLiteral("batch"), QStringLiteral("Starting 2 of 4"), 0.004);
    EXPECT_EQ(toast(), card.data()) << "the same toast, updated in place";
    EXPECT_EQ(card->percentText(), QStringLiteral("0%"));
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("progress-message"))->text(), QStringLiteral("Starting 2 of 4"));
    AppSnackBar::progress(content, QStringLiteral("batch"), QStringLiteral("Almost"), 0.995);
    EXPECT_EQ(card->percentText(), QStringLiteral("100%"));
    AppSnackBar::progress(content, QStringLiteral("batch"), QStringLiteral("Over"), 1.7);
    // A fraction above 1 is held at 1.0 in the stored value itself, not just in the text shown.
    EXPECT_EQ(card->holder()->value().fraction, 1.0);

    AppSnackBar::completeProgress(content, QStringLiteral("batch"), QStringLiteral("All started"), true);
    EXPECT_TRUE(card->holder()->value().done);
    EXPECT_EQ(card->holder()->value().accent, AppSnackBar::successAccent);
    // Completion reuses the toast: the same card changes its state and accent, stays up for a
    // moment, and only then closes and gives up its key.
    EXPECT_EQ(toast(), card.data());
    EXPECT_TRUE(QTest::qWaitFor([&] { return card.isNull(); }, 5000)) << "closes 900 ms later";
    EXPECT_FALSE(AppSnackBar::hasProgress(QStringLiteral("batch")));

    // Completing a toast that is gone shows a plain notice of the outcome.
    AppSnackBar::completeProgress(content, QStringLiteral("batch"), QStringLiteral("Some failed"), false);
    ASSERT_TRUE(notice());
    EXPECT_EQ(notice()->look().accent, AppSnackBar::warningAccent);
    EXPECT_EQ(notice()->look().message, QStringLiteral("Some failed"));
}

TEST_F(SnackBarTest, ANoticeEndsTheProgressRegistration)
{
    AppSnackBar::progress(content, QStringLiteral("k"), QStringLiteral("Working"), 0.5);
    QPointer<ProgressSnackCard> first = toast();
    now = now.addSecs(1);
    AppSnackBar::info(content, QStringLiteral("Meanwhile"));
    // Checked before settle(), so the key must be released as soon as the notice is shown, not
    // when the old toast is finally deleted.
    EXPECT_FALSE(AppSnackBar::hasProgress(QStringLiteral("k")));
    // Progress toasts leave the repeat memory alone: the same text twice still counts.
    AppSnackBar::info(content, QStringLiteral("Meanwhile"));
    EXPECT_EQ(notice()->look().repeatCount, 2);
    // The key is no longer registered, so this builds a new toast in place of the notice instead
    // of updating the first one, whose pointer must be null after settle().
    AppSnackBar::progress(content, QStringLiteral("k"), QStringLiteral("Working"), 0.75);
    settle();
    EXPECT_TRUE(first.isNull());
    ASSERT_TRUE(toast());
    EXPECT_EQ(toast()->percentText(), QStringLiteral("75%"));
    AppSnackBar::completeProgress(content, QStringLiteral("k"), QStringLiteral("Partly"), false);
    // The key is registered again, so completing it recolours the toast. With no toast left, the
    // same call would have shown a notice.
    EXPECT_EQ(toast()->holder()->value().accent, AppSnackBar::warningAccent);
}

// A long message wraps with its lines 1.3 times the 14-pixel size apart, up to three lines on a
// notice and two on a progress toast, the last one cut with an ellipsis; the card grows to hold them.
TEST_F(SnackBarTest, LongMessagesWrapAtTheirLineHeightUpToTheirMostLines)
{
    const QString longText = QStringLiteral("The download could not be saved because the destination folder is not "
                                            "writable any more, so choose another folder in the settings and try "
                                            "again, or free some room on the drive and retry every failed item");
    const struct {
        const char* what;
        std::function<QWidget*()> show;
        const char* label;
        int lines;
    } cases[] = {{"notice", [&]() -> QWidget* { AppSnackBar::error(content, longText); return notice(); }, "snack-message", 3},
                 {"progress",
                  [&]() -> QWidget* {
                      AppSnackBar::progress(content, QStringLiteral("long"), longText, 0.5);
                      return toast();
                  },
                  "progress-message", 2}};
    for (const auto& c : cases) {
        QWidget* card = c.show();
        ASSERT_TRUE(card) << c.what;
        // Gives the card time to be laid out; the lines shown and the label's height depend on the
        // width it ends up with.
        QTest::qWait(20);
        auto* message = dynamic_cast<SpacedLabel*>(card->findChild<QLabel*>(QString::fromLatin1(c.label)));
        ASSERT_TRUE(message) << c.what;
        EXPECT_EQ(message->pitch(), 19) << c.what; // 14 x 1.3, rounded up
        const QStringList lines = message->shownLines();
        ASSERT_EQ(lines.size(), c.lines) << c.what << ": " << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << c.what;
        // For the notice 3 x 19 + 24 = 81, for the progress toast 2 x 19 + 24 = 62.
        EXPECT_GE(message->height(), c.lines * 19 + 24) << c.what << ": every line shown, with 12 above and below";
        AppSnackBar::dismiss(content);
        settle();
    }
}

// Right to left, a card starts at its right edge: the accent bar there, the text beside it, and a
// progress line that grows leftwards.
TEST_F(SnackBarTest, AMirroredWindowMirrorsTheCards)
{
    // Set on this window alone, not on the application, so the cards have to take their direction
    // from the window they appear in.
    window.setLayoutDirection(Qt::RightToLeft);
    struct Case {
        const char* what;
        std::function<QWidget*()> show;
        std::function<QRgb(QWidget*)> accent;
        const char* label;
    };
    const std::vector<Case> cases{
        {"notice", [this]() -> QWidget* { AppSnackBar::info(content, QStringLiteral("Mirrored")); return notice(); },
         [](QWidget* card) { return qobject_cast<SnackCard*>(card)->look().accent; }, "snack-message"},
        {"progress",
         [this]() -> QWidget* {
             AppSnackBar::progress(content, QStringLiteral("rtl"), QStringLiteral("Mirrored"), 0.25);
             return toast();
         },
         [](QWidget* card) { return qobject_cast<ProgressSnackCard*>(card)->holder()->value().accent; },
         "progress-message"}};
    for (const Case& c : cases) {
        QWidget* card = c.show();
        ASSERT_TRUE(card) << c.what;
        QTest::qWait(20);
        EXPECT_EQ(card->layoutDirection(), Qt::RightToLeft) << c.what;
        const QImage shot = card->grab().toImage();
        // Passing through QColor makes the accent opaque, so that it can equal a pixel read from
        // the picture, whose rgb() is opaque too.
        const QRgb accent = QColor(c.accent(card)).rgb();
        // Read one column in from the side and at half the height, which keeps clear of the card's
        // edge line and its corners.
        EXPECT_EQ(shot.pixelColor(shot.width() - 2, shot.height() / 2).rgb(), accent) << c.what << ": bar on the right";
        EXPECT_NE(shot.pixelColor(1, shot.height() / 2).rgb(), accent) << c.what << ": nothing of it on the left";
        auto* message = card->findChild<QLabel*>(QString::fromLatin1(c.label));
        ASSERT_TRUE(message) << c.what;
        // In a card 420 wide the text has to reach past column 315. Text that still started at the
        // left would end well short of that, since the message is one short word.
        EXPECT_GT(message->geometry().right(), card->width() * 3 / 4) << c.what << ": the text starts on the right";
        AppSnackBar::dismiss(content);
        settle();
    }
}

// The card's edge: a faint hairline in the light and dark themes, the strong border colour at full
// opacity in high contrast, for notices and progress toasts alike.
TEST_F(SnackBarTest, HighContrastOutlinesTheCardsInTheStrongBorderColour)
{
    const struct {
        const char* name;
        AppThemeData theme;
    } themes[] = {{"light", AppTheme::lightTheme()}, {"dark", AppTheme::darkTheme()},
                  {"high-contrast light", AppTheme::highContrastLightTheme()},
                  {"high-contrast dark", AppTheme::highContrastDarkTheme()}};
    for (const auto& t : themes) {
        // Installed before the card is made, so each card is built under the theme it is checked
        // against.
        AppTheme::install(*qApp, t.theme);
        const QRgb strong = QColor::fromRgba(t.theme.roles.borderStrong).rgb();
        for (bool progress : {false, true}) {
            QWidget* card = nullptr;
            if (progress) {
                AppSnackBar::progress(content, QStringLiteral("edge"), QStringLiteral("Edge"), 0.5);
                card = toast();
            } else {
                AppSnackBar::info(content, QStringLiteral("Edge"));
                card = notice();
            }
            ASSERT_TRUE(card) << t.name;
            const QImage shot = card->grab().toImage();
            // The middle of the topmost row lies on the edge line, away from the corners.
            const QRgb top = shot.pixelColor(shot.width() / 2, 0).rgb();
            // Works both ways: the two high-contrast themes must show exactly the strong colour,
            // and the light and dark themes must show something else.
            EXPECT_EQ(top == strong, t.theme.highContrast)
                << t.name << (progress ? " toast " : " notice ") << QColor(top).name().toStdString();
            AppSnackBar::dismiss(content);
            settle();
        }
    }
    AppTheme::resetInstalled();
}

} // namespace
