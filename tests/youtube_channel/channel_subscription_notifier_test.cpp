// The notifier over a real SQLite file: notices of new items (in-app entries and the one desktop
// notice), and admission of found items, manual and automatic, through the shell's roads.

#include "core/database/app_database.h"
#include "core/l10n/localization.h"
#include "core/database/sqlite_connection.h"
#include "core/storage/preferences_store.h"
#include "features/youtube_channel/presentation/channel_subscription_notifier.h"
#include "quiet_subscription_repository.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Each test gets its own database, preferences file and clock. The notifier is joined to them by
// callbacks, and what it would show on the desktop is collected in notices instead.
class ChannelSubscriptionNotifierTest : public TempEnvTest {
protected:
    ChannelSubscriptionNotifierTest()
        : clock(std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 10), QTime(1, 0), Qt::UTC))),
          database(std::make_shared<db::AppDatabase>(db::AppDatabase::Options{.path = env.path("app.db")})),
          local(std::make_shared<ChannelSubscriptionLocalDataSource>(*database, clock)),
          center(std::make_shared<NotificationCenterService>(std::make_shared<PreferencesStore>(env.path("prefs.json")))),
          roads(std::make_shared<FollowingAdmissionRoads>())
    {
        ChannelSubscriptionNotifier::Dependencies deps;
        deps.localDataSource = local;
        auto repository = std::make_shared<QuietSubscriptionRepository>();
        deps.repository = [repository]() -> QCoro::Task<std::shared_ptr<ChannelSubscriptionRepository>> {
            co_return repository;
        };
        deps.admissionRoads = roads;
        deps.notificationCenter = center;
        // The flag is read at each call, so a test can turn desktop notices off after the notifier
        // is built.
        deps.desktopNotificationsEnabled = [this] { return desktopEnabled; };
        // Answers true, as for a notice that was shown, and keeps the texts in the order they
        // came.
        deps.showDesktopNotice = [this](QString title, QString body, std::function<void()>) -> QCoro::Task<bool> {
            notices << QStringList{title, body};
            co_return true;
        };
        deps.clock = clock;
        notifier = std::make_unique<ChannelSubscriptionNotifier>(std::move(deps));
    }

    // Follows the source on the first call and on later ones just adds uploads, by handing the
    // data source a finished discovery as a scan would. No listing is run. An empty newIds leaves
    // a followed source without items.
    void follow(const QString& id, const QString& name, const QStringList& newIds, const QString& title = {})
    {
        if (!awaitTask(local->isSubscribed(id)))
            awaitTask(local->subscribe({.id = id, .title = name, .webpageUrl = "https://www.youtube.com/@" + id}));
        ChannelSubscriptionLocalDataSource::Discovery discovery;
        for (const QString& video : newIds)
            discovery.candidates << SubscriptionDiscoveryCandidate{
                .remoteMediaId = video,
                .sourceUrl = "https://www.youtube.com/watch?v=" + video,
                .title = title.isEmpty() ? "Upload " + video : title,
                .publishedAt = clock->now().addSecs(-600),
                .isNew = true};
        discovery.sourceId = id;
        discovery.now = clock->now();
        // The ids are given newest first, so {"a2", "a1"} makes "a2" the latest video. A source
        // with no uploads takes the empty-channel marker instead, as first() must not be called on
        // an empty list.
        discovery.latestVideoId = newIds.isEmpty() ? kEmptyChannelBaseline : newIds.first();
        awaitTask(local->reconcileDiscovery(discovery));
    }
    // The values meet the configuration rules: a fallback other than "block", an absolute folder
    // and a lookback within 1 to 720. Tests call follow first, so the source to configure exists.
    void automatic(const QString& id)
    {
        SubscriptionAutoDownloadConfig config{.presetId = QStringLiteral("1080p_mp4"),
                                              .preset = QJsonObject{{"name", "1080p"}, {"fallbackBehavior", "nearest"}},
                                              .destinationPath = env.path("Downloads")};
        awaitTask(local->setWatchConfiguration(id, config, 24, SubscriptionWatchMode::notifyAndAutoDownload));
    }
    // A download row for an admission to link to.
    qint64 download()
    {
        // The insert and the id lookup run in one job on the same connection, since SQLite keeps
        // the last inserted row id per connection.
        return awaitFuture(database->run<qint64>([](db::SqliteConnection& c) {
            c.execute(QStringLiteral("INSERT INTO downloads (url, filename, save_path, status) "
                                     "VALUES ('u', 'f.mp4', '/v', 'pending')"));
            return c.lastInsertRowId();
        }));
    }
    // Reads the feed through the live watch, turned into a plain call: the event loop runs until
    // the first change arrives or ten seconds pass. A timeout fails the test but still returns,
    // with an empty list.
    QList<SubscriptionDiscoveredItem> feed()
    {
        auto watch = local->watchFeed(500);
        QList<SubscriptionDiscoveredItem> items;
        bool done = false;
        // Connected before start(), so that the first result cannot be missed.
        QObject::connect(watch.get(), &SubscriptionWatch::changed, [&](const QVariant& v) {
            items = v.value<QList<SubscriptionDiscoveredItem>>();
            done = true;
        });
        watch->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        return items;
    }

    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<db::AppDatabase> database;
    std::shared_ptr<ChannelSubscriptionLocalDataSource> local;
    std::shared_ptr<NotificationCenterService> center;
    std::shared_ptr<FollowingAdmissionRoads> roads;
    std::unique_ptr<ChannelSubscriptionNotifier> notifier;
    bool desktopEnabled = true;
    QList<QStringList> notices;
};

TEST_F(ChannelSubscriptionNotifierTest, NoticesNameTheSourceOrCountTheUploadsAndAreDeliveredOnce)
{
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    follow(QStringLiteral("UCa"), QStringLiteral("Alpha"), {QStringLiteral("a1")}, QStringLiteral("<b>Live</b> & more"));
    awaitTask(notifier->deliverPendingNotifications());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.last(), (QStringList{"Alpha", "&lt;b&gt;Live&lt;/b&gt; &amp; more"}))
        << "the body is markup to the server: a title stays text";
    ASSERT_EQ(center->notifications().size(), 1);
    EXPECT_EQ(center->notifications().first().title, "Alpha uploaded a new video");
    EXPECT_EQ(center->notifications().first().body, "<b>Live</b> & more") << "in-app texts are plain text";
    EXPECT_EQ(center->notifications().first().metadata->value("platform"), "youtube");

    follow(QStringLiteral("UCb"), QStringLiteral("Beta"), {QStringLiteral("b1"), QStringLiteral("b2")});
    follow(QStringLiteral("tiktok:77"), QStringLiteral("Gamma"), {QStringLiteral("c1")});
    awaitTask(notifier->deliverPendingNotifications());
    ASSERT_EQ(notices.size(), 2);
    // b1, b2 and c1 are waiting together, so they share one desktop notice: 3 uploads from 2
    // sources. a1 went out in the first delivery and is not counted again.
    EXPECT_EQ(notices.last(), (QStringList{"3 new uploads", "From 2 followed sources"}));
    QStringList titles;
    for (const AppNotification& entry : center->notifications())
        titles << entry.title;
    // The wording follows the platform in the source id: "tiktok:77" gives "posted", where a plain
    // YouTube id gives "uploaded". The address cannot decide it, because follow gives every source
    // a YouTube one.
    EXPECT_TRUE(titles.contains("Gamma posted a new video")) << titles.join(", ").toStdString();
    awaitTask(notifier->deliverPendingNotifications());
    EXPECT_EQ(notices.size(), 2) << "delivered items are not offered again";

    desktopEnabled = false;
    follow(QStringLiteral("UCd"), QStringLiteral("Delta"), {QStringLiteral("d1")});
    awaitTask(notifier->deliverPendingNotifications());
    EXPECT_EQ(notices.size(), 2);
    // One entry per upload, not per source: a1, b1, b2, c1 and d1.
    EXPECT_EQ(center->notifications().size(), 5) << "the in-app entry is added without a desktop notice";
}

// The notices count in the application's language, with its plural forms: two sources read as a
// pair in Arabic, not as "2 sources".
TEST_F(ChannelSubscriptionNotifierTest, NoticesAreWordedInTheLanguageOfTheApplication)
{
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("ar")));
    follow(QStringLiteral("UCb"), QStringLiteral("Beta"), {QStringLiteral("b1"), QStringLiteral("b2")});
    follow(QStringLiteral("tiktok:77"), QStringLiteral("Gamma"), {QStringLiteral("c1")});
    follow(QStringLiteral("instagram:88"), QStringLiteral("Delta"), {QStringLiteral("d1")});
    awaitTask(notifier->deliverPendingNotifications());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.last(), (QStringList{QStringLiteral("4 مقاطع جديدة"), QStringLiteral("من 3 مصادر متابَعة")}));
    QStringList titles;
    for (const AppNotification& entry : center->notifications())
        titles << entry.title;
    EXPECT_TRUE(titles.contains(QStringLiteral("رفع Beta فيديو جديدًا"))) << titles.join(", ").toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("نشر Gamma فيديو جديدًا"))) << titles.join(", ").toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("نشر Delta منشورًا جديدًا على Instagram"))) << titles.join(", ").toStdString();
    // The singleton outlives this test, so English is put back for the tests that run after it in
    // the same process.
    Localization::instance().load(QStringLiteral("en"));
}

TEST_F(ChannelSubscriptionNotifierTest, AutomaticAdmissionWaitsForTheRoadAndMarksANullAnswerInterrupted)
{
    // Following without uploads creates the source, so that automatic download can be set on it
    // before anything is found.
    follow(QStringLiteral("UCa"), QStringLiteral("Alpha"), {});
    automatic(QStringLiteral("UCa"));
    // The switch to automatic falls at 01:00 and the uploads are found at 01:01. follow stamps
    // them ten minutes back, at 00:51, yet they are admitted below, so a publishing time shortly
    // before the switch does not rule an upload out.
    clock->advance(std::chrono::minutes(1));
    follow(QStringLiteral("UCa"), QStringLiteral("Alpha"), {QStringLiteral("a2"), QStringLiteral("a1")});

    awaitTask(notifier->admitAutomaticDownloads({QStringLiteral("UCa")}));
    for (const SubscriptionDiscoveredItem& item : feed())
        EXPECT_EQ(item.admissionState, SubscriptionAdmissionState::notRequested) << "no road: nothing is admitted";

    QList<FollowingAdmissionRequest> asked;
    bool answer = false;
    // A coroutine lambda reads its captures from the closure, which is kept in roads and so
    // outlives the runs it starts. Since answer is held by reference, turning it on later changes
    // the reply without replacing the road.
    roads->automatic = [&](FollowingAdmissionRequest request) -> QCoro::Task<std::optional<qint64>> {
        asked << request;
        if (!answer)
            co_return std::nullopt;
        co_return download();
    };
    awaitTask(notifier->admitAutomaticDownloads({QStringLiteral("UCa")}));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.first().destinationPath, env.path("Downloads"));
    EXPECT_EQ(asked.first().presetId, "1080p_mp4");
    // An empty answer is stored as failed for an automatic admission, which tells the item from
    // one that was never tried.
    for (const SubscriptionDiscoveredItem& item : feed())
        EXPECT_EQ(item.admissionState, SubscriptionAdmissionState::failed);

    answer = true;
    awaitTask(notifier->admitAutomaticDownloads({QStringLiteral("UCa")}));
    EXPECT_EQ(asked.size(), 4) << "interrupted items are offered again";
    for (const SubscriptionDiscoveredItem& item : feed())
        EXPECT_EQ(item.admissionState, SubscriptionAdmissionState::admitted);
    awaitTask(notifier->admitAutomaticDownloads({QStringLiteral("UCa")}));
    EXPECT_EQ(asked.size(), 4) << "admitted items are never admitted twice";
}

TEST_F(ChannelSubscriptionNotifierTest, ASourceBehindALoginWallDownloadsNothingByItself)
{
    follow(QStringLiteral("UCa"), QStringLiteral("Alpha"), {});
    automatic(QStringLiteral("UCa"));
    clock->advance(std::chrono::minutes(1));
    follow(QStringLiteral("UCa"), QStringLiteral("Alpha"), {QStringLiteral("a1")});
    // Recorded after the upload was stored: the item by itself is as eligible as in the test
    // above, and the state of its source alone holds it back.
    awaitTask(local->recordCheckFailure(clock->now(), QStringLiteral("UCa"), subscriptionCheckCode::authenticationRequired,
                                        std::nullopt));
    int asked = 0;
    // With a road in place, a count of zero shows that the source was skipped and not that no road
    // was set.
    roads->automatic = [&](FollowingAdmissionRequest) -> QCoro::Task<std::optional<qint64>> {
        ++asked;
        co_return download();
    };
    awaitTask(notifier->admitAutomaticDownloads({QStringLiteral("UCa")}));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(feed().first().admissionState, SubscriptionAdmissionState::notRequested);
}

TEST_F(ChannelSubscriptionNotifierTest, AManualAdmissionWithoutADownloadLeavesTheItemNotRequested)
{
    follow(QStringLiteral("UCa"), QStringLiteral("Alpha"), {QStringLiteral("a1")});
    const SubscriptionDiscoveredItem item = feed().first();
    int calls = 0;
    const ChannelSubscriptionNotifier::Admission none = [&](QString) -> QCoro::Task<std::optional<qint64>> {
        ++calls;
        co_return std::nullopt;
    };
    // No download id and no error leaves a manual item as if it had never been asked for, unlike
    // the automatic case, which stores failed.
    EXPECT_FALSE(awaitTask(notifier->admitDiscoveredItem(item, none)));
    EXPECT_EQ(feed().first().admissionState, SubscriptionAdmissionState::notRequested);
    const ChannelSubscriptionNotifier::Admission failing = [&](QString) -> QCoro::Task<std::optional<qint64>> {
        ++calls;
        // The co_return after the throw is never reached but makes the lambda a coroutine, so the
        // exception travels in the task and surfaces when it is awaited.
        throw Exception(QStringLiteral("home refused"));
        co_return std::nullopt;
    };
    // The exception does not escape admitDiscoveredItem: it becomes false, and the item is marked
    // failed.
    EXPECT_FALSE(awaitTask(notifier->admitDiscoveredItem(item, failing)));
    EXPECT_EQ(feed().first().admissionState, SubscriptionAdmissionState::failed);
    const ChannelSubscriptionNotifier::Admission one = [&](QString) -> QCoro::Task<std::optional<qint64>> {
        ++calls;
        co_return download();
    };
    // A failed item may be tried again. The feed is read afresh for each call, so the second one
    // passes an item already admitted.
    EXPECT_TRUE(awaitTask(notifier->admitDiscoveredItem(feed().first(), one)));
    EXPECT_TRUE(awaitTask(notifier->admitDiscoveredItem(feed().first(), one)));
    EXPECT_EQ(calls, 3) << "an admitted item answers true without a second download";
}

} // namespace
} // namespace tarvo::test
