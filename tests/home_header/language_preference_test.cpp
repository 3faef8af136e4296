/*
 * Checks how languages are named, sorted, filtered and picked, going from the catalogue through
 * the search dialog to the field that reports a choice. The fixture owns one catalogue and a
 * naming function bound to it, and the filter, the dialog and the field all receive their lists
 * and names from those two. An answer is optional: a code means that language, an empty string
 * means the default, and no value means nothing was chosen. The dialog runs as a coroutine, so a
 * test starts it, drives it with simulated input and then awaits its result. Names depend on the
 * shared Localization instance, so a test that loads another interface language loads English
 * again before it ends.
 */
#include "core/l10n/l10n.h"
#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/modal_dialog_shell.h"
#include "features/home/presentation/header/language_preference.h"
#include "support/await.h"
#include "support/test_paths.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// GoogleTest builds a new fixture for each test, so the catalogue starts fresh, while the
// Localization instance outlives them all and has to be put back to English here. The members are
// constructed before SetUp runs, so the catalogue exists before English is loaded and must follow
// the language in force when it is asked.
class LanguagePreferenceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Localization::instance().load(QStringLiteral("en"))); }
    LanguageCatalogue catalogue;
    // The lambda captures the fixture and asks the catalogue at call time, so names are looked up
    // when a list or a row needs them. Copies handed to a dialog or a field are usable only while
    // the fixture is alive.
    std::function<QString(const QString&)> label = [this](const QString& code) { return catalogue.label(code); };
};

TEST_F(LanguagePreferenceTest, TheListsForAQueryFollowCodesNamesAndTheSelection)
{
    const QStringList featured = LanguageCatalogue::featuredCodes();
    struct Case {
        const char* query;
        QString selected;
        QStringList startsWith;
        int size;
    };
    // With an empty query the list is the fifteen featured codes led by the selection. Swedish is
    // not featured, so it is added in front and makes 16. English is featured already, so it must
    // not appear twice and the size stays 15. A query without hits gives an empty list and no
    // fallback to the featured codes.
    const Case cases[] = {
        {"", "sv", {"sv", "en", "vi", "es", "pt", "ja", "ar", "de", "fr", "hi", "id", "ko", "ru", "th", "tr", "zh"}, 16},
        {"", "en", {"en", "vi", "es"}, 15},
        {"", "", {"en", "vi"}, 15},
        {"zzzz", "", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const QStringList listed = filterLanguageCodes(c.query, catalogue.sortedCodes(), catalogue.featured(), c.selected, label);
        EXPECT_EQ(listed.size(), c.size);
        // Only the head of the list is compared, as long as the expected one, which is why the
        // size has its own check above: the row for "en" names three codes of fifteen.
        EXPECT_EQ(listed.mid(0, c.startsWith.size()), c.startsWith);
    }
    // Blanks and capitals do not matter; a code prefix lists a language whose name lacks it.
    const QStringList en = filterLanguageCodes("  EN ", catalogue.sortedCodes(), featured, "", label);
    EXPECT_TRUE(en.contains("en"));
    // The code "fr" does not begin with "en", so this hit can only come from the name: "French"
    // holds "en" in its middle, which shows that names match anywhere and not just at their start.
    EXPECT_TRUE(en.contains("fr")); // French
    for (const QString& code : en)
        EXPECT_TRUE(code.startsWith("en") || catalogue.label(code).toLower().contains("en")) << code.toStdString();
    QStringList names;
    for (const QString& code : en)
        names << catalogue.label(code);
    // Hits for a typed query come in name order, without the featured codes first. Sorting a copy
    // and comparing shows this without writing down the whole expected list.
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);
    // "German" does not contain "de", so the code alone has to bring this language in. The next
    // check confirms that the name really is the English one and not "Deutsch".
    EXPECT_TRUE(filterLanguageCodes("de", catalogue.sortedCodes(), featured, "", label).contains("de"));
    EXPECT_EQ(catalogue.label("de"), "German");
}

TEST_F(LanguagePreferenceTest, CodesAreNamedFromTheFirstSourceThatKnowsThem)
{
    EXPECT_EQ(catalogue.sortedCodes().size(), QSet<QString>(catalogue.sortedCodes().begin(), catalogue.sortedCodes().end()).size());
    // The catalogue may hold from 151 to 184 codes. A range is checked because the exact number is
    // not part of what the test fixes, while an almost empty list or one swollen with variants
    // would still fail.
    EXPECT_LE(catalogue.sortedCodes().size(), 184);
    EXPECT_GT(catalogue.sortedCodes().size(), 150);
    // Sorted by name in plain character order.
    for (qsizetype i = 1; i < catalogue.sortedCodes().size(); ++i)
        EXPECT_LE(catalogue.label(catalogue.sortedCodes()[i - 1]), catalogue.label(catalogue.sortedCodes()[i]));
    // A code with a region is named by its language alone. A code that no source knows gets a
    // general text, so a row or a field never has to show the bare code "qq".
    EXPECT_EQ(catalogue.label("pt_BR"), "Portuguese");
    EXPECT_EQ(catalogue.label("qq"), "Preferred language");
    EXPECT_EQ(catalogue.featured(), LanguageCatalogue::featuredCodes());
}

// Languages are named in the interface language and sorted by those names; the list is built
// again when the interface language changes.
TEST_F(LanguagePreferenceTest, NamesAndOrderFollowTheInterfaceLanguage)
{
    struct Case {
        const char* ui;
        QString en, de, ja;
    };
    const Case cases[] = {
        {"en", "English", "German", "Japanese"},
        {"de", "Englisch", "Deutsch", "Japanisch"},
        {"ar", QString::fromUtf8("الإنجليزية"), QString::fromUtf8("الألمانية"), QString::fromUtf8("اليابانية")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ui);
        // One catalogue serves all three rounds, so names or an order kept from the previous
        // interface language would fail here. The fixture's own English load makes the first round
        // a plain baseline.
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(c.ui)));
        EXPECT_EQ(catalogue.label("en"), c.en);
        EXPECT_EQ(catalogue.label("de"), c.de);
        EXPECT_EQ(catalogue.label("ja"), c.ja);
        // The list is taken after the language was loaded, because the same codes stand in another
        // order under other names. Neighbours are compared with "less or equal", so two codes that
        // share a name do not break the rule.
        const QStringList sorted = catalogue.sortedCodes();
        for (qsizetype i = 1; i < sorted.size(); ++i)
            EXPECT_LE(catalogue.label(sorted[i - 1]), catalogue.label(sorted[i]));
    }
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

TEST_F(LanguagePreferenceTest, TheSearchDialogAnswersACodeTheDefaultOrNothing)
{
    QWidget window;
    window.show();
    struct Case {
        const char* name;
        QString selected;
        // Plays the user on the open dialog. Each act has to end by closing it, since the loop
        // awaits the dialog's task right after and would otherwise wait for an answer that never
        // comes.
        std::function<void(LanguageSearchDialog&)> act;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"enter takes the first", "", [](LanguageSearchDialog& d) {
             // The four letters leave German as the first row, and Return in the search field
             // takes that row without anything having been selected in the list.
             QTest::keyClicks(d.searchField(), "germ");
             QTest::keyClick(d.searchField(), Qt::Key_Return);
         }, QString("de")},
        {"enter without hits does nothing", "", [](LanguageSearchDialog& d) {
             // With no rows Return must neither close the dialog nor answer. The default option is
             // hidden as well, so an empty result cannot be mistaken for a choice of the default.
             // The act then rejects the dialog itself, because nothing else would end it.
             QTest::keyClicks(d.searchField(), "zzzz");
             EXPECT_FALSE(d.emptyText()->isHidden());
             EXPECT_TRUE(d.defaultOption()->isHidden());
             QTest::keyClick(d.searchField(), Qt::Key_Return);
             EXPECT_TRUE(d.isVisible());
             d.reject();
         }, std::nullopt},
        {"the default", "fr", [](LanguageSearchDialog& d) {
             // A stored code leaves the default unchecked and puts that code at the head of the
             // list. Clicking the default answers an empty string, which the field must be able to
             // tell from a dismissed dialog.
             EXPECT_FALSE(d.defaultOption()->isChecked());
             EXPECT_EQ(d.listedCodes().front(), "fr");
             d.defaultOption()->click();
         }, QString("")},
        {"escape", "", [](LanguageSearchDialog& d) {
             // An empty selection stands for the default, so the option starts checked. Escape
             // gives no value even then: leaving the dialog is not the same as confirming what was
             // already chosen.
             EXPECT_TRUE(d.defaultOption()->isChecked());
             QTest::keyClick(&d, Qt::Key_Escape);
         }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The call runs up to its first suspension before it returns, so the dialog can be found
        // as a child of the window on the next line. The task is kept and awaited only after the
        // act, since awaiting it first would leave nobody to press the keys.
        QCoro::Task<std::optional<QString>> shown = showLanguageSearchDialog(
            &window, "Subtitle language", catalogue.sortedCodes(), catalogue.featured(), c.selected, label, "Source default");
        auto* dialog = window.findChild<LanguageSearchDialog*>();
        ASSERT_NE(dialog, nullptr);
        c.act(*dialog);
        EXPECT_EQ(awaitTask(std::move(shown)), c.expected);
        // Deletions requested through deleteLater are carried out now. Without this a closed
        // dialog could still be a child of the window, and the next round's search by type could
        // return it in place of the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(LanguagePreferenceTest, TheFieldReportsOnlyAnswersThatChangeSomething)
{
    struct Case {
        LanguagePreferencePolicy policy;
        std::optional<QString> answer;
        // A list of optional values separates two outcomes that a single optional would merge: an
        // empty list means the callback was not called, while a list holding one empty optional
        // means it reported a return to the default.
        QList<std::optional<QString>> reported;
    };
    using P = LanguagePreferencePolicy;
    // The stored code is "fr" in every row. Under the preferred policy "fr" changes nothing, "de"
    // is reported, and the empty answer is reported as no code. Under the source default the empty
    // answer is no change, but "fr" is one, although the code kept in the inputs is the same. A
    // dismissed search reports nothing under the preferred policy.
    const Case cases[] = {
        {P::preferredIfAvailable, QString("fr"), {}},
        {P::preferredIfAvailable, QString("de"), {QString("de")}},
        {P::preferredIfAvailable, QString(""), {std::nullopt}},
        {P::sourceDefault, QString(""), {}},
        {P::sourceDefault, QString("fr"), {QString("fr")}},
        {P::preferredIfAvailable, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        QList<std::optional<QString>> reported;
        LanguagePreferenceField field("advanced-defaults-audio-policy", [&](std::optional<QString> code) { reported << code; });
        QString askedSelection;
        // The search is replaced by a coroutine that answers at once, so the field's own logic is
        // tested without a window. It notes the selection it was handed, which is checked after
        // the field has been opened.
        field.setSearch([&](QWidget*, QString, QStringList, QStringList, QString selected,
                            std::function<QString(const QString&)>, QString) -> QCoro::Task<std::optional<QString>> {
            askedSelection = selected;
            co_return c.answer;
        });
        field.setInputs({"Preferred audio track", c.policy, "fr", catalogue.sortedCodes(), catalogue.featured(), label,
                         "Source default", "if available", true});
        // Under the source default the stored "fr" must not show through: the box carries the
        // default's text alone. The same holds for the search, which is opened with an empty
        // selection further down.
        EXPECT_EQ(field.shownValue(), c.policy == P::sourceDefault ? QString("Source default") : QString("French · if available"));
        awaitTask(field.open());
        EXPECT_EQ(askedSelection, c.policy == P::sourceDefault ? QString() : QString("fr"));
        EXPECT_EQ(reported, c.reported);
    }
}

// Where the locale data names no language, the application's own names of its interface
// languages come before each language's name in itself; a table that names a code comes first.
TEST_F(LanguagePreferenceTest, TheApplicationsOwnNamesComeBetweenTheTableAndTheNativeNames)
{
    struct Case {
        const char* ui;
        const char* code;
        bool withTable;
        QString expected;
    };
    // Swedish is not an interface language, so the application has no name for it and the
    // language's own "svenska" is the last resort. German under English gives "German" and not
    // "Deutsch", which shows that the application's name goes before the native one.
    const Case cases[] = {
        {"en", "de", false, "German"},
        {"en", "ja", false, "Japanese"},
        {"en", "sv", false, "svenska"},
        {"de", "en", false, "Englisch"},
        {"de", "de", false, "Deutsch"},
        {"ja", "ja", false, QString::fromUtf8("日本語")},
        {"ar", "tr", false, QString::fromUtf8("التركية")},
        {"vi", "zh", false, QString::fromUtf8("Tiếng Trung")},
        {"en", "de", true, "Table: de"},
        {"en", "pt_BR", true, "Table: pt_BR"},
        {"en", "qq", true, "Table: qq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ui) + " " + c.code);
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(c.ui)));
        // This table answers whatever code it is given, so its name has to win even for "pt_BR",
        // whose region stays in the lookup, and for "qq", which would otherwise get the general
        // text. The default-constructed table stands for locale data without names.
        LanguageCatalogue named(c.withTable ? LanguageNamesTable([](const QString& code, const QString&) {
            return std::optional<QString>(QStringLiteral("Table: ") + code);
        })
                                            : LanguageNamesTable());
        EXPECT_EQ(named.label(QString::fromLatin1(c.code)), c.expected);
    }
    // Every interface language names all fifteen of its languages, each differently.
    for (const QString& ui : LanguageCatalogue::featuredCodes()) {
        SCOPED_TRACE(ui.toStdString());
        ASSERT_TRUE(Localization::instance().load(ui));
        LanguageCatalogue named{LanguageNamesTable()};
        // A set drops equal names, so fifteen entries prove that no two languages share one. The
        // general text is looked for separately, because a single unnamed language would still add
        // a distinct entry and leave the count at fifteen.
        QSet<QString> names;
        for (const QString& code : LanguageCatalogue::featuredCodes()) {
            names.insert(named.label(code));
        }
        EXPECT_EQ(names.size(), 15);
        EXPECT_FALSE(names.contains(l10n("home.advancedDefaults.preferredLanguage")));
        EXPECT_EQ(named.featured(), LanguageCatalogue::featuredCodes());
    }
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

// The search marks its field, names the default with the language mark and gives the check mark,
// the bold and the highlight only to the selected entry; the list is as tall as its rows within
// the dialog's limit.
TEST_F(LanguagePreferenceTest, TheSearchDialogMarksTheSelectedEntryAndFitsItsList)
{
    for (const QString& selected : {QString(), QString("fr")}) {
        SCOPED_TRACE(selected.toStdString());
        LanguageSearchDialog dialog("Audio", catalogue.sortedCodes(), catalogue.featured(), selected, label, "Source default");
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_FALSE(dialog.searchField()->actions().isEmpty()) << "no search mark before the text";
        EXPECT_FALSE(dialog.defaultOption()->icon().isNull()) << "the default lacks its language mark";
        const bool defaultChosen = selected.isEmpty();
        EXPECT_EQ(dialog.defaultOption()->font().bold(), defaultChosen);
        EXPECT_EQ(dialog.defaultOption()->findChild<QLabel*>("language-option-source-default-check") != nullptr, defaultChosen);
        int checked = 0;
        for (int i = 0; i < dialog.results()->count(); ++i) {
            const QListWidgetItem* row = dialog.results()->item(i);
            // The empty selection equals no row's code, so in the first round every row must be
            // plain and the default option alone carries the marks.
            const bool isSelected = row->data(Qt::UserRole).toString() == selected;
            EXPECT_EQ(!row->icon().isNull(), isSelected) << row->text().toStdString();
            EXPECT_EQ(row->font().bold(), isSelected);
            // The marks are counted as well as compared row by row: if the selected language were
            // missing from the list, each remaining row would pass and only the total of one would
            // fail.
            checked += row->icon().isNull() ? 0 : 1;
        }
        EXPECT_EQ(checked, defaultChosen ? 0 : 1);
        EXPECT_LE(dialog.height(), 560);
        // The height with the full list is kept so that the single hit for "germ" can be shown to
        // shrink the dialog. The one row left must still fit in full, without a scroll bar.
        const int full = dialog.height();
        QTest::keyClicks(dialog.searchField(), "germ");
        ASSERT_EQ(dialog.listedCodes(), QStringList{"de"});
        EXPECT_LT(dialog.height(), full) << "the list kept the room of the longer one";
        EXPECT_GE(dialog.results()->height(), dialog.results()->sizeHintForRow(0));
        EXPECT_FALSE(dialog.results()->verticalScrollBar()->isVisible());
    }
}

TEST_F(LanguagePreferenceTest, AClickOutsideTheSearchDialogChangesNothing)
{
    ModalDialogShell::install(*qApp);
    QWidget window;
    // The window is made large and the click lands 6 pixels from its corner, so that the point
    // stays clear of the dialog. It is sent to the window's native handle and not to a widget, so
    // it takes the ordinary route of window input.
    window.setGeometry(40, 40, 1000, 760);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoro::Task<std::optional<QString>> shown = showLanguageSearchDialog(
        &window, "Subtitle language", catalogue.sortedCodes(), catalogue.featured(), "fr", label, "Source default");
    auto* dialog = window.findChild<LanguageSearchDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
    // Waiting with a limit before awaiting turns a search that stays open into a failed check with
    // a message, where awaiting the task straight away would have nothing to end it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.isReady(); })) << "a click outside left the search open";
    EXPECT_EQ(awaitTask(std::move(shown)), std::nullopt);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The label keeps to two lines, cut with an ellipsis; the box shows the value on one line and the
// search mark at its end.
TEST_F(LanguagePreferenceTest, TheFieldCutsItsLabelAndEndsItsBoxWithTheSearchMark)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        LanguagePreferenceField field("advanced-defaults-audio-policy", [](std::optional<QString>) {});
        field.setLayoutDirection(direction);
        // Twelve repeats of 22 characters, less the last blank, give 263 characters, far more than
        // two lines of a field 220 pixels wide can hold, so the label has to be cut.
        const QString longLabel = QString("Preferred audio track ").repeated(12).trimmed();
        field.setInputs({longLabel, LanguagePreferencePolicy::preferredIfAvailable, "fr", catalogue.sortedCodes(),
                         catalogue.featured(), label, "Source default", "if available", true});
        field.resize(220, 120);
        field.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
        const QLabel* title = field.labelText();
        EXPECT_TRUE(title->text().endsWith(QChar(0x2026))) << title->text().toStdString();
        // The limit is two line spacings of the label's own font plus 2 pixels of slack, so the
        // check does not depend on which font the platform supplies.
        EXPECT_LE(title->height(), title->fontMetrics().lineSpacing() * 2 + 2);
        // The parts are found by names built from the key given to the field's constructor, here
        // with "-value" and "-search-icon" added. Renaming either part breaks these lookups.
        const auto* value = field.box()->findChild<OneLineLabel*>("advanced-defaults-audio-policy-value");
        const auto* mark = field.box()->findChild<QLabel*>("advanced-defaults-audio-policy-search-icon");
        ASSERT_NE(value, nullptr);
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(value->fullText(), "French · if available");
        EXPECT_FALSE(mark->pixmap().isNull());
        EXPECT_EQ(field.box()->height(), 40);
        // The mark stands at the end of the reading direction: to the right of the value from left
        // to right, and to its left when the field is mirrored.
        if (direction == Qt::LeftToRight)
            EXPECT_GT(mark->x(), value->x());
        else
            EXPECT_LT(mark->x(), value->x());
    }
}

// The field and the search in both themes and in Arabic, under the build folder for a person to
// look at; in Arabic the languages are named in Arabic and the search mark stands at the left end.
TEST_F(LanguagePreferenceTest, TheFieldAndTheSearchInBothThemesAndArabic)
{
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/home_header");
    QDir().mkpath(folder);
    struct Look {
        const char* name;
        const char* language;
        bool dark;
    };
    for (const Look& look : {Look{"light", "en", false}, Look{"dark", "en", true}, Look{"arabic", "ar", false}}) {
        SCOPED_TRACE(look.name);
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(look.language)));
        const bool rtl = QString::fromLatin1(look.language) == QStringLiteral("ar");
        // Direction and theme are set for the whole application and before the widgets of this
        // round are built, so that they start out in the look being captured. Both are undone
        // after the loop, as later tests share the application.
        QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        QWidget surface;
        surface.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&surface);
        // The field is allocated here and handed over by adding it to the layout, which makes it a
        // child of the surface. It is deleted with the surface at the end of the round.
        auto* preferred = new LanguagePreferenceField("advanced-defaults-audio-policy", [](std::optional<QString>) {});
        preferred->setInputs({l10n("home.advancedDefaults.preferredAudioTrack"), LanguagePreferencePolicy::preferredIfAvailable,
                              "de", catalogue.sortedCodes(), catalogue.featured(), label,
                              l10n("home.advancedDefaults.useDefault"), l10n("home.advancedDefaults.ifAvailable"), true});
        column->addWidget(preferred);
        auto* off = new LanguagePreferenceField("advanced-defaults-subtitle-policy", [](std::optional<QString>) {});
        off->setInputs({l10n("home.advancedDefaults.languagePolicy"), LanguagePreferencePolicy::sourceDefault, "en",
                        catalogue.sortedCodes(), catalogue.featured(), label, l10n("home.advancedDefaults.useDefault"),
                        l10n("home.advancedDefaults.ifAvailable"), false});
        column->addWidget(off);
        surface.resize(300, 150);
        surface.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
        const auto* value = preferred->box()->findChild<QLabel*>("advanced-defaults-audio-policy-value");
        const auto* mark = preferred->box()->findChild<QLabel*>("advanced-defaults-audio-policy-search-icon");
        ASSERT_TRUE(value && mark);
        EXPECT_EQ(rtl, mark->x() < value->x());
        // A field that is off is dimmed, its label too: it looks otherwise once it is on.
        const QImage dimmed = off->grab().toImage();
        // The inputs differ from the earlier ones in the enabled flag alone, so any difference
        // between the two pictures comes from it. Switching the flag back must give the first
        // picture again pixel by pixel, which would expose a style left over from the enabled
        // state.
        LanguagePreferenceField::Inputs on{l10n("home.advancedDefaults.languagePolicy"), LanguagePreferencePolicy::sourceDefault,
                                           "en", catalogue.sortedCodes(), catalogue.featured(), label,
                                           l10n("home.advancedDefaults.useDefault"), l10n("home.advancedDefaults.ifAvailable"), true};
        off->setInputs(on);
        const QImage lit = off->grab().toImage();
        EXPECT_NE(dimmed, lit);
        on.enabled = false;
        off->setInputs(on);
        EXPECT_EQ(off->grab().toImage(), dimmed);
        if (rtl) {
            EXPECT_EQ(catalogue.label("de"), QString::fromUtf8("الألمانية"));
        }
        surface.grab().save(folder + QStringLiteral("/language-field-%1.png").arg(QString::fromLatin1(look.name)));

        LanguageSearchDialog search(l10n("home.advancedDefaults.preferredAudioTrack"), catalogue.sortedCodes(),
                                    catalogue.featured(), QString(), label, l10n("home.advancedDefaults.useDefault"));
        search.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&search));
        search.grab().save(folder + QStringLiteral("/language-search-%1.png").arg(QString::fromLatin1(look.name)));
        // The second dialog starts with German selected and then gets a query, so its picture
        // shows the filtered state, while the one before shows the unfiltered list with the
        // default chosen.
        LanguageSearchDialog chosen(l10n("home.advancedDefaults.languagePolicy"), catalogue.sortedCodes(),
                                    catalogue.featured(), "de", label, l10n("home.advancedDefaults.useDefault"));
        chosen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&chosen));
        QTest::keyClicks(chosen.searchField(), "ja");
        chosen.grab().save(folder + QStringLiteral("/language-search-query-%1.png").arg(QString::fromLatin1(look.name)));
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    AppTheme::resetInstalled();
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

} // namespace
