// Cached images against an HTTP server on 127.0.0.1 and local files: bounded decodes, the disk
// cache, and the fallback chain.
#include "core/widgets/app_cached_image.h"
#include "core/widgets/image_cache.h"
#include "support/temp_environment.h"

#include <QBuffer>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

using namespace tarvo;

namespace {

// Encodes a plain image in memory, giving the tests a real PNG of known size without a picture
// file in the source tree.
QByteArray pngBytes(int width, int height, QColor color = Qt::darkCyan)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The server lives in the test's own thread and answers while the event loop runs. Each request
// adds to hits, so a test can tell a load from the network from one served by a cache.
class CachedImageTest : public test::TempEnvTest {
protected:
    void SetUp() override
    {
        // The cache instance outlives each fixture, so images decoded by an earlier test are
        // dropped first.
        ImageCache::instance().clearMemory();
        server.route(QStringLiteral("/img/<arg>"), [this](const QString& name) {
            // Counted before the answer is chosen, so requests that end in an error count as well.
            ++hits[name];
            if (name == QLatin1String("wide.png"))
                return QHttpServerResponse(QByteArrayLiteral("image/png"), pngBytes(640, 360));
            if (name == QLatin1String("tall.png"))
                return QHttpServerResponse(QByteArrayLiteral("image/png"), pngBytes(360, 640));
            // Arrives as a successful PNG response but cannot be decoded, so the load fails at the
            // decode and not at the request.
            if (name == QLatin1String("garbage.png"))
                return QHttpServerResponse(QByteArrayLiteral("image/png"), QByteArrayLiteral("not an image"));
            // Names such as missing.png, gone.png and nope.png end here: they stand for addresses
            // the server does not have.
            return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
        });
        // Port 0 lets the system pick a free port, so parallel runs do not collide. A returned 0
        // means that listening failed.
        port = server.listen(QHostAddress::LocalHost, 0);
        ASSERT_NE(port, 0);
    }
    // Usable only after SetUp has filled in the port.
    QString url(const char* name) const
    {
        return QStringLiteral("http://127.0.0.1:%1/img/%2").arg(port).arg(QString::fromLatin1(name));
    }
    // Waits up to ten seconds for a result, good or bad; the caller then checks which state was
    // reached. qWaitFor keeps processing events, which the server needs in order to answer: a
    // plain sleep would block both sides. On a timeout it returns false without failing the test
    // itself.
    static bool settled(AppCachedImage& image)
    {
        return QTest::qWaitFor([&image] {
            if (image.state() == AppCachedImage::State::loading)
                return false;
            // The outer image leaves its loading state when it turns to the fallback, while the
            // nested image may still be loading, so both are waited for.
            AppCachedImage* nested = image.fallbackImage();
            return !nested || nested->state() != AppCachedImage::State::loading;
        }, 10000);
    }
    static AppCachedImage::Options options(const QString& address, double w, double h, const QString& fallback = {})
    {
        AppCachedImage::Options o;
        o.address = address;
        o.width = w;
        o.height = h;
        o.fallbackAddress = fallback;
        return o;
    }

    QHttpServer server;
    quint16 port = 0;
    QHash<QString, int> hits;
};

TEST_F(CachedImageTest, AddressesAndDecodeBounds)
{
    // The text alone decides; the files need not exist. A drive letter counts only with a slash or
    // backslash after it, so "d:/a.png" is local and "C:a.png" is not.
    for (const char* local : {"/home/x.jpg", "C:\\pics\\a.png", "d:/a.png", "\\\\server\\share\\a.png", "file:///tmp/a.png"})
        EXPECT_TRUE(AppCachedImage::isLocalPath(QString::fromLatin1(local))) << local;
    for (const char* remote : {"https://example.com/a.png", "C:a.png", "", "relative/a.png"})
        EXPECT_FALSE(AppCachedImage::isLocalPath(QString::fromLatin1(remote))) << remote;
    // A file URI with a drive becomes a path with backslashes, percent codes are decoded (%20 to a
    // space), and a plain path comes back unchanged.
    EXPECT_EQ(AppCachedImage::localFilePath(QStringLiteral("file:///C:/pics/a.png")), QStringLiteral("C:\\pics\\a.png"));
    EXPECT_EQ(AppCachedImage::localFilePath(QStringLiteral("file:///tmp/a%20b.png")), QStringLiteral("/tmp/a b.png"));
    EXPECT_EQ(AppCachedImage::localFilePath(QStringLiteral("/tmp/x.png")), QStringLiteral("/tmp/x.png"));

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double logical, ratio;
        std::optional<int> expected;
    };
    // The result is size times ratio: 100 at 1.5 gives 150. It is raised to at least 1 (0.2 gives
    // 1) and capped at 2048 (4000 gives 2048). A size or ratio that is zero, negative, infinite or
    // not a number gives no bound.
    for (const Case& c : std::vector<Case>{{100, 1.5, 150}, {0.2, 1, 1}, {4000, 1, 2048}, {inf, 1, std::nullopt},
                                           {nan, 1, std::nullopt}, {0, 1, std::nullopt}, {-5, 1, std::nullopt},
                                           {100, 0, std::nullopt}, {100, inf, std::nullopt}, {160, 2, 320}})
        EXPECT_EQ(AppCachedImage::boundedCacheDimension(c.logical, c.ratio), c.expected) << c.logical << "@" << c.ratio;

    // Only the longer side is bounded and the other follows from the picture's shape: 160x90 at
    // ratio 2 bounds the width to 320, 90x160 the height. A square bounds its width, and an
    // infinite side gives way to the finite one.
    EXPECT_EQ(AppCachedImage::networkBound(160, 90, 2), (DecodeBound{320, std::nullopt, false}));
    EXPECT_EQ(AppCachedImage::networkBound(90, 160, 2), (DecodeBound{std::nullopt, 320, false}));
    EXPECT_EQ(AppCachedImage::networkBound(100, 100, 2), (DecodeBound{200, std::nullopt, false}));
    EXPECT_EQ(AppCachedImage::networkBound(inf, 100, 1), (DecodeBound{std::nullopt, 100, false}));
    EXPECT_EQ((DecodeBound{320, std::nullopt, false}).scaledSize(QSize(1280, 720)), QSize(320, 180));
    // Fitting into a box takes the smaller factor: 100/640 is 0.15625, and 360 times that is
    // 56.25, which gives 56.
    EXPECT_EQ((DecodeBound{100, 100, true}).scaledSize(QSize(640, 360)), QSize(100, 56));
    EXPECT_EQ((DecodeBound{1000, 1000, true}).scaledSize(QSize(640, 360)), QSize(640, 360)) << "never enlarged";

    // A fixed decode box wins over the size shown, on any screen.
    AppCachedImage::Options boxed = options(QStringLiteral("https://example.com/a.png"), 112, 63);
    boxed.decodeSize = QSize(320, 180);
    EXPECT_EQ(AppCachedImage::decodeBoundOf(boxed, false, 1), (DecodeBound{320, 180, true}));
    EXPECT_EQ(AppCachedImage::decodeBoundOf(boxed, true, 2), (DecodeBound{320, 180, true}));
    // Without the box the shown size decides again: 112 is the longer side, and 112 at ratio 2
    // gives 224.
    boxed.decodeSize.reset();
    EXPECT_EQ(AppCachedImage::decodeBoundOf(boxed, false, 2), (DecodeBound{224, std::nullopt, false}));
}

TEST_F(CachedImageTest, NetworkImageIsDecodedAtItsShownSizeAndCachedOnDisk)
{
    AppCachedImage wide(options(url("wide.png"), 160, 90));
    ASSERT_TRUE(settled(wide));
    ASSERT_EQ(wide.state(), AppCachedImage::State::image);
    // Read from the widget because the screen's ratio varies between machines. At 1.5 the decoded
    // image is 240x135 for a shown size of 160x90.
    const double ratio = wide.devicePixelRatioF();
    EXPECT_EQ(wide.image().width(), qCeil(160 * ratio));
    EXPECT_EQ(wide.image().height(), qCeil(90 * ratio));
    EXPECT_TRUE(QFile::exists(ImageCache::instance().cacheFileFor(url("wide.png"))));
    // The cache file must lie under the test's temporary folder, not in the user's real cache.
    EXPECT_TRUE(ImageCache::instance().cacheFileFor(url("wide.png")).startsWith(env.root()));

    AppCachedImage tall(options(url("tall.png"), 90, 160));
    ASSERT_TRUE(settled(tall));
    EXPECT_EQ(tall.image().height(), qCeil(160 * ratio));

    // Another element of the same address, memory cache emptied: served from disk.
    ImageCache::instance().clearMemory();
    AppCachedImage again(options(url("wide.png"), 80, 45));
    ASSERT_TRUE(settled(again));
    EXPECT_EQ(again.state(), AppCachedImage::State::image);
    // The second widget is half the size, so the stored file is decoded again for it, not handed
    // over at the first widget's size.
    EXPECT_EQ(again.image().width(), qCeil(80 * ratio));
    EXPECT_EQ(hits.value(QStringLiteral("wide.png")), 1);

}

// Start-up hands the widgets the root container's cache: their loads go through it, not the
// process's own, until it is handed back.
TEST_F(CachedImageTest, WidgetsLoadThroughTheCacheHandedToThem)
{
    auto handed = std::make_shared<ImageCache>();
    // The process's cache keeps counting across tests, so its count is compared with this starting
    // value, not with zero.
    const int ownBefore = ImageCache::instance().networkFetchCount();
    setWidgetImageCache(handed);
    AppCachedImage shown(options(url("wide.png"), 160, 90));
    // The result is kept and asserted only after the cache is handed back. An ASSERT here would
    // leave the test at once with the handed cache still in place for the tests after it.
    const bool shownSettled = settled(shown);
    setWidgetImageCache(nullptr);
    ASSERT_TRUE(shownSettled);
    EXPECT_EQ(shown.state(), AppCachedImage::State::image);
    EXPECT_EQ(handed->networkFetchCount(), 1);
    EXPECT_EQ(ImageCache::instance().networkFetchCount(), ownBefore);
    EXPECT_EQ(&widgetImageCache(), &ImageCache::instance());

    // A new address is needed: wide.png is already stored on disk and might not cause the network
    // fetch that is counted below.
    AppCachedImage afterwards(options(url("tall.png"), 90, 160));
    ASSERT_TRUE(settled(afterwards));
    EXPECT_EQ(handed->networkFetchCount(), 1);
    EXPECT_EQ(ImageCache::instance().networkFetchCount(), ownBefore + 1);
}

TEST_F(CachedImageTest, FallbackChain)
{
    // A failing address with a good fallback shows the fallback.
    AppCachedImage withFallback(options(url("missing.png"), 160, 90, QStringLiteral("  ") + url("wide.png") + QStringLiteral(" ")));
    // The fallback address was given with spaces around it, and the nested image must load all the
    // same.
    ASSERT_TRUE(settled(withFallback));
    EXPECT_EQ(withFallback.state(), AppCachedImage::State::fallbackAddress);
    ASSERT_TRUE(withFallback.fallbackImage());
    EXPECT_EQ(withFallback.fallbackImage()->state(), AppCachedImage::State::image);

    // Both failing: the nested image shows the default error view, never a third address.
    AppCachedImage bothFail(options(url("gone.png"), 200, 100, url("garbage.png")));
    // The first address fails with "not found" and the second at the decode. The counts below show
    // that neither is asked for again.
    ASSERT_TRUE(settled(bothFail));
    ASSERT_TRUE(bothFail.fallbackImage());
    EXPECT_EQ(bothFail.fallbackImage()->state(), AppCachedImage::State::defaultError);
    EXPECT_EQ(bothFail.fallbackImage()->fallbackImage(), nullptr);
    EXPECT_EQ(hits.value(QStringLiteral("gone.png")), 1);
    EXPECT_EQ(hits.value(QStringLiteral("garbage.png")), 1);

    // A fallback equal to the address goes straight to the error view, which the caller gave.
    auto* errorView = new QLabel(QStringLiteral("no image"));
    AppCachedImage same(options(url("nope.png"), 100, 100, url("nope.png")), errorView);
    ASSERT_TRUE(settled(same));
    EXPECT_EQ(same.state(), AppCachedImage::State::errorView);
    EXPECT_EQ(same.fallbackImage(), nullptr);
    // One request shows that the same address is not tried a second time as its own fallback.
    EXPECT_EQ(hits.value(QStringLiteral("nope.png")), 1);

    AppCachedImage empty(options(QString(), 100, 100));
    // Checked without waiting: an empty address reaches the error state inside the constructor,
    // with no request to wait for.
    EXPECT_EQ(empty.state(), AppCachedImage::State::defaultError);
}

TEST_F(CachedImageTest, LocalFilesAreFittedAndFallBackWhenDeleted)
{
    const QString file = env.writeFile(QStringLiteral("pics/photo.png"), pngBytes(640, 360));
    AppCachedImage local(options(file, 100, 100));
    ASSERT_TRUE(settled(local));
    ASSERT_EQ(local.state(), AppCachedImage::State::image);
    const double ratio = local.devicePixelRatioF();
    // Both sides bound a local file: at ratio 1, 640x360 fitted into 100x100 gives 100x56.
    EXPECT_EQ(local.image().size(), QSize(640, 360).scaled(QSize(qCeil(100 * ratio), qCeil(100 * ratio)), Qt::KeepAspectRatio));

    AppCachedImage viaUri(options(QStringLiteral("file://") + file, 50, 50));
    ASSERT_TRUE(settled(viaUri));
    EXPECT_EQ(viaUri.state(), AppCachedImage::State::image);

    // This path was decoded at the same size just before. The new widget must still notice that
    // the file is gone and turn to its fallback, not show an image kept in memory.
    QFile::remove(file);
    AppCachedImage deleted(options(file, 100, 100, url("wide.png")));
    ASSERT_TRUE(settled(deleted));
    EXPECT_EQ(deleted.state(), AppCachedImage::State::fallbackAddress);
}

} // namespace
