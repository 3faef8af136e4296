// Every member of AppLocalizations read in English: each has its own text (never its key), every
// placeholder the member fills appears in that text, and every run-time key family is complete.
#include "core/l10n/app_localizations.h"
#include "core/l10n/localization.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// The checks add to shared state and the test reports it at the end: expectText puts each fault
// into failures as a line of text, so one run lists all the faults instead of stopping at the
// first.
class AppLocalizationsCatalogueTest : public ::testing::Test {
protected:
    // GoogleTest skips the test body when an ASSERT fails in SetUp, so no test here goes on
    // without English loaded.
    void SetUp() override
    {
        Localization::setTranslationsFolder(QString());
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    }
    // Localization is one instance for the whole process, and the tests below switch its language,
    // so what they loaded is dropped here.
    void TearDown() override { Localization::instance().unload(); }

    std::vector<std::string> failures;
    // Counts calls of expectText, not distinct members: a plural member adds five, one for each
    // number tried.
    int members = 0;

    // Judges one returned text. A missing text ends the check at once, since looking for
    // placeholders in it would only add noise; otherwise each absent placeholder and a leftover
    // hole are recorded separately.
    void expectText(const char* member, const char* key, const QString& text, const QStringList& mustContain = {})
    {
        ++members;
        const QString k = QString::fromLatin1(key);
        // A lookup that finds nothing hands back its key, or for plurals the key with ".other"
        // added: "a.b" comes back as "a.b" or "a.b.other". An English text that really ended in
        // ".other" would be reported too.
        if (text.isEmpty() || text == k || text.endsWith(QStringLiteral(".other"))) {
            failures.push_back(std::string(member) + " (" + key + "): no English text");
            return;
        }
        for (const QString& part : mustContain)
            if (!text.contains(part))
                failures.push_back(std::string(member) + " (" + key + "): does not use " + part.toStdString()
                                   + " in \"" + text.toStdString() + "\"");
        // This sees only the positional hole. A named hole left open shows up in the loop above,
        // because the value meant for it is absent from the text.
        if (text.contains(QStringLiteral("{}")))
            failures.push_back(std::string(member) + " (" + key + "): unfilled {} in \"" + text.toStdString() + "\"");
    }
};

// Each placeholder gets a distinct value so that a text that drops one is caught.
#define TR_V(a) QStringLiteral("<" #a ">")

// The included lists are made of macro calls, so each entry expands into checks inside this
// function. The macros must be defined before the include that uses them; a new kind of entry in
// the list needs its own macro here.
TEST_F(AppLocalizationsCatalogueTest, EveryMemberHasAnEnglishTextUsingItsPlaceholders)
{
#define TR_TEXT(member, key) expectText(#member, key, AppLocalizations::member());
#define TR_BRAND(member, key) expectText(#member, key, AppLocalizations::member(), {AppLocalizations::appName()});
// expectText sees only what the member returns; hasText also asks whether the key itself has a
// text.
#define TR_FALLBACK(member, key) \
    expectText(#member, key, AppLocalizations::member()); \
    EXPECT_TRUE(Localization::instance().hasText(QStringLiteral(key)));
// Forms for 0, 1 and 2 may put the number in words or leave it out, so they need only be present.
// From 3 on the digits must appear, and as plain digits: 12345 has to read "12345", so "12,345"
// would fail.
#define TR_PLURAL(member, key) \
    for (qint64 n : {0, 1, 2}) \
        expectText(#member, key, AppLocalizations::member(n)); \
    for (qint64 n : {3, 12345}) \
        expectText(#member, key, AppLocalizations::member(n), {QString::number(n)});
#define TR_POSITIONAL1(member, key) \
    expectText(#member, key, AppLocalizations::member(QStringLiteral("<p1>")), {QStringLiteral("<p1>")});
#define TR_POSITIONAL2(member, key) \
    expectText(#member, key, AppLocalizations::member(QStringLiteral("<p1>"), QStringLiteral("<p2>")), \
               {QStringLiteral("<p1>"), QStringLiteral("<p2>")});
// TR_V turns the placeholder's name into its value: an entry whose placeholder is count passes
// "<count>" and expects to find "<count>" in the text. The wider forms below do the same for each
// of their names.
#define TR_NAMED1(member, key, a) expectText(#member, key, AppLocalizations::member(TR_V(a)), {TR_V(a)});
#define TR_NAMED2(member, key, a, b) \
    expectText(#member, key, AppLocalizations::member(TR_V(a), TR_V(b)), {TR_V(a), TR_V(b)});
#define TR_NAMED3(member, key, a, b, c) \
    expectText(#member, key, AppLocalizations::member(TR_V(a), TR_V(b), TR_V(c)), {TR_V(a), TR_V(b), TR_V(c)});
#define TR_NAMED4(member, key, a, b, c, d) \
    expectText(#member, key, AppLocalizations::member(TR_V(a), TR_V(b), TR_V(c), TR_V(d)), \
               {TR_V(a), TR_V(b), TR_V(c), TR_V(d)});
#define TR_NAMED5(member, key, a, b, c, d, e) \
    expectText(#member, key, AppLocalizations::member(TR_V(a), TR_V(b), TR_V(c), TR_V(d), TR_V(e)), \
               {TR_V(a), TR_V(b), TR_V(c), TR_V(d), TR_V(e)});
#define TR_NAMED6(member, key, a, b, c, d, e, f) \
    expectText(#member, key, AppLocalizations::member(TR_V(a), TR_V(b), TR_V(c), TR_V(d), TR_V(e), TR_V(f)), \
               {TR_V(a), TR_V(b), TR_V(c), TR_V(d), TR_V(e), TR_V(f)});
// A key chosen at run time has an English text, plain or in plural forms.
#define TR_CHOSEN(key) \
    if (!Localization::instance().hasText(QStringLiteral(key)) && \
        Localization::instance().plural(QStringLiteral(key), 7) == QStringLiteral(key ".other")) \
        failures.push_back(std::string(key) + ": no English text");
#include "core/l10n/app_localizations_keys.inc"
#include "core/l10n/app_localizations_undef.inc"

// The name is both the argument and the key that expectText compares with, so a member that merely
// hands its argument back counts as having no text.
#define TR_FAMILY(member, name) \
    expectText(#member, name, AppLocalizations::member(QStringLiteral(name)));
#include "core/l10n/app_localizations_families.inc"
#include "core/l10n/app_localizations_undef.inc"

    // A floor that catches lists which expand to little or nothing; without it an empty list would
    // pass with no failures recorded.
    EXPECT_GT(members, 1400);
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

// Compares the raw JSON tree of each supported language with the English one, then loads the
// language through Localization as the program would.
TEST_F(AppLocalizationsCatalogueTest, EveryLanguageFileIsValidAndUsesOnlyKnownKeys)
{
    QFile english(QStringLiteral(":/assets/translations/en.json"));
    ASSERT_TRUE(english.open(QIODevice::ReadOnly));
    // Malformed JSON gives an empty object here, which would make the keys of each language show
    // up as unknown.
    const QJsonObject englishRoot = QJsonDocument::fromJson(english.readAll()).object();
    // Declared before it is assigned because the lambda calls itself through this variable, which
    // it holds by reference.
    std::function<void(const QJsonObject&, const QJsonObject&, const QString&, const QString&)> walk;
    walk = [&walk](const QJsonObject& node, const QJsonObject& reference, const QString& prefix, const QString& lang) {
        // A plural text carries the forms its language needs ("zero", "one", "two", "other"), whichever
        // of them English has; each form fills a subset of English's "other" placeholders.
        static const QStringList pluralForms{QStringLiteral("zero"), QStringLiteral("one"), QStringLiteral("two"),
                                             QStringLiteral("other")};
        // A node counts as plural when English has "other" and nothing but plural forms beside it.
        // {"one", "other"} is plural; {"other", "title"} is an ordinary group whose keys are
        // compared by name.
        bool plural = reference.contains(QStringLiteral("other"));
        for (auto r = reference.begin(); plural && r != reference.end(); ++r)
            plural = pluralForms.contains(r.key());
        // The loop runs over the translation's keys, not the English ones, so a key the
        // translation lacks is no error: English stands in for it.
        for (auto it = node.begin(); it != node.end(); ++it) {
            const QString key = prefix.isEmpty() ? it.key() : prefix + QLatin1Char('.') + it.key();
            if (plural) {
                EXPECT_TRUE(pluralForms.contains(it.key())) << lang.toStdString() << ": unknown form " << key.toStdString();
                static const QRegularExpression hole(QStringLiteral(R"(\{\w*\})"));
                const QString other = reference.value(QStringLiteral("other")).toString();
                // With English "{count} files", a form "One file" passes because it has no hole,
                // while "{n} files" fails because "other" has no {n}.
                for (auto m = hole.globalMatch(it->toString()); m.hasNext();) {
                    const QString p = m.next().captured(0);
                    EXPECT_TRUE(other.contains(p)) << lang.toStdString() << ": " << key.toStdString() << " fills " << p.toStdString();
                }
                // The forms of a plural are leaves and may leave placeholders out, so they must
                // not reach the exact comparison below.
                continue;
            }
            EXPECT_TRUE(reference.contains(it.key())) << lang.toStdString() << ": unknown key " << key.toStdString();
            if (it->isObject() && reference.value(it.key()).isObject())
                walk(it->toObject(), reference.value(it.key()).toObject(), key, lang);
            if (it->isString()) {
                // A translation fills the same placeholders as the English text.
                static const QRegularExpression placeholder(QStringLiteral(R"(\{\w*\})"));
                auto holes = [](const QString& text) {
                    QStringList found;
                    for (auto m = placeholder.globalMatch(text); m.hasNext();)
                        found << m.next().captured(0);
                    // Sorting lets a translation change the word order: "{a} of {b}" matches "{b}:
                    // {a}". Repeats still count, so using {a} twice where English has it once
                    // fails.
                    found.sort();
                    return found;
                };
                EXPECT_EQ(holes(it->toString()), holes(reference.value(it.key()).toString()))
                    << lang.toStdString() << ": " << key.toStdString();
            }
        }
    };
    for (const QString& language : Localization::supportedLanguages()) {
        QFile file(Localization::translationPath(language));
        // An ASSERT ends the whole test, so the languages after a file that cannot be opened or
        // parsed are not looked at in that run.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << language.toStdString();
        QString error;
        const auto translation = Translation::parse(file.readAll(), &error);
        ASSERT_TRUE(translation.has_value()) << language.toStdString() << ": " << error.toStdString();
        // The parse above read the file to its end. Without going back to the start the next
        // readAll would return nothing, and walk would pass without visiting a key.
        file.seek(0);
        walk(QJsonDocument::fromJson(file.readAll()).object(), englishRoot, QString(), language);
        EXPECT_TRUE(Localization::instance().load(language)) << language.toStdString();
        // Whatever the language holds, a member never shows its key.
        EXPECT_NE(AppLocalizations::notificationOpenFolder(), QStringLiteral("notification.openFolder"));
        EXPECT_NE(AppLocalizations::commonCancel(), QStringLiteral("common.cancel"));
    }
}

TEST_F(AppLocalizationsCatalogueTest, TranslatedTextsShowAndTheRestFallsBackToEnglish)
{
    struct Case {
        const char* language;
        QString cancel;
        QString home;
    };
    // QString reads these literals as UTF-8, so this source file must stay saved in that encoding.
    for (const Case& c : std::vector<Case>{{"de", "Abbrechen", "Start"},
                                           {"ja", "キャンセル", "ホーム"},
                                           {"ar", "إلغاء", "الرئيسية"},
                                           {"zh", "取消", "首页"}}) {
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(c.language)));
        EXPECT_EQ(AppLocalizations::commonCancel(), c.cancel) << c.language;
        EXPECT_EQ(AppLocalizations::navHome(), c.home) << c.language;
        EXPECT_TRUE(AppLocalizations::trayQuit().contains(AppLocalizations::appName())) << c.language;
        // Key by key: the file's own text where it has one, English where it has none.
        QFile file(Localization::translationPath(QString::fromLatin1(c.language)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Parsed apart from Localization, this holds the language's own texts with no English
        // behind them, which shows which of the two the member should return.
        const std::optional<Translation> own = Translation::parse(file.readAll());
        ASSERT_TRUE(own.has_value());
        // The literal repeats the English text of home.urlHint. If that text changes in en.json,
        // it must change here as well, or languages without their own text fail.
        EXPECT_EQ(AppLocalizations::homeUrlHint(),
                  own->text(QStringLiteral("home.urlHint")).value_or(QStringLiteral("Paste a link to a video, playlist or post")))
            << c.language;
    }
}

} // namespace
