// The discovery page's lists and what it shows of them: the day's topics, the round-robin mixed
// feed of their searches, the trending chart from the charts site (TLS, 127.0.0.1) falling back to
// the trending hashtag, the download guard of a result's button, and the sections the page
// chooses while the lists load, fail or come back empty.

#include "core/theme/app_theme.h"
#include "core/l10n/localization.h"
#include "support/test_paths.h"
#include "core/services/recent_searches_service.h"
#include "core/storage/preferences_store.h"
#include "features/youtube_search/presentation/download_action_guard.h"
#include "features/youtube_search/presentation/youtube_discovery_view.h"
#include "features/youtube_search/presentation/providers/youtube_explore_feeds.h"
#include "features/youtube_search/presentation/youtube_search_result_item.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"
#include "support/test_certificate.h"
#include "support/test_http_server.h"

#include <QDir>
#include <QApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// A channel gets an "@" address and no duration, a video a watch address and 60 seconds. The feeds
// under test have to tell the two apart from such fields, as the DTO is given no explicit kind
// here.
YouTubeSearchResultDto feedVideo(const QString& id, bool channel = false)
{
    YouTubeSearchResultDto dto;
    dto.id = id;
    dto.title = QStringLiteral("Video ") + id;
    dto.url = channel ? QStringLiteral("https://www.youtube.com/@") + id : QStringLiteral("https://www.youtube.com/watch?v=") + id;
    if (!channel)
        dto.durationSeconds = 60;
    return dto;
}

TEST(YouTubeExploreTopics, FourTopicsADayMovingOnByFourAndRepeatingEveryFiveDays)
{
    struct Case {
        QDate day;
        QStringList topics;
    };
    // The ten topics form a ring and each day starts four places further on. 3 January starts at
    // place 8, so it takes Workout and Drawing and wraps to Music and Gaming; 6 January starts at
    // 5 * 4 = 20, which is place 0 again. 31 December starts at -4, which wraps to place 6,
    // Science.
    const QList<Case> cases{
        {QDate(2020, 1, 1), {"Music", "Gaming", "Football", "Tech"}},
        {QDate(2020, 1, 2), {"Cooking", "Travel", "Science", "Funny"}},
        {QDate(2020, 1, 3), {"Workout", "Drawing", "Music", "Gaming"}},
        {QDate(2020, 1, 6), {"Music", "Gaming", "Football", "Tech"}},
        // Before the first day the rotation runs backwards, never with a negative index.
        {QDate(2019, 12, 31), {"Science", "Funny", "Workout", "Drawing"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(YouTubeExploreFeeds::topicsForDay(c.day), c.topics) << c.day.toString(Qt::ISODate).toStdString();
}

TEST(YouTubeExploreTopics, TheChartsCountryComesFromTheTraceThenTheLocaleThenUS)
{
    // The trace wins even where the locale names another country. The locale's code is put in
    // upper case, and US is left for when neither is known.
    EXPECT_EQ(YouTubeExploreFeeds::chartsCountry(QStringLiteral("GB"), QStringLiteral("DE")), "GB");
    EXPECT_EQ(YouTubeExploreFeeds::chartsCountry(std::nullopt, QStringLiteral("de")), "DE");
    EXPECT_EQ(YouTubeExploreFeeds::chartsCountry(std::nullopt, std::nullopt), "US");
}

// Runs the feeds against a local charts server and a table of search answers. Tests steer it
// through chartHasVideos and answers, both read at the time of a request, and then reload a feed
// to see the change.
class YouTubeExploreFeedsTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        trustTestCertificateInProcess();
        ASSERT_TRUE(charts.start());
        charts.route("POST", "/youtubei/v1/browse", [this](const HttpRequest&) {
            if (!chartHasVideos)
                return HttpResponse::text(503, "busy");
            // The id has 11 characters, the length the chart parser asks for; a shorter one would
            // be dropped and the chart would look empty.
            const QJsonArray views{QJsonObject{{"id", "chartvideo1"}, {"title", "Chart one"}}};
            return HttpResponse::text(200,
                                      QJsonDocument(QJsonObject{{"c", QJsonObject{{"listType", "TRENDING_CHART"}, {"videoViews", views}}}})
                                          .toJson(QJsonDocument::Compact),
                                      "application/json");
        });
        charts.route("GET", "/cdn-cgi/trace", [](const HttpRequest&) { return HttpResponse::text(200, "loc=de\n"); });
    }

    // Builds new feeds over the fixture's clock, charts server and answers. The search function
    // captures the fixture, so answers set after this call still count for later loads.
    std::shared_ptr<YouTubeExploreFeeds> feeds()
    {
        // yt-dlp itself is missing: the trending hashtag fails; the searches are this test's.
        auto repository = std::make_shared<YouTubeSearchRepository>(
            env.path(QStringLiteral("no-yt-dlp")), std::nullopt, clock,
            [this](QString, QString query, uint32_t count, std::optional<QString>, std::optional<QString>)
                -> QCoro::Task<QList<YouTubeSearchResultDto>> {
                // Noted as "query/count", so a test can check the words, the number asked for and
                // the order of the searches in one comparison.
                asked << QStringLiteral("%1/%2").arg(query).arg(count);
                // A query without an entry in answers gives an empty list, not an error, so a test
                // fills in just the topics it needs.
                co_return answers.value(query);
            });
        YouTubeExploreFeedServices services;
        services.repository = [repository]() -> QCoro::Task<std::shared_ptr<YouTubeSearchRepository>> { co_return repository; };
        services.charts = {.charts = charts.url(), .trace = charts.url()};
        services.clock = clock;
        return std::make_shared<YouTubeExploreFeeds>(std::move(services));
    }
    // Starts the load if it is needed and runs the event loop until the feed stops loading. The 20
    // seconds are an upper limit: the wait ends as soon as the condition holds, and false means it
    // timed out. A load that failed counts as settled too, so callers check the reading itself.
    static bool settled(ExploreFeed& feed)
    {
        feed.ensureLoaded();
        return QTest::qWaitFor([&] { return !feed.reading().loading; }, 20000);
    }

    // The date decides which searches the mixed feed makes: on 2 January 2020 the topics are
    // Cooking, Travel, Science and Funny. Another date would need other keys in answers.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime(QDate(2020, 1, 2), QTime(9, 0)));
    TestHttpServer charts{TestHttpServer::Scheme::https};
    bool chartHasVideos = true;
    QHash<QString, QList<YouTubeSearchResultDto>> answers;
    QStringList asked;
};

TEST_F(YouTubeExploreFeedsTest, TheMixedFeedTakesTheDaysTopicsRoundRobinEachVideoOnceWithoutChannels)
{
    // "shared" stands in two topics to show that a video is listed once, and Science begins with a
    // channel to show what happens to its turn.
    answers["Cooking"] = {feedVideo("c1"), feedVideo("shared"), feedVideo("c3")};
    answers["Travel"] = {feedVideo("shared"), feedVideo("t2")};
    answers["Science"] = {feedVideo("chan", true), feedVideo("s2")};
    auto explore = feeds();
    ASSERT_TRUE(settled(explore->mixedFeed()));
    EXPECT_EQ(asked, (QStringList{"Cooking/12", "Travel/12", "Science/12", "Funny/12"}));
    QStringList ids;
    for (const YouTubeSearchResult& r : explore->mixedFeed().reading().value)
        ids << r.id;
    // Round one gives c1, shared and s2: the channel is dropped before the rounds, so s2 has
    // Science's first turn. In round two Cooking's "shared" is a repeat and uses up that turn,
    // leaving t2. Round three gives c3. If Cooking moved straight on to its next video, c3 would
    // come before t2.
    EXPECT_EQ(ids, (QStringList{"c1", "shared", "s2", "t2", "c3"}));

    // A category searches its own label for thirty and keeps videos only.
    answers["K-Pop"] = {feedVideo("k1"), feedVideo("kchan", true)};
    ASSERT_TRUE(settled(explore->category(QStringLiteral("K-Pop"))));
    EXPECT_EQ(asked.last(), "K-Pop/30");
    ASSERT_EQ(explore->category(QStringLiteral("K-Pop")).reading().value.size(), 1);
}

TEST_F(YouTubeExploreFeedsTest, TrendingIsTheChartOfTheTracedCountryElseTheHashtagElseNothing)
{
    auto explore = feeds();
    ASSERT_TRUE(settled(explore->trending()));
    ASSERT_EQ(explore->trending().reading().value.size(), 1);
    EXPECT_EQ(explore->trending().reading().value.first().title, "Chart one");
    // The last request is the chart's, since the country from the trace has to be known before the
    // chart can be asked for. The trace's "de" arrives in the body as "DE".
    const QJsonObject body = QJsonDocument::fromJson(charts.requests().last().body).object();
    EXPECT_EQ(body.value("context").toObject().value("client").toObject().value("gl").toString(), "DE");

    // No chart and a hashtag run that cannot start: an empty list, not a failure, and a reload
    // replaces what was shown.
    chartHasVideos = false;
    // The chart loaded above would otherwise still be held; invalidating it makes the next load
    // ask the server again, which now answers 503.
    explore->trending().invalidate();
    ASSERT_TRUE(settled(explore->trending()));
    EXPECT_TRUE(explore->trending().reading().value.isEmpty());
    EXPECT_FALSE(explore->trending().reading().failed);
}

TEST_F(YouTubeExploreFeedsTest, TheDiscoveryPageShowsTheChartUntilTheMixedFeedArrivesThenTopicsWhenBothAreEmpty)
{
    chartHasVideos = false;
    auto explore = feeds();
    auto preferences = std::make_shared<PreferencesStore>(env.path(QStringLiteral("prefs.json")));
    auto recent = std::make_shared<RecentSearchesNotifier>(std::make_shared<RecentSearchesService>(preferences));
    QStringList searched;
    QStringList downloads;
    YouTubeDiscoveryInputs inputs;
    inputs.feeds = explore;
    inputs.recentSearches = recent;
    inputs.onSearch = [&](QString q) { searched << q; };
    inputs.onDownloadUrl = [&](QString url) { downloads << url; };
    inputs.clock = clock;
    YouTubeDiscoveryView view(inputs);
    view.resize(1000, 800);
    view.show();
    // Covers the two feeds the page chooses between. It tells when their data is in, not when the
    // page has drawn it, so the checks below wait for the widgets separately.
    const auto waitSettled = [&] {
        return QTest::qWaitFor([&] { return !explore->mixedFeed().reading().loading && !explore->trending().reading().loading; },
                               20000);
    };
    ASSERT_TRUE(waitSettled());
    QTest::qWait(0);
    QCoreApplication::processEvents();

    // Both lists empty without an error: the popular topics, searched in English.
    const auto topics = [&] { return view.findChildren<QPushButton*>(QStringLiteral("discovery-topic")); };
    ASSERT_EQ(topics().size(), 8);
    QTest::mouseClick(topics().first(), Qt::LeftButton);
    EXPECT_EQ(searched, QStringList{"Lo-Fi Hip Hop"});

    // The chart arrives; the mixed feed is still empty: the chart is listed.
    chartHasVideos = true;
    explore->trending().invalidate();
    ASSERT_TRUE(waitSettled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.findChildren<YouTubeSearchResultItem*>().size() == 1; }, 5000));
    EXPECT_TRUE(topics().isEmpty());

    // The mixed feed arrives with videos and replaces the chart.
    answers["Cooking"] = {feedVideo("c1"), feedVideo("c2")};
    explore->mixedFeed().invalidate();
    ASSERT_TRUE(waitSettled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.findChildren<YouTubeSearchResultItem*>().size() == 2; }, 5000));
    for (YouTubeSearchResultItem* listed : view.findChildren<YouTubeSearchResultItem*>())
        EXPECT_EQ(listed->objectName(), QStringLiteral("yt_discovery_") + listed->property("url").toString()) << "keyed by its address";

    // Two presses of a Download within the guard's two seconds start one download; later, another.
    YouTubeSearchResultItem* row = view.findChildren<YouTubeSearchResultItem*>().first();
    // The fake clock stands still between these two presses, so the second falls inside the
    // cooldown however slowly the test runs. Moving it by exactly 2000 ms is enough to open the
    // guard again.
    QTest::mouseClick(row->downloadButton(), Qt::LeftButton);
    QTest::mouseClick(row->downloadButton(), Qt::LeftButton);
    EXPECT_EQ(downloads.size(), 1);
    clock->advance(std::chrono::milliseconds(2000));
    QTest::mouseClick(row->downloadButton(), Qt::LeftButton);
    EXPECT_EQ(downloads.size(), 2);

    // A search added elsewhere rebuilds the page; a row that shows the same video stays itself,
    // its guard still holding back a second press within its two seconds.
    QPointer<YouTubeSearchResultItem> pressed = row;
    // The spy is connected before the search is added, so that a rebuild set off at once is not
    // missed.
    QSignalSpy rebuilt(&view, &YouTubeDiscoveryView::rebuilt);
    recent->addSearch(QStringLiteral("harbour"));
    ASSERT_TRUE(rebuilt.wait(5000));
    ASSERT_FALSE(view.findChildren<QPushButton*>(QStringLiteral("discovery-recent")).isEmpty());
    ASSERT_EQ(view.findChildren<YouTubeSearchResultItem*>().size(), 2);
    EXPECT_TRUE(view.findChildren<YouTubeSearchResultItem*>().contains(pressed.data()));
    // One turn of the event loop also carries out deferred deletions, so a row merely waiting to
    // be deleted would be gone before the check.
    QTest::qWait(0);
    ASSERT_TRUE(pressed);
    // The clock has not moved since the second download began, so that cooldown is still open. A
    // new row would bring a fresh guard and let a third download through.
    QTest::mouseClick(pressed->downloadButton(), Qt::LeftButton);
    EXPECT_EQ(downloads.size(), 2) << "the kept row's guard holds";

    // A category replaces the feed with its own videos; choosing it again goes back.
    answers["Music"] = {feedVideo("m1"), feedVideo("m2"), feedVideo("m3")};
    QPushButton* music = view.findChildren<QPushButton*>(QStringLiteral("discovery-category")).first();
    QTest::mouseClick(music, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.findChildren<YouTubeSearchResultItem*>().size() == 3; }, 20000));
    // The chip is looked up again because the page may have been rebuilt since the first press.
    music = view.findChildren<QPushButton*>(QStringLiteral("discovery-category")).first();
    QTest::mouseClick(music, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.findChildren<YouTubeSearchResultItem*>().size() == 2; }, 5000));
}

// For a person to look at, in light, dark and Arabic: the chips wrapping with their icons, the
// chosen one in the brand's accent, the recent searches under their heading, the topics, and a
// category with no videos.
TEST_F(YouTubeExploreFeedsTest, TheDiscoveryPageInLightDarkAndArabic)
{
    // With no chart and no entry in answers, both lists come back empty and the page falls to its
    // topics, the state the first picture needs.
    chartHasVideos = false;
    // Theme, language and layout direction belong to the whole application. Restoring them in a
    // destructor covers an ASSERT that returns early as well, and as the object is declared before
    // the loop it outlives each view.
    struct Restore {
        ~Restore()
        {
            AppTheme::resetInstalled();
            qApp->setStyleSheet(QString());
            Localization::instance().load(QStringLiteral("en"));
            QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        }
    } restore;
    const QString folder = buildDir() + QStringLiteral("/screenshots/youtube_search");
    QDir().mkpath(folder);
    for (const char* look : {"light", "dark", "arabic"}) {
        SCOPED_TRACE(look);
        AppTheme::install(*qApp, QLatin1String(look) == QLatin1String("light") ? AppTheme::lightTheme() : AppTheme::darkTheme());
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
        if (QLatin1String(look) == QLatin1String("arabic")) {
            ASSERT_TRUE(Localization::instance().setLanguage(QStringLiteral("ar"), nullptr));
            QGuiApplication::setLayoutDirection(Qt::RightToLeft);
        }
        auto explore = feeds();
        // A settings file for each look keeps the recent searches of one round out of the next.
        auto preferences = std::make_shared<PreferencesStore>(env.path(QStringLiteral("prefs-%1.json").arg(QLatin1String(look))));
        auto recent = std::make_shared<RecentSearchesNotifier>(std::make_shared<RecentSearchesService>(preferences));
        recent->addSearch(QStringLiteral("harbour walks"));
        recent->addSearch(QStringLiteral("lofi"));
        YouTubeDiscoveryInputs inputs;
        inputs.feeds = explore;
        inputs.recentSearches = recent;
        inputs.clock = clock;
        YouTubeDiscoveryView view(inputs);
        view.resize(900, 760);
        view.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.findChildren<QPushButton*>(QStringLiteral("discovery-topic")).size() == 8; }, 20000));
        // The thirteen chips wrap onto more lines instead of standing in fixed rows.
        const QList<QPushButton*> chips = view.findChildren<QPushButton*>(QStringLiteral("discovery-category"));
        ASSERT_EQ(chips.size(), 13);
        EXPECT_FALSE(chips.first()->icon().isNull());
        // The last chip standing lower than the first shows that the row wrapped. It is waited for
        // because the layout may settle after the view is shown.
        ASSERT_TRUE(QTest::qWaitFor([&] { return chips.last()->isVisible() && chips.first()->y() < chips.last()->y(); }, 5000));
        EXPECT_TRUE(view.grab().save(folder + QStringLiteral("/discovery-topics-%1.png").arg(QLatin1String(look))));
        // Music has no entry in answers, so the category comes back empty and the page shows its
        // status label. Labels are found by object name, which works in Arabic too.
        explore->setSelectedCategory(QStringLiteral("Music"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.findChild<QLabel*>(QStringLiteral("youtube-trending-status")) != nullptr; }, 20000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.findChild<QLabel*>(QStringLiteral("youtube-trending-status"))->isVisible(); }, 5000));
        EXPECT_TRUE(view.grab().save(folder + QStringLiteral("/discovery-category-empty-%1.png").arg(QLatin1String(look))));
    }
}

TEST(DownloadActionGuardTest, OneRunPerCooldownAndAThrowingActionLeavesItReady)
{
    auto clock = std::make_shared<FakeClock>(QDateTime(QDate(2026, 1, 1), QTime(12, 0)));
    DownloadActionGuard guard(clock);
    int runs = 0;
    QList<bool> busy;
    const auto report = [&](bool b) { busy << b; };
    EXPECT_TRUE(guard.tryRun([&] { ++runs; }, report));
    EXPECT_FALSE(guard.tryRun([&] { ++runs; }, report));
    clock->advance(std::chrono::milliseconds(1999));
    // The cooldown ends at 2000 ms, that moment included: refused at 1999, allowed one millisecond
    // later.
    EXPECT_FALSE(guard.tryRun([&] { ++runs; }, report));
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(guard.tryRun([&] { ++runs; }, report));
    EXPECT_EQ(runs, 2);
    // True marks the first run, false the end of its cooldown and the last true the second run.
    // The two refused attempts report nothing.
    EXPECT_EQ(busy, (QList<bool>{true, false, true}));

    clock->advance(std::chrono::milliseconds(2000));
    // Cleared after the clock has moved, so the false that ends the second run's cooldown is not
    // counted with the reports of the throwing action.
    busy.clear();
    EXPECT_THROW(guard.tryRun([] { throw std::runtime_error("refused"); }, report), std::runtime_error);
    EXPECT_EQ(busy, (QList<bool>{true, false}));
    // The clock has not moved since the exception, so a failed action starts no cooldown and can
    // be tried again at once.
    EXPECT_TRUE(guard.tryRun([&] { ++runs; }, report));
    EXPECT_EQ(runs, 3);
}

} // namespace
} // namespace tarvo::test
