// A failed YouTube download finished from its page, as a user meets it in the real `tarvo`, in a
// display and session bus of its own: a watch link typed into the home's link field fails as
// YouTube downloads fail (the video CDN refuses the extractor); the failed row's menu opens the
// browser on the watch page, whose player fetches a video and an audio stream from the video CDN;
// the page's download button then finishes the download from those two streams, and the home list
// shows it completed with the file ffprobe-valid. Screenshots per brand in light and dark.
//
// The platform is a fake: the engine's resolver rules map www.youtube.com and the video CDN's host
// to a TLS server on 127.0.0.1 whose test authority the program's HOME trusts. yt-dlp is not
// reached by those rules, so a "yt-dlp" first on the program's PATH answers the watch link's
// analysis and fails its download as the platform does, and runs Debian's yt-dlp for the captured
// streams with the CDN's host resolved to the same server.
#include "core/l10n/localization.h"
#include "support/inner_session.h"
#include "support/mapped_yt_dlp.h"
#include "support/nss_test_authority.h"
#include "support/pelkin_library_root.h"
#include "support/program_home_files.h"
#include "support/program_session_steps.h"
#include "support/program_session_test.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

const QString kVideoId = QStringLiteral("hArb0urWalk");
const QString kWatchPage = QStringLiteral("https://www.youtube.com/watch?v=") + kVideoId;
const QString kVideoHost = QStringLiteral("rr1---sn-tarvo.googlevideo.com");
const QString kTitle = QStringLiteral("Harbour walk at dusk");
// The proof-of-origin token the page's player sends with its stream requests.
const char* const kPageToken = "MnQtVG9rZW5fb2ZfdGhlX3BhZ2U-";

// The watch page: its player fetches a 1080p video stream and its audio from the video CDN while
// it plays, and a stand-in of the media agent's download button fills the page; the button's
// state, as the program sets it, is the page's title.
QByteArray watchPage()
{
    return QByteArrayLiteral(R"(<html><head><title>Harbour walk at dusk - YouTube</title></head>
<body style="margin:0;font-family:sans-serif;background:#0f0f0f;color:#f1f1f1">
<div style="padding:12px 16px;font-size:20px"><b>YouTube</b> &middot; Harbour walk at dusk</div>
<div id="__tarvo-youtube-download"></div>
<script>
var host = document.getElementById('__tarvo-youtube-download');
var button = document.createElement('button');
button.textContent = 'Download';
button.title = 'Download captured video';
button.style.cssText = 'width:100%;height:70vh;font-size:32px;background:#cc0000;color:white;border:0';
host.attachShadow({mode: 'open'}).appendChild(button);
button.addEventListener('click', function () {
  window.TarvoYouTubeDownload.postMessage(JSON.stringify({type: 'download'}));
});
new MutationObserver(function () { document.title = button.title; }).observe(button, {attributes: true});
var cdn = 'https://rr1---sn-tarvo.googlevideo.com/videoplayback?expire=' + (Math.floor(Date.now() / 1000) + 21600) +
          '&id=o-harbour&pot=MnQtVG9rZW5fb2ZfdGhlX3BhZ2U-&rn=1&range=0-99';
var rounds = 0;
function play() {
  fetch(cdn + '&itag=137&mime=video%2Fmp4&height=1080&fps=30', {mode: 'no-cors'}).catch(function () {});
  fetch(cdn + '&itag=140&mime=audio%2Fmp4', {mode: 'no-cors'}).catch(function () {});
  if (++rounds < 240) setTimeout(play, 500);
}
window.addEventListener('load', function () { setTimeout(play, 300); });
</script></body></html>)");
}

// What the extractor answers for the watch link: a 1080p picture and its sound, apart.
QByteArray watchAnalysis()
{
    const auto format = [](const char* id, const char* ext, const char* vcodec, const char* acodec, int height) {
        QJsonObject f{{QStringLiteral("format_id"), QLatin1String(id)},
                      {QStringLiteral("ext"), QLatin1String(ext)},
                      {QStringLiteral("protocol"), QStringLiteral("https")},
                      {QStringLiteral("vcodec"), QLatin1String(vcodec)},
                      {QStringLiteral("acodec"), QLatin1String(acodec)},
                      {QStringLiteral("url"), QStringLiteral("https://") + kVideoHost + QStringLiteral("/videoplayback?itag=") +
                                                  QLatin1String(id)}};
        if (height > 0) {
            f.insert(QStringLiteral("height"), height);
            f.insert(QStringLiteral("width"), height * 16 / 9);
            f.insert(QStringLiteral("fps"), 30);
        }
        return f;
    };
    const QJsonObject info{{QStringLiteral("id"), kVideoId},
                           {QStringLiteral("title"), kTitle},
                           {QStringLiteral("duration"), 4},
                           {QStringLiteral("uploader"), QStringLiteral("Harbour Films")},
                           {QStringLiteral("webpage_url"), kWatchPage},
                           {QStringLiteral("extractor"), QStringLiteral("youtube")},
                           {QStringLiteral("extractor_key"), QStringLiteral("Youtube")},
                           {QStringLiteral("_type"), QStringLiteral("video")},
                           {QStringLiteral("availability"), QStringLiteral("public")},
                           {QStringLiteral("live_status"), QStringLiteral("not_live")},
                           {QStringLiteral("formats"), QJsonArray{format("140", "m4a", "none", "mp4a.40.2", 0),
                                                                  format("137", "mp4", "avc1.640028", "none", 1080)}}};
    return QJsonDocument(info).toJson(QJsonDocument::Compact) + '\n';
}

// The CDN's answer for a stream: the whole stream, or the piece its "range" parameter names.
HttpResponse streamPiece(const HttpRequest& request, const QByteArray& video, const QByteArray& audio)
{
    const QString itag = request.query.queryItemValue(QStringLiteral("itag"));
    const QByteArray& bytes = itag == u"137" ? video : audio;
    if (itag != u"137" && itag != u"140")
        return HttpResponse::text(404, "no such stream", "text/plain");
    const QStringList range = request.query.queryItemValue(QStringLiteral("range")).split(u'-');
    QByteArray body = bytes;
    if (range.size() == 2)
        body = bytes.mid(range[0].toLongLong(), range[1].toLongLong() - range[0].toLongLong() + 1);
    return HttpResponse::text(200, body, itag == u"137" ? "video/mp4" : "audio/mp4");
}

class BrowserRecoveryProgram : public ProgramSessionTest {
protected:
    void recoverAFailedYouTubeDownload(const QStringList& brands)
    {
        const QString videoFile = TestMedia::make(QStringLiteral("recovery-video.mp4"),
                                                  {"-f", "lavfi", "-i", "testsrc2=s=640x360:d=4", "-c:v", "libx264", "-pix_fmt",
                                                   "yuv420p", "-an"});
        const QString audioFile = TestMedia::make(QStringLiteral("recovery-audio.m4a"),
                                                  {"-f", "lavfi", "-i", "sine=d=4", "-c:a", "aac", "-vn"});
        ASSERT_FALSE(videoFile.isEmpty());
        ASSERT_FALSE(audioFile.isEmpty());
        QFile videoIn(videoFile);
        QFile audioIn(audioFile);
        ASSERT_TRUE(videoIn.open(QIODevice::ReadOnly) && audioIn.open(QIODevice::ReadOnly));
        const QByteArray video = videoIn.readAll();
        const QByteArray audio = audioIn.readAll();

        TestHttpServer platform(TestHttpServer::Scheme::https);
        ASSERT_TRUE(platform.start());
        platform.route("GET", QStringLiteral("/watch"), [](const HttpRequest&) { return HttpResponse::text(200, watchPage(), "text/html"); });
        platform.route("GET", QStringLiteral("/videoplayback"),
                       [video, audio](const HttpRequest& request) { return streamPiece(request, video, audio); });

        Localization& l10n = Localization::instance();
        ASSERT_TRUE(l10n.load(QStringLiteral("en")));
        const QString address = l10n.tr(QStringLiteral("home.urlLabel"));
        const QString browserAddress = l10n.tr(QStringLiteral("browser.urlPlaceholder"));
        const QString failed = l10n.tr(QStringLiteral("downloadStatus.failed"));
        const QString completed = l10n.tr(QStringLiteral("downloadStatus.completed"));
        const QString downloads = l10n.tr(QStringLiteral("downloads.title"));
        const QString home = l10n.tr(QStringLiteral("navigation.home"));
        const QString darkTheme = l10n.tr(QStringLiteral("settings.themeDark"));
        const QString lightTheme = l10n.tr(QStringLiteral("settings.themeLight"));

        const QString bin = tarvo::test::buildDir() + QStringLiteral("/bin/");
        for (const QString& brand : brands) {
            if (!QFileInfo::exists(bin + brand))
                continue;
            SCOPED_TRACE(brand.toStdString());
            const QString homeDir = env.path(QStringLiteral("recovery-") + brand);
            if (brand == QLatin1String("tarvo-pelkin")) {
                ASSERT_NO_FATAL_FAILURE(confirmPelkinLibraryRoot(homeDir, bin + brand, homeDir + QStringLiteral("/Pelkin Library")));
            }
            const QString untrusted = trustTestAuthorityIn(homeDir);
            ASSERT_TRUE(untrusted.isEmpty()) << untrusted.toStdString();
            const QString tools = env.path(QStringLiteral("tools-") + brand);
            const QString runLog = tools + QStringLiteral("/runs.jsonl");
            // The watch link's analysis is answered and its download fails as YouTube's do; the
            // download from the captured streams (from their info file) runs Debian's yt-dlp.
            const QString page = QStringLiteral("%1 in args").arg(QString::fromUtf8(QJsonDocument(QJsonArray{kWatchPage}).toJson(QJsonDocument::Compact)).mid(1).chopped(1));
            ASSERT_TRUE(writeMappedYtDlp(
                tools, {{kVideoHost, platform.port()}},
                {{page + QStringLiteral(" and '-P' not in args"), watchAnalysis(), {}, 0},
                 {page + QStringLiteral(" and '--load-info-json' not in args"), {},
                  "ERROR: [youtube] " + kVideoId.toUtf8() + ": unable to download video data: HTTP Error 403: Forbidden\n", 1}},
                runLog));

            QProcessEnvironment environment = programEnvironmentInside(homeDir);
            environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
            environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                               QStringLiteral("--host-resolver-rules=\"MAP www.youtube.com 127.0.0.1:%1, MAP %2 127.0.0.1:%1\"")
                                   .arg(QString::number(platform.port()), kVideoHost));
            environment.insert(QStringLiteral("PATH"), tools + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
            const auto drive = [&](const QStringList& arguments) { return runAtspiDriver(arguments, environment).exitCode; };
            const auto texts = [&] { return runAtspiDriver({QStringLiteral("texts")}, environment).output; };
            // The home list, not a button of the same name.
            const auto rows = [&] {
                return runAtspiDriver({QStringLiteral("as"), QStringLiteral("list"), QStringLiteral("rows"), downloads}, environment).output;
            };
            const auto shot = [&](const QString& step) {
                grabSessionScreen(environment, QStringLiteral("browser_recovery_program"), brand + QLatin1Char('-') + step);
            };
            const auto key = [&](const QStringList& keys) {
                runSessionTool(environment, QStringLiteral("xdotool"), QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150")} + keys);
            };
            platform.clearRequests();
            QProcess program;
            program.setProcessEnvironment(environment);
            program.setProcessChannelMode(QProcess::MergedChannels);
            program.start(bin + brand, {});
            ASSERT_TRUE(program.waitForStarted(30000));
            ASSERT_EQ(drive({QStringLiteral("wait"), address, QStringLiteral("90")}), 0) << program.readAll().toStdString();
            bool dark = drive({QStringLiteral("wait"), lightTheme, QStringLiteral("2")}) == 0;
            const auto switchTheme = [&] {
                ASSERT_EQ(drive({QStringLiteral("click"), dark ? lightTheme : darkTheme}), 0) << texts().toStdString();
                ASSERT_EQ(drive({QStringLiteral("wait"), dark ? darkTheme : lightTheme, QStringLiteral("20")}), 0);
                dark = !dark;
                QTest::qWait(500);
            };
            const auto theme = [&] { return dark ? QStringLiteral("dark") : QStringLiteral("light"); };

            // The watch link fails as YouTube's downloads fail.
            ASSERT_TRUE(typeIntoField(environment, address, kWatchPage)) << texts().toStdString();
            runSessionTool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
            QString failedRow;
            const bool failedShown = QTest::qWaitFor([&] {
                for (const QString& row : rows().split(u'\n'))
                    if ((row.contains(kTitle) || row.contains(kVideoId)) && row.contains(failed))
                        failedRow = row;
                return !failedRow.isEmpty();
            }, 150000);
            shot(QStringLiteral("1-failed-") + theme());
            ASSERT_TRUE(failedShown) << rows().toStdString() << "\n" << texts().toStdString();

            // The row's menu (its entries are not in the accessibility tree): Retry, Report error,
            // then the Source group, whose second entry is Open in browser.
            const auto openMenu = [&] {
                const qsizetype before = shownWindowsOf(environment, program.processId());
                ASSERT_EQ(drive({QStringLiteral("menu"), failedRow}), 0) << rows().toStdString();
                ASSERT_TRUE(QTest::qWaitFor([&] { return shownWindowsOf(environment, program.processId()) > before; }, 20000));
                key({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right")});
                ASSERT_TRUE(QTest::qWaitFor([&] { return shownWindowsOf(environment, program.processId()) > before + 1; }, 20000));
                key({QStringLiteral("Down")});
                QTest::qWait(300);
            };
            ASSERT_NO_FATAL_FAILURE(openMenu());
            shot(QStringLiteral("2-menu-") + theme());
            key({QStringLiteral("Escape"), QStringLiteral("Escape")});
            ASSERT_NO_FATAL_FAILURE(switchTheme());
            ASSERT_NO_FATAL_FAILURE(openMenu());
            shot(QStringLiteral("2-menu-") + theme());
            key({QStringLiteral("Return")});

            // The browser opens on the watch page, loaded from the mapped host.
            ASSERT_EQ(drive({QStringLiteral("wait"), browserAddress, QStringLiteral("60")}), 0) << texts().toStdString();
            ASSERT_TRUE(QTest::qWaitFor([&] { return platform.requestCount(QStringLiteral("/watch")) >= 1; }, 60000)) << texts().toStdString();
            ASSERT_TRUE(QTest::qWaitFor([&] {
                return runAtspiDriver({QStringLiteral("text"), browserAddress}, environment).output.contains(QStringLiteral("youtube.com/watch?v=") + kVideoId);
            }, 30000)) << runAtspiDriver({QStringLiteral("text"), browserAddress}, environment).output.toStdString();
            // The player fetched both streams from the video CDN.
            const auto fetched = [&](const char* itag) {
                int count = 0;
                for (const HttpRequest& request : platform.requests())
                    count += request.path == u"/videoplayback" && request.query.queryItemValue(QStringLiteral("itag")) == QLatin1String(itag);
                return count;
            };
            ASSERT_TRUE(QTest::qWaitFor([&] { return fetched("137") >= 2 && fetched("140") >= 2; }, 60000));
            QTest::qWait(800);
            shot(QStringLiteral("3-page-") + theme());
            ASSERT_NO_FATAL_FAILURE(switchTheme());
            shot(QStringLiteral("3-page-") + theme());

            // The page's button, pressed as the page shows it (it fills the page below its heading),
            // finishes the download from the two streams.
            const QStringList at = runAtspiDriver({QStringLiteral("extents"), browserAddress}, environment).output.trimmed().split(u' ');
            ASSERT_EQ(at.size(), 4) << texts().toStdString();
            const int x = at[0].toInt() + at[2].toInt() / 2;
            const int y = at[1].toInt() + at[3].toInt() + 250;
            bool started = false;
            for (int attempt = 0; attempt < 10 && !started; ++attempt) {
                runSessionTool(environment, QStringLiteral("xdotool"),
                               {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x), QString::number(y),
                                QStringLiteral("click"), QStringLiteral("1")});
                started = drive({QStringLiteral("wait"), QStringLiteral("Download started"), QStringLiteral("6")}) == 0;
            }
            shot(QStringLiteral("4-started-") + theme());
            ASSERT_TRUE(started) << texts().toStdString();

            // The rail's entry (a selectable button to a screen reader), not the browser's own Home button.
            ASSERT_EQ(drive({QStringLiteral("as"), QStringLiteral("push button+selectable"), QStringLiteral("click"), home}), 0);
            const bool done = QTest::qWaitFor([&] {
                for (const QString& row : rows().split(u'\n'))
                    if (row.contains(completed))
                        return true;
                return false;
            }, 120000);
            shot(QStringLiteral("5-completed-") + theme());
            EXPECT_TRUE(done) << rows().toStdString();

            if (!quitFromTheKeyboard(environment, program)) {
                program.terminate();
                program.waitForFinished(10000);
            }
            const QString output = QString::fromUtf8(program.readAll());
            QJsonArray seen;
            for (const QJsonObject& run : mappedYtDlpRuns(runLog))
                seen.append(run);
            const QString runs = QString::fromUtf8(QJsonDocument(seen).toJson());
            // The finishing run read the two captured streams whole, without the player's pieces.
            int whole = 0;
            for (const HttpRequest& request : platform.requests())
                whole += request.path == u"/videoplayback" && !request.query.hasQueryItem(QStringLiteral("range"));
            EXPECT_GE(whole, 2) << runs.toStdString();
            const QString landed = landedUserFile(homeDir, QStringLiteral("*.mp4"));
            ASSERT_FALSE(landed.isEmpty()) << runs.toStdString();
            const QJsonArray streams = TestMedia::probe(landed).value(QStringLiteral("streams")).toArray();
            QStringList kinds;
            for (const QJsonValue& stream : streams)
                kinds << stream.toObject().value(QStringLiteral("codec_type")).toString();
            kinds.sort();
            EXPECT_EQ(kinds, (QStringList{QStringLiteral("audio"), QStringLiteral("video")})) << landed.toStdString();

            // The page's token travels in the captured addresses: none of the program's output,
            // preferences, database or logs holds it.
            EXPECT_FALSE(output.contains(QLatin1String(kPageToken))) << output.right(4000).toStdString();
            const HeldIn held = filesHolding(homeDir, kPageToken,
                                             {QStringLiteral("*.json"), QStringLiteral("*.db"), QStringLiteral("*.db-wal"), QStringLiteral("*.log")},
                                             {QStringLiteral(".pki")});
            EXPECT_TRUE(held.files.isEmpty()) << held.files.join(u' ').toStdString();
            // The database at least; its write-ahead log only while it is open (a program at rest
            // folds it into the file and removes it).
            EXPECT_GE(held.scanned, 1);
        }
    }
};

TEST_F(BrowserRecoveryProgram, AFailedYouTubeRowsMenuOpensItsPageWhoseStreamsFinishTheDownload)
{
    if (runInside())
        return;
    recoverAFailedYouTubeDownload({QStringLiteral("tarvo")});
}

TEST_F(BrowserRecoveryProgram, TheLibraryBrandFinishesAFailedYouTubeDownloadFromItsPageToo)
{
    if (runInside())
        return;
    recoverAFailedYouTubeDownload({QStringLiteral("tarvo-pelkin")});
}

} // namespace
