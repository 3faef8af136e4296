// The real program: a TikTok post link typed on home is read through the post service (a stand-in
// on 127.0.0.1 over TLS, trusted through the program's environment, that also serves the post's
// files), asks in the post dialog in manual mode, and the outputs chosen there land as files of
// one post.
#include "source_program_fixture.h"

#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

TEST_F(SourceProgram, ATikTokPostTypedOnHomeAsksInThePostDialogAndItsChoiceLands)
{
    if (runCurrentTestInside(session()))
        return;
    // The post service answers with addresses on itself, over TLS as it gives them.
    TestHttpServer tikwm(TestHttpServer::Scheme::https);
    ASSERT_TRUE(tikwm.start());
    tikwm.routeFile(QStringLiteral("/post/hd.mp4"), TestMedia::mp4(3), "video/mp4");
    tikwm.routeFile(QStringLiteral("/post/sd.mp4"), TestMedia::mp4(2, QSize(160, 120)), "video/mp4");
    tikwm.routeFile(QStringLiteral("/post/sound.mp3"), TestMedia::mp3(3), "audio/mpeg");
    tikwm.routeFile(QStringLiteral("/post/cover.jpg"), TestMedia::jpeg(), "image/jpeg");
    const auto at = [](const char* path) { return QString::fromLatin1(path); };
    const QJsonObject answer{
        {"code", 0},
        {"msg", "success"},
        {"data", QJsonObject{{"id", "7301234567890"},
                             {"title", "Harbour dance"},
                             {"cover", at("/post/cover.jpg")},
                             {"play", at("/post/sd.mp4")},
                             {"hdplay", at("/post/hd.mp4")},
                             {"music", at("/post/sound.mp3")},
                             {"music_info", QJsonObject{{"play", at("/post/sound.mp3")}, {"title", "harbour sound"}}},
                             {"author", QJsonObject{{"unique_id", "ann"}, {"nickname", "Ann"}}},
                             {"duration", 3},
                             {"create_time", 1700000000}}}};
    tikwm.route("POST", QStringLiteral("/api/"), [answer](const HttpRequest&) {
        return HttpResponse::text(200, QJsonDocument(answer).toJson(QJsonDocument::Compact), "application/json");
    });
    prepareHome({{QStringLiteral("settings_tikwm_host"), QStringLiteral("127.0.0.1:%1").arg(tikwm.port())}},
                {{QStringLiteral("use_manual_mode"), true}});

    QProcess tarvo;
    start(tarvo);
    ASSERT_TRUE(tarvo.waitForStarted(30000));
    const int home = drive({QStringLiteral("wait"), QStringLiteral("Address"), QStringLiteral("90")});
    if (home != 0)
        screenshot(QStringLiteral("tiktok-no-home"));
    ASSERT_EQ(home, 0) << shownTexts().toStdString() << tarvo.readAll().toStdString();
    typeOnHome(QStringLiteral("https://www.tiktok.com/@ann/video/7301234567890"));
    const int dialog = drive({QStringLiteral("wait"), QStringLiteral("MP3 audio"), QStringLiteral("90")});
    screenshot(QStringLiteral("tiktok-post-dialog"));
    if (dialog != 0) {
        const QString texts = shownTexts();
        stop(tarvo);
        FAIL() << "no post dialog; " << tikwm.requestCount(QStringLiteral("/api/")) << " requests to the post service\n"
               << texts.toStdString() << "\n" << downloadStates().toStdString() << "\n" << programLog().toStdString();
    }
    // The post was read over TLS from the stand-in: the program trusted its certificate.
    EXPECT_GE(tikwm.requestCount(QStringLiteral("/api/")), 1);
    // The saved profile offers HD video (and photos, which a video post has none of); the sound
    // is added here.
    ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("MP3 audio")}), 0);
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("2 files from this selection"), QStringLiteral("20")}), 0)
        << shownTexts().toStdString();
    screenshot(QStringLiteral("tiktok-post-dialog-chosen"));
    ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("Download")}), 0);

    const bool completed = QTest::qWaitFor([&] { return completedCount() == QStringLiteral("2"); }, 120000);
    screenshot(QStringLiteral("tiktok-post-completed"));
    const QString downloads = downloadStates();
    const QString groups = value(QStringLiteral("SELECT COUNT(DISTINCT ifnull(source_selection_id, id)) FROM downloads"));
    stop(tarvo);
    ASSERT_TRUE(completed) << downloads.toStdString() << tarvo.readAll().right(6000).toStdString();
    EXPECT_EQ(groups, QStringLiteral("1"));
    EXPECT_EQ(tikwm.requestCount(QStringLiteral("/post/sd.mp4")), 0);
    const QStringList files = landed();
    ASSERT_EQ(files.size(), 2) << files.join(QLatin1Char(',')).toStdString();
    bool video = false;
    bool sound = false;
    for (const QString& file : files) {
        EXPECT_TRUE(ffprobeReads(file)) << file.toStdString();
        video = video || file.endsWith(QStringLiteral(".mp4"));
        sound = sound || file.endsWith(QStringLiteral(".mp3"));
    }
    EXPECT_TRUE(video && sound) << files.join(QLatin1Char(',')).toStdString();
}

} // namespace
