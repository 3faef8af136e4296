// Completion and failure handling as the running program composes the queue: the root
// container's providers over a real database file, the native direct engine fetching from
// 127.0.0.1, the holder's timers on a fake clock the test moves.
#include "bridge/bridge_test_support.h"
#include "queue/queue_program_fixture.h"
#include "bridge/native_download_operations.h"
#include "core/database/app_database.h"
#include "core/network/shared_http_client.h"
#include "core/services/notification_center_service.h"
#include "core/utils/clock_provider.h"
#include "features/downloads/data/datasources/download_engine_providers.h"
#include "features/downloads/data/datasources/tikwm_data_source.h"
#include "features/downloads/domain/entities/download_slot_statuses.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "startup/download_queue_startup.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"
#include "support/test_certificate.h"
#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

class QueueCompletionProgramTest : public ComposedQueueTest {
protected:
    void SetUp() override
    {
        ensureNativeBridge();
        // The program starts the native download manager at start-up; a second start is refused.
        try {
            awaitTask(downloadManagerInit(10));
        } catch (const std::exception&) {
        }
        ASSERT_TRUE(server.start());
        save = env.path(QStringLiteral("save"));
        QDir().mkpath(save);
        QFile media(TestMedia::mp4(2, QSize(160, 90)));
        ASSERT_TRUE(media.open(QIODevice::ReadOnly));
        content = media.readAll();
        container.overrideWithValue(clockProvider, std::static_pointer_cast<Clock>(clock));
        SettingsNotifier& settings = container.read(settingsProvider);
        ASSERT_TRUE(QTest::qWaitFor([&] { return settings.isInitialized(); }, 10000));
    }

    // The in-app notification centre of the composed program.
    QList<AppNotification> notices() { return container.read(notificationCenterServiceProvider).notifications(); }

    // A route that answers 503 to its first failures GETs and then serves the clip.
    void routeFailingFirst(const QString& path, int failures)
    {
        auto count = std::make_shared<std::atomic<int>>(0);
        const QByteArray body = content;
        server.route("GET", path, [count, failures, body](const HttpRequest&) {
            if (count->fetch_add(1) < failures)
                return HttpResponse::text(503, "busy");
            HttpResponse ok;
            ok.headers = {{"Content-Type", "video/mp4"}};
            ok.body = body;
            return ok;
        });
    }

    qint64 recordDirect(const QString& path, const QString& filename)
    {
        CreateDownloadRequest r;
        r.url = server.url(path).toString();
        r.title = filename;
        r.filename = filename;
        r.savePath = save;
        r.platform = QStringLiteral("unknown");
        r.downloadMethod = download_method::native;
        r.initialStatus = DownloadStatus::queued;
        const Result<DownloadEntity> created = awaitTask(container.read(downloadRepositoryProvider).createDownload(r));
        EXPECT_TRUE(created.isSuccess()) << created.toString().toStdString();
        return created.isSuccess() ? created.dataOrNull()->id : -1;
    }
    DownloadEntity read(qint64 id)
    {
        const Result<DownloadEntity> r = awaitTask(container.read(downloadRepositoryProvider).getDownloadById(id));
        EXPECT_TRUE(r.isSuccess()) << r.toString().toStdString();
        return r.isSuccess() ? *r.dataOrNull() : DownloadEntity{};
    }

    void startQueue()
    {
        queue = std::make_unique<DownloadQueueStartup>(container);
        queue->start();
        ASSERT_NE(queue->holder(), nullptr);
        // The fake time of every status the holder published, per download.
        QObject::connect(queue->holder(), &DownloadsNotifier::stateChanged, [this](const DownloadsState& state) {
            for (const DownloadEntity& d : state.downloads) {
                QList<QPair<DownloadStatus, QDateTime>>& seen = statuses[d.id];
                if (seen.isEmpty() || seen.last().first != d.status)
                    seen << qMakePair(d.status, clock->now());
            }
        });
    }

    // Runs the program until done or the fake limit: the real work gets a moment of real time,
    // then fake time moves to the next timer (at most 100 ms when none is pending).
    bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit)
    {
        // Fake time stops at the limit, but real work (engines, HTTP) goes on until the real limit:
        // periodic timers move fake time far faster than a loaded machine moves the downloads.
        const QDateTime end = clock->now().addSecs(limit.count());
        QDeadlineTimer realLimit(240000);
        while (!done() && !realLimit.hasExpired()) {
            QElapsedTimer moment;
            moment.start();
            while (moment.elapsed() < 30)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            const std::optional<QDateTime> due = clock->nextDue();
            const qint64 step = due ? std::max<qint64>(0, clock->now().msecsTo(*due)) : 100;
            const qint64 room = std::max<qint64>(0, clock->now().msecsTo(end));
            if (room > 0)
                clock->advance(std::chrono::milliseconds(std::min(step, room)));
        }
        return done();
    }
    // Fake seconds from each failure to the restart that followed it.
    QList<double> retryGaps(qint64 id) const
    {
        QList<double> gaps;
        const QList<QPair<DownloadStatus, QDateTime>> seen = statuses.value(id);
        std::optional<QDateTime> failedAt;
        for (const auto& [status, at] : seen) {
            if (status == DownloadStatus::failed)
                failedAt = at;
            else if (status == DownloadStatus::downloading && failedAt) {
                gaps << failedAt->msecsTo(at) / 1000.0;
                failedAt.reset();
            }
        }
        return gaps;
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime::currentDateTime());
    QByteArray content;
    QHash<qint64, QList<QPair<DownloadStatus, QDateTime>>> statuses;
};

// A direct download whose server is busy twice is retried after 30 s and 60 s of back-off plus
// the 1 s and 2 s waits, never earlier, and completes on its second retry.
TEST_F(QueueCompletionProgramTest, ABusyServerIsRetriedWithBackOffUntilTheDownloadCompletes)
{
    routeFailingFirst(QStringLiteral("/busy.mp4"), 2);
    startQueue();
    const qint64 id = recordDirect(QStringLiteral("/busy.mp4"), QStringLiteral("busy.mp4"));
    ASSERT_GT(id, 0);

    ASSERT_TRUE(runUntil([&] { return read(id).status == DownloadStatus::completed; }, 400s))
        << toDbString(read(id).status).toStdString() << " " << read(id).errorMessage.value_or(QString()).toStdString();
    const DownloadEntity done = read(id);
    EXPECT_EQ(done.retryCount, 2);
    QFile file(QDir(save).filePath(done.filename));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content);
    const QList<double> gaps = retryGaps(id);
    ASSERT_EQ(gaps.size(), 2);
    // Back-off, then the holder's own wait of 2^retryCount s and up to 1 s of jitter; a few
    // tenths more for the fake time that passes while the engine starts.
    EXPECT_GE(gaps[0], 31.0);
    EXPECT_LT(gaps[0], 35.0);
    EXPECT_GE(gaps[1], 62.0);
    EXPECT_LT(gaps[1], 66.0);
    // The retried failures announced nothing; the completion one entry in the in-app centre.
    const QString noticeId = QStringLiteral("download:%1").arg(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices().isEmpty(); }, 10000));
    QTest::qWait(200);
    ASSERT_EQ(notices().size(), 1);
    EXPECT_EQ(notices().first().id, noticeId);
    EXPECT_EQ(notices().first().type, AppNotificationType::downloadComplete);
    EXPECT_EQ(notices().first().body, done.filename);
}

// A server that never recovers: three retries at 30, 60 and 120 s, then the download stays
// failed and nothing more is scheduled.
TEST_F(QueueCompletionProgramTest, AServerThatNeverRecoversIsRetriedThreeTimesThenLeftFailed)
{
    routeFailingFirst(QStringLiteral("/down.mp4"), 1000);
    startQueue();
    const qint64 id = recordDirect(QStringLiteral("/down.mp4"), QStringLiteral("down.mp4"));
    ASSERT_GT(id, 0);

    ASSERT_TRUE(runUntil([&] { return read(id).status == DownloadStatus::failed && read(id).retryCount == 3; }, 600s));
    // Long past any back-off: nothing restarts it.
    clock->advance(300s);
    QTest::qWait(200);
    const DownloadEntity failed = read(id);
    EXPECT_EQ(failed.status, DownloadStatus::failed);
    EXPECT_EQ(failed.retryCount, 3);
    const QList<double> gaps = retryGaps(id);
    ASSERT_EQ(gaps.size(), 3);
    EXPECT_GE(gaps[0], 31.0);
    EXPECT_GE(gaps[1], 62.0);
    EXPECT_GE(gaps[2], 124.0);
    EXPECT_LT(gaps[2], 128.0);
    EXPECT_TRUE(queue->holder()->pending().retryTimers.isEmpty());
    EXPECT_FALSE(queue->holder()->retries().hasPendingAutomaticFailureRecovery(id));
    // One notice, after the last retry: none for the failures that were retried.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices().isEmpty(); }, 10000));
    ASSERT_EQ(notices().size(), 1);
    EXPECT_EQ(notices().first().id, QStringLiteral("download:%1").arg(id));
    EXPECT_EQ(notices().first().type, AppNotificationType::downloadFailed);
}

// A direct link that expired (403) is refreshed once from the page it came from: the article's
// published media becomes the download's link, and the retry completes.
TEST_F(QueueCompletionProgramTest, AnExpiredDirectLinkIsRefreshedFromItsPageAndCompletes)
{
    server.route("GET", QStringLiteral("/expired.mp4"), [](const HttpRequest&) { return HttpResponse::text(403, "expired"); });
    server.routeBytes(QStringLiteral("/fresh.mp4"), content, "video/mp4");
    const QByteArray html =
        R"(<html><head><title>Harbour</title><script type="application/ld+json">{"@type":"VideoObject",)"
        R"("contentUrl":"/fresh.mp4","name":"Harbour at dawn"}</script></head><body><p>Story</p></body></html>)";
    server.route("GET", QStringLiteral("/story.html"),
                 [html](const HttpRequest&) { return HttpResponse::text(200, html, "text/html; charset=utf-8"); });
    // The page is on the record before the queue may run it: the first failure already has a page to
    // refresh from.
    const qint64 id = recordDirect(QStringLiteral("/expired.mp4"), QStringLiteral("clip.mp4"));
    ASSERT_GT(id, 0);
    const QString page = server.url(QStringLiteral("/story.html")).toString();
    awaitFuture(container.read(db::databaseProvider).run<qint64>([id, page](db::SqliteConnection& c) {
        return c.execute(QStringLiteral("UPDATE downloads SET source_url = ? WHERE id = ?"), {page, id});
    }));
    startQueue();

    ASSERT_TRUE(runUntil([&] { return read(id).status == DownloadStatus::completed; }, 120s))
        << toDbString(read(id).status).toStdString() << " " << read(id).errorMessage.value_or(QString()).toStdString();
    const DownloadEntity done = read(id);
    EXPECT_EQ(done.url, server.url(QStringLiteral("/fresh.mp4")).toString());
    EXPECT_EQ(done.sourceUrl, page);
    QFile file(QDir(save).filePath(done.filename));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content);
    EXPECT_GE(server.requestCount(QStringLiteral("/story.html")), 1);
}

// An expired link of a TikTok post is refreshed through the post resolver first: the variant that
// answers the download's quality label becomes its link and the download is retried, once.
TEST_F(QueueCompletionProgramTest, AnExpiredTikTokLinkIsRefreshedThroughThePostResolver)
{
    TikwmDataSource::resetSpacing();
    TestHttpServer resolver(TestHttpServer::Scheme::https);
    ASSERT_TRUE(resolver.start());
    const QJsonObject answer{{"code", 0},
                             {"msg", "success"},
                             {"data", QJsonObject{{"id", "7301234567890"},
                                                  {"title", "dance"},
                                                  {"play", "/video/sd.mp4"},
                                                  {"hdplay", "/video/hd.mp4"},
                                                  {"author", QJsonObject{{"unique_id", "ann"}}},
                                                  {"duration", 3},
                                                  {"create_time", 0}}}};
    resolver.route("POST", QStringLiteral("/api/"), [answer](const HttpRequest&) {
        return HttpResponse::text(200, QJsonDocument(answer).toJson(QJsonDocument::Compact), "application/json");
    });
    TikwmDataSource::Options options;
    options.host = QStringLiteral("127.0.0.1:%1").arg(resolver.port());
    options.clock = clock;
    options.prepareRequest = [](QNetworkRequest& request) { request.setSslConfiguration(trustingSslConfiguration()); };
    container.overrideWithValue(tikwmDataSourceProvider, std::make_shared<TikwmDataSource>(SharedHttpClient::instance(), options));

    server.route("GET", QStringLiteral("/expired.mp4"), [](const HttpRequest&) { return HttpResponse::text(403, "expired"); });
    const qint64 id = recordDirect(QStringLiteral("/expired.mp4"), QStringLiteral("dance.mp4"));
    ASSERT_GT(id, 0);
    const QString post = QStringLiteral("https://www.tiktok.com/@ann/video/7301234567890");
    awaitFuture(container.read(db::databaseProvider).run<qint64>([id, post](db::SqliteConnection& c) {
        return c.execute(QStringLiteral("UPDATE downloads SET source_url = ?, platform = 'tiktok', quality_label = ? WHERE id = ?"),
                         {post, QStringLiteral("HD No Watermark"), id});
    }));
    startQueue();

    const QString fresh = QStringLiteral("https://127.0.0.1:%1/video/hd.mp4").arg(resolver.port());
    // The retry reaches the refreshed link (whose test certificate the direct engine does not trust)
    // and fails there; the refresh is not tried a second time.
    const auto startsAfterRefresh = [&] {
        int starts = 0;
        for (const auto& [status, at] : statuses.value(id))
            starts += status == DownloadStatus::downloading ? 1 : 0;
        return starts;
    };
    ASSERT_TRUE(runUntil([&] { return read(id).url == fresh && read(id).status == DownloadStatus::failed && startsAfterRefresh() >= 2; },
                         120s))
        << read(id).url.toStdString() << " " << toDbString(read(id).status).toStdString();
    EXPECT_EQ(read(id).sourceUrl, post);
    // Five more fake seconds of the program running: no second lookup follows the retry's failure.
    for (int step = 0; step < 50; ++step) {
        QTest::qWait(20);
        clock->advance(100ms);
    }
    EXPECT_EQ(resolver.requestCount(QStringLiteral("/api/")), 1);
    EXPECT_EQ(read(id).url, fresh);
    TikwmDataSource::resetSpacing();
}

} // namespace
