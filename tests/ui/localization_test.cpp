// The text lookups against small translation files: fallbacks, placeholders, references, plural
// forms and the choice of language.
#include "core/config/brand_config.h"
#include "core/l10n/app_localizations.h"
#include "core/l10n/localization.h"
#include "core/storage/preferences_store.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>
#include "support/test_paths.h"

using namespace tarvo;

namespace {

// Drives one process-wide Localization instance through a set folder, a loaded language and then
// lookups compared with exact strings. Setup points the instance at the fixture folder and loads
// English. Teardown clears the folder and unloads, so neither choice reaches the next test. A test
// that needs the embedded texts clears the folder itself and loads again, as a lookup answers from
// what was last loaded. The AppLocalizations members checked near the end draw on the same
// instance, so their results change with the folder and language too.
class LocalizationTest : public test::TempEnvTest {
protected:
    void SetUp() override
    {
        // The folder is set before the load, so that the load reads the fixtures and not the
        // embedded texts.
        Localization::setTranslationsFolder((tarvo::test::fixturesDir() + QStringLiteral("/ui/translations")));
        Localization::instance().load(QStringLiteral("en"));
    }
    void TearDown() override
    {
        // An empty folder name means the embedded texts. The instance outlives the fixture, so
        // without this reset the fixture folder would stay in force for tests that run later.
        Localization::setTranslationsFolder(QString());
        Localization::instance().unload();
    }
    // Keys go through Latin-1, which is enough for the plain ASCII keys used here. Texts with
    // other letters appear only as expected values.
    static QString tr(const char* key, const QStringList& positional = {}, const TrNamedArgs& named = {})
    {
        return Localization::instance().tr(QString::fromLatin1(key), positional, named);
    }
};

// Covers one rule per row. Positional values fill each {} from left to right: a missing value
// leaves its {} in place and a surplus one is dropped. Inserted text is not scanned again, so the
// value "{}" followed by "b" gives "{} and b". A named value fills each place that bears its name,
// and a name without a value stays in braces. A reference to a key that does not exist leaves the
// key's name in the text, and an unknown key comes back as it is, whatever arguments came with it.
// Values such as $1 and \0 must come through literally, not as replacement patterns.
TEST_F(LocalizationTest, TextLookupCases)
{
    struct Case {
        const char* key;
        QStringList positional;
        TrNamedArgs named;
        QString expected;
    };
    const std::vector<Case> cases{
        {"common.cancel", {}, {}, "Cancel"},
        {"home.progress", {}, {{"done", "3"}, {"total", "10"}}, "Top-level 3/10"},
        {"home.pair", {"a"}, {}, "a and {}"},
        {"home.pair", {"a", "b", "c"}, {}, "a and b"},
        {"home.pair", {"{}", "b"}, {}, "{} and b"},
        {"home.repeat", {}, {{"name", "Ann"}}, "Ann, again Ann"},
        {"home.repeat", {}, {}, "{name}, again {name}"},
        {"home.repeat", {}, {{"other", "x"}}, "{name}, again {name}"},
        {"home.seeAlso", {}, {}, "Press Cancel to stop"},
        {"home.upper", {}, {}, "CANCEL now"},
        {"home.lower", {}, {}, "cancel now"},
        {"home.capitalize", {}, {}, "Files here"},
        {"home.paren", {}, {}, "OK."},
        {"home.missingRef", {}, {}, "See home.nothing"},
        {"home.emptyRef", {}, {}, "Empty @:common.empty ref"},
        {"home.oddModifier", {}, {}, "OK!"},
        {"home.unknownKey", {"x"}, {{"a", "b"}}, "home.unknownKey"},
        {"home.cleared", {}, {}, "home.cleared"}, // a plural object is not a text
        {"home.pair", {"$1", "\\0"}, {}, "$1 and \\0"},
    };
    // EXPECT and not ASSERT, so one wrong row does not hide the others; the key names the row that
    // failed.
    for (const Case& c : cases)
        EXPECT_EQ(tr(c.key, c.positional, c.named), c.expected) << c.key;
}

TEST_F(LocalizationTest, ASelfReferenceEndsInsteadOfRecursingForever)
{
    // The prefix shows that the reference was expanded more than once, and the length limit shows
    // that expansion stopped. The exact depth is left open, so it can change without breaking this
    // test.
    const QString text = tr("home.cycle");
    EXPECT_TRUE(text.startsWith(QStringLiteral("x x ")));
    EXPECT_LT(text.size(), 200);
}

TEST_F(LocalizationTest, WholeNumbersAreWrittenWithoutGrouping)
{
    // The number is turned to text before it reaches the lookup, so TrArg decides its look: 12345
    // and not 12,345, and the sign of -42 is kept.
    EXPECT_EQ(tr("home.progress", {}, {{"done", TrArg(12345).text()}, {"total", TrArg(qint64(-42)).text()}}),
              QStringLiteral("Top-level 12345/-42"));
}

// The form follows the exact number: 0, 1 and 2 take a form of their own where the text has one,
// and other counts take "other". So 21 and -1 read "other" in English. With "other" as the only
// form, 1 gives "1 items". If the needed form is missing and there is no "other", the result is
// the key with ".other" added, as for home.noOther with 5.
TEST_F(LocalizationTest, PluralFormsAreChosenByCountAlone)
{
    struct Case {
        const char* language;
        const char* key;
        qint64 count;
        QString expected;
    };
    const std::vector<Case> cases{
        {"en", "home.cleared", 0, "Nothing cleared"},
        {"en", "home.cleared", 1, "One cleared"},
        {"en", "home.cleared", 2, "Two cleared"},
        {"en", "home.cleared", 3, "3 cleared (3)"},
        {"en", "home.cleared", 21, "21 cleared (21)"},
        {"en", "home.cleared", -1, "-1 cleared (-1)"},
        {"en", "home.onlyOther", 0, "0 items"},
        {"en", "home.onlyOther", 1, "1 items"},
        {"en", "home.noOther", 1, "one"},
        {"en", "home.noOther", 5, "home.noOther.other"},
        {"en", "home.absent", 5, "home.absent.other"},
        // German has its own "one" and "other" and no "zero" or "two": those fall to "other",
        // never to English.
        {"de", "home.cleared", 1, "Einer gelöscht"},
        {"de", "home.cleared", 0, "0 gelöscht"},
        {"de", "home.cleared", 2, "2 gelöscht"},
        {"de", "home.cleared", 5, "5 gelöscht"},
        // A plural German lacks entirely comes from English.
        {"de", "home.onlyOther", 7, "7 items"},
    };
    for (const Case& c : cases) {
        // Rows switch between English and German, so the language is loaded anew for each one.
        Localization::instance().load(QString::fromLatin1(c.language));
        // The count is passed twice: as a number it picks the form, and as the named value it
        // fills the text. Picking a form needs only the first.
        EXPECT_EQ(Localization::instance().plural(QString::fromLatin1(c.key), c.count,
                                                  {{QStringLiteral("count"), QString::number(c.count)}}),
                  c.expected)
            << c.language << " " << c.key << " " << c.count;
    }
}

// A count read through tr() takes its form for that number wherever it is given (named "count" or
// first positional), in the language shown; a count that is no number reads the "other" form.
TEST_F(LocalizationTest, ACountReadThroughTrTakesItsFormForThatNumber)
{
    // Turns from the fixtures to the embedded texts. The loads in the loop below then read those,
    // which is why French and Japanese load here although their fixture files do not.
    Localization::setTranslationsFolder(QString());
    struct Case {
        const char* language;
        const char* key;
        // Text and not a number, because a count can be open-ended: "12+" is shown as given and
        // reads the "other" form, "12+ playlists".
        QString count;
        bool positional;
        QString expected;
    };
    const std::vector<Case> cases{
        {"en", "youtubeSearch.resultsCount", "1", false, "1 result"},
        {"en", "youtubeSearch.resultsCount", "4", false, "4 results"},
        {"en", "support.faqCount", "1", true, "1 question"},
        {"en", "support.faqCount", "60", true, "60 questions"},
        {"en", "batchOps.deleteConfirmTitle", "1", false, "Delete 1 download?"},
        {"en", "home.preparingBatch", "2", false, "Preparing 2 downloads…"},
        {"en", "diagnostics.timeSpanHours", "1", false, "1 hour"},
        {"en", "youtubePlaylistSurface.playlistCount", "12+", false, "12+ playlists"},
        {"de", "qualityDialog.countImage", "1", false, "1 Bild"},
        {"de", "qualityDialog.countImage", "3", false, "3 Bilder"},
        {"fr", "assistant.messageCount", "1", false, "1 message"},
        {"pt", "batchOps.successMove", "1", false, "1 download movido"},
        {"ja", "youtubePlaylist.videosCount", "1", false, "動画 1 本"},
        {"en", "playlistExecution.cancelRemainingPosts", "1", false, "1 post remains."},
        {"en", "converter.studio.transcribe.etaMinutes", "1", false, "About 1 minute"},
        {"en", "converter.studio.transcribe.etaMinutes", "4", false, "About 4 minutes"},
        {"fr", "playlist.manage.addItemsConfirm", "1", false, "Ajouter 1 élément"},
        {"ar", "studioLibrarySurface.searchFiles", "2", false, "البحث في ملفين"},
        {"ru", "settings.concurrentDownloadsSubtitle", "1", false, "Не более 1 загрузки одновременно"},
    };
    for (const Case& c : cases) {
        // A failed load would still answer in English and give misleading mismatches, so the test
        // stops here instead.
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(c.language)));
        const QString key = QString::fromLatin1(c.key);
        // The two calls differ only in how the count arrives, as the first positional value or
        // under the name "count".
        const QString text = c.positional ? Localization::instance().tr(key, {c.count})
                                          : Localization::instance().tr(key, {}, {{QStringLiteral("count"), c.count}});
        EXPECT_EQ(text, c.expected) << c.language << " " << c.key << " " << c.count.toStdString();
    }
}

TEST_F(LocalizationTest, AMissingTextFallsBackToEnglishKeyByKey)
{
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("de")));
    // Three outcomes in turn: German has the text, only English has it, and neither has it, which
    // yields the key.
    EXPECT_EQ(tr("common.cancel"), QStringLiteral("Abbrechen"));
    EXPECT_EQ(tr("notification.openFolder"), QStringLiteral("Open folder"));
    EXPECT_EQ(tr("common.nowhere"), QStringLiteral("common.nowhere"));
}

TEST_F(LocalizationTest, ABrokenTranslationFileFallsBackToEnglish)
{
    for (const char* language : {"fr", "es", "ja"}) { // invalid JSON, not an object, missing file
        // A failed load reports false and leaves an error text, yet the requested language still
        // becomes the current one while lookups answer in English. Code that needs to know whether
        // the load worked must use the result, not language().
        EXPECT_FALSE(Localization::instance().load(QString::fromLatin1(language))) << language;
        EXPECT_FALSE(Localization::instance().lastLoadError().isEmpty()) << language;
        EXPECT_EQ(Localization::instance().language(), QString::fromLatin1(language));
        EXPECT_EQ(tr("common.cancel"), QStringLiteral("Cancel")) << language;
    }
}

TEST_F(LocalizationTest, LookupsBeforeLoadingYieldTheirKeys)
{
    Localization::instance().unload();
    EXPECT_EQ(AppLocalizations::commonCancel(), QStringLiteral("common.cancel"));
    EXPECT_EQ(AppLocalizations::notificationOpenFolder(), QStringLiteral("notification.openFolder"));
    // The app name comes from the brand configuration and not from a translation file, so it is
    // there even with nothing loaded.
    EXPECT_FALSE(AppLocalizations::appName().isEmpty());
    EXPECT_EQ(AppLocalizations::appName(), BrandConfig::current().displayName());
}

TEST_F(LocalizationTest, LanguageChoice)
{
    // Case and region are ignored, with either _ or - as separator: AR_eg gives ar. The older code
    // "in" maps to "id", and a language that is not offered, such as nl, gives en.
    const std::vector<std::pair<QString, QString>> cases{
        {"pt_BR", "pt"}, {"pt-BR", "pt"}, {"in", "id"}, {"in_ID", "id"}, {"nl_NL", "en"}, {"zh_Hans_CN", "zh"},
        {"de", "de"}, {"C", "en"}, {"", "en"}, {"AR_eg", "ar"}};
    for (const auto& [locale, expected] : cases)
        EXPECT_EQ(Localization::resolveLanguage(locale), expected) << locale.toStdString();

    PreferencesStore store(env.path("prefs.json"));
    // Nothing is saved in the store yet, so the system locale decides. After setLanguage below,
    // the saved "de" wins over ja_JP.
    EXPECT_EQ(Localization::chooseLanguage(&store, QStringLiteral("pt_BR")), QStringLiteral("pt"));
    QString announced;
    // The lambda writes to a local variable while its receiver is the long-lived instance. The
    // single-shot connection ends with the first signal, so later language changes do not write to
    // a variable that is gone.
    QObject::connect(&Localization::instance(), &Localization::languageChanged, &Localization::instance(),
                     [&announced](const QString& l) { announced = l; }, Qt::SingleShotConnection);
    Localization::instance().setLanguage(QStringLiteral("de"), &store);
    EXPECT_EQ(announced, QStringLiteral("de"));
    EXPECT_EQ(store.getString(QStringLiteral("locale")), QStringLiteral("de"));
    EXPECT_EQ(Localization::chooseLanguage(&store, QStringLiteral("ja_JP")), QStringLiteral("de"));
    EXPECT_EQ(tr("common.cancel"), QStringLiteral("Abbrechen"));
}

TEST_F(LocalizationTest, KeyChoosingAndBuildingMembers)
{
    // Against the embedded English texts.
    Localization::setTranslationsFolder(QString());
    Localization::instance().load(QStringLiteral("en"));
    struct SpanCase {
        // Each field is the whole span in its own unit, not a remainder: 80 hours come as 3 days,
        // 80 hours and 4800 minutes. The largest unit that is not zero names the span, so 1439
        // minutes read "23 hours" and 1440 read "1 day".
        qint64 days, hours, minutes;
        QString expected;
    };
    for (const SpanCase& c : std::vector<SpanCase>{{0, 0, 59, "59 minutes"},
                                                   {0, 1, 60, "1 hour"},
                                                   {0, 23, 23 * 60 + 59, "23 hours"},
                                                   {1, 24, 24 * 60, "1 day"},
                                                   {3, 80, 80 * 60, "3 days"}})
        EXPECT_EQ(AppLocalizations::diagnosticsTimeSpan(c.days, c.hours, c.minutes), c.expected) << c.minutes;

    EXPECT_EQ(AppLocalizations::youtubeExploreCategory(QStringLiteral("music")), QStringLiteral("music"));
    EXPECT_EQ(AppLocalizations::youtubeExploreCategory(QStringLiteral("K-Pop")), QStringLiteral("K-Pop"));
    EXPECT_EQ(AppLocalizations::youtubeExploreTopic(QStringLiteral("AI & ChatGPT")), QStringLiteral("AI & ChatGPT"));
    EXPECT_EQ(AppLocalizations::youtubeExploreTopic(QStringLiteral("Unknown")), QStringLiteral("Unknown"));
    // A dotted key is looked up as it stands, while a short name belongs under "contextMenu.". For
    // the short name the check only rules out the bare key, leaving the wording free.
    EXPECT_EQ(AppLocalizations::contextMenuLabel(QStringLiteral("common.playlist")), QStringLiteral("Playlist"));
    EXPECT_NE(AppLocalizations::contextMenuLabel(QStringLiteral("copyUrl")), QStringLiteral("contextMenu.copyUrl"));
    // The flag chooses the noun: true speaks of posts, false of items.
    EXPECT_EQ(AppLocalizations::playlistExecutionCancelCompleted(3, 10, true),
              QStringLiteral("3 of 10 posts are already downloaded."));
    EXPECT_EQ(AppLocalizations::playlistExecutionCancelCount(4, false), QStringLiteral("4 items will not be downloaded."));
    EXPECT_EQ(AppLocalizations::homeCleared(0), QStringLiteral("Nothing to clear"));
    EXPECT_EQ(AppLocalizations::homeCleared(1), QStringLiteral("Cleared 1 download"));
    EXPECT_EQ(AppLocalizations::homeCleared(7), QStringLiteral("Cleared 7 downloads"));
    // Built from the current brand's name, so the check holds whichever brand is configured.
    EXPECT_EQ(AppLocalizations::trayQuit(), QStringLiteral("Quit ") + BrandConfig::current().displayName());

    // The closing-to-tray text keeps its own English when no file has it.
    Localization::setTranslationsFolder((tarvo::test::fixturesDir() + QStringLiteral("/ui/translations")));
    Localization::instance().load(QStringLiteral("en"));
    EXPECT_EQ(AppLocalizations::settingsCloseToTray(),
              QStringLiteral("Keep running in the system tray when closing the window"));
}

} // namespace
