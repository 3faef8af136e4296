/*
 * Drives the toolbar's parts as real Qt widgets: the layout of tabs and controls, the select-all
 * toggle, the view mode menu, the collapsible search and the platform chips. Tests set a state or
 * send a click or key, then read geometry, animation state, tooltips and emitted signals, waiting
 * in the event loop where a motion or the focus needs time. Language, theme, layout direction and
 * the animation override belong to the whole application, so tests that change them set them back
 * at the end for the ones that follow. Two tests also write screenshots.
 */
#include "core/config/brand_config.h"
#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/desktop_appearance.h"
#include "features/home/presentation/download_manager/download_manager_controls.h"
#include "features/home/presentation/list/download_list_toolbar.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QDir>
#include <QGraphicsEffect>
#include <QVariantAnimation>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVariantAnimation>

#include <tuple>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// A part that prefers a size but can shrink, as the tabs and the controls scroll do.
class Part : public QWidget {
public:
    Part(QWidget* parent, QSize hint) : QWidget(parent), m_hint(hint) {}
    QSize sizeHint() const override { return m_hint; }
    // A minimum of zero lets the layout give a part less than its hint. With tabs of 764 the
    // controls ask for 250 and get 220 at most.
    QSize minimumSizeHint() const override { return QSize(0, 0); }

private:
    QSize m_hint;
};

// The parent owns the part and deletes it, so callers keep a plain pointer.
QWidget* part(QWidget* parent, int w, int h)
{
    return new Part(parent, QSize(w, h));
}

TEST(DownloadListToolbar, ControlsGoBelowTheTabsWhenLessThan220IsLeft)
{
    struct Case {
        int tabs;
        bool stacked;
    };
    // 1000 wide: tabs of 700 leave 284, tabs of 780 leave 204.
    for (const Case& c : {Case{700, false}, Case{780, true}, Case{764, false}, Case{765, true}}) {
        QWidget bar;
        auto* layout = new DownloadManagerToolbarLayout(&bar);
        QWidget* tabs = part(&bar, c.tabs, 30);
        QWidget* controls = part(&bar, 250, 40);
        layout->setParts(tabs, controls);
        // The height comes from the layout's own heightForWidth, so the parts are placed in just
        // the room it asked for.
        layout->setGeometry(QRect(0, 0, 1000, layout->heightForWidth(1000)));
        // A gap of 16 counts as used. Tabs of 764 leave 1000 - 764 - 16 = 220, which is still
        // enough, and 765 leave 219, which stacks; these two cases pin the limit from both sides.
        EXPECT_EQ(layout->stacked(), c.stacked) << c.tabs;
        if (c.stacked) {
            // Tabs of 30, a gap of 8 and controls of 40 make 78, so the controls start at 38.
            EXPECT_EQ(layout->heightForWidth(1000), 30 + 8 + 40);
            EXPECT_EQ(controls->geometry().top(), 38);
            EXPECT_EQ(controls->geometry().right(), 999) << "aligned to the end";
        } else {
            EXPECT_EQ(layout->heightForWidth(1000), 40);
            // QRect::right() is left + width - 1, so 999 is the last column of a bar 1000 wide.
            EXPECT_EQ(controls->geometry().right(), 999);
            // The row is as tall as the controls: (40 - 30) / 2 = 5.
            EXPECT_EQ(tabs->geometry().top(), 5) << "centred against the taller part";
            EXPECT_LE(controls->geometry().width(), 1000 - c.tabs - 16);
        }
    }
}

TEST(DownloadListToolbar, InARightToLeftLanguageTheTabsLeadFromTheRightAndTheControlsEndAtTheLeft)
{
    for (const bool stackedCase : {false, true}) {
        SCOPED_TRACE(stackedCase);
        QWidget bar;
        // The direction is set on the bar alone, so the rest of the application keeps its own and
        // nothing has to be restored.
        bar.setLayoutDirection(Qt::RightToLeft);
        auto* layout = new DownloadManagerToolbarLayout(&bar);
        QWidget* tabs = part(&bar, stackedCase ? 780 : 700, 30);
        QWidget* controls = part(&bar, 250, 40);
        layout->setParts(tabs, controls);
        layout->setGeometry(QRect(0, 0, 1000, layout->heightForWidth(1000)));
        EXPECT_EQ(layout->stacked(), stackedCase);
        // The same two edges hold side by side and stacked, since mirroring swaps the ends and
        // leaves the choice of stacking alone.
        EXPECT_EQ(tabs->geometry().right(), 999);
        EXPECT_EQ(controls->geometry().left(), 0);
    }
}

// The select-all toggle's mark eases over 150 ms between its outline and its filled look, each
// way, and takes the new look at once while the desktop asks for no animations.
TEST(DownloadListToolbar, TheSelectAllMarkEasesBetweenItsLooksUnlessAnimationsAreOff)
{
    ToolbarSelectButton toggle(BrandConfig::current().brand());
    toggle.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&toggle));
    // Starts from the outline look, so the first step of the loop is a real change.
    toggle.setSelectionState(false, false, false);
    // The order matters: each step starts where the one before ended, 0 to 1, 1 to 0, then 0 to 1,
    // which is why the start value is 1 - end. A partly selected list gets the filled look just as
    // a full selection does.
    for (const auto& [all, partly, end] : {std::tuple{true, false, 1.0}, std::tuple{false, false, 0.0}, std::tuple{false, true, 1.0}}) {
        toggle.setSelectionState(all, partly, false);
        QVariantAnimation* ease = toggle.markEase();
        ASSERT_EQ(ease->state(), QAbstractAnimation::Running);
        EXPECT_EQ(ease->duration(), 150);
        EXPECT_EQ(ease->startValue().toDouble(), 1.0 - end);
        EXPECT_EQ(ease->endValue().toDouble(), end);
        // The ease must settle before the next step, which expects to start from exactly 0 or 1.
        EXPECT_TRUE(QTest::qWaitFor([&] { return ease->state() == QAbstractAnimation::Stopped; }));
        EXPECT_EQ(ease->currentValue().toDouble(), end);
    }
    DesktopAppearance::instance().setAnimationsDisabledOverride(true);
    // The mark is filled at this point, so this change would start an ease if animations were
    // allowed.
    toggle.setSelectionState(false, false, false);
    EXPECT_NE(toggle.markEase()->state(), QAbstractAnimation::Running);
    // Clearing the override gives the later tests their animations back.
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
}

TEST(DownloadListToolbar, ViewModeMenuReadsUnknownModesAsListAndReportsTheChoice)
{
    DownloadViewModeMenu menu;
    QStringList chosen;
    QObject::connect(&menu, &DownloadViewModeMenu::selected, [&](const QString& m) { chosen << m; });
    // The first entry spells out std::pair so that the plain braces after it can take on its type.
    for (const auto& [given, effective] : {std::pair{"grid", "grid"}, {"compact", "compact"}, {"tiles", "list"}, {"", "list"}}) {
        menu.setValue(given);
        EXPECT_EQ(menu.value(), QString(effective));
    }
    menu.setValue("grid");
    // The test deletes the menu it gets from buildMenu() once it has read it.
    QMenu* options = menu.buildMenu();
    QStringList modes;
    QAction* compact = nullptr;
    for (QAction* a : options->actions()) {
        modes << a->data().toString();
        // The check mark sits on the current mode and on no other entry.
        EXPECT_EQ(a->isChecked(), a->data().toString() == "grid");
        if (a->objectName() == "downloads-view-mode-option-compact")
            compact = a;
    }
    EXPECT_EQ(modes, (QStringList{"list", "grid", "compact"}));
    ASSERT_NE(compact, nullptr);
    compact->trigger();
    // One report in all: the setValue calls above changed the mode without emitting selected, and
    // the triggered entry alone counts as a choice.
    EXPECT_EQ(chosen, QStringList{"compact"});
    EXPECT_EQ(menu.value(), "compact");
    EXPECT_EQ(menu.toolTip(), l10n("downloadsView.compactDensity"));
    delete options;
}

// The view modes open in a menu of 48-high rows, 180 to 280 wide, on the current mode; a label
// longer than its room takes a second line and is cut with an ellipsis after it.
TEST(DownloadListToolbar, ViewModeMenuRowsAreTallAndLabelsTakeTwoLinesAtMost)
{
    DownloadViewModeMenu trigger;
    EXPECT_EQ(trigger.size(), QSize(40, 40));
    trigger.setValue("compact");
    QMenu* options = trigger.buildMenu();
    // popup() returns at once, unlike exec(), so the test can examine the menu while it is open.
    options->popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(options));
    EXPECT_GE(options->width(), 180);
    EXPECT_LE(options->width(), 280);
    ASSERT_EQ(options->actions().size(), 3);
    for (QAction* a : options->actions()) {
        EXPECT_EQ(options->actionGeometry(a).height(), 48) << a->data().toString().toStdString();
        EXPECT_EQ(a->property("shownLabelLines").toStringList(), QStringList{a->text()}) << "a short label keeps one line";
    }
    ASSERT_NE(options->activeAction(), nullptr);
    // The highlight starts on the current mode rather than on the first entry, so keyboard
    // movement begins there.
    EXPECT_EQ(options->activeAction()->data().toString(), "compact");
    delete options;

    const QFont font;
    const QFontMetrics metrics(font);
    const QString two = QStringLiteral("Compact density rows for long lists");
    // The room is measured from the font in use, not fixed in pixels, so the first line breaks
    // after "rows" on any machine.
    const int room = metrics.horizontalAdvance(QStringLiteral("Compact density rows")) + 2;
    EXPECT_EQ(DownloadViewModeMenu::entryLabelLines(two, font, room), (QStringList{"Compact density rows", "for long lists"}));
    // After the first line "for very long lists of downloads" remains, which is wider than the
    // room, so the second line has to be cut.
    const QStringList cut =
        DownloadViewModeMenu::entryLabelLines(QStringLiteral("Compact density rows for very long lists of downloads"), font, room);
    ASSERT_EQ(cut.size(), 2);
    EXPECT_EQ(cut[0], "Compact density rows");
    EXPECT_TRUE(cut[1].endsWith(QChar(0x2026))) << cut[1].toStdString();
    // The ellipsis counts towards the width: the cut line must fit with it included.
    EXPECT_LE(metrics.horizontalAdvance(cut[1]), room);
}

// The view-mode menu open on the current mode, light, dark and in Arabic, in the build folder
// (screenshots/download_list).
TEST(DownloadListToolbar, ViewModeMenuScreenshots)
{
    const QString folder = test::buildDir() + QStringLiteral("/screenshots/download_list");
    QDir().mkpath(folder);
    const struct {
        const char* name;
        bool dark;
        const char* language;
    } looks[] = {{"light", false, "en"}, {"dark", true, "en"}, {"arabic", false, "ar"}};
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name);
        // Language, theme and direction are set before the button and its menu are built, so both
        // are created under the look being captured.
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(look.language)));
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        QGuiApplication::setLayoutDirection(Localization::layoutDirection(QString::fromLatin1(look.language)));
        DownloadViewModeMenu trigger;
        trigger.setValue("grid");
        QMenu* options = trigger.buildMenu();
        options->popup(QPoint(100, 100));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(options));
        QApplication::processEvents();
        // save() returns false when the file cannot be written, which fails the test instead of
        // leaving a picture out unnoticed.
        EXPECT_TRUE(options->grab().save(folder + QStringLiteral("/view-mode-menu-%1.png").arg(look.name)));
        delete options;
    }
    // Goes back to English, light and left to right; the search tests compare with the light
    // theme's colours.
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// Puts the search beside an ordinary line edit in a shown, active window, so that the focus can
// really move between the two.
class SearchTest : public ::testing::Test {
protected:
    SearchTest() : search(320, 38, &window)
    {
        other = new QLineEdit(&window);
        other->move(0, 100);
        window.resize(600, 200);
        window.show();
        // A fatal ASSERT cannot be used in a constructor, so this check reports a failure and
        // carries on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Qt gives keyboard focus to widgets of the active window, and the hasFocus() checks
        // depend on that.
        QApplication::setActiveWindow(&window);
    }

    // Runs the pending events after moving the focus, so that whatever the search does on losing
    // it has happened before the caller looks.
    void focusElsewhere()
    {
        other->setFocus();
        QApplication::processEvents();
    }

    // The window must be declared before the search. Members are destroyed in reverse order, so
    // the search leaves its parent first; the other way round the window would try to delete a
    // child that is not on the heap.
    QWidget window;
    CollapsibleDownloadSearch search;
    QLineEdit* other = nullptr;
};

TEST_F(SearchTest, BlanksCountAsEmptyAndClearingKeepsTheFocus)
{
    // The field's hint is in the muted control text colour, its text in the control text colour.
    search.open();
    QApplication::processEvents();
    EXPECT_EQ(search.field()->palette().color(QPalette::PlaceholderText), QColor::fromRgba(AppColors::metaText(Brightness::light)));
    EXPECT_EQ(search.field()->palette().color(QPalette::Text), QColor::fromRgba(AppColors::colorScheme(Brightness::light, false).onSurface));
    // Collapses the box again, so the steps below begin from the closed state.
    focusElsewhere();

    EXPECT_FALSE(search.isExpanded());
    search.open();
    EXPECT_TRUE(search.isExpanded());
    // The focus may arrive a little after open() returns, so the test waits up to two seconds for
    // it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return search.field()->hasFocus(); }, 2000));
    EXPECT_TRUE(search.clearOrClose()->isVisible());
    EXPECT_EQ(search.clearOrClose()->toolTip(), l10n("common.close"));

    // Only blanks: still no query, so losing the focus collapses.
    search.field()->setText("   ");
    // The tooltip tells which of its two jobs the button would do: close without a query, clear
    // with one. Three blanks still mean close.
    EXPECT_EQ(search.clearOrClose()->toolTip(), l10n("common.close"));
    focusElsewhere();
    EXPECT_FALSE(search.isExpanded());

    // A query keeps it open without focus; clearing keeps it expanded and focused; a second press closes.
    search.field()->setText("cats");
    // Setting a query opened the collapsed box by itself, while the focus stayed in the other
    // field.
    EXPECT_TRUE(search.isExpanded());
    EXPECT_EQ(search.clearOrClose()->toolTip(), l10n("common.clear"));
    search.clearOrClose()->click();
    EXPECT_TRUE(search.field()->text().isEmpty());
    EXPECT_TRUE(search.isExpanded());
    // The focus was in the other field until this click, so clearing has to bring it here; an
    // empty box without focus would collapse, as it did above.
    EXPECT_TRUE(search.field()->hasFocus());
    // With the query gone, Escape closes the box and gives up the focus in one step.
    QTest::keyClick(search.field(), Qt::Key_Escape);
    EXPECT_FALSE(search.isExpanded());
    EXPECT_FALSE(search.field()->hasFocus());
}

// A press outside the field takes the focus away from it, even on something that takes no focus.
TEST_F(SearchTest, APressOutsideTheFieldTakesItsFocusAway)
{
    // A plain QWidget accepts no focus, so Qt itself would leave it in the field when this one is
    // clicked. The search has to notice the press on its own.
    auto* plain = new QWidget(&window);
    plain->setGeometry(0, 150, 200, 40);
    plain->show();
    search.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return search.field()->hasFocus(); }, 2000));
    QTest::mouseClick(search.field(), Qt::LeftButton, {}, QPoint(60, 10));
    EXPECT_TRUE(search.field()->hasFocus()) << "a press inside keeps it";
    QTest::mouseClick(plain, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(search.field()->hasFocus());
    EXPECT_FALSE(search.isExpanded()) << "empty and without the focus, it collapses";
}

TEST_F(SearchTest, AnAlwaysExpandedBoxOnlyGivesUpTheFocus)
{
    search.setAlwaysExpanded(true);
    EXPECT_TRUE(search.isExpanded());
    // A box that cannot collapse has nothing to close while it is empty, so the button is hidden.
    EXPECT_FALSE(search.clearOrClose()->isVisible());
    search.open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return search.field()->hasFocus(); }, 2000));
    QTest::keyClick(search.field(), Qt::Key_Escape);
    // Escape collapses the box in the other mode; here it takes the focus and leaves the width
    // alone.
    EXPECT_TRUE(search.isExpanded());
    EXPECT_FALSE(search.field()->hasFocus());

    // Rebuilt without the flag while focused and empty: it stays open until the focus leaves.
    search.open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return search.field()->hasFocus(); }, 2000));
    search.setAlwaysExpanded(false);
    // Dropping the flag must not shut the box under someone about to type; the normal rule takes
    // effect when the focus goes.
    EXPECT_TRUE(search.isExpanded());
    focusElsewhere();
    EXPECT_FALSE(search.isExpanded());
}

// The forms cross-fade while the box widens or narrows, and both settle: the coming form whole, no
// picture of the leaving one left over it. Without animations the box takes its width and form at once.
TEST_F(SearchTest, TheFormsCrossFadeAndSettleOrJumpWithoutAnimations)
{
    search.open();
    EXPECT_TRUE(search.leavingForm()->isVisible()) << "the button's picture fades over the field";
    // The fade works through a graphics effect on the widget that holds the field, so an effect
    // being present means the fade is under way.
    EXPECT_NE(search.field()->parentWidget()->graphicsEffect(), nullptr);
    EXPECT_EQ(search.formFade()->duration(), 150);
    // The fade and the change of width are waited for together, as one may end before the other.
    // 320 is the expanded width given to the constructor.
    ASSERT_TRUE(QTest::qWaitFor([&] { return search.formFade()->state() == QAbstractAnimation::Stopped && search.width() == 320; }, 5000));
    EXPECT_FALSE(search.leavingForm()->isVisible());
    // The effect must be gone after the fade, not merely at full opacity.
    EXPECT_EQ(search.field()->parentWidget()->graphicsEffect(), nullptr);
    EXPECT_TRUE(search.field()->isVisible());

    // Set after the opening has settled, so what follows tests the collapse alone.
    DesktopAppearance::instance().setAnimationsDisabledOverride(true);
    focusElsewhere();
    EXPECT_FALSE(search.isExpanded());
    EXPECT_EQ(search.width(), 38) << "no animations: the collapsed width at once";
    EXPECT_FALSE(search.leavingForm()->isVisible());
    EXPECT_EQ(search.toggle()->graphicsEffect(), nullptr);
    EXPECT_TRUE(search.toggle()->isVisible());
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
}

TEST(DownloadListToolbar, PlatformChipsCountAndSelect)
{
    PlatformFilterChips chips;
    QList<std::optional<VideoPlatform>> picked;
    QObject::connect(&chips, &PlatformFilterChips::platformSelected, [&](std::optional<VideoPlatform> p) { picked << p; });

    chips.setPlatforms({}, {}, std::nullopt);
    EXPECT_TRUE(chips.isHidden()) << "no downloads: the row takes no space";

    const QString youtube = Localization::instance().tr(videoPlatformDisplayNameKey(VideoPlatform::youtube));
    const QString tiktok = Localization::instance().tr(videoPlatformDisplayNameKey(VideoPlatform::tiktok));
    // Only YouTube has a count, which leaves TikTok's label without brackets instead of showing a
    // zero.
    chips.setPlatforms({VideoPlatform::youtube, VideoPlatform::tiktok}, {{VideoPlatform::youtube, 3}}, std::nullopt);
    EXPECT_FALSE(chips.isHidden());
    EXPECT_EQ(chips.labels(), (QStringList{l10n("downloads.allPlatforms"), youtube + " (3)", tiktok}));
    // Chip 0 stands for all platforms, so each platform sits one place further along than in the
    // list passed in.
    EXPECT_EQ(chips.selectedIndex(), 0);

    // A chip's marks keep their room whether it is selected or not, so its label never moves.
    const QSize restingMarks = chips.chips()[1]->iconSize();
    const QSize restingAll = chips.chips()[0]->iconSize();
    chips.chips()[1]->click();
    // The test plays the owner here: it answers the click by passing the new selection back
    // through setPlatforms.
    chips.setPlatforms({VideoPlatform::youtube, VideoPlatform::tiktok}, {{VideoPlatform::youtube, 3}}, VideoPlatform::youtube);
    EXPECT_EQ(chips.selectedIndex(), 1);
    EXPECT_EQ(chips.chips()[1]->iconSize(), restingMarks);
    EXPECT_EQ(chips.chips()[0]->iconSize(), restingAll);
    EXPECT_GT(restingMarks.width(), restingAll.width()) << "a platform chip adds its platform's mark after the check's room";
    chips.chips()[1]->click();
    EXPECT_TRUE(chips.chips()[1]->isChecked()) << "the selected chip stays selected";
    chips.chips()[0]->click();
    // Three clicks give three reports: the second click on the selected chip is reported again,
    // and the chip for all platforms reports an empty value.
    EXPECT_EQ(picked, (QList<std::optional<VideoPlatform>>{VideoPlatform::youtube, VideoPlatform::youtube, std::nullopt}));
}

// A chip whose selection changes eases into its new look and ends exactly as a chip built in that
// state; without animations it is there at once.
TEST(DownloadListToolbar, APlatformChipEasesIntoItsNewLookAndEndsAsBuilt)
{
    const QList<VideoPlatform> platforms{VideoPlatform::youtube, VideoPlatform::tiktok};
    // Serves as the reference. A first build draws its chips in their final look at once, so these
    // style sheets are what an eased chip has to reach: chip 2 selected, chip 0 at rest.
    PlatformFilterChips built;
    built.setPlatforms(platforms, {}, VideoPlatform::tiktok);
    const QString selectedLook = built.chips()[2]->styleSheet();
    const QString restingLook = built.chips()[0]->styleSheet();

    PlatformFilterChips chips;
    chips.setPlatforms(platforms, {}, std::nullopt);
    EXPECT_EQ(chips.chips()[0]->findChild<QVariantAnimation*>(), nullptr) << "a first build draws at once";
    // The selection moves from chip 0 to chip 2, so these two ease in opposite directions and chip
    // 1 has no reason to change.
    chips.setPlatforms(platforms, {}, VideoPlatform::tiktok);
    auto* coming = chips.chips()[2]->findChild<QVariantAnimation*>("platform-chip-change");
    ASSERT_NE(coming, nullptr);
    EXPECT_EQ(coming->duration(), 300);
    EXPECT_NE(chips.chips()[0]->findChild<QVariantAnimation*>("platform-chip-change"), nullptr) << "the chip left eases back";
    EXPECT_EQ(chips.chips()[1]->findChild<QVariantAnimation*>("platform-chip-change"), nullptr) << "an unchanged chip holds still";
    // Read before the event loop runs again, so the look is still on its way from 0 to 1.
    EXPECT_LT(chips.chips()[2]->property("selectedLook").toDouble(), 1.0);
    // The animation is a named child of the chip and disappears when it is done, so its absence
    // marks the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chips.chips()[2]->findChild<QVariantAnimation*>("platform-chip-change"); }, 5000));
    EXPECT_EQ(chips.chips()[2]->property("selectedLook").toDouble(), 1.0);
    // The text must match exactly, so a rounding remainder left in a colour or size would show up
    // here.
    EXPECT_EQ(chips.chips()[2]->styleSheet(), selectedLook);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !chips.chips()[0]->findChild<QVariantAnimation*>("platform-chip-change"); }, 5000));
    EXPECT_EQ(chips.chips()[0]->styleSheet(), restingLook);

    DesktopAppearance::instance().setAnimationsDisabledOverride(true);
    chips.setPlatforms(platforms, {}, VideoPlatform::youtube);
    EXPECT_EQ(chips.chips()[1]->findChild<QVariantAnimation*>("platform-chip-change"), nullptr);
    // Without animations the full look is there when setPlatforms returns, with no animation
    // created on the way.
    EXPECT_EQ(chips.chips()[1]->property("selectedLook").toDouble(), 1.0);
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
}

// The search, expanded with its hint and collapsed, and the chips with one selected, once their
// motions have ended, in the build folder (screenshots/download_list), light, dark and in Arabic.
TEST(DownloadListToolbar, SearchAndChipsScreenshots)
{
    const QString folder = test::buildDir() + QStringLiteral("/screenshots/download_list");
    QDir().mkpath(folder);
    // With animations off every widget is in its final state at once, so the pictures do not
    // depend on timing.
    DesktopAppearance::instance().setAnimationsDisabledOverride(true);
    const struct {
        const char* name;
        bool dark;
        const char* language;
    } looks[] = {{"light", false, "en"}, {"dark", true, "en"}, {"arabic", false, "ar"}};
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name);
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(look.language)));
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        QGuiApplication::setLayoutDirection(Localization::layoutDirection(QString::fromLatin1(look.language)));
        // The window owns the widgets below and goes away at the end of each round, so none of
        // them lives on into the next language and theme.
        QWidget window;
        window.setAutoFillBackground(true);
        auto* search = new CollapsibleDownloadSearch(320, 38, &window);
        search->setHintText(CollapsibleDownloadSearch::hintForBrand(false));
        search->move(12, 12);
        auto* collapsed = new CollapsibleDownloadSearch(320, 38, &window);
        collapsed->move(352, 12);
        auto* chips = new PlatformFilterChips(&window);
        chips->setGeometry(12, 62, 500, 44);
        const QList<VideoPlatform> platforms{VideoPlatform::youtube, VideoPlatform::tiktok};
        chips->setPlatforms(platforms, {{VideoPlatform::youtube, 3}}, std::nullopt);
        // The second call moves the selection as a choice by the user would; the picture shows the
        // finished result of that change.
        chips->setPlatforms(platforms, {{VideoPlatform::youtube, 3}}, VideoPlatform::youtube);
        window.resize(520, 118);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        search->open();
        EXPECT_EQ(search->width(), 320);
        // The clear-or-close button stands at the field's end, away from its search mark.
        const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
        // 160 is the middle of the 320 wide field, so the button's centre lies left of it exactly
        // when the layout runs right to left.
        EXPECT_EQ(search->clearOrClose()->geometry().center().x() < 160, rtl);
        QApplication::processEvents();
        EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/toolbar-search-chips-%1.png").arg(look.name)));
    }
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    AppTheme::install(*qApp, AppTheme::lightTheme());
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    // The override is cleared along with the language, theme and direction, because it too would
    // outlast this test.
    DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt);
}

} // namespace
