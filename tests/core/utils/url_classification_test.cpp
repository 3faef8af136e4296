#include "core/utils/platform_detector.h"
#include "core/utils/proxy_arguments.h"
#include "core/utils/url_normalizer.h"
#include "core/utils/validators.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

TEST(PlatformDetectorTest, DetectPlatformFollowsTheHostTable)
{
    const struct {
        const char* url;
        VideoPlatform expected;
    } cases[] = {
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", VideoPlatform::youtube},
        {"https://youtu.be/dQw4w9WgXcQ", VideoPlatform::youtube},
        {"HTTPS://WWW.YOUTUBE.COM./watch", VideoPlatform::youtube},  // upper case, trailing dot
        {"youtube.com/watch?v=x", VideoPlatform::youtube},  // no scheme: read as https
        {"https://notyoutube.com/watch", VideoPlatform::unknown},  // ends with the letters only
        {"https://vm.tiktok.com/ZMabc/", VideoPlatform::tiktok},
        {"https://instagr.am/p/x", VideoPlatform::instagram},
        {"https://fb.watch/abc", VideoPlatform::facebook},
        {"https://m.facebook.com/story", VideoPlatform::facebook},
        {"https://x.com/user/status/1", VideoPlatform::twitter},
        {"https://t.co/redd.it", VideoPlatform::twitter},  // shortener wins over the path
        {"https://redd.it/abc", VideoPlatform::reddit},
        {"https://pin.it/abc", VideoPlatform::pinterest},
        {"https://player.vimeo.com/video/1", VideoPlatform::vimeo},
        {"https://dai.ly/x8", VideoPlatform::dailymotion},
        {"https://soundcloud.com/a/b", VideoPlatform::soundcloud},
        {"https://b23.tv/abc", VideoPlatform::bilibili},
        {"https://www.bilibili.tv/en/video/1", VideoPlatform::bilibili},
        {"https://lnkd.in/abc", VideoPlatform::linkedin},
        {"https://www.douyin.com/video/1", VideoPlatform::douyin},
        {"https://www.threads.net/@a/post/b", VideoPlatform::threads},
        {"", VideoPlatform::unknown},
        {"   ", VideoPlatform::unknown},
        {"https://example.com", VideoPlatform::unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlatformDetector::detectPlatform(QString::fromUtf8(c.url)), c.expected) << c.url;
}

TEST(VideoPlatformTest, StoredNamesRoundTripAndUnknownTextsFallBack)
{
    for (VideoPlatform p : kAllVideoPlatforms)
        EXPECT_EQ(videoPlatformFromDbString(videoPlatformName(p)), p);
    EXPECT_EQ(videoPlatformFromDbString(QStringLiteral("YouTube")), VideoPlatform::unknown);
    EXPECT_EQ(videoPlatformFromDbString(QStringLiteral("myspace")), VideoPlatform::unknown);
    EXPECT_EQ(videoPlatformDisplayNameKey(VideoPlatform::youtube), QStringLiteral("platforms.youtube"));
}

TEST(PlatformDetectorTest, YouTubeVideoIds)
{
    const struct {
        const char* text;
        std::optional<QString> id;
    } cases[] = {
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", QStringLiteral("dQw4w9WgXcQ")},
        {"https://youtube.com/watch?feature=share&v=dQw4w9WgXcQ", QStringLiteral("dQw4w9WgXcQ")},
        {"https://youtu.be/dQw4w9WgXcQ?si=abc", QStringLiteral("dQw4w9WgXcQ")},
        {"https://www.youtube.com/embed/dQw4w9WgXcQ", QStringLiteral("dQw4w9WgXcQ")},
        {"https://www.youtube.com/v/dQw4w9WgXcQ", QStringLiteral("dQw4w9WgXcQ")},
        {"https://www.youtube.com/shorts/dQw4w9WgXcQ", QStringLiteral("dQw4w9WgXcQ")},
        {"https://www.youtube.com/live/dQw4w9WgXcQ", QStringLiteral("dQw4w9WgXcQ")},
        {"https://youtu.be/dQw4w9WgXcQEXTRA", QStringLiteral("dQw4w9WgXcQ")},   // a longer run gives its first 11
        {"https://youtu.be/AAAAAAAAAAA?v=BBBBBBBBBBB", QStringLiteral("BBBBBBBBBBB")}, // v= wins over the path
        {"https://youtu.be/short", std::nullopt},
        {"https://example.com/", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlatformDetector::extractYouTubeVideoId(QString::fromUtf8(c.text)), c.id) << c.text;
}

TEST(PlatformDetectorTest, ShapeTests)
{
    EXPECT_TRUE(PlatformDetector::isTikTokPhotoUrl(QStringLiteral("https://www.tiktok.com/@a/photo/123")));
    EXPECT_TRUE(PlatformDetector::isTikTokPhotoUrl(QStringLiteral("https://www.tiktok.com/@a/PHOTOS")));
    EXPECT_FALSE(PlatformDetector::isTikTokPhotoUrl(QStringLiteral("https://www.tiktok.com/@a/video/123")));
    EXPECT_FALSE(PlatformDetector::isTikTokPhotoUrl(QStringLiteral("https://example.com/@a/photo/123")));

    EXPECT_TRUE(PlatformDetector::isHlsStream(QStringLiteral("https://a.b/live/INDEX.M3U8?token=1#x")));
    EXPECT_FALSE(PlatformDetector::isHlsStream(QStringLiteral("https://a.b/x.m3u8.mp4")));

    EXPECT_TRUE(PlatformDetector::isDirectUrl(QStringLiteral("https://a.b")));
    EXPECT_FALSE(PlatformDetector::isDirectUrl(QStringLiteral("HTTP://a.b")));

    const struct {
        const char* url;
        FacebookMediaType type;
    } facebook[] = {
        {"https://www.facebook.com/watch/?v=1", FacebookMediaType::video},
        {"https://www.facebook.com/reel/1", FacebookMediaType::video},
        {"https://www.facebook.com/share/r/abc/", FacebookMediaType::video},
        {"https://www.facebook.com/page/videos/1/", FacebookMediaType::video},
        {"https://fb.watch/abc/", FacebookMediaType::video},
        {"https://www.facebook.com/photo/?fbid=1", FacebookMediaType::image},
        {"https://www.facebook.com/photo.php?fbid=1", FacebookMediaType::image},
        {"https://www.facebook.com/media/set/?set=a", FacebookMediaType::image},
        {"https://www.facebook.com/page/albums/1", FacebookMediaType::image},
        {"https://www.facebook.com/page", FacebookMediaType::unknown},
    };
    for (const auto& c : facebook)
        EXPECT_EQ(PlatformDetector::detectFacebookMediaType(QString::fromUtf8(c.url)), c.type) << c.url;
}

TEST(PlatformDetectorTest, SignInPagesForNinePlatforms)
{
    int withPage = 0;
    for (VideoPlatform p : kAllVideoPlatforms)
        if (const auto page = PlatformDetector::getLoginUrl(p)) {
            ++withPage;
            EXPECT_TRUE(Validators::isDownloadableUrl(*page)) << page->toStdString();
        }
    EXPECT_EQ(withPage, 9);
    EXPECT_TRUE(PlatformDetector::getLoginUrl(VideoPlatform::youtube)->contains(QStringLiteral("/ServiceLogin?continue=")));
    EXPECT_EQ(PlatformDetector::getLoginUrl(VideoPlatform::vimeo), std::nullopt);
}

TEST(UrlNormalizerTest, NormalForms)
{
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"https://youtu.be/dQw4w9WgXcQ?si=abcdef&t=42", "https://youtube.com/watch?v=dQw4w9WgXcQ"},
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ&feature=share", "https://youtube.com/watch?v=dQw4w9WgXcQ"},
        {"https://m.youtube.com/watch?v=dQw4w9WgXcQ", "https://youtube.com/watch?v=dQw4w9WgXcQ"},
        {"https://music.youtube.com/watch?v=dQw4w9WgXcQ&list=L", "https://youtube.com/watch?list=L&v=dQw4w9WgXcQ"},
        {"https://www.youtube.com/shorts/dQw4w9WgXcQ", "https://youtube.com/watch?v=dQw4w9WgXcQ"},
        {"https://youtube.com/embed/dQw4w9WgXcQ?start=3", "https://youtube.com/watch?start=3&v=dQw4w9WgXcQ"},
        {"https://youtu.be/", "https://youtu.be/"},                                   // no id: no alias
        {"https://m.facebook.com/watch/?v=1", "https://facebook.com/watch?v=1"},
        {"https://WWW.Example.COM/Path/?b=2&a=1#frag", "https://example.com/Path?a=1&b=2"},
        {"https://example.com/?utm_source=x&UTM_MEDIUM=y&fbclid=z", "https://example.com/"},
        {"https://example.com/p?b=1&B=2&a=3", "https://example.com/p?B=2&a=3&b=1"}, // upper-case keys first
        {"https://example.com/p?k=2&j=0&k=1", "https://example.com/p?j=0&k=2&k=1"}, // repeated keys keep order
        {"https://example.com/p?q=a%20b+c", "https://example.com/p?q=a b c"},        // decoded, not re-encoded
        {"http://example.com:8080/x", "http://example.com:8080/x"},
        {"http://example.com:80/x", "http://example.com/x"},
        {"https://example.com:443/x", "https://example.com/x"},
        {"https://example.com:8443/x", "https://example.com:8443/x"},
        {"ftp://example.com:21/x", "ftp://example.com/x"},
        {"https://user:pw@example.com/x", "https://example.com/x"},
        {"https://www./Watch?A=1", "https://www./Watch?A=1"},                  // "www." alone is the host
        {"http://shtp:/s//", "http://shtp/s"},                                  // empty port, doubled slash
        {"https://example.com/a//?b=1", "https://example.com/a?b=1"},             // every trailing slash goes
        {"https://www.www.Example.com/x", "https://example.com/x"},               // aliases fold until none is left
        {"https://www.m.facebook.com/watch/?v=1", "https://facebook.com/watch?v=1"},
        {"https://www.3/x", "https://www.3/x"},                                   // "3" alone would read as 0.0.0.3
        // Decoded, but what would split or end the query again stays encoded.
        {"https://example.com/p?q=a%26b%2Bc%25d%23e&k%3D=1", "https://example.com/p?k%3D=1&q=a%26b%2Bc%25d%23e"},
        {"https://youtu.be/a%26list=x", "https://youtube.com/watch?v=a%26list%3Dx"},
        {"  Plain Words #tag ", "plain words "},
        {"//User@Example.COM/Path?v=A#x", "//user@example.com/path?v=a"},          // no scheme: text
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlNormalizer::normalize(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
    EXPECT_EQ(UrlNormalizer::normalize(std::nullopt), QString());
    // A normal form in one piece is its own normal form.
    for (const auto& c : cases) {
        if (!QString::fromUtf8(c.expected).contains(QLatin1Char(' '))) {
            EXPECT_EQ(UrlNormalizer::normalize(QString::fromUtf8(c.expected)), QString::fromUtf8(c.expected)) << c.expected;
        }
    }
}

TEST(UrlNormalizerTest, SameVideoFromEveryYouTubeFormIsTheSame)
{
    const QString forms[] = {
        QStringLiteral("https://youtu.be/dQw4w9WgXcQ?si=x"),
        QStringLiteral("https://m.youtube.com/watch?v=dQw4w9WgXcQ"),
        QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ&pp=abc"),
        QStringLiteral("https://www.youtube.com/shorts/dQw4w9WgXcQ"),
        QStringLiteral("https://www.youtube.com/embed/dQw4w9WgXcQ"),
    };
    for (const QString& form : forms)
        EXPECT_TRUE(UrlNormalizer::same(forms[0], form)) << form.toStdString();
    EXPECT_FALSE(UrlNormalizer::same(forms[0], QStringLiteral("https://youtu.be/aaaaaaaaaaa")));
    EXPECT_FALSE(UrlNormalizer::same(std::nullopt, forms[0]));
    EXPECT_FALSE(UrlNormalizer::same(QString(), QString()));
}

TEST(ValidatorsTest, UrlValidity)
{
    EXPECT_TRUE(Validators::isValidUrl(QStringLiteral("HTTPS://example.com")));
    EXPECT_TRUE(Validators::isValidUrl(QStringLiteral("http:relative")));
    EXPECT_FALSE(Validators::isDownloadableUrl(QStringLiteral("http:relative")));
    EXPECT_FALSE(Validators::isValidUrl(QStringLiteral("ftp://example.com")));
    EXPECT_FALSE(Validators::isValidUrl(QString()));
    EXPECT_FALSE(Validators::isDownloadableUrl(QStringLiteral("https://")));
    EXPECT_TRUE(Validators::isDownloadableUrl(QStringLiteral("https://127.0.0.1:8080/a")));
}

TEST(ValidatorsTest, DownloadableInput)
{
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"example.com", "https://example.com"},
        {"  https://example.com/a.  ", "https://example.com/a"},
        {"Look at this https://example.com/v/1, great!", "https://example.com/v/1"},
        {"two https://a.com/1 and https://b.com/2", "two https://a.com/1 and https://b.com/2"},
        {"(https://example.com/x)", "https://example.com/x"},                  // wrapped: ")" stripped
        {"https://en.wikipedia.org/wiki/Foo_(bar)", "https://en.wikipedia.org/wiki/Foo_(bar)"}, // balanced: kept
        {"https://example.com/a。", "https://example.com/a"},                   // full-width closers always go
        {"https://www.douyin.com/discover?modal_id=7301", "https://www.douyin.com/video/7301"},
        {"https://www.douyin.com/discover?modal_id=73x1", "https://www.douyin.com/discover?modal_id=73x1"},
        {"192.168.1.10/video.mp4", "https://192.168.1.10/video.mp4"},
        {"just words", "just words"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Validators::normalizeDownloadableInput(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected))
            << c.input;
}

TEST(ValidatorsTest, ExtractsUrlsFromRunningText)
{
    EXPECT_EQ(Validators::extractDownloadableUrls(QStringLiteral("a https://x.com/1 b https://x.com/1")),
              QStringList({QStringLiteral("https://x.com/1"), QStringLiteral("https://x.com/1")}));
    // Scheme-less words are taken only with a URL signal; a file-like name in text is not.
    EXPECT_EQ(Validators::extractDownloadableUrls(QStringLiteral("see www.example.com and notes.txt or example.org/v?id=1")),
              QStringList({QStringLiteral("https://www.example.com"), QStringLiteral("https://example.org/v?id=1")}));
    EXPECT_EQ(Validators::extractDownloadableUrls(QStringLiteral("(example.com:8080).")),
              QStringList({QStringLiteral("https://example.com:8080")}));
    // The embedded pattern finds a link glued to text before it; full-width punctuation after it goes.
    EXPECT_EQ(Validators::extractDownloadableUrls(QString::fromUtf8("看这个https://v.example.cn/a，")),
              QStringList({QStringLiteral("https://v.example.cn/a")}));
    EXPECT_TRUE(Validators::extractDownloadableUrls(QStringLiteral("C:\\dir\\file.mp4 a\\b.com")).isEmpty());
}

TEST(ValidatorsTest, LikelyMediaHosts)
{
    EXPECT_GT(likelyMediaDomains().size(), 400);
    EXPECT_TRUE(Validators::isLikelyMediaUrl(QStringLiteral("https://www.twitch.tv/videos/1")));
    EXPECT_TRUE(Validators::isLikelyMediaUrl(QStringLiteral("https://clips.twitch.tv/x")));
    EXPECT_TRUE(Validators::isLikelyMediaUrl(QStringLiteral("https://www.bbc.co.uk/iplayer")));
    EXPECT_FALSE(Validators::isLikelyMediaUrl(QStringLiteral("https://nottwitch.tv/x")));
    EXPECT_FALSE(Validators::isLikelyMediaUrl(QStringLiteral("https://example.com/video.mp4")));
    EXPECT_FALSE(Validators::isLikelyMediaUrl(QStringLiteral("twitch.tv/x")));
}

TEST(ProxyArgumentsTest, ProxyUrlChecks)
{
    const char* accepted[] = {
        "socks5://user:p%40ss@[::1]:1080",
        "  http://proxy.local:3128/  ",
        "https://10.0.0.1:443",
        "HTTP://user@proxy:8080",
    };
    for (const char* text : accepted)
        EXPECT_EQ(normalizeProxyUrl(QString::fromUtf8(text)), QString::fromUtf8(text).trimmed()) << text;
    const char* rejected[] = {
        "http://proxy.local",            // no port
        "http://proxy.local:0",
        "http://proxy.local:65536",
        "http://proxy.local:80/path",
        "http://proxy.local:80?x=1",
        "http://proxy.local:80#f",
        "http://a@b@proxy.local:80",
        "http://:pw@proxy.local:80",     // empty user name
        "http://u:p%4@proxy.local:80",   // "%" without two hex digits
        "http://proxy .local:80",
        "http://proxy.local:\t80",
        "http://proxy.local\x7f:80",
        "ftp://proxy.local:21",
        "://proxy.local:80",
        "proxy.local:80",
        "",
    };
    for (const char* text : rejected)
        EXPECT_EQ(normalizeProxyUrl(QString::fromUtf8(text)), std::nullopt) << text;
    EXPECT_EQ(normalizeProxyUrl(QString::fromUtf8("http://proxy.local\u0085:80")), std::nullopt);
    EXPECT_EQ(normalizeProxyUrl(std::nullopt), std::nullopt);
}

TEST(ProxyArgumentsTest, YtdlpArguments)
{
    EXPECT_EQ(ytdlpProxyArgs(QStringLiteral("http://p:1")), QStringList({"--proxy", "http://p:1"}));
    EXPECT_TRUE(ytdlpProxyArgs(QString()).isEmpty());
    EXPECT_TRUE(ytdlpProxyArgs(std::nullopt).isEmpty());

    const auto& tarvo = BrandConfig::forBrand(Brand::tarvo);
    EXPECT_EQ(ytdlpGeoBypassArgs(QStringLiteral(" us "), true, tarvo), QStringList({"--geo-bypass-country", "US"}));
    EXPECT_EQ(ytdlpGeoBypassArgs(QStringLiteral("usa"), true, tarvo), QStringList({"--geo-bypass"}));
    EXPECT_EQ(ytdlpGeoBypassArgs(QString(), true, tarvo), QStringList({"--geo-bypass"}));
    EXPECT_EQ(ytdlpGeoBypassArgs(std::nullopt, true, BrandConfig::forBrand(Brand::corvanta)),
              QStringList({"--geo-bypass"}));
    EXPECT_TRUE(ytdlpGeoBypassArgs(QStringLiteral("us"), false, tarvo).isEmpty());
    EXPECT_TRUE(ytdlpGeoBypassArgs(QStringLiteral("us"), true, BrandConfig::forBrand(Brand::pelkin)).isEmpty());
}

} // namespace
