// Forgetting one network image: its decodes and its disk copy go, other addresses stay, and a
// fetch still under way when it is forgotten leaves nothing behind.
#include "core/widgets/image_cache.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;

QByteArray pngOf(QColor color)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class ImageCacheRemoval : public test::TempEnvTest {
protected:
    test::TestHttpServer server;
    ImageCache cache;
    QObject receiver;

    struct Answer {
        bool done = false;
        QImage image;
        QString error;
    };
    std::shared_ptr<Answer> load(const QString& address)
    {
        auto answer = std::make_shared<Answer>();
        cache.load(address, DecodeBound{40, std::nullopt, false}, &receiver, [answer](const QImage& image, const QString& error) {
            *answer = {true, image, error};
        });
        return answer;
    }
    bool settled(const std::shared_ptr<Answer>& answer)
    {
        return QTest::qWaitFor([&] { return answer->done; }, 30000);
    }
};

TEST_F(ImageCacheRemoval, ForgettingAnAddressDropsItsDecodesAndItsFileOnly)
{
    ASSERT_TRUE(server.start());
    server.routeBytes(QStringLiteral("/a.png"), pngOf(Qt::red), "image/png");
    server.routeBytes(QStringLiteral("/b.png"), pngOf(Qt::blue), "image/png");
    const QString a = server.url(QStringLiteral("/a.png")).toString();
    const QString b = server.url(QStringLiteral("/b.png")).toString();
    for (const QString& address : {a, b})
        ASSERT_TRUE(settled(load(address)));
    ASSERT_TRUE(QFile::exists(cache.cacheFileFor(a)) && QFile::exists(cache.cacheFileFor(b)));
    ASSERT_EQ(cache.networkFetchCount(), 2);

    cache.remove(a);
    EXPECT_FALSE(QFile::exists(cache.cacheFileFor(a)));
    EXPECT_TRUE(QFile::exists(cache.cacheFileFor(b)));
    // b is still answered from memory, a is fetched anew.
    ASSERT_TRUE(settled(load(b)));
    EXPECT_EQ(cache.networkFetchCount(), 2);
    const auto again = load(a);
    ASSERT_TRUE(settled(again));
    EXPECT_EQ(again->image.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(cache.networkFetchCount(), 3);
}

TEST_F(ImageCacheRemoval, AFetchForgottenWhileUnderWayStoresNothing)
{
    ASSERT_TRUE(server.start());
    server.routeBytes(QStringLiteral("/late.png"), pngOf(Qt::green), "image/png");
    const QString address = server.url(QStringLiteral("/late.png")).toString();
    // The reply cannot have come before the event loop turns.
    const auto answer = load(address);
    cache.remove(address);
    ASSERT_TRUE(settled(answer));
    EXPECT_TRUE(answer->image.isNull());
    EXPECT_FALSE(answer->error.isEmpty());
    EXPECT_FALSE(QFile::exists(cache.cacheFileFor(address)));
    // Nor does it stay forgotten for good: the next load fetches and keeps it.
    const auto next = load(address);
    ASSERT_TRUE(settled(next));
    EXPECT_FALSE(next->image.isNull());
    EXPECT_TRUE(QFile::exists(cache.cacheFileFor(address)));
}

} // namespace
