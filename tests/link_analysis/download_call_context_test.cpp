/*
 * Checks how the page context around a media link is remembered and handed to later download
 * steps. A process-wide memory keyed by URL is stamped with a referer, title, headers and
 * thumbnail, then read back by exact or tolerant lookups. A call context carries one chain's own
 * referer, post identity and link classification, and its answers come before the shared ones. Its
 * methods return new contexts, so the one they start from stays as it was. A separate registry
 * remembers, for a limited time, which browser supplied the cookies for a link.
 */
#include "features/downloads/domain/entities/download_call_context.h"
#include "features/downloads/domain/services/download_referer_holder.h"
#include "features/downloads/domain/services/extraction_browser_cookie_source_registry.h"
#include "features/downloads/presentation/providers/download_referer_providers.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

class RefererHolderTest : public ::testing::Test {
protected:
    // Cleared on both sides of a test: beforehand so leftovers cannot take up slots or answer
    // lookups, afterwards so nothing reaches other tests in the same process.
    void SetUp() override { DownloadRefererHolder::clear(); }
    void TearDown() override { DownloadRefererHolder::clear(); }
    // The number is part of the path, not the query, because tolerant lookups ignore the query and
    // would mix the entries up.
    static QString media(int i) { return QStringLiteral("https://cdn.test/v%1.mp4").arg(i); }
};

TEST_F(RefererHolderTest, HoldsThirtyTwoUrlsAndForgetsTheOldestFirst)
{
    // A stamp needs both a referer and a media URL. With either one empty it is refused and
    // returns false.
    EXPECT_FALSE(DownloadRefererHolder::stamp(media(0), QString(), std::nullopt));
    EXPECT_FALSE(DownloadRefererHolder::stamp(QString(), "https://page.test/", std::nullopt));

    for (int i = 1; i <= 32; ++i)
        ASSERT_TRUE(DownloadRefererHolder::stamp(media(i), "https://page.test/" + QString::number(i), std::nullopt));
    // Replacing a held URL evicts nothing and keeps its place: the first stamped still goes first.
    DownloadRefererHolder::stamp(media(1), "https://page.test/again", std::nullopt);
    EXPECT_EQ(DownloadRefererHolder::lookup(media(1)), "https://page.test/again");
    EXPECT_EQ(DownloadRefererHolder::lookup(media(32)), "https://page.test/32");

    // The 33rd URL goes one over the limit. media(1) is dropped although it was stamped again most
    // recently, so eviction follows the first insertion and not the last use; media(2) is still
    // held.
    DownloadRefererHolder::stamp(media(33), "https://page.test/33", std::nullopt);
    EXPECT_FALSE(DownloadRefererHolder::lookup(media(1)));
    EXPECT_EQ(DownloadRefererHolder::lookup(media(2)), "https://page.test/2");
    EXPECT_EQ(DownloadRefererHolder::lookup(media(33)), "https://page.test/33");

    DownloadRefererHolder::remove(media(2));
    EXPECT_FALSE(DownloadRefererHolder::lookup(media(2)));
}

TEST_F(RefererHolderTest, ExactLookupsIgnoreOtherQueriesWhileTolerantOnesMatchHostAndPath)
{
    // Stamped under token=a and then read with token=b plus a fragment, so only lookups that
    // disregard both can find it.
    DownloadRefererHolder::stamp("https://cdn.test/hls/master.m3u8?token=a", "https://page.test/watch", "Page",
                                 {.headers = HeaderMap{{"Origin", "https://page.test"}},
                                  .isHlsManifest = true,
                                  .thumbnail = "https://page.test/t.jpg"});
    const QString other = "https://cdn.test/hls/master.m3u8?token=b#x";
    EXPECT_EQ(DownloadRefererHolder::lookup(other), "https://page.test/watch");
    EXPECT_EQ(DownloadRefererHolder::lookupTitle(other), "Page");
    EXPECT_EQ(DownloadRefererHolder::lookupThumbnail(other), "https://page.test/t.jpg");
    // Headers and the manifest flag belong to the exact URL, so another token gets neither, while
    // the referer, title and thumbnail are shared across the same host and path.
    EXPECT_FALSE(DownloadRefererHolder::lookupHeaders(other));
    EXPECT_FALSE(DownloadRefererHolder::isHlsManifest(other));
    EXPECT_TRUE(DownloadRefererHolder::isHlsManifest("https://cdn.test/hls/master.m3u8?token=a"));
    // Tolerance stops at the path: another file in the same folder finds nothing, and neither does
    // text that has no host.
    EXPECT_FALSE(DownloadRefererHolder::lookup("https://cdn.test/hls/other.m3u8"));
    EXPECT_FALSE(DownloadRefererHolder::lookup("not a url"));
}

TEST_F(RefererHolderTest, AChainsOwnContextWinsOverTheStoredOneAndStaysItsOwn)
{
    const QString url = "https://cdn.test/a.m3u8";
    DownloadRefererHolder::stamp(url, "https://stored.test/", std::nullopt);
    // The chain's context is a value of its own and is not written to the shared memory, so the
    // same question asked without it still gets the stored answer.
    const DownloadCallContext chain =
        DownloadCallContext{}.withSniffContext(url, SniffContext{.referer = "https://chain.test/", .isHlsManifest = true});
    EXPECT_TRUE(DownloadRefererHolder::isHlsManifest(url, chain));
    EXPECT_FALSE(DownloadRefererHolder::isHlsManifest(url));
    EXPECT_EQ(DownloadRefererHolder::lookup(url, chain), "https://chain.test/");
    // The chain also wins in a tolerant lookup: with ?q=1 added, its referer is returned although
    // the stored entry matches the same host and path.
    EXPECT_EQ(DownloadRefererHolder::lookup(url + "?q=1", chain), "https://chain.test/");
    EXPECT_EQ(DownloadRefererHolder::lookup(url), "https://stored.test/");
    // A chain's context covers only its own URL's exact lookups.
    EXPECT_FALSE(DownloadRefererHolder::isHlsManifest("https://cdn.test/b.m3u8", chain));
    // An empty URL binds nothing.
    EXPECT_EQ(DownloadCallContext{}.withSniffContext(QString(), SniffContext{.referer = "x"}), DownloadCallContext{});
}

TEST_F(RefererHolderTest, ExtractedTitlesGiveWayToThePageTitleOnlyWhenTheyAreFileNames)
{
    struct Case {
        const char* url;
        const char* extracted;
        const char* expected;
    };
    const QString page = "Concert night";
    // A manifest link always yields the page title, even over "Real title" and with an upper-case
    // extension. Otherwise the extracted title is trimmed and compared, ignoring case, with the
    // decoded file name without its extension: " my clip " equals "My%20Clip.webm" and gives way,
    // while "Something else" stays. An empty title gives way too. A URL ending in "/" has no file
    // name to match, so "Root" stays.
    const Case cases[] = {
        {"https://cdn.test/live/master.m3u8", "master", "Concert night"},
        {"https://cdn.test/live/show.M3U8", "Real title", "Concert night"},
        {"https://cdn.test/clip.mp4", "Clip", "Concert night"},
        {"https://cdn.test/My%20Clip.webm", " my clip ", "Concert night"},
        {"https://cdn.test/clip.mp4", "Something else", "Something else"},
        {"https://cdn.test/x/index", "INDEX", "Concert night"},
        {"https://cdn.test/clip.mp4", "", "Concert night"},
        {"https://cdn.test/", "Root", "Root"},
    };
    for (const Case& c : cases) {
        DownloadRefererHolder::stamp(c.url, "https://page.test/", page);
        EXPECT_EQ(DownloadRefererHolder::resolveExtractedTitle(c.url, c.extracted), c.expected) << c.url;
    }
    // With nothing stamped for the URL there is no page title to fall back on, so even a title
    // equal to the file name is kept, only trimmed.
    EXPECT_EQ(DownloadRefererHolder::resolveExtractedTitle("https://nowhere.test/clip.mp4", " Clip "), "Clip");
}

// The browser stamps through the provider's memory; the analysis and the engines read the
// process-wide one. Both must be the same memory, in every container, or a browser download loses
// its page, title and headers on the way.
TEST_F(RefererHolderTest, TheProvidedMemoryIsTheOneTheEnginesRead)
{
    const QString manifest = QStringLiteral("https://cdn.test/master.m3u8?token=1");
    const QMap<QString, HeaderMap> scoped{{QStringLiteral("https://cdn.test"), {{QStringLiteral("X-Key"), QStringLiteral("k")}}}};
    {
        // This container is gone before the lookups below run, so what was stamped through it has
        // to outlive it.
        ProviderContainer browser;
        SniffStampOptions options;
        options.isHlsManifest = true;
        options.requestHeadersByOrigin = scoped;
        options.thumbnail = QStringLiteral("https://page.test/thumb.jpg");
        ASSERT_TRUE(browser.read(downloadRefererMemoryProvider)
                        .stamp(manifest, QStringLiteral("https://page.test/show"), QStringLiteral("Show page"), options));
    }
    EXPECT_EQ(DownloadRefererHolder::lookup(manifest), QStringLiteral("https://page.test/show"));
    EXPECT_EQ(DownloadRefererHolder::lookupTitle(manifest), QStringLiteral("Show page"));
    EXPECT_TRUE(DownloadRefererHolder::isHlsManifest(manifest));
    // The headers come back still grouped by origin, so a key meant for one host stays tied to
    // that host.
    EXPECT_EQ(DownloadRefererHolder::lookupRequestHeadersByOrigin(manifest), scoped);

    // And what the engines stamped, another container's memory reads back (the tolerant lookups
    // included: another query of the same path).
    DownloadRefererHolder::stamp(QStringLiteral("https://cdn.test/clip.mp4"), QStringLiteral("https://page.test/clip"),
                                 QStringLiteral("Clip page"));
    // A fresh container with no overrides has to see both the direct stamp above and the one made
    // through the container that no longer exists.
    ProviderContainer other;
    const DownloadRefererMemory& memory = other.read(downloadRefererMemoryProvider);
    EXPECT_EQ(memory.lookup(QStringLiteral("https://cdn.test/clip.mp4?x=2")), QStringLiteral("https://page.test/clip"));
    EXPECT_EQ(memory.lookupThumbnail(manifest), QStringLiteral("https://page.test/thumb.jpg"));
    EXPECT_EQ(memory.resolveExtractedTitle(QStringLiteral("https://cdn.test/clip.mp4"), QStringLiteral("clip")),
              QStringLiteral("Clip page"));
}

TEST(SourceIdentityScope, TikTokPostScopes)
{
    struct Case {
        const char* url;
        std::optional<QString> id;
    };
    // The id is the path part after "video" or "photo", whatever the letter case, without the
    // query: "/@a/Video/123?lang=en" gives 123. A short link holds no id in its text and gives
    // none, and neither does a path that ends before the id.
    const Case cases[] = {
        {"https://www.tiktok.com/@a/Video/123?lang=en", "123"},
        {"https://www.tiktok.com/@a/photo/987", "987"},
        {"https://vm.tiktok.com/ZMabc/", std::nullopt},
        {"https://www.tiktok.com/@a/video/", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tikTokPostIdFromUrl(c.url), c.id) << c.url;

    // The same post is entered twice from one outer context, first with padding, to show which
    // parts of the identity repeat and which are new on each call.
    const DownloadCallContext outer;
    const DownloadCallContext first = outer.forTikTokPost("  https://www.tiktok.com/@a/video/55  ");
    const DownloadCallContext second = outer.forTikTokPost("https://www.tiktok.com/@a/video/55");
    EXPECT_FALSE(outer.hasSourceIdentity());
    ASSERT_TRUE(first.hasSourceIdentity());
    EXPECT_EQ(first.sourceIdentity->sourceKind, "tiktok_post");
    EXPECT_EQ(first.sourceIdentity->sourceId, "55");
    // The padding around the link is trimmed before it is stored.
    EXPECT_EQ(first.sourceIdentity->sourceCollectionUrl, "https://www.tiktok.com/@a/video/55");
    // The prefix has 12 characters, so the whole selection id has 48.
    EXPECT_EQ(first.sourceIdentity->sourceSelectionId.size(), QString("tiktok_post_").size() + 36);
    // Two calls for one post share the source id 55 but not the selection id, so separate starts
    // of the same post can be told apart.
    EXPECT_NE(first.sourceIdentity->sourceSelectionId, second.sourceIdentity->sourceSelectionId);

    // The check looks for the prefix after trimming. Another prefix or a missing id counts as no.
    EXPECT_TRUE(isTikTokPostSelectionId(QString("  tiktok_post_x")));
    EXPECT_FALSE(isTikTokPostSelectionId(QString("playlist_1")));
    EXPECT_FALSE(isTikTokPostSelectionId(std::nullopt));
}

// A start classifies its link once and hands the answer down: it answers for that link only, and
// the steps below take it as given rather than classifying again.
TEST(LinkPlatformScope, TheCarriedLinkAnswersForItsOwnLinkAndNoOther)
{
    const QString post = QStringLiteral("https://www.tiktok.com/@a/video/55");
    const QString watch = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
    // Given as vimeo, with a normal form of its own, so that a second classification would show.
    const ClassifiedLink given{post, VideoPlatform::vimeo, QStringLiteral("carried:55")};
    // The post identity is set first and the link added after it, so the checks below can tell
    // whether the second step keeps the first.
    const DownloadCallContext carried = DownloadCallContext{}.forTikTokPost(post).withClassifiedLink(given);
    struct Case {
        DownloadCallContext context;
        QString url;
        VideoPlatform platform;
        QString normalized;
    };
    // The carried answer applies only to exactly the same text. With two leading spaces the post
    // is classified afresh as tiktok, though it normalizes to the same form. In the last case a
    // second carried link replaces the first, so the post no longer answers as vimeo.
    const Case cases[] = {
        {DownloadCallContext{}, post, VideoPlatform::tiktok, UrlNormalizer::normalize(post)},
        {carried, post, VideoPlatform::vimeo, QStringLiteral("carried:55")},
        {carried, watch, VideoPlatform::youtube, UrlNormalizer::normalize(watch)},
        {carried, QStringLiteral("  ") + post, VideoPlatform::tiktok, UrlNormalizer::normalize(post)},
        {carried.withClassifiedLink(ClassifiedLink::of(watch)), post, VideoPlatform::tiktok, UrlNormalizer::normalize(post)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.context.platformOf(c.url), c.platform) << c.url.toStdString();
        EXPECT_EQ(c.context.normalizedUrlOf(c.url), c.normalized) << c.url.toStdString();
        // A step that works on the link keeps the carried answer for it, and classifies any other.
        const DownloadCallContext below = c.context.classifying(c.url);
        // The resulting context must hold a link in every case, also when it started without one;
        // the test stops here rather than dereference an empty value.
        ASSERT_TRUE(below.link);
        // The URL is kept exactly as it was passed, padding included. Only the normalized form is
        // cleaned up.
        EXPECT_EQ(*below.link, (ClassifiedLink{c.url, c.platform, c.normalized})) << c.url.toStdString();
        EXPECT_EQ(below.sourceIdentity, c.context.sourceIdentity);
    }
    // Carrying the answer keeps what the context held besides.
    EXPECT_TRUE(carried.hasSourceIdentity());
    // The normal form tells the same media apart as the normaliser does.
    EXPECT_TRUE(ClassifiedLink::of(watch).sameAs(QStringLiteral("https://youtu.be/dQw4w9WgXcQ")));
    // Different media must not match, and an empty link does not match even another empty one, so
    // two unset links never pass for the same media.
    EXPECT_FALSE(ClassifiedLink::of(watch).sameAs(post));
    EXPECT_FALSE(ClassifiedLink::of(QString()).sameAs(QString()));
}

TEST(BrowserCookieSourceRegistry, RemembersForFifteenMinutesPerLinkWithoutFragment)
{
    test::FakeClock clock;
    // The registry asks the fake clock for the time, so the test can step over the limit without
    // waiting.
    ExtractionBrowserCookieSourceRegistry registry(clock.timeSource());
    registry.remember(" https://site.test/v?id=1#t=3 ", QString(" firefox "));
    EXPECT_EQ(registry.lookup("https://site.test/v?id=1"), "firefox");
    EXPECT_FALSE(registry.lookup("https://site.test/v?id=2"));

    // At exactly 900 seconds the entry still counts. The lookup does not renew it: one second
    // later, 901 seconds after it was remembered, it is gone.
    clock.setNow(clock.now().addSecs(900));
    EXPECT_EQ(registry.lookup("https://site.test/v?id=1#other"), "firefox");
    clock.setNow(clock.now().addSecs(1));
    EXPECT_FALSE(registry.lookup("https://site.test/v?id=1"));

    // A moment past the fifteen minutes is already too old.
    registry.remember("https://site.test/late", QString("firefox"));
    // The age here is 900,001 milliseconds. Measured in whole seconds it would round down to 900
    // and still pass, so the limit has to be compared in milliseconds.
    clock.setNow(clock.now().addMSecs(900 * 1000 + 1));
    EXPECT_FALSE(registry.lookup("https://site.test/late"));

    // A success without a browser clears what an earlier one remembered.
    registry.remember("https://site.test/w", QString("chrome"));
    // The name is blank once trimmed, and that removes the entry instead of leaving "chrome" in
    // place.
    registry.remember("https://site.test/w", QString("  "));
    EXPECT_FALSE(registry.lookup("https://site.test/w"));
    // Text that is not a link still serves as a key, trimmed in the same way when remembered and
    // when looked up.
    registry.remember("not a link", QString("chrome"));
    EXPECT_EQ(registry.lookup(" not a link "), "chrome");
}

} // namespace
