// Website download requests handed over faster than home starts them: the queue runs them one at
// a time in arrival order, holds them while the start road is busy, goes on past a failure, and
// has those at the front of the line analysed ahead of their turn.
#include "core/navigation/pending_website_download_deep_link.h"
#include "core/navigation/website_deep_link_queue.h"
#include "support/temp_environment.h"

#include <QCoroTimer>
#include <QTest>
#include <QUrl>

#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

WebsiteDownloadDeepLinkRequest requestFor(int n)
{
    return WebsiteDownloadDeepLinkRequest::fromUri(
        QUrl(QStringLiteral("tarvo://download?url=http%3A%2F%2F127.0.0.1%3A9%2F%1.mp4").arg(n)));
}

// A start road that stays busy until the test lets the running request finish.
struct Road {
    bool busy = false;
    int running = 0;
    int mostAtOnce = 0;
    QStringList started;
    std::shared_ptr<bool> release = std::make_shared<bool>(false);
};

class WebsiteDeepLinkQueueTest : public test::TempEnvTest {};

} // namespace

TEST_F(WebsiteDeepLinkQueueTest, RunsEachRequestInTurnOnceTheRoadIsFree)
{
    Road road;
    WebsiteDeepLinkQueue queue([&road] { return !road.busy; },
                               [&road](WebsiteDownloadDeepLinkRequest request) -> QCoro::Task<> {
                                   road.started << request.url.value_or(QString());
                                   road.mostAtOnce = std::max(road.mostAtOnce, ++road.running);
                                   road.busy = true;
                                   while (!*road.release) {
                                       QCoro::Task<> tick = QCoro::sleepFor(std::chrono::milliseconds(5));
                                       co_await tick;
                                   }
                                   *road.release = false;
                                   --road.running;
                                   if (request.url->endsWith(QStringLiteral("/2.mp4")))
                                       throw std::runtime_error("the second start failed");
                               });
    // Thirty published within one turn of the event loop all wait; none replaces another.
    PendingWebsiteDownloadDeepLink pending;
    for (int n = 1; n <= 30; ++n)
        pending.publish(requestFor(n));
    EXPECT_EQ(pending.waiting(), 30);
    while (std::optional<WebsiteDownloadDeepLinkRequest> r = pending.take())
        queue.enqueue(std::move(*r));
    EXPECT_FALSE(pending.request());

    for (int n = 1; n <= 30; ++n) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return road.started.size() == n; }, 10000)) << n;
        EXPECT_TRUE(road.started.last().endsWith(QStringLiteral("/%1.mp4").arg(n))) << road.started.last().toStdString();
        // Its start has returned but the road is still busy: the next one waits for the road.
        *road.release = true;
        ASSERT_TRUE(QTest::qWaitFor([&] { return road.running == 0; }, 10000));
        QCoreApplication::processEvents();
        EXPECT_EQ(road.started.size(), n) << "a request was handed to a busy road";
        road.busy = false;
        queue.roadChanged();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !queue.isRunning() && queue.waiting() == 0; }, 10000));
    EXPECT_EQ(road.mostAtOnce, 1);
}

TEST_F(WebsiteDeepLinkQueueTest, PreparesThoseWaitingAtTheFrontOfTheLineEachOnce)
{
    Road road;
    QStringList prepared;
    int ahead = 2;
    auto numbers = [](const QStringList& urls) {
        QStringList n;
        for (const QString& url : urls)
            n << url.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
        return n.join(QLatin1Char(','));
    };
    WebsiteDeepLinkQueue queue([&road] { return !road.busy; },
                               [&road](WebsiteDownloadDeepLinkRequest request) -> QCoro::Task<> {
                                   road.started << request.url.value_or(QString());
                                   while (!*road.release) {
                                       QCoro::Task<> tick = QCoro::sleepFor(std::chrono::milliseconds(5));
                                       co_await tick;
                                   }
                                   *road.release = false;
                               });
    queue.setLookAhead([&ahead] { return ahead; },
                       [&prepared](const WebsiteDownloadDeepLinkRequest& request) { prepared << *request.url; });
    for (int n = 1; n <= 5; ++n)
        queue.enqueue(requestFor(n));
    ASSERT_TRUE(QTest::qWaitFor([&] { return road.started.size() == 1; }, 10000));
    // The one running is not prepared; the two behind it are.
    EXPECT_EQ(numbers(prepared), QStringLiteral("2,3"));

    *road.release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return road.started.size() == 2; }, 10000));
    EXPECT_EQ(numbers(prepared), QStringLiteral("2,3,4"));

    // A road busy with something else still lets the line's front be prepared; none twice.
    road.busy = true;
    *road.release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !queue.isRunning(); }, 10000));
    ahead = 3;
    queue.roadChanged();
    ASSERT_TRUE(QTest::qWaitFor([&] { return prepared.size() == 4; }, 10000));
    EXPECT_EQ(numbers(prepared), QStringLiteral("2,3,4,5"));
    ahead = 0;
    queue.enqueue(requestFor(6));
    road.busy = false;
    queue.roadChanged();
    for (int n = 3; n <= 6; ++n) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return road.started.size() == n; }, 10000)) << n;
        *road.release = true;
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !queue.isRunning() && queue.waiting() == 0; }, 10000));
    EXPECT_EQ(numbers(prepared), QStringLiteral("2,3,4,5"));
    EXPECT_EQ(numbers(road.started), QStringLiteral("1,2,3,4,5,6"));
}
