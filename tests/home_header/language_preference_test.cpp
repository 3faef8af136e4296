#include "core/l10n/localization.h"
#include "features/home/presentation/header/language_preference.h"
#include "support/await.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class LanguagePreferenceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Localization::instance().load(QStringLiteral("en"))); }
    LanguageCatalogue catalogue;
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
        EXPECT_EQ(listed.mid(0, c.startsWith.size()), c.startsWith);
    }
    // Blanks and capitals do not matter; a code prefix lists a language whose name lacks it.
    const QStringList en = filterLanguageCodes("  EN ", catalogue.sortedCodes(), featured, "", label);
    EXPECT_TRUE(en.contains("en"));
    EXPECT_TRUE(en.contains("fr")); // French
    for (const QString& code : en)
        EXPECT_TRUE(code.startsWith("en") || catalogue.label(code).toLower().contains("en")) << code.toStdString();
    QStringList names;
    for (const QString& code : en)
        names << catalogue.label(code);
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);
    EXPECT_TRUE(filterLanguageCodes("de", catalogue.sortedCodes(), featured, "", label).contains("de"));
    EXPECT_EQ(catalogue.label("de"), "German");
}

TEST_F(LanguagePreferenceTest, CodesAreNamedFromTheFirstSourceThatKnowsThem)
{
    EXPECT_EQ(catalogue.sortedCodes().size(), QSet<QString>(catalogue.sortedCodes().begin(), catalogue.sortedCodes().end()).size());
    EXPECT_LE(catalogue.sortedCodes().size(), 184);
    EXPECT_GT(catalogue.sortedCodes().size(), 150);
    // Sorted by name in plain character order.
    for (qsizetype i = 1; i < catalogue.sortedCodes().size(); ++i)
        EXPECT_LE(catalogue.label(catalogue.sortedCodes()[i - 1]), catalogue.label(catalogue.sortedCodes()[i]));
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
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(c.ui)));
        EXPECT_EQ(catalogue.label("en"), c.en);
        EXPECT_EQ(catalogue.label("de"), c.de);
        EXPECT_EQ(catalogue.label("ja"), c.ja);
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
        std::function<void(LanguageSearchDialog&)> act;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"enter takes the first", "", [](LanguageSearchDialog& d) {
             QTest::keyClicks(d.searchField(), "germ");
             QTest::keyClick(d.searchField(), Qt::Key_Return);
         }, QString("de")},
        {"enter without hits does nothing", "", [](LanguageSearchDialog& d) {
             QTest::keyClicks(d.searchField(), "zzzz");
             EXPECT_FALSE(d.emptyText()->isHidden());
             EXPECT_TRUE(d.defaultOption()->isHidden());
             QTest::keyClick(d.searchField(), Qt::Key_Return);
             EXPECT_TRUE(d.isVisible());
             d.reject();
         }, std::nullopt},
        {"the default", "fr", [](LanguageSearchDialog& d) {
             EXPECT_FALSE(d.defaultOption()->isChecked());
             EXPECT_EQ(d.listedCodes().front(), "fr");
             d.defaultOption()->click();
         }, QString("")},
        {"escape", "", [](LanguageSearchDialog& d) {
             EXPECT_TRUE(d.defaultOption()->isChecked());
             QTest::keyClick(&d, Qt::Key_Escape);
         }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QCoro::Task<std::optional<QString>> shown = showLanguageSearchDialog(
            &window, "Subtitle language", catalogue.sortedCodes(), catalogue.featured(), c.selected, label, "Source default");
        auto* dialog = window.findChild<LanguageSearchDialog*>();
        ASSERT_NE(dialog, nullptr);
        c.act(*dialog);
        EXPECT_EQ(awaitTask(std::move(shown)), c.expected);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(LanguagePreferenceTest, TheFieldReportsOnlyAnswersThatChangeSomething)
{
    struct Case {
        LanguagePreferencePolicy policy;
        std::optional<QString> answer;
        QList<std::optional<QString>> reported;
    };
    using P = LanguagePreferencePolicy;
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
        field.setSearch([&](QWidget*, QString, QStringList, QStringList, QString selected,
                            std::function<QString(const QString&)>, QString) -> QCoro::Task<std::optional<QString>> {
            askedSelection = selected;
            co_return c.answer;
        });
        field.setInputs({"Preferred audio track", c.policy, "fr", catalogue.sortedCodes(), catalogue.featured(), label,
                         "Source default", "if available", true});
        EXPECT_EQ(field.shownValue(), c.policy == P::sourceDefault ? QString("Source default") : QString("French · if available"));
        awaitTask(field.open());
        EXPECT_EQ(askedSelection, c.policy == P::sourceDefault ? QString() : QString("fr"));
        EXPECT_EQ(reported, c.reported);
    }
}

} // namespace
