// Page address detection and the page scan's parser: tables of addresses per platform, feed and
// profile roots, and scan answers as the web view hands them over.
#include "features/browser/domain/browser_page_work_policy.h"
#include "features/browser/domain/rules/page_video_scanner.h"
#include "features/browser/domain/video_url_detector.h"

#include <gtest/gtest.h>

using namespace tarvo;

// Feeds literal page addresses and scan answers to the browser's detection code and checks the
// values it returns. Addresses go through the detector and the feed rules; JSON text goes through
// the scanner's parser, whose platform lookup, link keys and titles are also checked on their own.
// The last test asks the page work policy which hosts are left out of scanning. The tests share no
// state, so they can run in any order.
TEST(VideoUrlDetection, MediaPagesOfEachPlatformAndEverythingElseNegative)
{
    struct Case {
        const char* url;
        VideoPlatform platform; // unknown: not a media page
    };
    // Near misses stand beside the matches: WATCH in capitals still counts, but a watch address
    // needs a non-empty "v", and one without a scheme is no media page. A bare youtu.be address
    // does count, unlike a bare /watch.
    const Case cases[] = {
        {"https://www.youtube.com/watch?v=abcdefghijk", VideoPlatform::youtube},
        {"https://www.youtube.com/WATCH?v=abcdefghijk", VideoPlatform::youtube},
        {"https://www.youtube.com/watch?v=", VideoPlatform::unknown},
        {"https://www.youtube.com/watch", VideoPlatform::unknown},
        {"https://www.youtube.com/shorts/a1_b-2", VideoPlatform::youtube},
        {"https://youtu.be/", VideoPlatform::youtube},
        {"https://www.youtube.com/@channel", VideoPlatform::unknown},
        {"www.youtube.com/watch?v=abcdefghijk", VideoPlatform::unknown},
        {"", VideoPlatform::unknown},
        {"about:blank", VideoPlatform::unknown},
        {"https://www.tiktok.com/@name/video/123", VideoPlatform::tiktok},
        {"https://www.tiktok.com/@name/photo/123", VideoPlatform::tiktok},
        {"https://vt.tiktok.com/ZS123/", VideoPlatform::tiktok},
        {"https://www.tiktok.com/@name", VideoPlatform::unknown},
        {"https://www.instagram.com/reel/Cx_1/", VideoPlatform::instagram},
        {"https://www.instagram.com/someone/", VideoPlatform::unknown},
        {"https://www.facebook.com/page/videos/123/", VideoPlatform::facebook},
        {"https://www.facebook.com/watch/?v=5", VideoPlatform::facebook},
        {"https://www.facebook.com/watch/", VideoPlatform::unknown},
        {"https://www.facebook.com/share/r/xyz/", VideoPlatform::facebook},
        {"https://x.com/user/status/1234", VideoPlatform::twitter},
        {"https://x.com/user", VideoPlatform::unknown},
        {"https://www.reddit.com/r/sub/comments/abc/title/", VideoPlatform::reddit},
        {"https://www.pinterest.com/pin/12345/", VideoPlatform::pinterest},
        {"https://vimeo.com/123456", VideoPlatform::vimeo},
        {"https://vimeo.com/123456/abcdef", VideoPlatform::vimeo},
        {"https://vimeo.com/channels/staffpicks/123456", VideoPlatform::unknown},
        {"https://www.dailymotion.com/video/x7abc", VideoPlatform::dailymotion},
        {"https://soundcloud.com/artist/track", VideoPlatform::soundcloud},
        {"https://soundcloud.com/artist", VideoPlatform::unknown},
        {"https://soundcloud.com/discover/sets", VideoPlatform::unknown},
        {"https://www.bilibili.com/video/BV1xx411c7mD", VideoPlatform::bilibili},
        {"https://www.linkedin.com/posts/someone-123", VideoPlatform::unknown},
        {"https://www.douyin.com/video/123", VideoPlatform::unknown},
    };
    for (const Case& c : cases) {
        const QString url = QString::fromLatin1(c.url);
        const VideoUrlDetection found = VideoUrlDetector::detect(url);
        // Flag and platform are checked apart although one column gives both: an unknown platform
        // must go with a false flag, a known one with a true flag.
        EXPECT_EQ(found.isMediaPage, c.platform != VideoPlatform::unknown) << c.url;
        EXPECT_EQ(found.platform, c.platform) << c.url;
        // The address comes back unchanged, also when it is empty or no media page.
        EXPECT_EQ(found.url, url);
    }
}

TEST(VideoUrlDetection, FeedAndProfileRoots)
{
    // One path segment is not enough to make a root: /explore/ and /@someone are roots, /watch, /p
    // and /shorts are not. A closing slash and the capital in /Reels make no difference, and an
    // address that cannot be parsed, such as the unclosed bracket in the last row, is no root.
    const std::pair<const char*, bool> cases[] = {
        {"https://www.instagram.com", true},
        {"https://www.instagram.com/", true},
        {"https://www.instagram.com/explore/", true},
        {"https://www.tiktok.com/@someone", true},
        {"https://www.tiktok.com/@someone/", true},
        {"https://www.instagram.com/Reels", true},
        {"https://www.youtube.com/watch", false},
        {"https://www.instagram.com/p", false},
        {"https://www.instagram.com/reel/", false},
        {"https://www.youtube.com/shorts", false},
        {"https://www.instagram.com/explore/tags", false},
        {"https://a.test/one/two", false},
        {"http://[::1", false},
    };
    for (const auto& [url, root] : cases)
        EXPECT_EQ(FeedUrlRules::isFeedOrProfileRoot(QString::fromLatin1(url)), root) << url;
}

TEST(PageScan, ParsesWrappedAnswersDeduplicatesAndNamesUntitledLinks)
{
    const PageVideoScannerService scanner;
    // Nine entries go in. Two repeat an earlier video, and three are dropped: an unsupported site,
    // a bare number and a blank address. That leaves four, in the order of their first appearance.
    const QString bare = QStringLiteral(
        R"([{"url":"https://www.youtube.com/watch?v=aaaaaaaaaaa","title":" First \"clip\" ","sourceType":"link"},)"
        R"({"url":"https://www.youtube.com/watch?v=aaaaaaaaaaa&t=30s#c","title":"Same video","sourceType":"link"},)"
        R"({"url":"https://www.youtube.com/watch?v=bbbbbbbbbbb","title":"Another video","sourceType":"link"},)"
        R"({"url":"https://vimeo.com/123/","title":"","sourceType":"embed"},)"
        R"({"url":"https://VIMEO.com/123#t=3","title":"Case and fragment","sourceType":"embed"},)"
        R"({"url":"https://soundcloud.com/artist/my%20track","sourceType":"link"},)"
        R"({"url":"https://example.org/not-a-platform","title":"x"},)"
        R"(7,)"
        R"({"url":"  ","title":"blank"}])");
    const QList<DetectedVideoLink> links = scanner.parseResults(bare);
    // ASSERT, because the lines below index up to links[3].
    ASSERT_EQ(links.size(), 4);
    EXPECT_EQ(links[0].title, QStringLiteral("First \"clip\""));
    EXPECT_EQ(links[0].platform, VideoPlatform::youtube);
    // Two watch links are two videos when their "v" differs, one when only the rest does.
    EXPECT_EQ(links[1].title, QStringLiteral("Another video"));
    // The first form of a repeated link is kept as written, closing slash included, although the
    // comparison ignores that slash, the host's case and the fragment.
    EXPECT_EQ(links[2].url, QStringLiteral("https://vimeo.com/123/"));
    // The entry's title is empty, so the last path segment serves; the later duplicate's title is
    // not borrowed.
    EXPECT_EQ(links[2].title, QStringLiteral("123"));
    // No title field at all gives the same fallback, with %20 decoded to a space.
    EXPECT_EQ(links[3].title, QStringLiteral("my track"));
    EXPECT_EQ(links[3].platform, VideoPlatform::soundcloud);

    // The web view's answer arrives as a JSON string literal.
    QString wrapped = bare;
    // Backslashes are doubled before quotes are escaped. In the other order the backslashes added
    // for the quotes would be doubled too, and the string would end at its first inner quote.
    wrapped.replace(QStringLiteral("\\"), QStringLiteral("\\\\")).replace(QStringLiteral("\""), QStringLiteral("\\\""));
    wrapped = u'"' + wrapped + u'"';
    EXPECT_EQ(scanner.parseResults(wrapped), links);
    // Answers that must give an empty list. In the last two a valid vimeo link comes to nothing
    // because a field has the wrong type: such a field voids the whole answer, whereas the bare
    // number above costs only its own entry.
    for (const QString& empty : {QString(), QStringLiteral("[]"), QStringLiteral("\"[]\""), QStringLiteral("'[]'"),
                                 QStringLiteral("not json"), QStringLiteral("{\"url\":1}"),
                                 QStringLiteral(R"([{"url":"https://vimeo.com/1"},{"url":5}])"),
                                 QStringLiteral(R"([{"url":"https://vimeo.com/1","title":3}])")})
        EXPECT_TRUE(scanner.parseResults(empty).isEmpty()) << empty.toStdString();
}

TEST(PageScan, PlatformTableKeysAndTitles)
{
    EXPECT_EQ(PageVideoScannerService::detectPlatform(QStringLiteral("https://www.youtube.com/embed/x")), VideoPlatform::youtube);
    EXPECT_EQ(PageVideoScannerService::detectPlatform(QStringLiteral("https://twitter.com/a/status/1")), VideoPlatform::twitter);
    EXPECT_EQ(PageVideoScannerService::detectPlatform(QStringLiteral("https://player.vimeo.com/video/9")), VideoPlatform::vimeo);
    EXPECT_EQ(PageVideoScannerService::detectPlatform(QStringLiteral("https://www.bilibili.com/video/bv1x")), VideoPlatform::bilibili);
    // A link holding two platforms' patterns takes the first in table order.
    EXPECT_EQ(PageVideoScannerService::detectPlatform(QStringLiteral("https://vimeo.com/1?u=https://youtu.be/x")), VideoPlatform::youtube);
    EXPECT_EQ(PageVideoScannerService::detectPlatform(QStringLiteral("https://example.org/video")), VideoPlatform::unknown);
    // The key has a lower-case host and no query, fragment or closing slashes, however many there
    // are.
    EXPECT_EQ(PageVideoScannerService::dedupKey(QStringLiteral("https://A.test/x//?q=1#f")), QStringLiteral("https://a.test/x"));
    // A watch link keeps "v" from its query, with its case, since YouTube ids that differ only in
    // case are different videos. The "feature" and "t" parameters go.
    EXPECT_EQ(PageVideoScannerService::dedupKey(QStringLiteral("https://WWW.YouTube.com/watch?feature=share&v=AbC_12-xYz9&t=5")),
              QStringLiteral("https://www.youtube.com/watch?v=AbC_12-xYz9"));
    // Without a path the host becomes the title. Below, the closing slash is skipped and %C3%A9 is
    // read as UTF-8, giving one letter.
    EXPECT_EQ(PageVideoScannerService::titleFromUrl(QStringLiteral("https://host.test")), QStringLiteral("host.test"));
    EXPECT_EQ(PageVideoScannerService::titleFromUrl(QStringLiteral("https://host.test/a/b%C3%A9/")), QStringLiteral("bé"));
    const QString script = PageVideoScannerService().generateScanScript();
    // The raw literal looks for two backslashes. A JavaScript string turns them into the one that
    // the pattern needs; with a single one the dot would match any character and the question mark
    // would make the "h" optional.
    EXPECT_TRUE(script.contains(QStringLiteral(R"(youtube\\.com/watch\\?)"))) << script.left(300).toStdString();
}

TEST(PageWorkPolicy, YouTubeHostsGetNoExtraWork)
{
    // The bare domain, a subdomain and the short-link host must all switch the scan off.
    for (const char* url : {"https://www.youtube.com/watch?v=x", "https://youtube.com/", "https://m.youtube.com/", "https://youtu.be/x"})
        EXPECT_EQ(BrowserPageWorkPolicy::forUrl(QString::fromLatin1(url)).scanPage, false) << url;
    // Names that merely end or begin like YouTube's get the full work, so the host has to be
    // matched by whole labels. Text that is no address gets it too.
    for (const char* url : {"https://notyoutube.com/", "https://youtube.com.evil.test/", "not a url", "https://vimeo.com/1"}) {
        const BrowserPageWorkPolicy policy = BrowserPageWorkPolicy::forUrl(QString::fromLatin1(url));
        EXPECT_TRUE(policy.hideAds && policy.interceptMedia && policy.scanPage) << url;
    }
}
