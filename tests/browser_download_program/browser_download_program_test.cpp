// A download from the in-app browser as a user makes it in the real `tarvo`, in a display and
// session bus of its own: the rail's browser item, a 127.0.0.1 page playing a video, a click on the
// media panel's download button opens the quick download sheet on the file's analysis (the file
// itself beside "best" and the audio extractions), its download there starts it, its fetches
// send the page as referer, the bar under the page shows it running and goes when it ends, and the
// home list shows it completed with the file ffprobe-valid. Screenshots per brand, light and dark.
#include "core/l10n/localization.h"
#include "support/served_media.h"
#include "support/inner_session.h"
#include "support/pelkin_library_root.h"
#include "support/program_session_steps.h"
#include "support/program_session_test.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

class BrowserDownloadProgram : public ProgramSessionTest {
protected:
    // The road once per brand, each in a home of its own.
    void downloadFromTheBrowser(const QStringList& brands)
    {
        const QString clip = TestMedia::make(QStringLiteral("browser-pick.mp4"),
                                             {"-f", "lavfi", "-i", "testsrc2=s=640x360:d=4", "-f", "lavfi", "-i", "sine=d=4",
                                              "-c:v", "libx264", "-b:v", "1M", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
        // Above the size below which a page's media counts as decoration.
        ASSERT_GT(QFileInfo(clip).size(), 200 * 1024);
        ASSERT_FALSE(clip.isEmpty());
        TestHttpServer site;
        ASSERT_TRUE(site.start());
        QFile clipFile(clip);
        ASSERT_TRUE(clipFile.open(QIODevice::ReadOnly));
        const QByteArray clipBytes = clipFile.readAll();
        site.routeBytes(QStringLiteral("/media/pick.mp4"), clipBytes, "video/mp4");
        // The page's own player (its requests name a media destination) is served at once; the
        // download's fetch is held running until the bar has been seen and shot, since on a
        // loaded machine one reading of the widgets can take longer than any fixed fetch.
        const auto fetchHeld = std::make_shared<std::atomic<bool>>(true);
        site.route("GET", QStringLiteral("/media/pick.mp4"), [clipBytes, fetchHeld](const HttpRequest& request) {
            const QByteArray range = request.header("Range");
            qint64 from = 0;
            qint64 to = clipBytes.size() - 1;
            if (range.startsWith("bytes=")) {
                const QList<QByteArray> bounds = range.mid(6).split('-');
                from = std::clamp<qint64>(bounds.value(0).toLongLong(), 0, clipBytes.size() - 1);
                if (!bounds.value(1).isEmpty())
                    to = std::clamp<qint64>(bounds.value(1).toLongLong(), from, clipBytes.size() - 1);
            }
            HttpResponse response = HttpResponse::text(range.isEmpty() ? 200 : 206, clipBytes.mid(from, to - from + 1), "video/mp4")
                                         .withHeader("Accept-Ranges", "bytes");
            if (!range.isEmpty())
                response.withHeader("Content-Range", "bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) + '/' +
                                                         QByteArray::number(clipBytes.size()));
            const QByteArray destination = request.header("Sec-Fetch-Dest");
            if (destination != "video" && destination != "audio") {
                response.trickleBytes = 8192;
                response.trickleInterval = std::chrono::milliseconds(100);
                response.trickleHeld = fetchHeld;
            }
            return response;
        });
        site.route("GET", QStringLiteral("/watch"), [](const HttpRequest&) {
            return HttpResponse::text(200,
                                      "<html><head><title>Pick page</title></head><body style=\"font-family:sans-serif\">"
                                      "<h1>A video to download</h1><video src=\"/media/pick.mp4\" autoplay muted controls width=\"400\"></video>"
                                      "</body></html>",
                                      "text/html");
        });
        const QString pageUrl = site.url(QStringLiteral("/watch")).toString();

        Localization& l10n = Localization::instance();
        ASSERT_TRUE(l10n.load(QStringLiteral("en")));
        const QString browser = l10n.tr(QStringLiteral("navigation.browser"));
        const QString home = l10n.tr(QStringLiteral("navigation.home"));
        const QString address = l10n.tr(QStringLiteral("browser.urlPlaceholder"));
        const QString pill = l10n.tr(QStringLiteral("browser.mediaSniffTitle")) + QStringLiteral(" 1");
        const QString download = l10n.tr(QStringLiteral("browser.mediaSniffDownload"));
        const QString running = l10n.tr(QStringLiteral("browser.downloadActiveCount"), {QStringLiteral("1")});
        const QString sheet = l10n.tr(QStringLiteral("qualityDialog.title"));
        const QString sheetDownload = l10n.tr(QStringLiteral("qualityDialog.download"));
        const QString darkTheme = l10n.tr(QStringLiteral("settings.themeDark"));
        const QString lightTheme = l10n.tr(QStringLiteral("settings.themeLight"));

        const QString bin = tarvo::test::buildDir() + QStringLiteral("/bin/");
        for (const QString& brand : brands) {
            if (!QFileInfo::exists(bin + brand))
                continue;
            SCOPED_TRACE(brand.toStdString());
            const QString homeDir = QStringLiteral("pick-") + brand;
            if (brand == QLatin1String("tarvo-pelkin")) {
                ASSERT_NO_FATAL_FAILURE(
                    confirmPelkinLibraryRoot(env.path(homeDir), bin + brand, env.path(homeDir) + QStringLiteral("/Pelkin Library")));
            }
            QProcessEnvironment environment = programEnvironmentInside(env.path(homeDir));
            environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
            const auto drive = [&](const QStringList& arguments) { return runAtspiDriver(arguments, environment).exitCode; };
            const auto texts = [&] { return runAtspiDriver({QStringLiteral("texts")}, environment).output; };
            const auto shot = [&](const QString& step) {
                grabSessionScreen(environment, QStringLiteral("browser_download_program"), brand + QLatin1Char('-') + step);
            };
            site.clearRequests();
            fetchHeld->store(true);
            QProcess program;
            program.setProcessEnvironment(environment);
            program.setProcessChannelMode(QProcess::MergedChannels);
            program.start(bin + brand, {});
            ASSERT_TRUE(program.waitForStarted(30000));
            ASSERT_EQ(drive({QStringLiteral("wait"), browser, QStringLiteral("90")}), 0) << program.readAll().toStdString();
            ASSERT_EQ(drive({QStringLiteral("click"), browser}), 0);
            ASSERT_EQ(drive({QStringLiteral("wait"), address, QStringLiteral("60")}), 0) << texts().toStdString();
            ASSERT_TRUE(typeIntoField(environment, address, pageUrl)) << texts().toStdString();
            runSessionTool(environment, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
            const bool listed = drive({QStringLiteral("wait"), pill, QStringLiteral("60")}) == 0;
            shot(QStringLiteral("page"));
            ASSERT_TRUE(listed) << texts().toStdString();
            ASSERT_EQ(drive({QStringLiteral("click"), pill}), 0);
            ASSERT_EQ(drive({QStringLiteral("wait"), download, QStringLiteral("30")}), 0) << texts().toStdString();
            const bool startsDark = drive({QStringLiteral("wait"), lightTheme, QStringLiteral("2")}) == 0;
            ASSERT_EQ(drive({QStringLiteral("click"), download}), 0) << texts().toStdString();

            // The analysis (a yt-dlp run) offers the file beside "best" and the audio extractions,
            // so the quick download sheet asks; on a loaded machine that run and each reading of
            // the widgets can take some tens of seconds each. Its download starts the best.
            ASSERT_EQ(drive({QStringLiteral("wait"), sheet, QStringLiteral("150")}), 0) << texts().toStdString();
            shot(QStringLiteral("sheet-") + (startsDark ? QStringLiteral("dark") : QStringLiteral("light")));
            EXPECT_TRUE(texts().contains(QStringLiteral("Best Available"))) << texts().toStdString();
            ASSERT_EQ(drive({QStringLiteral("click-within"), sheet, sheetDownload}), 0) << texts().toStdString();
            ASSERT_EQ(drive({QStringLiteral("wait"), running, QStringLiteral("150")}), 0) << texts().toStdString();
            shot(QStringLiteral("bar-") + (startsDark ? QStringLiteral("dark") : QStringLiteral("light")));
            ASSERT_EQ(drive({QStringLiteral("click"), startsDark ? lightTheme : darkTheme}), 0) << texts().toStdString();
            ASSERT_EQ(drive({QStringLiteral("wait"), startsDark ? darkTheme : lightTheme, QStringLiteral("20")}), 0);
            QTest::qWait(500);
            shot(QStringLiteral("bar-") + (startsDark ? QStringLiteral("light") : QStringLiteral("dark")));
            fetchHeld->store(false);
            // It goes when the download ends.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !texts().contains(running); }, 120000)) << texts().toStdString();

            // The rail's entry (a selectable button to a screen reader), not the browser's own Home
            // button; the home list, not a button of the same name.
            ASSERT_EQ(drive({QStringLiteral("as"), QStringLiteral("push button+selectable"), QStringLiteral("click"), home}), 0);
            const auto rows = [&] {
                return runAtspiDriver({QStringLiteral("as"), QStringLiteral("list"), QStringLiteral("rows"), QStringLiteral("Downloads")}, environment).output;
            };
            EXPECT_TRUE(QTest::qWaitFor([&] { return rows().contains(QStringLiteral("Completed")); }, 60000)) << rows().toStdString();
            shot(QStringLiteral("home-completed"));
            const QString landed = landedMediaFiles(env.path(homeDir)).value(0);
            ASSERT_FALSE(landed.isEmpty());
            EXPECT_FALSE(TestMedia::probe(landed).value(QStringLiteral("streams")).toArray().isEmpty()) << landed.toStdString();

            if (!quitFromTheKeyboard(environment, program)) {
                program.terminate();
                program.waitForFinished(10000);
            }
            // The download fetched the file itself, apart from the page's player.
            int fetched = 0;
            for (const HttpRequest& request : site.requests())
                if (request.method == "GET" && request.path == u"/media/pick.mp4" && request.header("Sec-Fetch-Dest") != "video")
                    ++fetched;
            QString seen;
            for (const HttpRequest& request : site.requests())
                if (request.path == u"/media/pick.mp4")
                    seen += QString::fromLatin1(request.method + " range=" + request.header("Range") + " dest=" +
                                                request.header("Sec-Fetch-Dest") + " referer=" + request.header("Referer") +
                                                " ua=" + request.header("User-Agent").left(40) + "\n");
            EXPECT_GE(fetched, 1) << seen.toStdString();
            // Every fetch of the download's own sent the page it was picked on as referer.
            for (const HttpRequest& request : site.requests()) {
                if (request.method == "GET" && request.path == u"/media/pick.mp4" && request.header("Sec-Fetch-Dest").isEmpty()) {
                    EXPECT_EQ(request.header("Referer"), pageUrl.toUtf8()) << seen.toStdString() << "\nthe program said:\n" << program.readAll().right(20000).toStdString();
                }
            }
        }

    }
};

TEST_F(BrowserDownloadProgram, AClickInTheMediaPanelDownloadsThePagesVideoShownInTheBarThenInTheHomeList)
{
    if (runInside())
        return;
    downloadFromTheBrowser({QStringLiteral("tarvo")});
}

TEST_F(BrowserDownloadProgram, TheLibraryBrandDownloadsFromTheMediaPanelToo)
{
    if (runInside())
        return;
    downloadFromTheBrowser({QStringLiteral("tarvo-pelkin")});
}

} // namespace
