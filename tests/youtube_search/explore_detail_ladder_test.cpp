// The analysis of a video selected in explore: yt-dlp's default first, then each fallback
// browser's cookies when none is chosen, then four player clients with longer limits, moving on
// only on a login wall, a bot wall or missing formats; an answer for a video no longer selected
// is dropped.

#include "features/downloads/domain/entities/yt_dlp_exception.h"
#include "features/youtube_search/presentation/providers/youtube_search_providers.h"
#include "features/youtube_search/presentation/youtube_search_notifier.h"
#include "support/await.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Runs loadExploreVideoDetail and YouTubeExploreNotifier against a scripted extractInfo, so the
// test decides every answer. The first test is a table: the fake logs each attempt, throws or
// answers as the row says, and the log, the success flag and the final label are compared. The
// second keeps each extraction waiting on a promise, so the test chooses which selection is
// answered first. The fakes capture locals by reference, so those locals have to outlive the
// coroutines that use them.
struct LadderCase {
    const char* name;
    std::optional<QString> chosenBrowser;
    QStringList fallbackChain;
    // The error of each attempt in turn; none: that attempt succeeds.
    QList<std::optional<YtDlpErrorType>> answers;
    // One entry per attempt, written as client|cookie browser|timeout. An unset client reads
    // default and an unset browser reads -, so default|-|30 is a first attempt without cookies.
    QStringList expectedAttempts;
    bool succeeds;
    // The label of the last attempt made, on failure as well: the network error row ends with the
    // label of its first step.
    QString endLabel;
};

TEST(ExploreDetailLadder, StepsMoveOnOnlyOnRefusalsAndStopAtTheFirstSuccess)
{
    const auto refused = std::optional<YtDlpErrorType>(YtDlpErrorType::botWall);
    const auto ok = std::optional<YtDlpErrorType>();
    const QList<LadderCase> cases{
        {"the default answers", std::nullopt, {"firefox"}, {ok}, {"default|-|30"}, true, "ios,web (default)"},
        {"a network error ends at once", std::nullopt, {"firefox"}, {YtDlpErrorType::networkError},
         {"default|-|30"}, false, "ios,web (default)"},
        {"a chosen browser skips the cookie steps and keeps its cookies", QStringLiteral("chrome"), {"firefox"},
         {refused, ok}, {"default|chrome|30", "mweb,web|chrome|45"}, true, "mweb,web"},
        {"a fallback browser's cookies answer", std::nullopt, {"firefox", "chromium"},
         {YtDlpErrorType::loginRequired, ok}, {"default|-|30", "default|firefox|30"}, true, "ios,web + cookies=firefox"},
        {"everything refused: seven attempts", std::nullopt, {"firefox", "chromium"},
         {refused, refused, YtDlpErrorType::formatNotAvailable, refused, refused, refused, refused},
         {"default|-|30", "default|firefox|30", "default|chromium|30", "mweb,web|-|45", "android|-|60",
          "android_creator|-|75", "tv_embedded|-|90"},
         false, "tv_embedded"},
    };
    for (const LadderCase& c : cases) {
        // Fresh for each case, because its size is the index into the answers; a list kept from
        // the first case would start the second one at index 1.
        QStringList attempts;
        YouTubeExploreDetailServices services;
        services.cookiesFromBrowser = [&] { return c.chosenBrowser; };
        services.cookiesFromBrowserFallbackChain = [&] { return c.fallbackChain; };
        services.extractInfo = [&](QString url, YtDlpExtractOptions options) -> QCoro::Task<YtDlpVideoInfo> {
            // Read before the append, so the first call gets 0 and takes answers.at(0).
            const qsizetype n = attempts.size();
            attempts << options.extractorClient.value_or(QStringLiteral("default")) + QLatin1Char('|') +
                            options.cookiesFromBrowser.value_or(QStringLiteral("-")) + QLatin1Char('|') +
                            QString::number(options.timeoutSecs.value_or(0));
            // An attempt past the end of the script succeeds, so a ladder that goes one step too
            // far shows up as an extra entry in attempts.
            if (n < c.answers.size() && c.answers.at(n))
                throw YtDlpException(*c.answers.at(n), QStringLiteral("refused ") + QString::number(n));
            YtDlpVideoInfo info;
            info.title = QStringLiteral("Found");
            info.webpageUrl = url;
            co_return info;
        };
        const ExploreDetailOutcome outcome = awaitTask(loadExploreVideoDetail(services, QStringLiteral("https://www.youtube.com/watch?v=a")));
        EXPECT_EQ(attempts, c.expectedAttempts) << c.name;
        EXPECT_EQ(outcome.info.has_value(), c.succeeds) << c.name;
        EXPECT_EQ(outcome.label, c.endLabel) << c.name;
        if (!c.succeeds) {
            EXPECT_TRUE(outcome.error.startsWith("refused")) << c.name;
        }
    }
}

TEST(ExploreDetailLadder, AnAnswerForAVideoNoLongerSelectedIsDropped)
{
    // One gate per extractInfo call, in call order: index 0 belongs to video a, index 1 to video
    // b. They are shared pointers because a QPromise cannot be copied, and both this list and the
    // coroutine hold one.
    QList<std::shared_ptr<QPromise<int>>> gates;
    YouTubeExploreDetailServices services;
    services.extractInfo = [&](QString url, YtDlpExtractOptions) -> QCoro::Task<YtDlpVideoInfo> {
        auto gate = std::make_shared<QPromise<int>>();
        gate->start();
        gates << gate;
        QFuture<int> waiting = gate->future();
        co_await waiting;
        YtDlpVideoInfo info;
        // The last character of the address becomes the title, so an answer tells which video it
        // was made for.
        info.title = url.right(1);
        co_return info;
    };
    YouTubeExploreNotifier explore(std::make_shared<YouTubeSearchNotifier>(YouTubeSearchNotifier::Dependencies{}));
    explore.setDetailServices(services);
    YouTubeSearchResult a;
    a.id = QStringLiteral("a");
    a.url = QStringLiteral("https://www.youtube.com/watch?v=a");
    a.durationSeconds = 10;
    YouTubeSearchResult b = a;
    b.id = QStringLiteral("b");
    b.url = QStringLiteral("https://www.youtube.com/watch?v=b");
    explore.selectVideo(a);
    explore.selectVideo(b);
    ASSERT_EQ(gates.size(), 2);
    EXPECT_TRUE(explore.isLoadingDetail());
    gates.at(0)->addResult(0);
    gates.at(0)->finish();
    // The resumed coroutine may need the event loop to deliver; without this wait the two checks
    // below could pass before A's answer had a chance to arrive.
    QTest::qWait(10);
    EXPECT_TRUE(explore.isLoadingDetail()) << "A's answer is not B's";
    EXPECT_FALSE(explore.videoDetail());
    gates.at(1)->addResult(0);
    gates.at(1)->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !explore.isLoadingDetail(); }, 2000));
    ASSERT_TRUE(explore.videoDetail());
    EXPECT_EQ(explore.videoDetail()->title, "b");

    // A channel is selected without any analysis.
    YouTubeSearchResult channel;
    channel.id = QStringLiteral("UCx");
    channel.url = QStringLiteral("https://www.youtube.com/channel/UCx");
    explore.selectVideo(channel);
    EXPECT_FALSE(explore.isLoadingDetail());
    // Still two gates, so extractInfo was not called for the channel.
    EXPECT_EQ(gates.size(), 2);
}

} // namespace
} // namespace tarvo::test
