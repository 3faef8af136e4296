#include "core/navigation/uri_scheme_handler.h"
#include "core/navigation/website_download_deep_link.h"
#include "core/platform/platform_channels.h"
#include "support/await.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tarvo;
using namespace tarvo::test;
using Mode = WebsiteDownloadQualityMode;

namespace {

// Pairs a quality text with its parsed form. In the table, raw is empty only for the app default,
// and height is set only for a resolution.
struct QualityCase {
    std::optional<QString> text;
    Mode mode;
    std::optional<QString> raw;
    std::optional<int> height;
};

class QualityParse : public ::testing::TestWithParam<QualityCase> {};

TEST_P(QualityParse, FollowsTheRules)
{
    const QualityCase& c = GetParam();
    const WebsiteDownloadQuality q = WebsiteDownloadQuality::parse(c.text);
    EXPECT_EQ(q.mode, c.mode);
    EXPECT_EQ(q.raw, c.raw);
    EXPECT_EQ(q.height, c.height);
}

// Blank text and "Recommended" count as no choice, whatever the case or the spaces around them. A
// height may stand inside a longer text, as in video_720p-webm, while 4K and 8k map to 2160 and
// 4320. Numbers that are no accepted height, such as 100 or 9999, are unsupported, and so are two
// heights at once and the ending _mov; their text is still kept in raw.
INSTANTIATE_TEST_SUITE_P(
    Table, QualityParse,
    ::testing::Values(QualityCase{std::nullopt, Mode::appDefault, std::nullopt, std::nullopt},
                      QualityCase{QStringLiteral("   "), Mode::appDefault, std::nullopt, std::nullopt},
                      QualityCase{QStringLiteral(" Recommended "), Mode::appDefault, std::nullopt, std::nullopt},
                      QualityCase{QStringLiteral("Best Available"), Mode::bestAvailable, QStringLiteral("Best Available"), std::nullopt},
                      QualityCase{QStringLiteral("1080"), Mode::resolution, QStringLiteral("1080"), 1080},
                      QualityCase{QStringLiteral("1080p"), Mode::resolution, QStringLiteral("1080p"), 1080},
                      QualityCase{QStringLiteral("video_720p-webm"), Mode::resolution, QStringLiteral("video_720p-webm"), 720},
                      QualityCase{QStringLiteral("4K"), Mode::resolution, QStringLiteral("4K"), 2160},
                      QualityCase{QStringLiteral("8k"), Mode::resolution, QStringLiteral("8k"), 4320},
                      QualityCase{QStringLiteral("100p"), Mode::unsupported, QStringLiteral("100p"), std::nullopt},
                      QualityCase{QStringLiteral("9999"), Mode::unsupported, QStringLiteral("9999"), std::nullopt},
                      QualityCase{QStringLiteral("720,1080"), Mode::unsupported, QStringLiteral("720,1080"), std::nullopt},
                      QualityCase{QStringLiteral("1080p_mov"), Mode::unsupported, QStringLiteral("1080p_mov"), std::nullopt}));

TEST(WebsiteDownloadDeepLinkRequest, ParsesOneValidUrlAndQuality)
{
    const auto request = WebsiteDownloadDeepLinkRequest::fromUri(
        QUrl(QStringLiteral("tarvo://download?url=https%3A%2F%2Fexample.test%2Fwatch%3Fv%3D1&quality=1080")));
    ASSERT_TRUE(request.url);
    EXPECT_EQ(*request.url, QStringLiteral("https://example.test/watch?v=1"));
    EXPECT_EQ(request.quality.mode, Mode::resolution);
    EXPECT_EQ(request.quality.height, 1080);
    EXPECT_EQ(request.quality.raw, QStringLiteral("1080"));
    EXPECT_FALSE(request.error);
    // Each value is preceded by its length: the URL has 30 characters and "1080" has 4. A
    // separator inside a URL therefore cannot make two different requests look alike.
    EXPECT_EQ(request.fingerprint, QStringLiteral("url=30:https://example.test/watch?v=1;quality=4:1080"));
}

// Two URLs, none at all, another scheme or a relative path give the same error and no URL. With
// two, the request is refused rather than cut down to the first.
TEST(WebsiteDownloadDeepLinkRequest, RejectsWhatIsNotOneAbsoluteHttpUrl)
{
    const QStringList links = {
        QStringLiteral("tarvo://download?url=https%3A%2F%2Fa.test%2F1&url=https%3A%2F%2Fb.test%2F2"),
        QStringLiteral("tarvo://download?quality=720"),
        QStringLiteral("tarvo://download?url=file%3A%2F%2F%2Fetc%2Fpasswd"),
        QStringLiteral("tarvo://download?url=javascript%3Aalert(1)"),
        QStringLiteral("tarvo://download?url=%2Frelative%2Fpath"),
    };
    for (const QString& link : links) {
        const auto request = WebsiteDownloadDeepLinkRequest::fromUri(QUrl(link));
        EXPECT_EQ(request.error, WebsiteDownloadDeepLinkError::invalidUrl) << link.toStdString();
        EXPECT_FALSE(request.url) << link.toStdString();
    }
    const auto two = WebsiteDownloadDeepLinkRequest::fromUri(QUrl(links[0]));
    const auto one = WebsiteDownloadDeepLinkRequest::fromUri(QUrl(QStringLiteral("tarvo://download?url=https%3A%2F%2Fa.test%2F1")));
    // A refused request still gets a fingerprint. It lists both URLs in link order, 16 characters
    // each, with "-" for the absent quality, so it differs from that of the first URL alone.
    EXPECT_EQ(two.fingerprint, QStringLiteral("url=16:https://a.test/1|16:https://b.test/2;quality=-"));
    EXPECT_NE(two.fingerprint, one.fingerprint);
}

// Repeated qualities are joined with a comma, and the joined text is then parsed as one, which
// makes it unsupported. The plus needs its own handling because QUrlQuery leaves it as it is.
TEST(WebsiteDownloadDeepLinkRequest, DecodesPlusAsBlankAndJoinsRepeatedQualities)
{
    const auto request = WebsiteDownloadDeepLinkRequest::fromUri(
        QUrl(QStringLiteral("tarvo://download?url=https://a.test/x&quality=720&quality=1080")));
    EXPECT_EQ(request.quality.mode, Mode::unsupported);
    EXPECT_EQ(request.quality.raw, QStringLiteral("720,1080"));
    const auto best = WebsiteDownloadDeepLinkRequest::fromUri(
        QUrl(QStringLiteral("tarvo://download?url=https://a.test/x&quality=Best+Available")));
    EXPECT_EQ(best.quality.mode, Mode::bestAvailable);
    EXPECT_EQ(best.quality.raw, QStringLiteral("Best Available"));
}

TEST(RecentWebsiteDownloadDeepLinkGuard, DropsRepeatsWithinThreeSecondsAndEvictsTheOldest)
{
    FakeClock clock;
    RecentWebsiteDownloadDeepLinkGuard guard(clock.timeSource());
    EXPECT_TRUE(guard.accept(QStringLiteral("a")));
    // At 2999 ms the repeat is refused, and that refusal must not renew the entry: one millisecond
    // later its age is 3000 ms and it is accepted, whereas a renewed entry would be only 1 ms old.
    clock.setNow(clock.now().addMSecs(2999));
    EXPECT_FALSE(guard.accept(QStringLiteral("a")));
    clock.setNow(clock.now().addMSecs(1));
    EXPECT_TRUE(guard.accept(QStringLiteral("a")));

    // The 33rd distinct request within the window evicts the oldest, whose repeat is then new.
    RecentWebsiteDownloadDeepLinkGuard full(clock.timeSource());
    // All 33 entries carry the same time, so age cannot remove any of them and only the limit of
    // 32 does.
    for (int i = 0; i < 33; ++i)
        ASSERT_TRUE(full.accept(QString::number(i)));
    EXPECT_EQ(full.size(), 32);
    EXPECT_TRUE(full.accept(QStringLiteral("0")));
    EXPECT_FALSE(full.accept(QStringLiteral("32")));

    // A clock that went back makes an entry's age negative: it is forgotten.
    RecentWebsiteDownloadDeepLinkGuard back(clock.timeSource());
    EXPECT_TRUE(back.accept(QStringLiteral("x")));
    clock.setNow(clock.now().addSecs(-10));
    EXPECT_TRUE(back.accept(QStringLiteral("x")));
}

struct Recorder {
    std::vector<QUrl> legacy;
    std::vector<WebsiteDownloadDeepLinkRequest> website;
    std::vector<QUrl> browserUpdate;
};

// The callbacks hold a reference to the recorder, so it must outlive the dispatcher. They take
// their arguments by value, which gives the coroutine its own copy.
DownloadDeepLinkDispatcher makeDispatcher(Recorder& r, TimeSource clock)
{
    return DownloadDeepLinkDispatcher(
        [&r](QUrl uri) -> QCoro::Task<> {
            r.legacy.push_back(uri);
            co_return;
        },
        [&r](WebsiteDownloadDeepLinkRequest request) -> QCoro::Task<> {
            r.website.push_back(request);
            co_return;
        },
        std::move(clock));
}

TEST(UriSchemeHandler, RoutesByHostAndDropsRepeatedWebsiteRequests)
{
    FakeClock clock;
    Recorder r;
    DownloadDeepLinkDispatcher dispatcher = makeDispatcher(r, clock.timeSource());
    // The handler refers to the dispatcher, which is declared earlier and so is destroyed later.
    UriSchemeHandler handler(QStringLiteral("com.tarvo.app/uri_scheme"), QStringLiteral("tarvo"),
                             [&dispatcher](QUrl uri) { return dispatcher.dispatch(uri); });
    const QString link = QStringLiteral("tarvo://download?url=https%3A%2F%2Fexample.test%2Fv&quality=1080p");

    EXPECT_TRUE(awaitTask(handler.handleUri(QUrl(link))));
    // The repeat is dropped but still reported as handled: the result says whether the link was
    // taken, not whether a callback ran.
    EXPECT_TRUE(awaitTask(handler.handleUri(QUrl(link))));
    ASSERT_EQ(r.website.size(), 1u);
    EXPECT_EQ(r.website[0].quality.height, 1080);
    // Three seconds reach the end of the window, so the same link counts as new.
    clock.setNow(clock.now().addSecs(3));
    EXPECT_TRUE(awaitTask(handler.handleUri(QUrl(link))));
    EXPECT_EQ(r.website.size(), 2u);

    // Capitals in scheme and host route the same; "id" goes to the hand-off even with "url".
    EXPECT_TRUE(awaitTask(handler.handleUri(QUrl(QStringLiteral("TARVO://DOWNLOAD?id=7&url=https://a.test/")))));
    ASSERT_EQ(r.legacy.size(), 1u);
    EXPECT_EQ(r.website.size(), 2u);

    // Another scheme, no link, another host, and browser-update without a callback.
    EXPECT_FALSE(awaitTask(handler.handleUri(QUrl(QStringLiteral("https://download/?url=x")))));
    EXPECT_FALSE(awaitTask(handler.handleUri(std::nullopt)));
    EXPECT_TRUE(awaitTask(handler.handleUri(QUrl(QStringLiteral("tarvo://elsewhere")))));
    EXPECT_FALSE(awaitTask(handler.handleUri(QUrl(QStringLiteral("tarvo://browser-update?id=1")))));
}

// Arguments that are no links are passed over, and the capital in "Tarvo" does not matter. Of the
// two links only the first is used; without one the result is false.
TEST(UriSchemeHandler, LaunchArgumentsUseTheFirstLinkOfTheScheme)
{
    Recorder r;
    DownloadDeepLinkDispatcher dispatcher = makeDispatcher(r, systemTimeSource());
    UriSchemeHandler handler(QStringLiteral("test/uri_scheme"), QStringLiteral("tarvo"),
                             [&dispatcher](QUrl uri) { return dispatcher.dispatch(uri); });
    EXPECT_FALSE(awaitTask(handler.handleLaunchArguments({QStringLiteral("--background-live-watch")})));
    EXPECT_TRUE(awaitTask(handler.handleLaunchArguments(
        {QStringLiteral("--x"), QStringLiteral("Tarvo://download?url=https://a.test/1"),
         QStringLiteral("tarvo://download?url=https://b.test/2")})));
    ASSERT_EQ(r.website.size(), 1u);
    EXPECT_EQ(*r.website[0].url, QStringLiteral("https://a.test/1"));
}

TEST(UriSchemeHandler, AFailingCallbackIsLoggedAndTheLinkCountsAsHandled)
{
    UriSchemeHandler handler(QStringLiteral("test/failing"), QStringLiteral("tarvo"), [](QUrl) -> QCoro::Task<> {
        throw std::runtime_error("inbox unreadable");
        // Never reached, but it makes the lambda a coroutine. The exception is thus stored in the
        // returned task and appears when that is awaited, not at the call.
        co_return;
    });
    EXPECT_TRUE(awaitTask(handler.handleUri(QUrl(QStringLiteral("tarvo://download?id=1")))));
}

// Plays the native runner on the platform side of the channel. Handlers are shared across the
// process, so the channels are reset before and after.
TEST(UriSchemeHandler, TakesLinksFromTheRunnerChannelAndSignalsReadiness)
{
    MethodChannel::resetAll();
    const QString name = QStringLiteral("com.tarvo.app/uri_scheme");
    MethodChannel runner(name, ChannelSide::platform);
    int readySignals = 0;
    runner.setMethodCallHandler([&](const QString& method, const QVariant&) -> QCoro::Task<QVariant> {
        if (method == QLatin1String("uriHandlerReady"))
            ++readySignals;
        co_return QVariant();
    });
    std::vector<QUrl> seen;
    UriSchemeHandler handler(name, QStringLiteral("tarvo"), [&seen](QUrl uri) -> QCoro::Task<> {
        seen.push_back(uri);
        co_return;
    });
    awaitTask(handler.initialize());
    // A second initialize() must not signal readiness again; the count below stays at 1.
    awaitTask(handler.initialize());
    EXPECT_EQ(readySignals, 1);

    awaitTask(runner.invokeMethod(QStringLiteral("handleUri"), QStringLiteral("tarvo://download?id=3")));
    // An argument that is no text and a method of another name must both be ignored without an
    // exception, which would fail the test here.
    awaitTask(runner.invokeMethod(QStringLiteral("handleUri"), 42));
    awaitTask(runner.invokeMethod(QStringLiteral("other"), QStringLiteral("tarvo://download?id=4")));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].query(), QStringLiteral("id=3"));
    MethodChannel::resetAll();
}

// Both ends are made in one process under the same name. A call fails with the same exception
// whether the other side has no handler or its handler answers notImplemented().
TEST(MethodChannel, CallsTheOtherSideAndReportsAMissingHandler)
{
    MethodChannel::resetAll();
    MethodChannel app(QStringLiteral("test/echo"));
    MethodChannel platform(QStringLiteral("test/echo"), ChannelSide::platform);
    EXPECT_THROW(awaitTask(app.invokeMethod(QStringLiteral("ping"))), MissingPluginException);
    platform.setMethodCallHandler([](const QString& method, const QVariant& args) -> QCoro::Task<QVariant> {
        if (method == QLatin1String("echo"))
            co_return args;
        co_return MethodChannel::notImplemented();
    });
    EXPECT_EQ(awaitTask(app.invokeMethod(QStringLiteral("echo"), QVariantMap{{QStringLiteral("a"), 1}})).toMap().value(QStringLiteral("a")), 1);
    EXPECT_THROW(awaitTask(app.invokeMethod(QStringLiteral("nope"))), MissingPluginException);
    // The handler answers calls from the other side only.
    EXPECT_THROW(awaitTask(platform.invokeMethod(QStringLiteral("echo"))), MissingPluginException);
    MethodChannel::resetAll();
}

} // namespace
