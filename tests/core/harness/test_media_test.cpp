/*
 * Checks that the generated media samples are what they claim to be, by probing or decoding each
 * one instead of looking at its name, and that a sample survives a trip through the test HTTP
 * server byte for byte. One video is made first and then reused for the cache checks and the
 * download.
 */
#include "support/qt_printers.h"
#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo::test;

namespace {

// Keeps the order of the streams, so the comparisons also pin video before audio. A probe without
// streams gives an empty list, which fails them.
QStringList codecs(const QJsonObject& probe)
{
    QStringList out;
    for (const QJsonValue& stream : probe.value(QStringLiteral("streams")).toArray())
        out << stream.toObject().value(QStringLiteral("codec_name")).toString();
    return out;
}

TEST(TestMediaTest, MakesEachKindOnceAndServesItOverHttp)
{
    const QString video = TestMedia::mp4();
    ASSERT_FALSE(video.isEmpty());
    const QJsonObject probe = TestMedia::probe(video);
    EXPECT_EQ(codecs(probe), QStringList({"h264", "aac"}));
    EXPECT_NEAR(probe.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble(), 2.0, 0.2);

    // Cached: asking again returns the same file untouched.
    const QDateTime made = QFileInfo(video).lastModified();
    EXPECT_EQ(TestMedia::mp4(), video);
    // The same path alone would not show a cache hit; a file made again in its place would have a
    // newer time.
    EXPECT_EQ(QFileInfo(video).lastModified(), made);
    EXPECT_NE(TestMedia::mp4(1), video);

    EXPECT_EQ(codecs(TestMedia::probe(TestMedia::m4a())), QStringList({"aac"}));
    EXPECT_EQ(codecs(TestMedia::probe(TestMedia::mp3())), QStringList({"mp3"}));
    // An image that cannot be decoded is null and has size 0 x 0, so the size check covers
    // decoding too.
    EXPECT_EQ(QImage(TestMedia::png(QSize(32, 16))).size(), QSize(32, 16));
    EXPECT_EQ(QImage(TestMedia::jpeg()).size(), QSize(64, 48));

    const QString playlist = TestMedia::hlsPlaylist();
    QFile file(playlist);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("#EXTM3U"));
    EXPECT_TRUE(text.contains("seg000.ts"));
    // The playlist names its segment without a folder, so a player looks for it next to the
    // playlist.
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(playlist).dir().filePath(QStringLiteral("seg000.ts"))));

    TestHttpServer server;
    ASSERT_TRUE(server.start());
    server.routeFile(QStringLiteral("/v.mp4"), video, "video/mp4");
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(server.url(QStringLiteral("/v.mp4")))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 60'000));
    QFile original(video);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(reply->readAll(), original.readAll());
}

} // namespace
