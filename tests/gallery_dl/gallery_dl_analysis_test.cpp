#include <gtest/gtest.h>
#include "features/downloads/data/datasources/gallery_dl_output_parser.h"
#include "gallery_dl/gallery_dl_test_support.h"

#include "bridge/bridge_errors.h"
#include "core/logging/app_logger.h"

#include <QFileInfo>

namespace tarvo::test {
namespace {

const QString kPost = QStringLiteral("https://gallery.example/post/1");

QJsonArray threeImages()
{
    return QJsonArray{QJsonArray{2, QJsonObject{{"category", "example"}, {"title", "Trip"}, {"username", "ann"}}},
                      QJsonArray{3, "https://cdn.example/a.jpg", QJsonObject{{"extension", "jpg"}, {"width", 10}}},
                      QJsonArray{3, "https://cdn.example/b.png", QJsonObject{{"extension", "png"}}},
                      QJsonArray{3, "https://cdn.example/c.mp4", QJsonObject{{"extension", "mp4"}}}};
}

struct AnalysisArgs {
    const char* name;
    std::optional<QString> cookiesFile;
    std::optional<QString> browser;
    std::optional<QString> proxy;
    QStringList expectedWithoutConfig; // the arguments after a proxy configuration, if any
    bool expectConfig;
};

class GalleryDlAnalysisArgs : public GalleryDlTest, public ::testing::WithParamInterface<AnalysisArgs> {};

TEST_P(GalleryDlAnalysisArgs, BuildsTheCommandLineAndKeepsTheProxyInAPrivateFile)
{
    const AnalysisArgs& c = GetParam();
    setScenario({{kPost, QJsonObject{{"stdout", output(threeImages())}}}});
    auto source = makeSource();
    const GalleryDlInfo info = awaitTask(source->extractInfo(kPost, c.cookiesFile, c.browser, c.proxy));
    EXPECT_EQ(info.items.size(), 3);

    const QList<QJsonObject> log = runs();
    ASSERT_EQ(log.size(), 1);
    QStringList args = argvOf(log.first());
    if (c.expectConfig) {
        ASSERT_GE(args.size(), 2);
        EXPECT_EQ(args.at(0), QStringLiteral("-c"));
        const QString configPath = args.at(1);
        args = args.mid(2);
        EXPECT_EQ(log.first().value("configMode").toString(), QStringLiteral("0o600"));
        EXPECT_EQ(log.first().value("dirMode").toString(), QStringLiteral("0o700"));
        EXPECT_TRUE(log.first().value("dirName").toString().startsWith(QStringLiteral(".pelkin-gallery-proxy-")));
        EXPECT_EQ(log.first().value("config").toString(),
                  QStringLiteral("{\"extractor\":{\"proxy\":\"%1\",\"proxy-env\":false},\"downloader\":{\"proxy\":\"%1\"}}")
                      .arg(c.proxy->trimmed()));
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(configPath).absolutePath())) << "the private folder outlives the run";
        EXPECT_FALSE(argvOf(log.first()).join(' ').contains(QStringLiteral("secret")));
    }
    EXPECT_EQ(args, c.expectedWithoutConfig);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GalleryDlAnalysisArgs,
    ::testing::Values(
        AnalysisArgs{"plain", std::nullopt, std::nullopt, std::nullopt,
                     {"--dump-json", "--no-download", "--", kPost}, false},
        AnalysisArgs{"blank_proxy", std::nullopt, std::nullopt, QStringLiteral("   "),
                     {"--dump-json", "--no-download", "--", kPost}, false},
        AnalysisArgs{"cookie_file_trimmed", QStringLiteral("  /tmp/c.txt "), QStringLiteral("firefox"), std::nullopt,
                     {"--dump-json", "--no-download", "--cookies", "/tmp/c.txt", "--", kPost}, false},
        AnalysisArgs{"blank_file_falls_back_to_browser", QStringLiteral("   "), QStringLiteral(" firefox "), std::nullopt,
                     {"--dump-json", "--no-download", "--cookies-from-browser", "firefox", "--", kPost}, false},
        AnalysisArgs{"proxy_with_credentials", std::nullopt, std::nullopt,
                     QStringLiteral(" http://user:secret@127.0.0.1:8080 "), {"--dump-json", "--no-download", "--", kPost}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GalleryDlTest, ErrorTextsAreClassifiedAndProxyCredentialsMasked)
{
    const QString proxy = QStringLiteral("http://user:p%40ss@127.0.0.1:8080");
    const QString long250 = QString(250, QLatin1Char('q'));
    const QString long400 = QString(400, QLatin1Char('q'));
    struct Case {
        QString stderrText;
        GalleryDlErrorType type;
        QString message;
    };
    const QList<Case> cases{
        {"ERROR: No Results for this query", GalleryDlErrorType::unsupportedUrl,
         "URL not supported by gallery-dl: ERROR: No Results for this query"},
        {"HTTP Error 401: Unauthorized", GalleryDlErrorType::loginRequired, "Login required — add cookies for this platform"},
        {"HTTP Error 429", GalleryDlErrorType::rateLimited, "Rate limited — try again later"},
        {"proxy http://user:p%40ss@127.0.0.1:8080 connection refused", GalleryDlErrorType::networkError,
         "Network error: proxy http://***@127.0.0.1:8080 connection refused"},
        {"via http://user:p@ss@127.0.0.1:8080 broke", GalleryDlErrorType::unknown, "via http://***@127.0.0.1:8080 broke"},
        {long250, GalleryDlErrorType::unknown, long250},
        {long400, GalleryDlErrorType::unknown, long400.left(297) + "..."},
    };
    auto source = makeSource();
    for (const Case& c : cases) {
        setScenario({{kPost, QJsonObject{{"stderr", c.stderrText}, {"exit", 1}}}});
        const auto failure = galleryFailure(source->extractInfo(kPost, std::nullopt, std::nullopt, proxy));
        ASSERT_TRUE(failure) << c.stderrText.toStdString();
        EXPECT_EQ(failure->type(), c.type) << c.stderrText.toStdString();
        EXPECT_EQ(failure->message(), c.message);
    }
    // The link gallery-dl names in its complaint is the user's, and stays out of the log file.
    setScenario({{kPost, QJsonObject{{"stderr", "[gallery-dl][error] Unsupported URL 'https://videos.example/clip'"}, {"exit", 64}}}});
    ASSERT_TRUE(galleryFailure(source->extractInfo(kPost, std::nullopt, std::nullopt)));
    QFile log(appLogger().currentFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray written = log.readAll();
    EXPECT_TRUE(written.contains("[gallery-dl] Exit code: 1"));
    EXPECT_FALSE(written.contains("p%40ss")) << "a proxy password reached the log";
    EXPECT_FALSE(written.contains("p@ss"));
    EXPECT_FALSE(written.contains("videos.example")) << "a link reached the log";
}

TEST_F(GalleryDlTest, TikTokPhotoAddressesUseTheUserAgentOverrideAndReportTheSignInWall)
{
    const QString photo = QStringLiteral("https://www.tiktok.com/@a/photo/7300000000000000000");
    setScenario({{photo, QJsonObject{{"stderr", "[tiktok][error] HTTP 403 Forbidden"}, {"exit", 1}}}});
    auto source = makeSource();
    const auto failure = galleryFailure(source->extractInfo(photo, std::nullopt, std::nullopt));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->type(), GalleryDlErrorType::loginRequired);
    EXPECT_TRUE(failure->message().startsWith(QStringLiteral("TikTok photo access requires a signed-in session")));
    EXPECT_TRUE(argvOf(runs().first()).contains(QStringLiteral("extractor.tiktok.user-agent=chrome")));

    // With a cookie file the same text is an ordinary error.
    const auto withCookies = galleryFailure(source->extractInfo(photo, QStringLiteral("/tmp/c.txt"), std::nullopt));
    ASSERT_TRUE(withCookies);
    EXPECT_EQ(withCookies->type(), GalleryDlErrorType::unknown);
}

TEST_F(GalleryDlTest, QueueRedirectsAreFollowedTwiceAndTheResultRememberedUnderBothAddresses)
{
    const QString a = QStringLiteral("https://gallery.example/a");
    const QString b = QStringLiteral("https://gallery.example/b");
    const QString c = QStringLiteral("https://gallery.example/c");
    const QString d = QStringLiteral("https://gallery.example/d");
    const auto queue = [](const QString& to) { return QJsonObject{{"stdout", output(QJsonArray{QJsonArray{6, to, QJsonObject{}}})}}; };
    setScenario({{a, queue(b)}, {b, queue(c)}, {c, QJsonObject{{"stdout", output(threeImages())}}}, {d, queue(a)}});
    auto source = makeSource();

    const GalleryDlInfo info = awaitTask(source->extractInfo(a, std::nullopt, std::nullopt));
    EXPECT_EQ(info.url, c);
    EXPECT_EQ(info.items.size(), 3);
    // Every followed address is handed over after "--", so a printed redirect cannot become an option.
    for (const QJsonObject& run : runs())
        EXPECT_EQ(argvOf(run).at(argvOf(run).size() - 2), QStringLiteral("--"));

    const auto tooMany = galleryFailure(source->extractInfo(d, std::nullopt, std::nullopt));
    ASSERT_TRUE(tooMany);
    EXPECT_EQ(tooMany->message(), QStringLiteral("Too many redirects — could not resolve content URL"));
    EXPECT_EQ(tooMany->type(), GalleryDlErrorType::noResults);
}

TEST_F(GalleryDlTest, ARedirectToAnythingButAWebAddressIsRefused)
{
    setScenario({{kPost, QJsonObject{{"stdout", output(QJsonArray{QJsonArray{6, "--exec=touch /tmp/x", QJsonObject{}}})}}}});
    auto source = makeSource();
    const auto failure = galleryFailure(source->extractInfo(kPost, std::nullopt, std::nullopt));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->type(), GalleryDlErrorType::unsupportedUrl);
    EXPECT_EQ(runs().size(), 1);
}

TEST_F(GalleryDlTest, EmptyOutputMissingToolAndBadProxyFailClearly)
{
    setScenario({{kPost, QJsonObject{{"stdout", "   \n"}}}});
    auto source = makeSource();
    auto empty = galleryFailure(source->extractInfo(kPost, std::nullopt, std::nullopt));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->message(), QStringLiteral("No content found at this URL"));

    auto missing = makeSource(std::nullopt);
    auto noTool = galleryFailure(missing->extractInfo(kPost, std::nullopt, std::nullopt));
    ASSERT_TRUE(noTool);
    EXPECT_EQ(noTool->type(), GalleryDlErrorType::binaryNotFound);
    EXPECT_EQ(noTool->message(), QStringLiteral("gallery-dl binary not found"));

    EXPECT_THROW(awaitTask(source->extractInfo(kPost, std::nullopt, std::nullopt, QStringLiteral("ftp://nope"))), Exception);
    EXPECT_EQ(runs().size(), 1) << "a rejected proxy starts no process";
}

TEST(GalleryDlOutput, ParsesPostsItemsAndValues)
{
    const QString caption = QString(250, QLatin1Char('w'));
    const QJsonArray messages{
        QJsonArray{2, QJsonObject{{"category", "example"}, {"caption", caption}, {"title", "ignored"}, {"date", "20240105"}}},
        QJsonArray{3, "https://cdn.example/x/photo.jpeg?sig=1",
                   QJsonObject{{"width", 1080.9}, {"height", "720"}, {"filesize", "12"},
                               {"_http_headers", QJsonObject{{" Host ", "evil"}, {"Referer", "  https://r.example/ "}, {"Accept", ""}}}}},
        QJsonArray{3, "https://cdn.example/x/noext", QJsonObject{{"width", "wide"}, {"content_length", 7}}},
        QJsonArray{3, "https://cdn.example/x/f.abcdefg", QJsonObject{}},
        QJsonArray{6, "https://ignored.example/", QJsonObject{}},
        // A message type is an exact integer: neither a fraction nor a number beyond int is type 3.
        QJsonArray{3.5, "https://cdn.example/x/fraction.jpg", QJsonObject{}},
        QJsonArray{4294967299.0, "https://cdn.example/x/wrapped.jpg", QJsonObject{}},
        QJsonArray{1e300, "https://cdn.example/x/huge.jpg", QJsonObject{}},
        QJsonArray{},
        "not a message",
    };
    const GalleryDlInfo info =
        gallery_dl_output::parseExtractOutput(QStringLiteral("https://p"), QString::fromUtf8(QJsonDocument(messages).toJson()));
    ASSERT_EQ(info.items.size(), 3);
    EXPECT_EQ(info.items[0].index, 1);
    EXPECT_EQ(info.items[2].index, 3);
    EXPECT_EQ(info.items[0].extension, QStringLiteral("jpeg"));
    EXPECT_EQ(info.items[1].extension, QStringLiteral("jpg"));
    EXPECT_EQ(info.items[2].extension, QStringLiteral("jpg"));
    EXPECT_EQ(info.items[0].width, 1080);
    EXPECT_EQ(info.items[0].height, 720);
    EXPECT_EQ(info.items[0].filesize, 12);
    EXPECT_EQ(info.items[1].width, std::nullopt);
    EXPECT_EQ(info.items[1].filesize, 7);
    EXPECT_EQ(info.items[0].httpHeaders, (HttpHeaderList{{QStringLiteral("Referer"), QStringLiteral("https://r.example/")}}));
    EXPECT_EQ(info.title, caption.left(197) + QStringLiteral("..."));
    EXPECT_EQ(info.description, caption);
    EXPECT_EQ(info.extractor, QStringLiteral("example"));
    EXPECT_EQ(info.uploadDate, QDateTime(QDate(2024, 1, 5), QTime(0, 0)));
    EXPECT_EQ(info.thumbnail, QStringLiteral("https://cdn.example/x/photo.jpeg?sig=1"));
}

// Where the order of an object's members decides, the output's own order counts, not the sorted
// one: a header given twice keeps its later value in its first place, and the first usable
// image of a map of images is the one written first.
TEST(GalleryDlOutput, MembersCountInTheOrderTheOutputWroteThem)
{
    const QString output = QStringLiteral(
        R"([[2, {"category": "example", "images": {"zz": {"url": "https://cdn.example/z.jpg"}, "aa": {"src": "https://cdn.example/a.jpg"}}}],)"
        R"( [3, "https://cdn.example/f.mp4", {"extension": "mp4", "http_headers": {"X-Zeta": "first", "Accept": "a", " X-Zeta ": "later"}}]])");
    const GalleryDlInfo info = gallery_dl_output::parseExtractOutput(QStringLiteral("https://p"), output);
    ASSERT_EQ(info.items.size(), 1);
    EXPECT_EQ(info.items[0].httpHeaders, (HttpHeaderList{{QStringLiteral("X-Zeta"), QStringLiteral("later")},
                                                         {QStringLiteral("Accept"), QStringLiteral("a")}}));
    EXPECT_EQ(info.thumbnail, QStringLiteral("https://cdn.example/z.jpg"));

    // An Instagram profile's post takes its picture the same way.
    const QString profile = QStringLiteral(
        R"([[2, {"category": "instagram", "post_id": "1", "shortcode": "S1", "images": {"zz": {"url": "https://cdn.example/z.jpg"}, "aa": {"src": "https://cdn.example/a.jpg"}}}]])");
    const InstagramProfilePage page =
        gallery_dl_output::parseInstagramProfileOutput(QStringLiteral("https://www.instagram.com/ann/posts/"), profile);
    ASSERT_EQ(page.posts.size(), 1);
    EXPECT_EQ(page.posts[0].thumbnailUrl, QStringLiteral("https://cdn.example/z.jpg"));
}

TEST(GalleryDlOutput, FailuresWithoutItems)
{
    struct Case {
        QJsonArray messages;
        QString message;
    };
    const QList<Case> cases{
        {QJsonArray{QJsonArray{2, QJsonObject{{"category", "tiktok"}, {"isContentClassified", "TRUE"}}}},
         "TikTok login required to access this classified post"},
        {QJsonArray{QJsonArray{2, QJsonObject{{"category", "tiktok"}, {"isContentClassified", true}}},
                    QJsonArray{-1, QJsonObject{{"message", "Login needed"}}}},
         "Login required: Login needed"},
        {QJsonArray{QJsonArray{-1, QJsonObject{{"message", "oops"}}}}, "No downloadable content found"},
    };
    for (const Case& c : cases) {
        try {
            gallery_dl_output::parseExtractOutput(QStringLiteral("https://p"), QString::fromUtf8(QJsonDocument(c.messages).toJson()));
            ADD_FAILURE() << c.message.toStdString();
        } catch (const GalleryDlException& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    try {
        gallery_dl_output::parseExtractOutput(QStringLiteral("https://p"), QStringLiteral("{\"a\":1}"));
        ADD_FAILURE();
    } catch (const GalleryDlException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unexpected output format from gallery-dl"));
        EXPECT_EQ(e.type(), GalleryDlErrorType::noResults);
    }
}

TEST(GalleryDlOutput, DatesInEveryForm)
{
    using gallery_dl_output::parseDate;
    EXPECT_EQ(parseDate(QJsonValue(1700000000)), QDateTime::fromSecsSinceEpoch(1700000000));
    EXPECT_EQ(parseDate(QJsonValue(1700000000123.0)), QDateTime::fromMSecsSinceEpoch(1700000000123));
    EXPECT_EQ(parseDate(QJsonValue(QStringLiteral("2024-02-03 04:05:06"))), QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6)));
    EXPECT_EQ(parseDate(QJsonValue(QStringLiteral("20241399"))), std::nullopt);
    EXPECT_EQ(parseDate(QJsonValue()), std::nullopt);
}

TEST(GalleryDlRecords, FallbackTitlesAndTikTokVocabulary)
{
    GalleryDlItem video;
    video.extension = QStringLiteral("mp4");
    GalleryDlItem image;
    image.extension = QStringLiteral("JPG");
    GalleryDlItem text;
    text.extension = QStringLiteral("txt");
    EXPECT_EQ(GalleryDlInfo::fallbackTitleFor({video, image}, QStringLiteral("  ann ")), QStringLiteral("Post by ann"));
    EXPECT_EQ(GalleryDlInfo::fallbackTitleFor({video}, QStringLiteral("ann")), QStringLiteral("Video by ann"));
    EXPECT_EQ(GalleryDlInfo::fallbackTitleFor({text}, std::nullopt), QStringLiteral("Media"));
    EXPECT_EQ(GalleryDlInfo::fallbackTitleFor({image}, QStringLiteral(" ")), QStringLiteral("Image"));

    const TikTokVariantIdentity photo{TikTokMediaSelector::photo, QStringLiteral("images[2]"), 3};
    EXPECT_EQ(photo.displayLabel(), QStringLiteral("Photo 3"));
    EXPECT_EQ(photo.replaySelector(), QStringLiteral("tiktok:photo:3"));
    const TikTokVariantIdentity audio{TikTokMediaSelector::originalAudio, QStringLiteral("music"), std::nullopt};
    EXPECT_EQ(audio.replaySelector(), QStringLiteral("tiktok:audio"));
    EXPECT_EQ(audio.displayLabel(), QStringLiteral("MP3 audio"));
}

TEST(GalleryDlSelection, PreferredTikTokVideoAndSelectors)
{
    GalleryDlItem hd;
    hd.index = 1;
    hd.extension = QStringLiteral("mp4");
    hd.label = QStringLiteral("HD");
    hd.width = 1080;
    hd.height = 1920;
    GalleryDlItem clean = hd;
    clean.index = 2;
    clean.label = QStringLiteral("No watermark");
    clean.width = 720;
    clean.height = 1280;
    EXPECT_EQ(selectPreferredTikTokVideo({hd, clean})->index, 2);
    GalleryDlItem bigger = clean;
    bigger.index = 3;
    bigger.filesize = 10;
    EXPECT_EQ(selectPreferredTikTokVideo({clean, bigger})->index, 3);
    GalleryDlItem same = clean;
    same.index = 4;
    EXPECT_EQ(selectPreferredTikTokVideo({clean, same})->index, 2);

    using gallery_dl_internal::parseBrowserBatchRange;
    using gallery_dl_internal::parseTikTokSelector;
    EXPECT_EQ(parseTikTokSelector(QStringLiteral("tiktok:photo:12")), (gallery_dl_internal::TikTokSelector{"photo", 12}));
    EXPECT_EQ(parseTikTokSelector(QStringLiteral("tiktok:photo:0")), std::nullopt);
    EXPECT_EQ(parseTikTokSelector(QStringLiteral("tiktok:photo:100")), std::nullopt);
    EXPECT_EQ(parseTikTokSelector(QStringLiteral("TikTok:video")), std::nullopt);
    EXPECT_EQ(parseBrowserBatchRange(QStringLiteral("browser-items:1,3,4"), 4), (QList<int>{1, 3, 4}));
    for (const char* bad : {"browser-items:3,2", "browser-items:1,1", "browser-items:2,x", "browser-items:5"})
        EXPECT_EQ(parseBrowserBatchRange(QString::fromLatin1(bad), 4), QList<int>{}) << bad;
    EXPECT_EQ(parseBrowserBatchRange(QStringLiteral("browser-items:1"), 1), QList<int>{});
    EXPECT_EQ(parseBrowserBatchRange(QStringLiteral("browser-items:1"), 97), QList<int>{});
    EXPECT_EQ(parseBrowserBatchRange(QStringLiteral("2-4"), 4), std::nullopt);
}

TEST(GalleryDlErrors, ExtractedMessages)
{
    using gallery_dl_internal::extractErrorMessage;
    EXPECT_EQ(extractErrorMessage(QStringLiteral("first\nthe Exception here\n")), QStringLiteral("the Exception here"));
    EXPECT_EQ(extractErrorMessage(QStringLiteral("a\n") + QString(250, QLatin1Char('z'))), QString(197, QLatin1Char('z')) + "...");
    EXPECT_EQ(extractErrorMessage(QStringLiteral("Solving the JavaScript Challenge\nbye")),
              QStringLiteral("Site challenge could not be completed"));
    EXPECT_EQ(extractErrorMessage(QStringLiteral(" \n ")), std::nullopt);
}

TEST(InstagramProfile, AddressesAndOutput)
{
    using namespace instagram_profile;
    EXPECT_EQ(collectionUrl(QStringLiteral("https://instagram.com/ann.b/reels")), QStringLiteral("https://www.instagram.com/ann.b/reels/"));
    EXPECT_EQ(collectionUrl(QStringLiteral("https://www.instagram.com/ann/tagged")), QStringLiteral("https://www.instagram.com/ann/posts/"));
    EXPECT_EQ(collectionUrl(QStringLiteral("https://www.instagram.com/p/ABC/")), std::nullopt);
    EXPECT_EQ(collectionUrl(QStringLiteral("https://www.instagram.com/") + QString(31, QLatin1Char('a'))), std::nullopt);
    EXPECT_EQ(collectionUrl(QStringLiteral("https://www.instagram.com/an-n")), std::nullopt);
    EXPECT_EQ(collectionUrl(QStringLiteral("https://www.instagram.com/@ann")), std::nullopt);

    const QString caption130 = QString(130, QLatin1Char('c'));
    const QJsonArray messages{
        QJsonArray{2, QJsonObject{{"category", "instagram"}, {"post_id", "1"}, {"shortcode", "S1"}, {"caption", "line one\nline two"},
                                  {"owner_id", "99"}, {"fullname", "Ann B"}}},
        QJsonArray{2, QJsonObject{{"category", "instagram"}, {"post_id", "1"}, {"type", "image"}}},
        QJsonArray{3, "https://cdn/1.jpg", QJsonObject{{"category", "instagram"}, {"post_id", "1"}, {"extension", "jpg"}}},
        QJsonArray{3, "https://cdn/9.jpg", QJsonObject{{"category", "instagram"}, {"post_id", "9"}, {"extension", "jpg"}}},
        QJsonArray{2, QJsonObject{{"category", "instagram"}, {"shortcode", "R2"}, {"type", "reel"}}},
        QJsonArray{2, QJsonObject{{"category", "instagram"}, {"post_id", "3"}, {"shortcode", "S3"}, {"caption", caption130}}},
        // Not exact integer types: no error message and no post.
        QJsonArray{-1.5, QJsonObject{{"message", "login"}}},
        QJsonArray{1e300, QJsonObject{{"message", "login"}}},
        QJsonArray{2.25, QJsonObject{{"category", "instagram"}, {"post_id", "4"}, {"shortcode", "S4"}}},
    };
    const InstagramProfilePage page = gallery_dl_output::parseInstagramProfileOutput(
        QStringLiteral("https://www.instagram.com/ann/posts/"), QString::fromUtf8(QJsonDocument(messages).toJson()));
    ASSERT_EQ(page.posts.size(), 3);
    EXPECT_EQ(page.posts[0].title, QStringLiteral("line one line two"));
    EXPECT_EQ(page.posts[0].permalink, QStringLiteral("https://www.instagram.com/p/S1/"));
    EXPECT_EQ(page.posts[0].thumbnailUrl, QStringLiteral("https://cdn/1.jpg"));
    EXPECT_EQ(page.posts[1].title, QStringLiteral("Instagram reel"));
    EXPECT_EQ(page.posts[1].permalink, QStringLiteral("https://www.instagram.com/reel/R2/"));
    EXPECT_EQ(page.posts[2].title.size(), 120);
    EXPECT_EQ(page.ownerId, QStringLiteral("99"));
    EXPECT_EQ(page.title, QStringLiteral("Ann B"));
    EXPECT_EQ(page.profileUrl, QStringLiteral("https://www.instagram.com/ann/"));

    const QJsonArray loginAfterPosts{messages.at(0), QJsonArray{-1, QJsonObject{{"message", "401 login please"}}}};
    try {
        gallery_dl_output::parseInstagramProfileOutput(QStringLiteral("https://www.instagram.com/ann/posts/"),
                                                       QString::fromUtf8(QJsonDocument(loginAfterPosts).toJson()));
        ADD_FAILURE();
    } catch (const GalleryDlException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Instagram login required: 401 login please"));
    }
}

TEST_F(GalleryDlTest, InstagramPagesAskForAPostRange)
{
    const QString collection = QStringLiteral("https://www.instagram.com/ann/posts/");
    setScenario({{collection, QJsonObject{{"stdout", ""}}}});
    auto source = makeSource();
    const InstagramProfilePage page =
        awaitTask(source->extractInstagramProfilePage(QStringLiteral("https://instagram.com/ann"), std::nullopt, std::nullopt, 1, 12));
    EXPECT_EQ(page.title, QStringLiteral("@ann"));
    EXPECT_TRUE(page.posts.isEmpty());
    EXPECT_EQ(argvOf(runs().first()), (QStringList{"--dump-json", "--no-download", "--post-range", "1-12", "--child-range", "1-1",
                                                   "--", collection}));
    EXPECT_THROW(awaitTask(source->extractInstagramProfilePage(collection, std::nullopt, std::nullopt, 0, 3)), ArgumentError);
}

} // namespace
} // namespace tarvo::test
