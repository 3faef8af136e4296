/*
 * Checks the JSON texts in which download plans are stored and the rules for reading them back. A
 * RetryDownloadPlan is written as a flat version 1 object without a "kind" key, while a
 * GalleryDownloadPlan carries its kind and version 2, which keeps one reader from accepting the
 * other's text. Most tests write a plan, read it again and compare the two, or feed a hand-made
 * text to tryFromJsonString and expect defaults or no plan. The later tests compare against a
 * complete stored text, so a renamed or moved key shows up even if the new writer and reader agree
 * with each other.
 */
#include "features/downloads/domain/entities/gallery_download_plan.h"
#include "features/downloads/domain/entities/retry_download_plan.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

// A text that does not parse gives an empty object. Looking up a key in it yields an undefined
// value, for which isNull() is false, so the isNull checks below prove that the key was really
// written.
QJsonObject parse(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

// Gives every stored field a value other than its default. A field that the writer or the reader
// forgot would come back as its default, and the comparison would catch it; with a default value
// here it would slip through. A new stored field therefore needs a line in this function.
RetryDownloadPlan fullPlan()
{
    RetryDownloadPlan p;
    p.format = QStringLiteral("bv*[height<=1080]+ba/b");
    p.sortOptions = QStringLiteral("res,codec:avc");
    p.videoFormat = QStringLiteral("mp4");
    p.audioFormat = QStringLiteral("m4a");
    p.audioBitrateKbps = 192;
    p.mergeFormatPriority = QStringLiteral("mp4/mkv");
    p.remuxVideo = QStringLiteral("mkv");
    p.recodeVideo = QStringLiteral("mp4");
    p.extractAudio = true;
    p.enforceUniversalPlaybackProfile = true;
    p.maxVideoHeight = 2160;
    p.targetVideoHeight = 1080;
    p.forceKeyframesAtCuts = true;
    p.skipDownload = true;
    p.youtubeAvailability = QStringLiteral("needs_auth");
    p.subtitlesEnabled = true;
    p.subtitlesLanguages = {QStringLiteral("de"), QStringLiteral("fr")};
    p.subtitlesFormat = QStringLiteral("vtt");
    // The plan is partly grouped into postProcessing, route, linkFilters and transfer and partly
    // flat, so these chains mix both levels. The stored text has no such grouping.
    p.postProcessing.embedSubtitles = p.includeAutoSubs = p.autoSubsOnly = p.requireSubtitles = true;
    p.postProcessing.writeThumbnail = p.postProcessing.embedThumbnail = true;
    p.postProcessing.embedMetadata = p.postProcessing.embedChapters = true;
    p.postProcessing.sponsorBlockEnabled = true;
    p.postProcessing.sponsorBlockAction = QStringLiteral("remove");
    p.postProcessing.sponsorBlockCategories = {QStringLiteral("intro"), QStringLiteral("outro")};
    p.postProcessing.forceRemux = p.splitChapters = p.liveFromStart = p.isLiveStream = true;
    p.requireProcessTreeContainment = true;
    // This flag is on by default, so false is the value that shows it was stored.
    p.tiktokRemoveWatermark = false;
    p.route.proxyUrl = QStringLiteral("socks5://127.0.0.1:1080");
    p.route.geoBypass = true;
    p.route.geoBypassCountry = QStringLiteral("DE");
    p.archiveEnabled = true;
    p.archiveFile = QStringLiteral("/tmp/archive.txt");
    p.linkFilters.dateAfter = QStringLiteral("20240101");
    p.linkFilters.dateBefore = QStringLiteral("20241231");
    p.linkFilters.minDuration = 10;
    p.linkFilters.maxDuration = 3600;
    p.transfer.socketTimeout = 45;
    p.transfer.maxRetries = 7;
    p.transfer.httpChunkSizeMb = 20;
    p.numSegments = 8;
    // Larger than a 32-bit integer can hold, whose maximum is 2,147,483,647. Cut to 32 bits it
    // would come back as 705,032,704.
    p.speedLimitBytes = 5'000'000'000LL;
    p.customPostprocessorArgs = QStringLiteral("-movflags +faststart");
    // The first section ends 999 microseconds past a whole millisecond on purpose, to show what
    // storing in milliseconds does to it.
    p.selectedChapterRanges = QList<TimeRange>{{0us, 5'000'999us}, {61'000ms, 120'500ms}};
    return p;
}

} // namespace

TEST(RetryDownloadPlanTest, RoundTripsEveryStoredFieldAndDropsTheMemoryOnlyOnes)
{
    // The five fields set next live only in memory: the cookie sources, the resolved media info
    // and the URL override must not reach the stored text.
    RetryDownloadPlan plan = fullPlan();
    plan.cookiesFile = QStringLiteral("/tmp/cookies.txt");
    plan.cookiesNetscapeContent = QStringLiteral("# Netscape HTTP Cookie File\n.example.com\tTRUE\t/\tTRUE\t0\tSID\tsecret");
    plan.cookiesFromBrowser = QStringLiteral("firefox");
    plan.resolvedMediaInfoJson = QStringLiteral("{\"id\":\"x\"}");
    plan.sourceUrlOverride = QStringLiteral("https://example.com/watch");

    const QString text = plan.toJsonString();
    // The list mixes key names with pieces of the values, such as the browser name, so a value
    // written under some other key is found too. "kind" is there because its presence alone makes
    // the reader refuse a retry plan.
    for (const char* secret : {"cookiesFile", "cookiesNetscapeContent", "cookiesFromBrowser", "resolvedMediaInfoJson",
                               "sourceUrlOverride", "secret", "firefox", "kind"})
        EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret;
    // Compared as text because a parsed object would not show the order of the keys.
    EXPECT_TRUE(text.startsWith(QStringLiteral("{\"version\":1,\"format\":")));
    // Pins the number of keys, so a field added to the writer has to be counted here and ought to
    // be set in fullPlan as well.
    EXPECT_EQ(parse(text).size(), 52); // version + 51 stored fields

    const auto read = RetryDownloadPlan::tryFromJsonString(text);
    ASSERT_TRUE(read.has_value());
    RetryDownloadPlan expected = fullPlan();
    // Sections come back to the millisecond.
    expected.selectedChapterRanges = QList<TimeRange>{{0us, 5'000ms}, {61'000ms, 120'500ms}};
    EXPECT_EQ(*read, expected);
    EXPECT_EQ(read->speedLimitBytes, 5'000'000'000LL);
}

TEST(RetryDownloadPlanTest, AbsentFieldsWriteNullAndReadBackAsDefaults)
{
    const QJsonObject written = parse(RetryDownloadPlan{}.toJsonString());
    // The key is present with a null value rather than left out.
    EXPECT_TRUE(written.value(QStringLiteral("format")).isNull());
    EXPECT_TRUE(written.value(QStringLiteral("selectedChapterRanges")).isNull());

    // The version is the only key that a readable plan needs; all the rest falls back to the
    // defaults of a newly made plan.
    const auto plan = RetryDownloadPlan::tryFromJsonString(QStringLiteral("{\"version\":1}"));
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(*plan, RetryDownloadPlan{});
    // The defaults are also spelled out one by one, because the comparison above would still pass
    // if the struct's own defaults changed, and with them the meaning of older texts that lack
    // these keys.
    EXPECT_TRUE(plan->tiktokRemoveWatermark);
    EXPECT_EQ(plan->subtitlesLanguages, QStringList{QStringLiteral("en")});
    EXPECT_EQ(plan->subtitlesFormat, QStringLiteral("srt"));
    EXPECT_EQ(plan->postProcessing.sponsorBlockAction, QStringLiteral("skip"));
    EXPECT_EQ(plan->postProcessing.sponsorBlockCategories, QStringList{QStringLiteral("sponsor")});
    EXPECT_EQ(plan->transfer.socketTimeout, 30);
    EXPECT_EQ(plan->transfer.maxRetries, 3);
    EXPECT_EQ(plan->transfer.httpChunkSizeMb, 10);
    EXPECT_EQ(plan->numSegments, 1);
    EXPECT_EQ(plan->customPostprocessorArgs, QString());
    EXPECT_FALSE(plan->selectedChapterRanges.has_value());

    // Explicit nulls take defaults too.
    const auto nulls = RetryDownloadPlan::tryFromJsonString(
        QStringLiteral("{\"version\":1,\"socketTimeout\":null,\"subtitlesLanguages\":null}"));
    // ASSERT guards the dereferences that follow; with no plan they would be undefined.
    ASSERT_TRUE(nulls.has_value());
    EXPECT_EQ(nulls->transfer.socketTimeout, 30);
    EXPECT_EQ(nulls->subtitlesLanguages, QStringList{QStringLiteral("en")});
}

TEST(RetryDownloadPlanTest, RejectsTextsThatAreNotVersionOneYtDlpPlans)
{
    // One wrong field refuses the whole plan instead of falling back to a default. The height
    // 720.5 is not a whole number, 3000000000 does not fit a 32-bit integer, and "true" in quotes
    // is a string, not a bool. A "kind" key is refused even when its value is null, so its
    // presence counts and not its content. The version must be the number 1, not the string "1".
    const char* rejected[] = {
        "",
        "not json",
        "[1]",
        "{}",
        "{\"version\":2}",
        "{\"version\":\"1\"}",
        "{\"version\":1,\"kind\":\"x\"}",
        "{\"version\":1,\"kind\":null}",
        "{\"version\":1,\"maxVideoHeight\":720.5}",
        "{\"version\":1,\"maxRetries\":3000000000}",
        "{\"version\":1,\"extractAudio\":\"true\"}",
        "{\"version\":1,\"format\":5}",
        "{\"version\":1,\"subtitlesLanguages\":\"en\"}",
        "{\"version\":1,\"selectedChapterRanges\":[[0,\"a\"]]}",
        "{\"version\":1,\"selectedChapterRanges\":{}}",
    };
    for (const char* text : rejected)
        EXPECT_FALSE(RetryDownloadPlan::tryFromJsonString(QString::fromUtf8(text)).has_value()) << text;
    // Having no stored text at all is a valid call and gives no plan, like the empty string.
    EXPECT_FALSE(RetryDownloadPlan::tryFromJsonString(std::nullopt).has_value());

    GalleryDownloadPlan gallery;
    // The file name is filled in because a gallery plan without one is not readable, so the text
    // refused below is a proper gallery text and not merely a broken one.
    gallery.outputFilename = QStringLiteral("clip");
    EXPECT_FALSE(RetryDownloadPlan::tryFromJsonString(gallery.toJsonString()).has_value());
}

TEST(RetryDownloadPlanTest, ListsKeepTheirTextElementsAndSectionsTheirPairs)
{
    // Lists are read more leniently than single fields. The 5 among the languages is skipped, and
    // so are the sections that are not pairs, [1,2,3] and "x". A pair with a wrong element, such
    // as [0,"a"] in the test above, refuses the whole plan instead.
    const auto plan = RetryDownloadPlan::tryFromJsonString(QStringLiteral(
        "{\"version\":1,\"subtitlesLanguages\":[\"en\",5,\"de\"],\"sponsorBlockCategories\":[],"
        "\"selectedChapterRanges\":[[0,5000],[1,2,3],\"x\",[7000,9000]]}"));
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->subtitlesLanguages, (QStringList{QStringLiteral("en"), QStringLiteral("de")}));
    // A stored empty list stays empty. Only an absent or null list turns into the default, which
    // here would be "sponsor".
    EXPECT_TRUE(plan->postProcessing.sponsorBlockCategories.isEmpty());
    // The sections are optional themselves, so their presence is asserted before they are
    // dereferenced.
    ASSERT_TRUE(plan->selectedChapterRanges.has_value());
    EXPECT_EQ(*plan->selectedChapterRanges, (QList<TimeRange>{{0ms, 5000ms}, {7000ms, 9000ms}}));
}

TEST(RetryDownloadPlanTest, CopyRulesForAuthenticationAndBrowserOverrides)
{
    // Starts from a plan with all five memory-only fields set, so that a copy which forgets to
    // clear one of them can be noticed.
    RetryDownloadPlan plan = fullPlan();
    plan.cookiesFile = QStringLiteral("/tmp/a.txt");
    plan.cookiesNetscapeContent = QStringLiteral("cookie text");
    plan.cookiesFromBrowser = QStringLiteral("chrome");
    plan.resolvedMediaInfoJson = QStringLiteral("{}");
    plan.sourceUrlOverride = QStringLiteral("https://example.com/v");

    // The new cookie file takes the place of every earlier login source: the browser name and the
    // cookie text are cleared along with it. The resolved media info and the URL override go too,
    // so nothing obtained under the earlier login is carried over.
    const RetryDownloadPlan authed = plan.withAuthentication(QStringLiteral("/tmp/b.txt"), std::nullopt);
    EXPECT_EQ(authed.cookiesFile, QStringLiteral("/tmp/b.txt"));
    EXPECT_FALSE(authed.cookiesFromBrowser.has_value());
    EXPECT_FALSE(authed.cookiesNetscapeContent.has_value());
    EXPECT_FALSE(authed.resolvedMediaInfoJson.has_value());
    EXPECT_FALSE(authed.sourceUrlOverride.has_value());
    // Once the cookies are removed nothing else may differ from the stored fields, which shows
    // that withAuthentication left those alone.
    EXPECT_EQ(authed.withoutCookies(), fullPlan());

    // The original plan still has its media info and URL override, so this shows that
    // withoutCookies clears these two as well.
    EXPECT_EQ(plan.withoutCookies(), fullPlan());

    // Not given keeps; given as none clears; the two flags ignore "not given".
    const RetryDownloadPlan kept = plan.copyWithBrowserOverrides({});
    EXPECT_EQ(kept, plan);
    // An optional that is passed but holds no text means "set to none", while a member left out of
    // the braces means "keep". Confusing the two would either wipe fields that nobody named or
    // make clearing impossible.
    const RetryDownloadPlan cleared = plan.copyWithBrowserOverrides(
        {.format = std::optional<QString>{}, .cookiesFile = std::optional<QString>{}});
    EXPECT_FALSE(cleared.format.has_value());
    EXPECT_FALSE(cleared.cookiesFile.has_value());
    // Not named in the call, so it survives even though the cookie file next to it was cleared.
    // The three cookie sources are overridden separately here, unlike in withAuthentication.
    EXPECT_EQ(cleared.cookiesFromBrowser, QStringLiteral("chrome"));
    EXPECT_TRUE(cleared.extractAudio);
    // The designators have to follow the order in which the members are declared, so a new one
    // must be put in its right place.
    const RetryDownloadPlan set = plan.copyWithBrowserOverrides(
        {.format = QStringLiteral("best"), .extractAudio = false, .sourceUrlOverride = QStringLiteral("https://b")});
    EXPECT_EQ(set.format, QStringLiteral("best"));
    EXPECT_FALSE(set.extractAudio);
    // forceKeyframesAtCuts is not given and keeps the plan's true, while extractAudio, given as
    // false, changes from true to false.
    EXPECT_TRUE(set.forceKeyframesAtCuts);
    EXPECT_EQ(set.sourceUrlOverride, QStringLiteral("https://b"));
    EXPECT_EQ(set.cookiesFile, QStringLiteral("/tmp/a.txt"));
}

TEST(GalleryDownloadPlanTest, WritesVersionTwoAndRoundTrips)
{
    // Filled by position, so the order of the struct's members matters here. The last two values
    // are the missing proxy and hasProxySnapshot, set to true to match what reading a version 2
    // text gives.
    GalleryDownloadPlan plan{QStringLiteral("post"), QStringLiteral("browser-items:2,5"), 6, true, false,
                             QStringLiteral("m4a"), 160, std::nullopt, true};
    const QString text = plan.toJsonString();
    // The whole text is compared, which fixes both the keys and their order. hasProxySnapshot has
    // no key of its own: the null proxyUrl in a version 2 text stands for it.
    EXPECT_EQ(text, QStringLiteral("{\"kind\":\"gallerydl\",\"version\":2,\"outputFilename\":\"post\","
                                   "\"range\":\"browser-items:2,5\",\"expectedItemCount\":6,\"imageOnly\":true,"
                                   "\"videoOnly\":false,\"audioFormat\":\"m4a\",\"audioBitrateKbps\":160,"
                                   "\"proxyUrl\":null}"));
    EXPECT_EQ(GalleryDownloadPlan::tryFromJsonString(text), plan);
    // The number goes in front of the stored name, here 12 and "post" giving "d12_post".
    EXPECT_EQ(plan.outputFilenameForDownload(12), QStringLiteral("d12_post"));

    const GalleryDownloadPlan narrowed = plan.withRange(QStringLiteral("browser-items:5"));
    EXPECT_EQ(narrowed.range, QStringLiteral("browser-items:5"));
    // Putting the first range back gives an equal plan, so withRange changed nothing but the
    // range.
    EXPECT_EQ(narrowed.withRange(plan.range), plan);
}

TEST(GalleryDownloadPlanTest, ReadingRules)
{
    // The audio format is trimmed and lower-cased on reading, so " MP3 " becomes "mp3". The file
    // name is not touched, though it must hold more than white space.
    const auto mp3 = GalleryDownloadPlan::tryFromJsonString(QStringLiteral(
        "{\"kind\":\"gallerydl\",\"version\":2,\"outputFilename\":\" clip \",\"expectedItemCount\":1,"
        "\"audioFormat\":\" MP3 \"}"));
    ASSERT_TRUE(mp3.has_value());
    EXPECT_EQ(mp3->audioFormat, QStringLiteral("mp3"));
    EXPECT_EQ(mp3->outputFilename, QStringLiteral(" clip ")); // stored untrimmed
    // Fields missing from the text take their defaults: a flag is off and the range is not set.
    EXPECT_FALSE(mp3->imageOnly);
    EXPECT_FALSE(mp3->range.has_value());

    // The required fields are a non-blank file name and an item count of at least 1. The audio
    // format must be one that the reader knows, which "aac" is not, and a bitrate of 0 is refused
    // rather than taken as "not set". A number in place of a text or a bool is refused as well, as
    // is a text without a "kind".
    const char* rejected[] = {
        "{\"kind\":\"gallerydl\",\"version\":2,\"outputFilename\":\"a\",\"expectedItemCount\":1,\"audioFormat\":\"aac\"}",
        "{\"kind\":\"gallerydl\",\"version\":2,\"outputFilename\":\"a\",\"expectedItemCount\":1,\"audioBitrateKbps\":0}",
        "{\"kind\":\"gallerydl\",\"version\":2,\"outputFilename\":\"a\",\"expectedItemCount\":0}",
        "{\"kind\":\"gallerydl\",\"version\":2,\"outputFilename\":\"   \",\"expectedItemCount\":1}",
        "{\"kind\":\"gallerydl\",\"version\":2,\"expectedItemCount\":1}",
        "{\"kind\":\"gallerydl\",\"version\":3,\"outputFilename\":\"a\",\"expectedItemCount\":1}",
        "{\"kind\":\"gallerydl\",\"version\":2,\"outputFilename\":\"a\",\"expectedItemCount\":1,\"range\":5}",
        "{\"kind\":\"gallerydl\",\"version\":2,\"outputFilename\":\"a\",\"expectedItemCount\":1,\"imageOnly\":1}",
        "{\"kind\":\"gallerydl\",\"version\":2,\"outputFilename\":\"a\",\"expectedItemCount\":1,\"proxyUrl\":7}",
        "{\"version\":1,\"outputFilename\":\"a\",\"expectedItemCount\":1}",
        "",
    };
    for (const char* text : rejected)
        EXPECT_FALSE(GalleryDownloadPlan::tryFromJsonString(QString::fromUtf8(text)).has_value()) << text;
}

TEST(GalleryDownloadPlanTest, VersionOneProxyIsNotARecordedChoice)
{
    // The proxy address is well-formed, so it is dropped because of the version and not because of
    // its value.
    const auto v1 = GalleryDownloadPlan::tryFromJsonString(QStringLiteral(
        "{\"kind\":\"gallerydl\",\"version\":1,\"outputFilename\":\"a\",\"expectedItemCount\":2,"
        "\"proxyUrl\":\"http://127.0.0.1:8080\"}"));
    ASSERT_TRUE(v1.has_value());
    EXPECT_FALSE(v1->proxyUrl.has_value());
    // Off means that no proxy choice was recorded, which is something other than a recorded choice
    // to use none. The missing proxyUrl alone cannot tell the two apart.
    EXPECT_FALSE(v1->hasProxySnapshot);

    // Written back it becomes version 2 with a null proxy: a recorded choice of no proxy.
    const QString rewritten = v1->toJsonString();
    EXPECT_EQ(parse(rewritten).value(QStringLiteral("version")).toInt(), 2);
    EXPECT_TRUE(parse(rewritten).value(QStringLiteral("proxyUrl")).isNull());
    // Reading the rewritten text turns hasProxySnapshot from false to true while proxyUrl stays
    // empty. A version 1 plan is therefore not equal to itself after being written and read again.
    const auto v2 = GalleryDownloadPlan::tryFromJsonString(rewritten);
    ASSERT_TRUE(v2.has_value());
    EXPECT_TRUE(v2->hasProxySnapshot);
    EXPECT_FALSE(v2->proxyUrl.has_value());
}

namespace {

// A plan stored by an earlier version, with every field at its default.
QString storedDefaultPlan()
{
    // Raw strings keep the JSON free of escapes, and the pieces join into one line without spaces
    // between them. Key names, order and defaults are compared byte for byte, so editing this text
    // to suit a changed writer would hide that plans stored earlier no longer match.
    return QStringLiteral(
        R"({"version":1,"format":null,"sortOptions":null,"videoFormat":null,"audioFormat":null,)"
        R"("audioBitrateKbps":null,"mergeFormatPriority":null,"remuxVideo":null,"recodeVideo":null,)"
        R"("extractAudio":false,"enforceUniversalPlaybackProfile":false,"maxVideoHeight":null,)"
        R"("targetVideoHeight":null,"forceKeyframesAtCuts":false,"skipDownload":false,"youtubeAvailability":null,)"
        R"("subtitlesEnabled":false,"subtitlesLanguages":["en"],"subtitlesFormat":"srt","embedSubtitles":false,)"
        R"("includeAutoSubs":false,"autoSubsOnly":false,"requireSubtitles":false,"writeThumbnail":false,)"
        R"("embedThumbnail":false,"embedMetadata":false,"embedChapters":false,"sponsorBlockEnabled":false,)"
        R"("sponsorBlockAction":"skip","sponsorBlockCategories":["sponsor"],"forceRemux":false,)"
        R"("splitChapters":false,"liveFromStart":false,"isLiveStream":false,"requireProcessTreeContainment":false,)"
        R"("tiktokRemoveWatermark":true,"proxyUrl":null,"geoBypass":false,"geoBypassCountry":null,)"
        R"("archiveEnabled":false,"archiveFile":null,"dateAfter":null,"dateBefore":null,"minDuration":null,)"
        R"("maxDuration":null,"socketTimeout":30,"maxRetries":3,"httpChunkSizeMb":10,"numSegments":1,)"
        R"("speedLimitBytes":null,"customPostprocessorArgs":"","selectedChapterRanges":null})");
}

// One stored field set in the old plan's text: the plan read from it holds that field (and only
// it) changed, and writes the same text back, byte for byte.
struct StoredFieldCase {
    // A piece of the default text, with key and value, that must occur exactly once in it.
    const char* from;
    // Takes the place of that piece and has to be spelled just as the writer would print it,
    // without added spaces.
    const char* to;
    // Makes the same change on a plan in memory. A plain function pointer suffices because the
    // lambdas below capture nothing.
    void (*set)(RetryDownloadPlan&);
};

// Returns void because the ASSERT macros need that. A failed one leaves this function, skipping
// the remaining cases, but does not end the calling test by itself.
void expectStoredFieldsKeepTheirKeysAndPlaces(const QList<StoredFieldCase>& cases)
{
    const QString stored = storedDefaultPlan();
    // Checked first because the cases build on it: if the default text were already different,
    // each of them would fail for that reason.
    EXPECT_EQ(RetryDownloadPlan{}.toJsonString(), stored);
    for (const StoredFieldCase& c : cases) {
        const QString from = QString::fromUtf8(c.from);
        // With no match the replacement would do nothing and the case would test the default plan;
        // with two it would change a second field. The opening quote and the colon in the pieces
        // keep similar keys apart, such as "geoBypass" and "geoBypassCountry".
        ASSERT_EQ(stored.count(from), 1) << c.from;
        // replace changes the string in place, so it works on a copy and the next case starts from
        // the unchanged text.
        const QString text = QString(stored).replace(from, QString::fromUtf8(c.to));
        const auto read = RetryDownloadPlan::tryFromJsonString(text);
        ASSERT_TRUE(read.has_value()) << c.to;
        // Starts from the defaults and gets the one change, so a value read into the wrong member
        // fails the comparison just as a lost one does.
        RetryDownloadPlan expected;
        c.set(expected);
        EXPECT_EQ(*read, expected) << c.to;
        // Catches what the comparison of plans cannot: a key that the reader still accepts but the
        // writer now prints under another name or in another place.
        EXPECT_EQ(read->toJsonString(), text) << c.to;
    }
}

} // namespace

// Each case sets one of the post-processing fields in the old plan.
TEST(RetryDownloadPlanTest, StoredPostProcessingFieldsKeepTheirKeysAndPlaces)
{
    // splitChapters is a member of the plan itself while the other fields sit in postProcessing,
    // yet in the text they are neighbours on one level. Moving a member between the structs must
    // not move its key. The categories appear twice, once with two entries and once with an empty
    // list, which has to be written back as [] and not as the default.
    expectStoredFieldsKeepTheirKeysAndPlaces({
        {R"("embedSubtitles":false)", R"("embedSubtitles":true)", [](RetryDownloadPlan& p) { p.postProcessing.embedSubtitles = true; }},
        {R"("writeThumbnail":false)", R"("writeThumbnail":true)", [](RetryDownloadPlan& p) { p.postProcessing.writeThumbnail = true; }},
        {R"("embedThumbnail":false)", R"("embedThumbnail":true)", [](RetryDownloadPlan& p) { p.postProcessing.embedThumbnail = true; }},
        {R"("embedMetadata":false)", R"("embedMetadata":true)", [](RetryDownloadPlan& p) { p.postProcessing.embedMetadata = true; }},
        {R"("embedChapters":false)", R"("embedChapters":true)", [](RetryDownloadPlan& p) { p.postProcessing.embedChapters = true; }},
        {R"("sponsorBlockEnabled":false)", R"("sponsorBlockEnabled":true)",
         [](RetryDownloadPlan& p) { p.postProcessing.sponsorBlockEnabled = true; }},
        {R"("sponsorBlockAction":"skip")", R"("sponsorBlockAction":"mark")",
         [](RetryDownloadPlan& p) { p.postProcessing.sponsorBlockAction = QStringLiteral("mark"); }},
        {R"("sponsorBlockCategories":["sponsor"])", R"("sponsorBlockCategories":["intro","outro"])",
         [](RetryDownloadPlan& p) { p.postProcessing.sponsorBlockCategories = {QStringLiteral("intro"), QStringLiteral("outro")}; }},
        {R"("sponsorBlockCategories":["sponsor"])", R"("sponsorBlockCategories":[])",
         [](RetryDownloadPlan& p) { p.postProcessing.sponsorBlockCategories.clear(); }},
        {R"("forceRemux":false)", R"("forceRemux":true)", [](RetryDownloadPlan& p) { p.postProcessing.forceRemux = true; }},
        {R"("splitChapters":false)", R"("splitChapters":true)", [](RetryDownloadPlan& p) { p.splitChapters = true; }},
    });
}

// Each case sets one of the network and filter fields in the old plan.
TEST(RetryDownloadPlanTest, StoredNetworkAndFilterFieldsKeepTheirKeysAndPlaces)
{
    // These fields come from route, linkFilters, transfer and the plan itself, again all on one
    // level in the text. With maxRetries the value 0 matters: it has to be kept as a real setting
    // and must not be taken for "absent", which would bring back the default of 3.
    expectStoredFieldsKeepTheirKeysAndPlaces({
        {R"("proxyUrl":null)", R"("proxyUrl":"socks5://127.0.0.1:1080")",
         [](RetryDownloadPlan& p) { p.route.proxyUrl = QStringLiteral("socks5://127.0.0.1:1080"); }},
        {R"("geoBypass":false)", R"("geoBypass":true)", [](RetryDownloadPlan& p) { p.route.geoBypass = true; }},
        {R"("geoBypassCountry":null)", R"("geoBypassCountry":"DE")",
         [](RetryDownloadPlan& p) { p.route.geoBypassCountry = QStringLiteral("DE"); }},
        {R"("archiveEnabled":false)", R"("archiveEnabled":true)", [](RetryDownloadPlan& p) { p.archiveEnabled = true; }},
        {R"("archiveFile":null)", R"("archiveFile":"/s/.archive.txt")",
         [](RetryDownloadPlan& p) { p.archiveFile = QStringLiteral("/s/.archive.txt"); }},
        {R"("dateAfter":null)", R"("dateAfter":"20240101")", [](RetryDownloadPlan& p) { p.linkFilters.dateAfter = QStringLiteral("20240101"); }},
        {R"("dateBefore":null)", R"("dateBefore":"20241231")",
         [](RetryDownloadPlan& p) { p.linkFilters.dateBefore = QStringLiteral("20241231"); }},
        {R"("minDuration":null)", R"("minDuration":10)", [](RetryDownloadPlan& p) { p.linkFilters.minDuration = 10; }},
        {R"("maxDuration":null)", R"("maxDuration":3600)", [](RetryDownloadPlan& p) { p.linkFilters.maxDuration = 3600; }},
        {R"("socketTimeout":30)", R"("socketTimeout":45)", [](RetryDownloadPlan& p) { p.transfer.socketTimeout = 45; }},
        {R"("maxRetries":3)", R"("maxRetries":0)", [](RetryDownloadPlan& p) { p.transfer.maxRetries = 0; }},
        {R"("httpChunkSizeMb":10)", R"("httpChunkSizeMb":20)", [](RetryDownloadPlan& p) { p.transfer.httpChunkSizeMb = 20; }},
        {R"("numSegments":1)", R"("numSegments":8)", [](RetryDownloadPlan& p) { p.numSegments = 8; }},
    });
}
