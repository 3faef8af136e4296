/*
 * Checks the option picker in two ways: as an OptionPickerDialog built directly, to inspect its
 * rows, card and painting, and through showOptionPicker, whose awaited result is the chosen value
 * or nothing. The tests share videoOptions() and reach rows by index, so the order of that list is
 * part of what they rely on. Those that measure, paint or hover wait until the dialog is exposed,
 * because sizes are settled by then. Tooltips, language, layout direction and theme belong to the
 * whole process, so tests that touch them clear or set them around their checks.
 */
#include "features/home/presentation/header/option_picker_dialog.h"
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/widgets/modal_dialog_shell.h"
#include "support/test_paths.h"
#include "support/await.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QHelpEvent>
#include <QRadioButton>
#include <QToolTip>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tarvo;
using tarvo::test::awaitTask;

namespace {

// The order is fixed by the tests that index rows: 0 is the manual mode with value -1, 2 is 1080
// and 3 is 720. The last option has neither description nor badge, which covers the bare row.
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
    // The badge is taken off the option with value 0, so its "recommended" mark below can come
    // only from the value and not from the badge text.
    QList<PickerOption> options = videoOptions();
    options[1].badge.reset();
    // In list order: -1 gives the help mark, 0 the recommended one, 1080 and 720 a tag because
    // they carry a badge, and 360 nothing because it has none.
    const QStringList marks{"help", "recommended", "tag", "tag", ""};
    for (int i = 0; i < options.size(); ++i)
        EXPECT_EQ(OptionPickerDialog::qualityTrailingMark(options[i]), marks[i]) << i;
    // Audio choices are no integers: no help, no star, and no tag without a badge.
    EXPECT_EQ(OptionPickerDialog::qualityTrailingMark({QVariant(QString("320")), "320 kbps"}), "");

    // 900 lies between 720 and 1080 but equals no option, so no row is checked: the picker does
    // not settle on the nearest value.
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
    // The compact card keeps 32 from the window's edges.
    EXPECT_EQ(ModalDialogShell::windowMargins(&formats), QMargins(32, 32, 32, 32));
}

// A compact row's description takes up to two lines and its card grows to hold them; a longer one
// is cut on the second line, so every such card is as high as two lines.
TEST(OptionPicker, CompactDescriptionsTakeUpToTwoLines)
{
    // One sentence is 78 characters, so this text has 156 and the longest 624: the first is meant
    // to need a second line, the other to overflow it.
    const QString longer = QStringLiteral("Plays on older players and editors, but needs a conversion after the download ").repeated(2);
    const QString longest = longer.repeated(4);
    OptionPickerDialog dialog("Format",
                              {{QVariant(QString("mp4")), "MP4", QString("Plays everywhere"), {}, std::nullopt, OptionTone::neutral},
                               {QVariant(QString("avi")), "AVI", longer, {}, std::nullopt, OptionTone::warning},
                               {QVariant(QString("mov")), "MOV", longest, {}, std::nullopt, OptionTone::warning}},
                              QVariant(QString("mp4")), OptionPickerStyle::compact);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QList<QWidget*> rows = dialog.rows();
    ASSERT_EQ(rows.size(), 3);
    // A row is never lower than 50, even when its text needs less; above that its height follows
    // from its width, which is why the dialog must be laid out first.
    EXPECT_EQ(rows[0]->height(), std::max(50, rows[0]->heightForWidth(rows[0]->width())));
    EXPECT_GT(rows[1]->height(), rows[0]->height());
    // Four times the text gives the same height, which shows that growth stops at the second line.
    EXPECT_EQ(rows[2]->height(), rows[1]->height());
    dialog.reject();
}

TEST(OptionPicker, TheQualityCardFitsTheWindow)
{
    // The width stays 480 while the height gives way. A window 500 high leaves 500 - 2 * 24 = 452;
    // one 260 high would leave 212, yet 240 is expected, so the height has a floor that wins over
    // the lower margin. From 700 up the full 620 fits.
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
    // Queued before the picker opens, because the await below does not return until the picker has
    // an answer; the click has to arrive while it is waiting.
    QTimer::singleShot(50, [&] {
        auto* dialog = parent.findChild<OptionPickerDialog*>();
        ASSERT_TRUE(dialog);
        QTest::mouseClick(dialog->rows()[2], Qt::LeftButton);
    });
    EXPECT_EQ(awaitTask(showOptionPicker(&parent, "Quality", videoOptions(), QVariant(0), OptionPickerStyle::qualityTheater)),
              std::optional<QVariant>(QVariant(1080)));

    QTimer::singleShot(50, [&] {
        // The first picker may still be a child of the parent here, so the key goes to a visible
        // dialog instead of the first one found.
        for (auto* dialog : parent.findChildren<OptionPickerDialog*>())
            if (dialog->isVisible())
                QTest::keyClick(dialog, Qt::Key_Escape);
    });
    // Tests that the optional is empty, not that its value is falsy: choosing the current value 0
    // would still return a filled optional and fail here.
    EXPECT_FALSE(awaitTask(showOptionPicker(&parent, "Quality", videoOptions(), QVariant(0), OptionPickerStyle::compact)));
}

// A title longer than the card is cut with an ellipsis in the header; the card keeps its width and
// the close button stays whole inside it.
TEST(OptionPicker, ALongTitleIsCutWithAnEllipsisInEitherList)
{
    // 46 characters four times, less the trailing space, make 183, far more than either card can
    // show on one line.
    const QString title = QString("Quality of every video downloaded from now on ").repeated(4).trimmed();
    for (const OptionPickerStyle style : {OptionPickerStyle::qualityTheater, OptionPickerStyle::compact}) {
        const int widest = style == OptionPickerStyle::qualityTheater ? 480 : 420;
        OptionPickerDialog dialog(title, videoOptions(), QVariant(720), style);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const auto* shown = dialog.findChild<QLabel*>("option-picker-title");
        ASSERT_NE(shown, nullptr);
        // The ellipsis is looked for in the label's own text, so the title has to be shortened
        // before it is set and not merely clipped when painted.
        EXPECT_TRUE(shown->text().endsWith(QChar(0x2026))) << shown->text().toStdString();
        EXPECT_LE(shown->fontMetrics().horizontalAdvance(shown->text()), shown->contentsRect().width());
        EXPECT_LE(dialog.width(), widest);
        const auto* close = dialog.findChild<QWidget*>("option-picker-close");
        ASSERT_NE(close, nullptr);
        // The button's corner is mapped into dialog coordinates first, since its own geometry is
        // relative to its direct parent.
        EXPECT_TRUE(dialog.rect().contains(QRect(close->mapTo(&dialog, QPoint(0, 0)), close->size())));
        // Being inside the card is not enough: a long title could also squeeze the button below
        // its preferred width.
        EXPECT_GE(close->width(), close->sizeHint().width());
    }
}

// A click beside either list gives up as Escape does, and the manual-mode row explains itself
// only over its help mark.
TEST(OptionPicker, AClickOutsideReturnsNothingAndTheHelpMarkAloneExplainsTheManualMode)
{
    ModalDialogShell::install(*qApp);
    QWidget window;
    window.setGeometry(40, 40, 1100, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const OptionPickerStyle style : {OptionPickerStyle::qualityTheater, OptionPickerStyle::compact}) {
        // The task is kept instead of awaited at once: the coroutine runs up to its first
        // suspension before returning, so the dialog already exists on the next line and the test
        // can act on it.
        QCoro::Task<std::optional<QVariant>> asking = showOptionPicker(&window, "Quality", videoOptions(), QVariant(0), style);
        auto* dialog = window.findChild<OptionPickerDialog*>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        if (style == OptionPickerStyle::qualityTheater) {
            QWidget* manual = dialog->rows()[0];
            // The points below are computed from the row's width, so the row must have its real
            // size first.
            ASSERT_TRUE(QTest::qWaitFor([&] { return manual->isVisible() && manual->width() > 100; }));
            const QPoint onMark(manual->width() - 21, manual->height() / 2);
            const QPoint onLabel(60, manual->height() / 2);
            // Sending the help event directly avoids depending on the cursor and the hover delay.
            // The label goes first, because a tooltip opened by the mark would still be visible
            // and spoil the negative check.
            QHelpEvent overLabel(QEvent::ToolTip, onLabel, manual->mapToGlobal(onLabel));
            QApplication::sendEvent(manual, &overLabel);
            EXPECT_FALSE(QToolTip::isVisible()) << "the label is no help";
            QHelpEvent overMark(QEvent::ToolTip, onMark, manual->mapToGlobal(onMark));
            QApplication::sendEvent(manual, &overMark);
            EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }));
            EXPECT_EQ(QToolTip::text(), l10n("home.preset.qualityAskSubtitle"));
            QToolTip::hideText();
        }
        // The click goes to the native window, not to a chosen widget, so it takes the usual
        // delivery path. (6, 6) is outside both cards: the compact one keeps 32 from the edges and
        // the quality one starts at 16 or more.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
        // Checked before awaiting, so a picker that stays open ends the test with a message
        // instead of blocking it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return asking.isReady(); })) << "a click outside left the picker open";
        EXPECT_FALSE(awaitTask(std::move(asking)));
        // Runs pending deferred deletions now, so that the next round's findChild cannot return
        // the dialog just dismissed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// For a right-to-left reader a row lies mirrored: the chosen ring stands at the right, and the
// manual mode's help mark, with its explanation, at the left.
TEST(OptionPicker, RowsLieMirroredForARightToLeftReader)
{
    // The left-to-right round is the control: the same offsets are measured from the opposite
    // edge.
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        OptionPickerDialog dialog("Quality", videoOptions(), QVariant(720), OptionPickerStyle::qualityTheater);
        dialog.setLayoutDirection(direction);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const bool rightToLeft = direction == Qt::RightToLeft;
        QWidget* chosen = dialog.rows()[3];
        const QImage picture = chosen->grab().toImage();
        const int ringCentre = 14 + 9;
        // The ring's centre is 23 from the leading edge, so in a row 400 wide it is sampled at x =
        // 23 or, mirrored, at 377. Six pixels above the middle the accent colour is expected.
        const QPoint ring(rightToLeft ? chosen->width() - ringCentre : ringCentre, chosen->height() / 2 - 6);
        const QColor accent = QColor::fromRgba(AppTheme::installed().scheme.primary);
        EXPECT_EQ(QColor(picture.pixel(ring)), accent);

        QWidget* manual = dialog.rows()[0];
        const int markCentre = 12 + 9;
        const QPoint onMark(rightToLeft ? markCentre : manual->width() - markCentre, manual->height() / 2);
        // The mirror image of the mark's position: a row that painted or tested its mark on the
        // unmirrored side would answer here and fail.
        const QPoint beside(rightToLeft ? manual->width() - markCentre : markCentre, manual->height() / 2);
        // The tooltip is shared by the whole application, so one left from earlier would fail the
        // check for none.
        QToolTip::hideText();
        QHelpEvent overBeside(QEvent::ToolTip, beside, manual->mapToGlobal(beside));
        QApplication::sendEvent(manual, &overBeside);
        EXPECT_FALSE(QToolTip::isVisible());
        QHelpEvent overMark(QEvent::ToolTip, onMark, manual->mapToGlobal(onMark));
        QApplication::sendEvent(manual, &overMark);
        EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }));
        QToolTip::hideText();
        dialog.reject();
    }
}

// Both lists are headed by their emblem in the accent colour and rule a line between rows, none
// after the last; the compact list also rules one under its header. Pictures in three looks.
TEST(OptionPicker, EachListShowsItsEmblemAndRulesBetweenItsRowsInEveryLook)
{
    struct Look {
        const char* name;
        bool dark;
        const char* language;
    };
    const Look looks[] = {{"light", false, "en"}, {"dark", true, "en"}, {"arabic", false, "ar"}};
    // Saving a picture does not create missing folders, and the save is itself an expectation
    // below.
    QDir().mkpath(tarvo::test::buildDir() + "/screenshots");
    for (const Look& look : looks) {
        // Language, direction and theme are set before the dialog is built, since its title is
        // translated at construction.
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(look.language)));
        QGuiApplication::setLayoutDirection(QString(look.language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        for (const OptionPickerStyle style : {OptionPickerStyle::qualityTheater, OptionPickerStyle::compact}) {
            const bool theater = style == OptionPickerStyle::qualityTheater;
            OptionPickerDialog dialog(l10n("home.preset.quality"), videoOptions(), QVariant(720), style);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            const auto* emblem = dialog.findChild<QLabel*>(theater ? "option-picker-bars" : "option-picker-tune");
            ASSERT_NE(emblem, nullptr) << look.name;
            EXPECT_FALSE(emblem->pixmap().isNull()) << look.name;
            // Five options give four dividers.
            EXPECT_EQ(dialog.findChildren<QFrame*>("option-picker-row-divider").size(), videoOptions().size() - 1) << look.name;
            EXPECT_EQ(dialog.findChildren<QFrame*>("option-picker-header-divider").size(), theater ? 0 : 1) << look.name;
            // Three looks in two styles write six pictures, for example
            // option_picker_quality_light.png.
            EXPECT_TRUE(dialog.grab().save(tarvo::test::buildDir() +
                                           QStringLiteral("/screenshots/option_picker_%1_%2.png")
                                               .arg(theater ? "quality" : "compact", look.name)));
        }
    }
    // Direction and language outlive this test, so both go back to the values of the first look;
    // the last look has already installed the light theme.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    ASSERT_TRUE(Localization::instance().load("en"));
}

} // namespace
