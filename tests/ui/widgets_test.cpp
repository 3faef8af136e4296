// State views, banners, the confirmation dialog, the brand switch and shimmer colours.
#include "core/l10n/localization.h"
#include "support/await.h"
#include "support/test_paths.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/app_confirm_dialog.h"
#include "core/widgets/app_global_banner.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/app_state_view.h"
#include "core/widgets/brand_switch.h"
#include "core/widgets/custom_error_widget.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/fade_slide.h"
#include "core/widgets/shimmer.h"
#include "core/widgets/time_picker_dialog.h"
#include "core/widgets/settings_row.h"
#include "core/theme/app_colors.h"
#include "core/theme/brand_colors.h"

#include <QLayout>
#include <cmath>
#include <memory>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QImage>
#include <QtMath>
#include <QHoverEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <QCoro/QCoroTask>

#include <functional>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Builds real widgets, drives them with synthetic clicks, keys, hovers and resizes, then reads
// back their state, geometry, style sheets or grabbed pixels. Tests that use this fixture start
// from English texts and the light theme, because expected strings such as "Cancel" and the
// expected colours depend on both. Theme, application style sheet and snack bar are shared by the
// whole process, so they are reset after each of those tests. The plain TEST cases further down do
// without this setup and choose their own fonts or animation setting. Many tests run a table of
// cases through one loop and name the case in the failure message.
class WidgetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Localization::instance().load(QStringLiteral("en"));
        AppTheme::install(*qApp, AppTheme::lightTheme());
    }
    void TearDown() override
    {
        AppTheme::resetInstalled();
        // The style sheet belongs to the application object, so without this line it would still
        // apply to widgets built by later tests.
        qApp->setStyleSheet(QString());
        // A test may end while a notice is still up, as the one that copies error details does.
        // The reset keeps that card from being taken for the current one later.
        AppSnackBar::reset();
    }
};

TEST_F(WidgetsTest, StateViewCompactnessAndParts)
{
    // The message is three spaces rather than an empty string, so the view has to look at what the
    // text contains, not only at its length.
    AppStateView view(AppStateViewType::error, QStringLiteral("error_outline"), QStringLiteral("Failed"),
                      QStringLiteral("   "), new QPushButton(QStringLiteral("Retry")));
    // The width stays at 400 while the height goes from 200 to 260, so the change from compact to
    // full size can only come from the height. The limit lies somewhere between those two values.
    view.resize(400, 200);
    view.show();
    // Gives the event loop one turn, so that pending show, resize and layout events are handled
    // before the sizes are read.
    QTest::qWait(0);
    EXPECT_TRUE(view.isCompact());
    EXPECT_EQ(view.outerPadding(), 16);
    EXPECT_EQ(view.indicatorSize(), 36);
    EXPECT_FALSE(view.showsMessage()) << "a blank message shows no line";
    EXPECT_TRUE(view.isLiveRegion());
    view.resize(400, 260);
    QTest::qWait(0);
    EXPECT_FALSE(view.isCompact());
    EXPECT_EQ(view.indicatorSize(), 48);

    // The counterpart of the error view above: an empty result shows its message but is not
    // announced as a live region.
    AppEmptyWidget empty(QStringLiteral("search_off_rounded"), QStringLiteral("No results"), QStringLiteral("Try again"));
    EXPECT_EQ(empty.type(), AppStateViewType::empty);
    EXPECT_TRUE(empty.showsMessage());
    EXPECT_FALSE(empty.isLiveRegion());
}

// A long message wraps with its lines spaced by its line height: a state view's 1.3 and a
// banner's 1.5 times their 16-pixel size, every line inside the label.
TEST_F(WidgetsTest, StateViewAndBannerMessagesWrapAtTheirLineHeights)
{
    // Long enough to need more than one line at both widths used below, 400 for the view and 700
    // for the window. With a single line the spacing between lines would not be tested.
    const QString longText = QStringLiteral("Some of the tools this program needs are missing or damaged, so downloads "
                                            "and conversions cannot start until they are repaired from the settings");
    AppStateView view(AppStateViewType::error, QStringLiteral("error_outline"), QStringLiteral("Failed"), longText);
    view.resize(400, 400);
    // The banners stand at the top of a column, as in the window (at a width the window can have).
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* stack = new AppGlobalStatusBannerStack(&window);
    column->addWidget(stack);
    // The stretch takes the spare height of the 600-pixel window, so the stack keeps the height it
    // asks for instead of being drawn out, which would make the height check below pass too
    // easily.
    column->addStretch(1);
    stack->setBanners({AppGlobalBanner{QStringLiteral("tools"), QStringLiteral("error_rounded"), longText,
                                       AppGlobalBannerTone::error, AppGlobalBannerPriority::blocking, {}, {}}});
    window.resize(700, 600);
    // The pitch is the distance from one line to the next in whole pixels: 16 times 1.3 is 20.8,
    // rounded to 21 for the state view, and 16 times 1.5 is 24 for the banner.
    const struct {
        const char* what;
        QWidget* holder;
        const char* label;
        int pitch;
    } cases[] = {{"state view", &view, "state-message", 21}, {"banner", &window, "banner-message", 24}};
    for (const auto& c : cases) {
        c.holder->show();
        QTest::qWait(0);
        // The lookup goes by object name and the cast by type, so the assertion below stops the
        // test both when the label is missing and when it is a plain QLabel without line spacing.
        auto* message = dynamic_cast<SpacedLabel*>(c.holder->findChild<QLabel*>(QString::fromLatin1(c.label)));
        ASSERT_TRUE(message) << c.what;
        EXPECT_EQ(message->pitch(), c.pitch) << c.what;
        const int lines = int(message->shownLines().size());
        EXPECT_GT(lines, 1) << c.what;
        // The label must be tall enough for all its lines at the full pitch. Three banner lines,
        // for example, need at least 3 times 24, or 72 pixels, or the last would be cut off.
        EXPECT_GE(message->height(), lines * c.pitch) << c.what;
        // Wrapping must leave the stored text alone: no line breaks are written into it, so
        // whoever reads the label's text gets the sentence as it was given.
        EXPECT_EQ(message->text(), longText) << c.what;
    }
}

// Multi-line texts of the dialogs, state views and the error view keep their text style's line
// height: the confirmation's title 1.2 and its message 1.5 times their size, a state's title and
// the error view's title 1.2, the error view's explanation, a switch tile's subtitle and a failed search's words 1.5.
TEST_F(WidgetsTest, DialogStateAndErrorTextsKeepTheirStylesLineHeight)
{
    QWidget window;
    window.resize(600, 400);
    // Declared after the window and therefore destroyed before it. In the other order, a parent
    // window going away first would try to delete a child that lives on the stack.
    AppConfirmDialog confirm(QStringLiteral("Delete the download?"), QStringLiteral("The file stays on the disk."),
                             QStringLiteral("Delete"), &window);
    QDialog* question = questionDialog(&window, QStringLiteral("question"), QStringLiteral("Keep it?"), QStringLiteral("It is large."));
    AppStateView state(AppStateViewType::empty, QStringLiteral("inbox"), QStringLiteral("Nothing here"), QStringLiteral("Yet."));
    CustomErrorWidget error(BuildFailureDetails{QStringLiteral("boom"), {}, QStringLiteral("Home")});
    BrandSwitchListTile tile(true, [](bool) {}, QStringLiteral("Automatic download"), QStringLiteral("Links start at once."));
    TimePickerDialog picker(QTime(8, 0), TimePickerDialog::Options{TimePickerEntryMode::input, {}, {}});
    // The view comes back as a raw pointer and is given no parent here, so the unique_ptr takes
    // ownership of it and frees it when the test ends.
    std::unique_ptr<QWidget> searchFailed(searchFailedView(QStringLiteral("The search failed."), QStringLiteral("Retry"),
                                                           QStringLiteral("retry"), [] {}, nullptr));
    const AppTextTheme& text = AppTypography::textTheme();
    // Labels that have an object name are found by it. The others are found by the exact text they
    // show, which is why those rows leave the name empty and fill in the text.
    const struct {
        QWidget* holder;
        const char* name; // empty: the first label of that text
        QString shown;
        AppTextStyle style;
    } cases[] = {{&confirm, "confirm-title", {}, text.titleLarge},
                 {&confirm, "confirm-message", {}, text.bodyMedium},
                 {question, "", QStringLiteral("Keep it?"), text.titleLarge},
                 {question, "", QStringLiteral("It is large."), text.bodyMedium},
                 {&state, "state-title", {}, text.titleMedium},
                 {&error, "error-title", {}, text.headlineSmall},
                 {&error, "error-subtitle", {}, text.bodyMedium},
                 {&tile, "", QStringLiteral("Links start at once."), text.bodySmall},
                 {&picker, "time_picker_hour_caption", {}, text.bodySmall},
                 {&picker, "time_picker_minute_caption", {}, text.bodySmall},
                 {searchFailed.get(), "", QStringLiteral("The search failed."), text.bodyMedium}};
    for (const auto& c : cases) {
        QLabel* label = nullptr;
        for (QLabel* each : c.holder->findChildren<QLabel*>())
            if (*c.name ? each->objectName() == QLatin1String(c.name) : each->text() == c.shown)
                label = each;
        ASSERT_TRUE(label) << c.name << c.shown.toStdString();
        auto* spaced = dynamic_cast<SpacedLabel*>(label);
        // Only a SpacedLabel can carry a line height of its own. A plain QLabel would show the
        // same words at the font's spacing, so the type is checked before the numbers.
        ASSERT_TRUE(spaced) << c.name << c.shown.toStdString() << " is drawn with the font's own spacing";
        EXPECT_EQ(spaced->lineHeight(), c.style.lineHeight) << c.name;
        // None of these widgets has been shown, so the label may not have its final font yet.
        // Setting the style's font makes the pitch below depend on the style's size rather than on
        // an inherited one.
        spaced->setFont(c.style.font(spaced->font()));
        // The pitch is whole pixels, so the product is rounded up first: 16 times 1.5 gives 24. It
        // is a lower bound, and a larger pitch passes too.
        EXPECT_GE(spaced->pitch(), int(std::ceil(c.style.size * c.style.lineHeight))) << c.name;
    }
    // Made on the heap by the helper, so unlike the dialogs above it does not go away by itself at
    // the end of its scope.
    delete question;
}

// A label made in a text style takes that style's size and weight whatever its holder's font is,
// and wraps its text with the lines the style's line height apart, every word kept.
TEST_F(WidgetsTest, ALabelInATextStyleWrapsWithThatStylesPitch)
{
    const AppTextTheme& text = AppTypography::textTheme();
    const QString longText = QStringLiteral("The vault keeps these downloads behind a code of your own choosing and "
                                            "shows them again only once it has been unlocked");
    QWidget holder;
    // A font that none of the styles below uses, 9 pixels and thin. A label that took its holder's
    // font instead of its style's would show up at once in the size and weight checks.
    QFont tiny = holder.font();
    tiny.setPixelSize(9);
    tiny.setWeight(QFont::Thin);
    holder.setFont(tiny);
    auto* column = new QVBoxLayout(&holder);
    // Narrow enough to break the text into more than two lines in each style, and tall enough for
    // the four labels to stand below one another without being squeezed.
    holder.resize(240, 1200);
    // The last two styles share the size 12 but expect pitches of 18 and 17, so the pitch must
    // come from the style's own line height and not from the pixel size alone.
    const struct {
        const char* name;
        AppTextStyle style;
        int pixelSize;
        QFont::Weight weight;
        int pitch;
    } cases[] = {{"bodyMedium", text.bodyMedium, 16, QFont::Normal, 24},
                 {"bodySmall", text.bodySmall, 14, QFont::Normal, 21},
                 {"statusBadge", AppTypography::statusBadge(), 12, QFont::DemiBold, 18},
                 {"briefingMicroBadge", AppTypography::briefingMicroBadge(), 12, QFont::Black, 17}};
    QList<SpacedLabel*> labels;
    for (const auto& c : cases) {
        labels << new SpacedLabel(longText, c.style, &holder);
        column->addWidget(labels.back());
    }
    // Takes up the height left over, so the labels are not stretched and their heights say
    // something about their lines.
    column->addStretch(1);
    holder.show();
    QTest::qWait(0);
    // The labels were added in the order of the table, so the index pairs each one with its case.
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const auto& c = cases[i];
        SpacedLabel* label = labels.at(i);
        EXPECT_EQ(label->font().pixelSize(), c.pixelSize) << c.name;
        EXPECT_EQ(label->font().weight(), c.weight) << c.name;
        EXPECT_EQ(label->lineHeight(), c.style.lineHeight) << c.name;
        EXPECT_EQ(label->pitch(), c.pitch) << c.name;
        EXPECT_TRUE(label->wordWrap()) << c.name;
        const QStringList lines = label->shownLines();
        EXPECT_GT(lines.size(), 2) << c.name;
        // Joining the lines with single spaces must give back the text exactly. This holds only if
        // each break replaced one space and no word was lost, doubled or cut in two.
        EXPECT_EQ(lines.join(QLatin1Char(' ')), longText) << c.name;
        EXPECT_GE(label->height(), int(lines.size()) * c.pitch) << c.name;
        // Measured with the label's own font after it was shown, because widths taken with the
        // holder's 9-pixel font would be far too small to catch an overlong line.
        const QFontMetrics metrics(label->font());
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), label->contentsRect().width()) << c.name << " " << line.toStdString();
    }
}

// The body-text label shows its text as written: markup in a translated text is not applied.
TEST_F(WidgetsTest, TheBodyTextLabelShowsMarkupAsWritten)
{
    // Holds both a tag and an entity. Read as rich text, the tags would vanish and the entity
    // would turn into a single ampersand.
    const QString written = QStringLiteral("<b>Unlock</b> the vault &amp; try again");
    QWidget holder;
    SpacedLabel* label = wrappedBodyLabel(written, &holder);
    ASSERT_EQ(label->parentWidget(), &holder);
    holder.resize(600, 100);
    // The label is in no layout, so nothing sizes it. It gets a fixed width and asks itself for
    // the height that goes with it.
    label->resize(560, label->heightForWidth(560));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->wordWrap());
    const AppTextStyle& body = AppTypography::textTheme().bodyMedium;
    EXPECT_EQ(label->lineHeight(), body.lineHeight);
    // The style stores its size as a number that need not be whole, while QFont takes whole
    // pixels, hence the rounding before the comparison.
    EXPECT_EQ(label->font().pixelSize(), qRound(body.size));
    // At 560 pixels the text fits on one line, so the list holds exactly one entry, with tags and
    // entity still spelled out.
    EXPECT_EQ(label->shownLines(), QStringList{written});
}

// The icons of a state view and of a banner say what their words say: screen readers skip them,
// and read the words.
TEST_F(WidgetsTest, StateViewAndBannerIconsAreKeptFromScreenReaders)
{
    // Asks the accessibility interface, which is what a screen reader sees, instead of the
    // widget's own visibility: the icon stays on screen and is marked invisible only for the
    // reader. A widget without an interface counts as not skipped.
    const auto skipped = [](QWidget* widget) {
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(widget);
        return reader && reader->state().invisible;
    };
    // Both types are tried, since the icon has to be left out whether or not the view is announced
    // as a live region.
    for (const AppStateViewType type : {AppStateViewType::error, AppStateViewType::empty}) {
        AppStateView view(type, QStringLiteral("error_outline"), QStringLiteral("Failed"), QStringLiteral("Try later"));
        view.show();
        auto* icon = view.findChild<QWidget*>(QStringLiteral("state-icon"));
        ASSERT_TRUE(icon) << int(type);
        EXPECT_TRUE(skipped(icon)) << int(type);
        EXPECT_FALSE(skipped(view.findChild<QLabel*>(QStringLiteral("state-title")))) << int(type);
    }
    AppGlobalStatusBannerStack stack;
    stack.setBanners({AppGlobalBanner{QStringLiteral("net"), QStringLiteral("wifi_off"), QStringLiteral("Offline"),
                                      AppGlobalBannerTone::warning, AppGlobalBannerPriority::connectivity, {}, {}}});
    stack.show();
    auto* icon = stack.findChild<QLabel*>(QStringLiteral("banner-icon"));
    ASSERT_TRUE(icon);
    EXPECT_TRUE(skipped(icon));
    EXPECT_FALSE(skipped(stack.findChild<QLabel*>(QStringLiteral("banner-message"))));
}

// A banner is filled and written in its tone's colours of the theme shown, also after a live switch
// between light and dark: the missing-tools error banner turns the dark error container, the
// offline warning the dark amber.
TEST_F(WidgetsTest, BannersFollowALiveThemeSwitch)
{
    // The banners are set once, under the fixture's light theme, and not again in the loop. New
    // colours can therefore only come from the stack's own reaction to the theme being installed.
    AppGlobalStatusBannerStack stack;
    stack.setBanners({AppGlobalBanner{QStringLiteral("missing-binaries"), QStringLiteral("warning_rounded"),
                                      QStringLiteral("Missing"), AppGlobalBannerTone::error,
                                      AppGlobalBannerPriority::blocking, {}, {}},
                      AppGlobalBanner{QStringLiteral("offline"), QStringLiteral("wifi_off"), QStringLiteral("Offline"),
                                      AppGlobalBannerTone::warning, AppGlobalBannerPriority::connectivity, {}, {}}});
    stack.resize(600, 120);
    stack.show();
    struct Case {
        const char* name;
        AppThemeData theme;
    };
    const AppThemeData dark = AppTheme::darkTheme();
    const AppThemeData light = AppTheme::lightTheme();
    // The test tells the themes apart by this colour. If both had the same one, a banner that
    // ignored the switch would pass unnoticed, so the test stops here.
    ASSERT_NE(dark.scheme.errorContainer, light.scheme.errorContainer);
    // The first step is already a real change, because the fixture installed the light theme.
    // Going back to dark at the end shows that the banners follow every switch and not just the
    // first.
    for (const Case& c : {Case{"dark", dark}, Case{"light", light}, Case{"dark again", dark}}) {
        SCOPED_TRACE(c.name);
        AppTheme::install(*qApp, c.theme);
        // Installing a theme can leave style and repaint events in the queue. They are handled
        // here, before the pixels are read.
        QCoreApplication::processEvents();
        const bool isDark = c.theme.brightness == Brightness::dark;
        // The error banner takes its pair from the theme's colour scheme. The warning has fixed
        // amber pairs, one for each brightness, so those are written out as numbers.
        const struct {
            const char* id;
            QRgb fill;
            QRgb ink;
        } rows[] = {{"missing-binaries", c.theme.scheme.errorContainer, c.theme.scheme.onErrorContainer},
                    {"offline", isDark ? 0xFF78350Fu : 0xFFFEF3C7u, isDark ? 0xFFFCD34Du : 0xFF92400Eu}};
        for (const auto& r : rows) {
            // A row's object name is a fixed prefix followed by the banner's id, so the offline
            // banner is found as "app-global-banner-offline".
            auto* row = stack.findChild<QWidget*>(QStringLiteral("app-global-banner-") + QLatin1String(r.id));
            ASSERT_TRUE(row) << r.id;
            const QImage image = row->grab().toImage();
            // Four pixels in from the right edge at half height. Neither banner has an action
            // button there, so the pixel shows the bare fill and not an icon or a letter.
            EXPECT_EQ(image.pixel(row->width() - 4, row->height() / 2), r.fill) << r.id;
            auto* message = row->findChild<QLabel*>(QStringLiteral("banner-message"));
            ASSERT_TRUE(message);
            // The ink is read from the style sheet, because the edges of drawn letters are blended
            // with the fill and no single pixel is sure to hold the pure colour.
            EXPECT_TRUE(message->styleSheet().contains(AppColors::css(r.ink))) << r.id;
        }
    }
}

TEST_F(WidgetsTest, BannerStackOrdersByPriority)
{
    AppGlobalStatusBannerStack stack;
    // Nobody calls show() on this stack in the test. It starts hidden without banners, and
    // setBanners alone has to bring it up and hide it again.
    EXPECT_FALSE(stack.isVisibleTo(nullptr));
    // The id doubles as the message and the tone stays the same, so the cases differ in nothing
    // but id and priority.
    auto banner = [](const char* id, AppGlobalBannerPriority priority) {
        return AppGlobalBanner{QString::fromLatin1(id), QStringLiteral("wifi_off"), QString::fromLatin1(id),
                               AppGlobalBannerTone::warning, priority, {}, {}};
    };
    using P = AppGlobalBannerPriority;
    struct Case {
        std::vector<AppGlobalBanner> given;
        QStringList shown;
    };
    // Advisory comes first, then connectivity, then blocking: b, a and c given as blocking,
    // advisory and connectivity are shown as a, c, b. The pair a2, a1 shares one priority and must
    // keep the order given, so the sorting has to be stable.
    const std::vector<Case> cases{
        {{banner("block", P::blocking), banner("net", P::connectivity)}, {"net", "block"}},
        {{banner("b", P::blocking), banner("a", P::advisory), banner("c", P::connectivity)}, {"a", "c", "b"}},
        {{banner("a2", P::advisory), banner("a1", P::advisory)}, {"a2", "a1"}},
        {{}, {}},
    };
    // One stack serves all the cases, so each call must replace the rows of the one before. The
    // empty list comes last and must hide a stack that was visible until then.
    for (const Case& c : cases) {
        stack.setBanners(c.given);
        EXPECT_EQ(stack.shownIds(), c.shown);
        EXPECT_EQ(stack.isVisibleTo(nullptr), !c.given.empty());
    }
    bool pressed = false;
    // The first banner has a button text and a callback, the second a text only. A button appears
    // only when there is something to call, so the "Ignored" text must produce none.
    stack.setBanners({AppGlobalBanner{QStringLiteral("tools"), QStringLiteral("error_rounded"), QStringLiteral("Missing"),
                                      AppGlobalBannerTone::error, P::blocking, QStringLiteral("Repair"),
                                      [&pressed] { pressed = true; }},
                      AppGlobalBanner{QStringLiteral("quiet"), QStringLiteral("info_rounded"), QStringLiteral("No action"),
                                      AppGlobalBannerTone::warning, P::advisory, QStringLiteral("Ignored"), {}}});
    auto* row = stack.findChild<QWidget*>(QStringLiteral("app-global-banner-tools"));
    ASSERT_TRUE(row);
    row->findChild<QPushButton*>(QStringLiteral("banner-action"))->click();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(stack.findChild<QWidget*>(QStringLiteral("app-global-banner-quiet"))->findChild<QPushButton*>(), nullptr);

    // The colours are looked up in the installed theme at the time of the call, so the dark theme
    // has to be in place before colorsFor is asked.
    AppTheme::install(*qApp, AppTheme::darkTheme());
    const auto [background, foreground] = AppGlobalStatusBannerStack::colorsFor(AppGlobalBannerTone::warning);
    EXPECT_EQ(background, 0xFF78350Fu);
    EXPECT_EQ(foreground, 0xFFFCD34Du);
    EXPECT_EQ(AppGlobalStatusBannerStack::colorsFor(AppGlobalBannerTone::error).first,
              AppTheme::installed().scheme.errorContainer);
}

// Opens the confirmation over a fresh window, lets the given action work on it and returns the
// answer. The action receives the open dialog and has to end it by a click, a key or closing,
// since the answer is awaited before the function returns.
bool answerDialog(const std::function<void(AppConfirmDialog*)>& act)
{
    QWidget window;
    window.show();
    // Queued before the dialog exists, because the call below does not return until there is an
    // answer. The timer fires once the event loop runs, when the dialog can be found as a child of
    // the window. Capturing by reference works since this function is still waiting then.
    QTimer::singleShot(0, [&] {
        auto* dialog = window.findChild<AppConfirmDialog*>();
        if (dialog)
            act(dialog);
    });
    return tarvo::test::awaitTask(AppConfirmDialog::show(&window, QStringLiteral("Delete?"), QStringLiteral("It goes away."),
                                                 QStringLiteral("Delete")));
}

TEST_F(WidgetsTest, ConfirmDialogAnswersTrueOnlyForTheConfirmButton)
{
    EXPECT_TRUE(answerDialog([](AppConfirmDialog* d) { d->confirmButton()->click(); }));
    // Every way out other than the confirm button counts as a refusal: the cancel button, Escape,
    // Return on the dialog as it opens, and closing the window.
    EXPECT_FALSE(answerDialog([](AppConfirmDialog* d) { d->cancelButton()->click(); }));
    EXPECT_FALSE(answerDialog([](AppConfirmDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }));
    EXPECT_FALSE(answerDialog([](AppConfirmDialog* d) {
        EXPECT_EQ(d->cancelButton()->text(), QStringLiteral("Cancel"));
        QTest::keyClick(d, Qt::Key_Return); // the focused cancel button
    }));
    EXPECT_FALSE(answerDialog([](AppConfirmDialog* d) { d->close(); }));
}

// A message of a line or a few shows whole, with no scroll bar: the dialog grows with it. One
// longer than the window can hold scrolls, and the dialog stays inside the window it opens over.
// A single line sizes the dialog to itself, so it fits only on the whole width of the message
// area: a scroll bar, once shown, would take the width it needs and keep itself shown.
TEST_F(WidgetsTest, ConfirmDialogShowsAFewLinesWholeAndScrollsOnlyWhatTheWindowCannotHold)
{
    const QString english = QStringLiteral(
        "All downloads, bookmarks and settings of this profile are removed from this computer. Files already "
        "saved in your download folder stay where they are. This cannot be undone.");
    // The Arabic texts have glyphs and line heights of their own and run from the right, so the
    // dialog's sizing is tried with them as well as with English.
    const QString arabic = QStringLiteral(
        "ستتم إزالة كل التنزيلات والإشارات المرجعية وإعدادات هذا الملف الشخصي من هذا الحاسوب. تبقى الملفات "
        "المحفوظة في مجلد التنزيلات في مكانها. لا يمكن التراجع عن هذا الإجراء بعد تأكيده.");
    struct Case {
        const char* name;
        const char* language;
        QString message;
        int lines;  // at least, as shown; 0: more than the window holds
        bool dark;
    };
    // Each length is tried in both languages, and the light and dark themes are spread over the
    // cases. The two pages repeat the longer text 40 times, which is far more than a window 600
    // pixels high can show.
    const Case cases[] = {
        {"one line in English", "en", QStringLiteral("All settings go back to their defaults. Your downloads are kept."), 1, false},
        {"one line in Arabic", "ar", QStringLiteral("ستعود كل الإعدادات إلى قيمها الافتراضية. سيتم الاحتفاظ بتنزيلاتك."), 1, true},
        {"three lines in English", "en", english, 3, false},
        {"three lines in Arabic", "ar", arabic, 3, true},
        {"a page in English", "en", QStringList(40, english).join(QLatin1Char(' ')), 0, true},
        {"a page in Arabic", "ar", QStringList(40, arabic).join(QLatin1Char(' ')), 0, false},
    };
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots");
    // Saving an image does not create missing folders. mkpath makes the whole path and also
    // succeeds when it is already there.
    QDir().mkpath(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool arabicScreen = QLatin1String(c.language) == QLatin1String("ar");
        ASSERT_TRUE(Localization::instance().load(QLatin1String(c.language)));
        // The direction is set for the whole application before the window is built, so that
        // window and dialog are laid out for the language from the start. It outlives the loop and
        // is put back after it.
        QGuiApplication::setLayoutDirection(arabicScreen ? Qt::RightToLeft : Qt::LeftToRight);
        AppTheme::install(*qApp, c.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        QWidget window;
        window.setGeometry(40, 40, 1000, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        AppConfirmDialog dialog(QStringLiteral("Reset?"), c.message, QStringLiteral("Reset"), &window);
        // AppConfirmDialog has a static show of its own that hides the inherited one. The
        // qualified name reaches QDialog's, which opens the dialog and returns at once, so it can
        // be measured while it stands open.
        dialog.QDialog::show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QCoreApplication::processEvents();
        auto* message = dialog.findChild<QLabel*>(QStringLiteral("confirm-message"));
        auto* scroll = dialog.findChild<QScrollArea*>();
        ASSERT_TRUE(message && scroll);
        EXPECT_GE(dialog.width(), 360);
        EXPECT_LE(dialog.width(), 520);
        // The height the message needs at the width it really has. A visible scroll bar would
        // narrow the viewport, and the same text could then need another line.
        const int needed = message->heightForWidth(scroll->viewport()->width());
        if (c.lines == 0) {
            EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
            // The frame geometry counts the title bar and borders too, so the whole dialog has to
            // fit the window's height and not only its contents.
            EXPECT_LE(dialog.frameGeometry().height(), window.height());
        } else {
            // Checks the test data first: a case meant for three lines must need at least three
            // times the font's line height. Otherwise a shorter wording or a wider dialog would
            // quietly turn it into a one-line case.
            EXPECT_GE(needed, c.lines * message->fontMetrics().height()) << "the message is meant to take " << c.lines;
            EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
            // A hidden scroll bar alone does not prove that the message is whole, since its end
            // could be cut off. The viewport must also be at least as high as the text.
            EXPECT_LE(needed, scroll->viewport()->height()) << "the message shows " << scroll->viewport()->height()
                                                           << " of its " << needed;
        }
        // Spaces in the case name become dashes, so "one line in English" is saved as
        // confirm-dialog-one-line-in-English.png.
        dialog.grab().save(QStringLiteral("%1/confirm-dialog-%2.png")
                               .arg(folder, QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-'))));
        dialog.reject();
    }
    // Direction and language are application-wide, and the last case leaves them on Arabic. The
    // fixture's setup loads English again but does not touch the direction, so it has to be
    // restored here.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    Localization::instance().load(QStringLiteral("en"));
}

TEST_F(WidgetsTest, BrandSwitchShowsOnlyWhatItIsGiven)
{
    // Collects each value the switch asks for, in order, so that a request too many shows up as
    // well as a wrong one.
    std::vector<bool> asked;
    BrandSwitch sw(false, [&asked](bool v) { asked.push_back(v); });
    sw.show();
    QTest::mouseClick(&sw, Qt::LeftButton);
    // A click asks for the opposite of the value shown, here true for a switch that is off.
    // Changing the value is left to the owner through setValue.
    EXPECT_EQ(asked, std::vector<bool>{true});
    EXPECT_FALSE(sw.value()) << "the owner did not change it";
    QApplication::setActiveWindow(&sw);
    // Focus arrives as if by the Tab key, and the highlight with its 2-pixel border is expected
    // for it. The window is made active first, because a widget in an inactive window does not
    // hold the keyboard focus.
    sw.setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(sw.focusHighlight());
    EXPECT_EQ(sw.trackBorder(), AppColors::roles().focus);
    EXPECT_EQ(sw.trackBorderWidth(), 2);
    QTest::keyClick(&sw, Qt::Key_Space);
    // The switch still shows false, as nobody has changed it, so Space asks for true a second
    // time. Had the click flipped the value, the second entry would be false.
    EXPECT_EQ(asked, (std::vector<bool>{true, true}));
    sw.setValue(true);
    // Without focus the border goes back from 2 pixels to 1, and the colours read next are those
    // of the plain switch.
    sw.clearFocus();
    EXPECT_EQ(sw.trackFill(), AppColors::roles().accent);
    EXPECT_EQ(sw.thumbColor(), AppColors::roles().onAccent);
    EXPECT_EQ(sw.trackBorderWidth(), 1);
    sw.setValue(false);
    EXPECT_EQ(sw.trackFill(), AppColors::roles().surface3);
    EXPECT_EQ(sw.trackBorder(), AppColors::roles().borderStrong);
    EXPECT_EQ(sw.size(), QSize(44, 34));

    // A fill given to the constructor takes the place of the theme's accent. The callback is left
    // empty, which is accepted as long as nobody operates the switch.
    BrandSwitch custom(true, {}, 0xFF0865F2, 0xFFFFFFFF);
    EXPECT_EQ(custom.trackFill(), 0xFF0865F2u);

    bool tileAsked = false;
    // The tile is on, so a click on it has to ask for false. The callback stores the negated
    // value, and the flag becomes true only if the right value was asked for, not on just any
    // call.
    BrandSwitchListTile tile(true, [&tileAsked](bool v) { tileAsked = !v; }, QStringLiteral("Auto start"));
    tile.resize(300, 56);
    tile.show();
    // The point lies near the left end of a row 300 pixels wide, so it is the row that has to pass
    // the request on, without the switch itself being aimed at.
    QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(tileAsked);
    // The row keeps 16 at its sides by default, and the padding it is given otherwise.
    EXPECT_EQ(tile.layout()->contentsMargins(), QMargins(16, 8, 16, 8));
    // This tile is dense as well, yet keeps exactly the margins it was given: explicit padding
    // wins over density.
    BrandSwitchListTile padded(false, {}, QStringLiteral("Auto start"), {}, {}, QMargins(4, 2, 24, 2), true);
    EXPECT_EQ(padded.layout()->contentsMargins(), QMargins(4, 2, 24, 2));
    // Without padding of its own a dense tile starts from the default and halves only the vertical
    // part, from 8 to 4. The 16 at the sides stays.
    BrandSwitchListTile dense(false, {}, QStringLiteral("Auto start"), {}, {}, std::nullopt, true);
    EXPECT_EQ(dense.layout()->contentsMargins(), QMargins(16, 4, 16, 4));
}

// The thumb is the switch's own part "brand_switch_thumb": 16 across, 3 in from the end of the
// 40 x 22 track its value puts it at, in the thumb colour, and it lets clicks reach the switch.
TEST_F(WidgetsTest, TheSwitchsThumbSitsAtTheEndOfItsValue)
{
    std::vector<bool> asked;
    BrandSwitch sw(false, [&asked](bool v) { asked.push_back(v); });
    sw.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sw));
    auto* thumb = sw.findChild<QWidget*>(QStringLiteral("brand_switch_thumb"));
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb, sw.thumb());
    struct Case {
        bool value;
        QRect place;
    };
    // The 40 by 22 track is centred in the 44 by 34 switch, so it starts at 2, 6. Three pixels in,
    // the thumb stands at 5, 9 when off. When on it stands at 2 + 40 - 3 - 16 = 23. The third case
    // brings it back from the far end.
    for (const Case& c : {Case{false, QRect(5, 9, 16, 16)}, Case{true, QRect(23, 9, 16, 16)}, Case{false, QRect(5, 9, 16, 16)}}) {
        sw.setValue(c.value);
        // The thumb may take some time to reach its new place, so the test polls until it gets
        // there, for five seconds at most, instead of expecting it right after setValue.
        ASSERT_TRUE(QTest::qWaitFor([&] { return thumb->geometry() == c.place; }, 5000)) << c.value;
        const QImage picture = sw.grab().toImage();
        // The centre of the thumb is sampled, away from its smoothed edge. Only red, green and
        // blue are compared, so the alpha of the grabbed image does not matter.
        EXPECT_EQ(picture.pixelColor(c.place.center()).rgb(), QColor::fromRgba(sw.thumbColor()).rgb()) << c.value;
    }
    // The last case left the switch off, so the click must ask for true, and exactly once. The
    // calls to setValue in the loop must not have reached the callback.
    QTest::mouseClick(&sw, Qt::LeftButton, {}, thumb->geometry().center());
    EXPECT_EQ(asked, std::vector<bool>{true}) << "a click on the thumb is the switch's";
}

TEST_F(WidgetsTest, BrandSwitchIsAToggleWhoseStateIsItsValueForAssistiveTechnology)
{
    std::vector<bool> asked;
    BrandSwitch sw(false, [&asked](bool v) { asked.push_back(v); });
    sw.setAccessibleName(QStringLiteral("Automatic download"));
    // The interface is fetched once and used for the rest of the test, so its state has to be
    // worked out from the switch each time it is asked and not stored when it was made.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&sw);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Automatic download"));
    EXPECT_TRUE(accessible->state().checkable);
    EXPECT_FALSE(accessible->state().checked);
    sw.setValue(true);
    EXPECT_TRUE(accessible->state().checked);
    // Toggled from assistive technology, it asks its owner, as a click does.
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    // The value is true by now, so the request is for false. As with a mouse click, the state
    // stays as it was until the owner sets it.
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(asked, std::vector<bool>{false});
    EXPECT_TRUE(accessible->state().checked) << "the owner did not change it";
    // A disabled switch offers no actions, and one that is called all the same must do nothing:
    // the list of requests still has the single entry from before.
    sw.setEnabled(false);
    EXPECT_TRUE(actions->actionNames().isEmpty());
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(WidgetsTest, ShimmerColoursFollowTheTheme)
{
    const AppThemeData light = AppTheme::installed();
    // The bone colour is the theme's text colour at 12 per cent laid over the surface, and the
    // highlight uses half as much. Both are worked out from the installed theme, so the test
    // follows a change of palette.
    EXPECT_EQ(ShimmerColors::bone(), AppColors::blend(AppColors::withOpacity(light.scheme.onSurface, 0.12), light.scheme.surface));
    EXPECT_EQ(ShimmerColors::highlight(),
              AppColors::blend(AppColors::withOpacity(light.scheme.onSurface, 0.06), light.scheme.surface));
    AppTheme::install(*qApp, AppTheme::darkTheme());
    const AppThemeData dark = AppTheme::installed();
    // The dark theme uses 8 per cent for the bone where the light one uses 12, so the same share
    // in both themes would fail here.
    EXPECT_EQ(ShimmerColors::bone(), AppColors::blend(AppColors::withOpacity(dark.scheme.onSurface, 0.08), dark.scheme.surface));
    // The blend with the surface must leave an opaque colour. A translucent one would let whatever
    // lies behind the placeholder show through.
    EXPECT_EQ(qAlpha(ShimmerColors::bone()), 255);
    const auto stops = Shimmer::stopsFor(0.1);
    ASSERT_EQ(stops.size(), 5);
    // The highlight sits at the third stop, and the fourth lies 0.15 past the position 0.1, at
    // 0.25. The same distance before it would be -0.05, outside the range of a gradient, and the
    // second stop is expected at 0.0.
    EXPECT_EQ(stops[1].first, 0.0);
    EXPECT_EQ(stops[2].second, ShimmerColors::highlight());
    EXPECT_DOUBLE_EQ(stops[3].first, 0.25);
}

// The skeleton rows are drawn through the shimmer's mask only: the list still takes their room in
// a layout, and every row shows in the placeholder colours.
TEST_F(WidgetsTest, ASkeletonListTakesItsRowsRoomAndPaintsThemInThePlaceholderColours)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    // Three lines, each 12 high, with a spacing of 0 give the 36 pixels checked below.
    auto* list = new SkeletonList(3, [](int) { return new SkeletonLine(std::nullopt, 12); }, {}, 0);
    column->addWidget(list);
    // Takes the rest of the 200-pixel window, so the list's height comes from its own size hint
    // and not from being stretched.
    column->addStretch(1);
    window.resize(240, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_GE(list->sizeHint().height(), 36);
    ASSERT_GE(list->height(), 36);

    const QImage shot = list->grab().toImage();
    const QRgb bone = ShimmerColors::bone();
    const QRgb highlight = ShimmerColors::highlight();
    // The shimmer moves, so the exact colour at the moment of the grab is unknown. Each channel
    // only has to lie between the two placeholder colours, in either order, with 2 to spare for
    // rounding.
    auto between = [](int v, int a, int b) { return v >= std::min(a, b) - 2 && v <= std::max(a, b) + 2; };
    // The middle of each row: rows 12 high start at 0, 12 and 24, so their centres are at 6, 18
    // and 30.
    for (const int y : {6, 18, 30}) {
        const QRgb pixel = shot.pixel(shot.width() / 2, int(y * shot.devicePixelRatio()));
        EXPECT_EQ(qAlpha(pixel), 255) << "row at " << y;
        EXPECT_TRUE(between(qRed(pixel), qRed(bone), qRed(highlight)) &&
                    between(qGreen(pixel), qGreen(bone), qGreen(highlight)) &&
                    between(qBlue(pixel), qBlue(bone), qBlue(highlight)))
            << "row at " << y << " is " << std::hex << pixel;
    }
}

TEST_F(WidgetsTest, ErrorViewCopiesItsDetails)
{
    QWidget window;
    window.resize(600, 400);
    // The trace has a line break of its own, which the copied text has to keep for the stack to
    // stay readable.
    auto* view = new CustomErrorWidget(BuildFailureDetails{QStringLiteral("Exception: boom"),
                                                           QStringLiteral("#0 build\n#1 main"), QStringLiteral("Home")},
                                       &window);
    window.show();
    view->findChild<QPushButton*>(QStringLiteral("error-copy"))->click();
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains(QStringLiteral("Exception: boom")));
    EXPECT_TRUE(copied.contains(QStringLiteral("#1 main")));
    // The trace alone brings one line break. A second means that the message stands on its own
    // line instead of running into the trace.
    EXPECT_GE(copied.count(QLatin1Char('\n')), 2);
    // Copying changes nothing in the view itself, so a notice must confirm it. It is looked up
    // through the view, and the cast also makes sure that it is the kind of card that has a look
    // to read.
    auto* notice = qobject_cast<SnackCard*>(AppSnackBar::currentCard(view));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->look().message, QStringLiteral("Error details copied"));
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("error-title"))->text(), QStringLiteral("Something went wrong"));
}

// What a settings card's rows draw stays inside its rounded shape: the corners show what lies
// behind the card, with and without the light theme's shadow.
TEST_F(WidgetsTest, ASettingsCardKeepsWhatItsRowsDrawInsideItsRoundedCorners)
{
    // Set before the themes are built in the loop and cleared after it, so both passes run under
    // one brand and later tests do not inherit it.
    setThemeBrandOverride(Brand::corvanta);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        AppTheme::install(*qApp, dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette behind = page.palette();
        // The page is filled with the theme's own background, the colour that should be seen at
        // the corners where the card is rounded off.
        behind.setColor(QPalette::Window, AppColors::qcolor(AppTheme::installed().scaffoldBackground));
        page.setPalette(behind);
        auto* row = new QWidget;
        row->setAutoFillBackground(true);
        QPalette red = row->palette();
        // Red stands out from the page's own colour, and the row fills its whole rectangle with
        // it. Any red at a corner therefore means that the row was painted beyond the card's
        // rounding.
        red.setColor(QPalette::Window, Qt::red);
        row->setPalette(red);
        row->setMinimumHeight(80);
        QFrame* card = settingsCard({row}, {}, &page);
        // The card covers x from 20 to 219 and y from 20 to 99. The four points sampled below,
        // such as 21, 21 and 218, 98, each lie one pixel inside a corner of that rectangle.
        card->setGeometry(20, 20, 200, 80);
        page.resize(240, 120);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        const QImage shot = page.grab().toImage();
        const qreal ratio = shot.devicePixelRatio();
        const auto at = [&](int x, int y) { return shot.pixelColor(int(x * ratio), int(y * ratio)); };
        // Limits instead of an exact match, so that slight blending does not matter. A pixel
        // counts as red only when red clearly dominates.
        const auto isRed = [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
        // Comes before the corners for a reason: if the row were not drawn at all, no corner would
        // be red and the check would pass without meaning anything.
        EXPECT_TRUE(isRed(at(120, 60))) << "the row shows inside the card";
        for (const QPoint corner : {QPoint(21, 21), QPoint(218, 21), QPoint(21, 98), QPoint(218, 98)})
            EXPECT_FALSE(isRed(at(corner.x(), corner.y()))) << corner.x() << "," << corner.y() << " " << at(corner.x(), corner.y()).name().toStdString();
        shot.save(QStringLiteral("%1/screenshots/settings-card-corners-%2.png").arg(tarvo::test::buildDir(), dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
    setThemeBrandOverride(std::nullopt);
}

// A text broken into written-out lines: each within the width, at most the lines asked for, and
// the last of a longer text ending in an ellipsis; a short text comes back as it is.
TEST(BreakToLines, EachLineFitsAndALongerTextEndsInAnEllipsis)
{
    const QFont font;
    const QFontMetrics metrics(font);
    // Measured in the font that is used for breaking, so the cases hold whatever the default font
    // is. Six words fit on a line, and the eight words of the second case go on two.
    const int width = metrics.horizontalAdvance(QStringLiteral("word ")) * 6;
    struct Case {
        const char* name;
        QString text;
        int lines;
        bool elided;
    };
    // Thirty words would need five lines and are cut after two. The 200 letters without a space
    // can only be broken inside the word, which the limits on width and line count have to
    // survive.
    const Case cases[] = {
        {"short", QStringLiteral("Speed up"), 1, false},
        {"two lines", QStringLiteral("word word word word word word word word"), 2, false},
        {"longer than two", QString(QStringLiteral("word ")).repeated(30).trimmed(), 2, true},
        {"one word longer than two lines", QString(200, QLatin1Char('w')), 2, true},
    };
    for (const Case& c : cases) {
        const QString broken = breakToLines(c.text, font, width, 2);
        const QStringList lines = broken.split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), c.lines) << c.name << ": " << broken.toStdString();
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), width) << c.name << ": " << line.toStdString();
        // U+2026 is the single ellipsis character, not three dots. A text that fits must not end
        // in one.
        EXPECT_EQ(broken.endsWith(QChar(0x2026)), c.elided) << c.name;
        if (!c.elided) {
            // A text that was not cut loses nothing but the spaces at its breaks, so joining the
            // lines with spaces gives it back.
            EXPECT_EQ(lines.join(QLatin1Char(' ')), c.text) << c.name;
        }
    }
}

// A label cut for one font is cut again for a font set after its text, whether set directly or
// by a style sheet, in both ways: a larger font cuts a text that fitted, a smaller one shows it whole.
TEST(ElidedLabelTest, AFontSetAfterTheTextCutsItAgain)
{
    const QString text = QStringLiteral("A picture from the long weekend by the sea");
    QFont small;
    small.setPixelSize(12);
    QFont large = small;
    large.setPixelSize(30);
    // Wide enough for the whole text at 12 pixels, with 20 to spare, but not for the same text at
    // 30. The font alone decides whether it is cut.
    const int width = QFontMetrics(small).horizontalAdvance(text) + 20;
    struct Case {
        const char* name;
        QFont first;
        std::function<void(QLabel&)> change;
        bool cutAfter;
    };
    // Each case starts in the state opposite to the one it ends in, so a label that never cuts its
    // text again fails all four.
    const Case cases[] = {
        {"larger font", small, [&](QLabel& l) { l.setFont(large); }, true},
        {"larger by style sheet", small, [](QLabel& l) { l.setStyleSheet(QStringLiteral("font-size: 30px;")); }, true},
        {"smaller font", large, [&](QLabel& l) { l.setFont(small); }, false},
        {"smaller by style sheet", large, [](QLabel& l) { l.setStyleSheet(QStringLiteral("font-size: 12px;")); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget holder;
        auto* label = new ElidedLabel(QString(), 1, &holder);
        label->setFont(c.first);
        label->setGeometry(0, 0, width, 60);
        holder.resize(width, 60);
        // Shown, so that a style sheet takes effect as it is set.
        holder.show();
        // The text is set after the font and the size, so the first cut is made for the starting
        // font. The label keeps the full text, from which it can be cut again or shown whole
        // later.
        label->setFullText(text);
        // What the label's text returns is the cut version, so a difference from the full text
        // means that it was shortened.
        EXPECT_EQ(label->text() != text, !c.cutAfter) << "before: " << label->text().toStdString();
        c.change(*label);
        EXPECT_EQ(label->text() != text, c.cutAfter) << "after: " << label->text().toStdString();
        if (c.cutAfter) {
            EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
            // The cut text is measured with the label's font after the change, because a cut made
            // for the old font could still be too wide in the new one.
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
        }
    }
}

// Where a painting's ink ends, from the left: the last column with any dark pixel.
int lastInkColumnOf(const QImage& image)
{
    // Goes from the right edge inwards, so the first dark pixel met belongs to the last column
    // with ink and the search can stop there.
    for (int x = image.width() - 1; x >= 0; --x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 128)
                return x;
    // An image without ink gives -1, so a blank painting cannot pass for one whose ink ends in the
    // first column.
    return -1;
}

// Figures of equal width: numbers of the same count of digits measure the same and their digits
// stand in the same columns, whatever the font gives each digit; other letters keep their width.
TEST(TabularFigures, DigitsTakeOneWidthAndStandInColumns)
{
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(20);
    const QFontMetricsF metrics(font);
    // Inter's own figures differ in width, which is what the label evens out.
    ASSERT_LT(metrics.horizontalAdvance(QStringLiteral("1111")), metrics.horizontalAdvance(QStringLiteral("8888")));
    // Both texts of a pair have the same number of digits and the same other characters: the two
    // times have seven digits each, the two sizes eight. Only the shapes of the digits differ, and
    // the widths must come out equal.
    const struct {
        QString narrow, wide;
    } pairs[] = {
        {QStringLiteral("1111"), QStringLiteral("8888")},
        {QStringLiteral("1:11 / 11:11"), QStringLiteral("4:08 / 58:00")},
        {QStringLiteral("1111 \u00d7 1111"), QStringLiteral("1920 \u00d7 1080")},
    };
    for (const auto& pair : pairs)
        EXPECT_NEAR(tabularFiguresWidth(pair.narrow, font), tabularFiguresWidth(pair.wide, font), 0.1)
            << pair.narrow.toStdString();
    // Without digits there is nothing to even out, so the width must match the font's own measure.
    EXPECT_NEAR(tabularFiguresWidth(QStringLiteral("Start"), font), metrics.horizontalAdvance(QStringLiteral("Start")), 0.5);
    // The common width has to hold the wide figures too, so two ones take at least the room of two
    // eights. A narrower column would make the wide digits overlap.
    EXPECT_GE(tabularFiguresWidth(QStringLiteral("11"), font), metrics.horizontalAdvance(QStringLiteral("88")) - 0.1);

    // The last digit's column is the same after a narrow and after a wide one.
    int lastInk[2] = {};
    // Both end in the same 0. With the font's own widths it would stand further left after the 1
    // than after the 8.
    const QString texts[2] = {QStringLiteral("10"), QStringLiteral("80")};
    for (int i = 0; i < 2; ++i) {
        TabularLabel label(texts[i]);
        label.setFont(font);
        label.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QPalette palette = label.palette();
        // Black on white whatever theme is installed, because the search for ink tells dark from
        // light by a fixed grey level.
        palette.setColor(QPalette::WindowText, Qt::black);
        palette.setColor(QPalette::Window, Qt::white);
        label.setPalette(palette);
        label.setAutoFillBackground(true);
        label.resize(120, 40);
        // The size hint must be based on the evened-out width, or a layout would give the label
        // too little room. One pixel of difference is allowed for rounding.
        EXPECT_NEAR(label.sizeHint().width(), qCeil(tabularFiguresWidth(texts[i], font)), 1);
        lastInk[i] = lastInkColumnOf(label.grab().toImage());
        // Rules out a blank picture: two of them would both give -1 and pass the comparison that
        // follows.
        EXPECT_GT(lastInk[i], 0) << texts[i].toStdString();
    }
    EXPECT_EQ(lastInk[0], lastInk[1]);

    // A right-to-left screen places the text at its start, the right, but "30 s" still reads
    // from the left: it draws as a left-to-right screen draws it at the right.
    const auto drawn = [&](Qt::LayoutDirection direction, Qt::Alignment side) {
        TabularLabel label(QStringLiteral("30 s"));
        label.setFont(font);
        label.setLayoutDirection(direction);
        label.setAlignment(side | Qt::AlignVCenter);
        QPalette palette = label.palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        palette.setColor(QPalette::Window, Qt::white);
        label.setPalette(palette);
        label.setAutoFillBackground(true);
        // Wider than the text needs, so that its place at one side or the other makes a visible
        // difference.
        label.resize(160, 40);
        return label.grab().toImage();
    };
    // Qt mirrors a left alignment in a right-to-left widget, so both labels put the text at the
    // right. Comparing whole images checks its position and the order of "30" and "s" together.
    EXPECT_EQ(drawn(Qt::RightToLeft, Qt::AlignLeft), drawn(Qt::LeftToRight, Qt::AlignRight));
}

} // namespace

// A hover eases in and out: the look is told each step of the way, it does not jump on entering,
// and leaving brings it back to the plain look.
TEST(HoverBlendTest, EnteringEasesToTheHoveredLookAndLeavingBackToThePlainOne)
{
    QWidget widget;
    widget.resize(100, 40);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QList<double> told;
    auto* blend = new HoverBlend(&widget, 120, [&told](double t) { told << t; });
    // The plain look is reported once on construction, before any event, so the listener needs no
    // first call of its own.
    ASSERT_EQ(told, QList<double>{0.0});

    QHoverEvent enter(QEvent::HoverEnter, QPointF(10, 10), QPointF(10, 10), QPointF(-1, -1));
    // The event goes to the widget and not to the blend, which therefore has to watch the widget.
    // sendEvent delivers it before returning, so the state can be read right after.
    QCoreApplication::sendEvent(&widget, &enter);
    EXPECT_TRUE(blend->hovered());
    EXPECT_LT(blend->progress(), 1.0) << "the hovered look came at once";
    // An exact comparison is right here: the easing has to end on 1.0 itself, since stopping just
    // short of it would leave the look slightly off.
    ASSERT_TRUE(QTest::qWaitFor([&] { return blend->progress() == 1.0; }));
    EXPECT_EQ(told.last(), 1.0);
    // Each reported step must be at least as large as the one before. Equal steps are allowed, a
    // step back would be seen as a flicker.
    for (qsizetype i = 1; i < told.size(); ++i)
        EXPECT_GE(told[i], told[i - 1]) << "the way in goes one way";

    QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(10, 10));
    QCoreApplication::sendEvent(&widget, &leave);
    EXPECT_FALSE(blend->hovered());
    // The way back ends at exactly 0.0, so nothing of the hovered look is left on the widget.
    ASSERT_TRUE(QTest::qWaitFor([&] { return blend->progress() == 0.0; }));
    EXPECT_EQ(told.last(), 0.0);

    const QColor from(0, 0, 0, 0), to(200, 100, 50, 255);
    EXPECT_EQ(HoverBlend::mix(from, to, 0.0), from);
    EXPECT_EQ(HoverBlend::mix(from, to, 1.0), to);
    // Alpha is mixed along with the colour: halfway from 0 to 255 is 127.5, which comes out as
    // 128.
    EXPECT_EQ(HoverBlend::mix(from, to, 0.5), QColor(100, 50, 25, 128));
}

// While the desktop asks for no animations, each shared easing lands on its end at once and tells
// its listeners so, instead of running.
TEST(HoverBlendTest, WithoutAnimationsEveryEasingLandsOnItsEndAtOnce)
{
    DesktopAppearance::instance().setAnimationsDisabledOverride(true);
    // Takes the override back in its destructor, so that it is also undone when the test ends
    // early. The appearance object is shared, and later tests would otherwise run without
    // animations.
    struct Restore {
        ~Restore() { DesktopAppearance::instance().setAnimationsDisabledOverride(std::nullopt); }
    } restore;
    QWidget widget;
    QList<double> told;
    auto* blend = new HoverBlend(&widget, 120, [&told](double t) { told << t; });
    QHoverEvent enter(QEvent::HoverEnter, QPointF(10, 10), QPointF(10, 10), QPointF(-1, -1));
    QCoreApplication::sendEvent(&widget, &enter);
    // Read straight after the event, with no waiting in between: the end value must be there
    // before the event loop runs again.
    EXPECT_EQ(blend->progress(), 1.0);
    EXPECT_EQ(told.last(), 1.0);

    QVariantAnimation fade;
    double shown = 0.0;
    // Connected before the fade starts, because the jump happens inside the call below. The
    // variable begins at 0.0, so it can only become 1.0 through the signal.
    QObject::connect(&fade, &QVariantAnimation::valueChanged, [&shown](const QVariant& v) { shown = v.toDouble(); });
    turnFade(&fade, 0.0, 1.0, 200);
    EXPECT_EQ(shown, 1.0);
    // A fade that had only been shortened could still be running at this point. It must not be
    // left in the running state.
    EXPECT_EQ(fade.state(), QAbstractAnimation::Stopped);

    QObject owner;
    QVariantAnimation* change = nullptr;
    QColor colour(Qt::black);
    int applied = 0;
    // The animation pointer starts out null and the colour is changed in place. The callback runs
    // once for the single jump to white, where a running easing would call it for its steps.
    easeColour(change, &owner, colour, QColor(Qt::white), 150, [&applied] { ++applied; });
    EXPECT_EQ(colour, QColor(Qt::white));
    EXPECT_EQ(applied, 1);
}
