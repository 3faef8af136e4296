// The real program: a TikTok post link typed on home is read through the post service (a stand-in
// on 127.0.0.1 over TLS, trusted through the program's environment, that also serves the post's
// files), asks in the post dialog in manual mode, and the outputs chosen there land as files of
// one post.
#include "source_program_fixture.h"

#include "core/l10n/localization.h"
#include "shell/left_nav_rail.h"

#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The post service (TikWM's part) as a stand-in over TLS that answers every post with one video
// post whose files it serves itself, and a home whose start asks in manual mode.
class TikTokPostProgram : public SourceProgram {
protected:
    void servePost()
    {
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
    }
    void prepareBrandHome(const QString& appName = QStringLiteral("Tarvo"))
    {
        prepareHome({{QStringLiteral("settings_tikwm_host"), QStringLiteral("127.0.0.1:%1").arg(tikwm.port())}},
                    {{QStringLiteral("use_manual_mode"), true}}, appName);
    }
    // Starts the program and waits for home; false (with the failure) when it did not show.
    bool startAtHome(QProcess& tarvo, const QString& brand = {})
    {
        start(tarvo, brand);
        if (!tarvo.waitForStarted(30000)) {
            ADD_FAILURE() << "the program did not start";
            return false;
        }
        if (drive({QStringLiteral("wait"), QStringLiteral("Address"), QStringLiteral("90")}) == 0)
            return true;
        screenshot(QStringLiteral("tiktok-no-home") + brand);
        ADD_FAILURE() << "no home: " << shownTexts().toStdString();
        stop(tarvo);
        return false;
    }
    // Types the post on home and waits for its dialog: the name of its MP3 tile in the language
    // shown.
    bool openThePost(QProcess& tarvo, const QString& mp3Tile, const QString& field = QStringLiteral("Address"),
                     const QString& post = QStringLiteral("7301234567890"))
    {
        typeOnHome(QStringLiteral("https://www.tiktok.com/@ann/video/") + post, field);
        if (drive({QStringLiteral("wait"), mp3Tile, QStringLiteral("90")}) == 0)
            return true;
        const QString texts = shownTexts();
        stop(tarvo);
        ADD_FAILURE() << "no post dialog; " << tikwm.requestCount(QStringLiteral("/api/")) << " requests to the post service\n"
                      << texts.toStdString() << "\n" << downloadStates().toStdString() << "\n" << programLog().toStdString();
        return false;
    }

    TestHttpServer tikwm{TestHttpServer::Scheme::https};
};

TEST_F(TikTokPostProgram, ATikTokPostTypedOnHomeAsksInThePostDialogAndItsChoiceLands)
{
    if (runCurrentTestInside(session()))
        return;
    servePost();
    if (HasFatalFailure())
        return;
    prepareBrandHome();
    QProcess tarvo;
    if (!startAtHome(tarvo) || !openThePost(tarvo, QStringLiteral("MP3 audio")))
        return;
    screenshot(QStringLiteral("tiktok-post-dialog"));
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

// The post dialog of each brand, light in English, then dark in Arabic after both were switched
// from the rail while the program ran.
class TikTokPostDialogLookProgram : public TikTokPostProgram, public ::testing::WithParamInterface<const char*> {};

TEST_P(TikTokPostDialogLookProgram, LightThenDarkInArabic)
{
    if (runCurrentTestInside(session()))
        return;
    const QString brand = QString::fromLatin1(GetParam());
    if (!QFileInfo::exists(program(brand)))
        GTEST_SKIP() << "this build has no " << program(brand).toStdString();
    Localization& l10n = Localization::instance();
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const QString mp3 = l10n.tr(QStringLiteral("tiktokDownload.mp3Audio"));
    const QString dark = l10n.tr(QStringLiteral("settings.themeDark"));
    const QString light = l10n.tr(QStringLiteral("settings.themeLight"));
    const QString cancel = l10n.tr(QStringLiteral("common.cancel"));
    ASSERT_TRUE(l10n.load(QStringLiteral("ar")));
    const QString arabicMp3 = l10n.tr(QStringLiteral("tiktokDownload.mp3Audio"));
    const QString arabicField = l10n.tr(QStringLiteral("home.urlLabel"));
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const qsizetype arabic = railLanguageCodes().indexOf(QStringLiteral("ar"));
    ASSERT_GE(arabic, 0);
    servePost();
    if (HasFatalFailure())
        return;
    prepareBrandHome(appNameOf(brand));
    const QString look = brand.isEmpty() ? QStringLiteral("tarvo") : brand;

    QProcess tarvo;
    if (!startAtHome(tarvo, brand) || !openThePost(tarvo, mp3))
        return;
    screenshot(look + QStringLiteral("-tiktok-post-light"));
    ASSERT_EQ(drive({QStringLiteral("click"), cancel}), 0);
    ASSERT_EQ(drive({QStringLiteral("click"), dark}), 0);
    ASSERT_EQ(drive({QStringLiteral("wait"), light, QStringLiteral("30")}), 0) << shownTexts().toStdString();
    ASSERT_TRUE(chooseRailLanguage(environment(), tarvo.processId(), QStringLiteral("English"), arabic));
    // Another post: the one typed before is remembered on home and not asked about again.
    if (!openThePost(tarvo, arabicMp3, arabicField, QStringLiteral("7301234567891")))
        return;
    screenshot(look + QStringLiteral("-tiktok-post-dark-arabic"));
    stop(tarvo);
}

INSTANTIATE_TEST_SUITE_P(Brands, TikTokPostDialogLookProgram, sourceProgramBrands(), sourceProgramBrandName);

} // namespace
