// A download right after the analysis of its page loads what the analysis found instead of having
// Debian's yt-dlp extract the page again; a download whose analysis no longer holds, or that an
// extraction would see differently, goes through the page as before. Pages and media are served
// from 127.0.0.1.
#include "bridge/native_contained_process_gateway.h"
#include "bridge/bridge_test_support.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_impl.h"
#include "support/await.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray pageShowing(const QString& mediaPath)
{
    return "<!DOCTYPE html><html><head><title>Harbour at dawn</title></head><body><video controls>"
           "<source src=\"" +
           mediaPath.toUtf8() + "\" type=\"video/mp4\"></video></body></html>";
}

class YtDlpAnalysisReuseTest : public test::TempEnvTest {
protected:
    void SetUp() override
    {
        test::ensureNativeBridge();
        ASSERT_TRUE(server.start());
        save = env.path(QStringLiteral("save"));
        QDir().mkpath(save);
    }

    std::shared_ptr<YtDlpDataSourceImpl> engine(const QString& ytDlp)
    {
        YtDlpDataSourceDependencies deps;
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        deps.tools = YtDlpTools::fixed(ytDlp, ffmpeg.isEmpty() ? std::nullopt : std::optional(ffmpeg),
                                       QStringLiteral("2023.03.04"));
        deps.processGateway = std::make_shared<NativeContainedProcessGateway>();
        deps.authTempDir = env.path(QStringLiteral("tmp"));
        return std::make_shared<YtDlpDataSourceImpl>(std::move(deps));
    }

    // The run's end: its output file, or the error's message beginning with "error: ".
    QString download(const std::shared_ptr<YtDlpDataSourceImpl>& ytdlp, YtDlpDownloadRequest r)
    {
        auto run = ytdlp->downloadWithProgress(std::move(r));
        std::optional<YtDlpTerminalEvent> terminal;
        QObject::connect(run.get(), &YtDlpDownloadRun::finished, [&terminal, raw = run.get()] { terminal = raw->terminal(); });
        run->start();
        if (!QTest::qWaitFor([&] { return terminal.has_value(); }, 120000))
            return QStringLiteral("error: the run never ended");
        if (const auto* done = std::get_if<YtDlpDownloadComplete>(&*terminal))
            return done->outputPath;
        if (const auto* failed = std::get_if<YtDlpDownloadError>(&*terminal))
            return QStringLiteral("error: ") + failed->error.message();
        return QStringLiteral("error: the run ended without its file");
    }

    test::TestHttpServer server;
    QString save;
};

} // namespace

TEST_F(YtDlpAnalysisReuseTest, ADownloadLoadsItsAnalysisOnlyWhileItHoldsAndNothingChangesTheExtraction)
{
    const QString ytDlp = QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));
    if (ytDlp.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "yt-dlp or ffmpeg is not installed";
    const QString first = test::TestMedia::mp4(2);
    const QString moved = test::TestMedia::mp4(3);
    ASSERT_NE(fileBytes(first), fileBytes(moved));

    enum class Between { nothing, mediaMoves, cookiesArrive };
    const struct {
        const char* what;
        Between between;
        int pageFetches; // by the analysis and the download together
        bool movedMedia;
    } cases[] = {
        {"a download right after its analysis", Between::nothing, 1, false},
        // yt-dlp falls back to the page when a loaded media address fails.
        {"a download whose analysed media has moved", Between::mediaMoves, 2, true},
        {"a download with cookies the analysis went without", Between::cookiesArrive, 2, false},
    };
    int serial = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ++serial;
        const QString page = QStringLiteral("/watch/%1").arg(serial);
        const QString media = QStringLiteral("/media/%1-a.mp4").arg(serial);
        const QString mediaLater = QStringLiteral("/media/%1-b.mp4").arg(serial);
        server.routeBytes(page, pageShowing(media), "text/html");
        server.routeFile(media, first, "video/mp4");
        server.routeFile(mediaLater, moved, "video/mp4");
        const QString url = server.url(page).toString();

        auto ytdlp = engine(ytDlp);
        const YtDlpVideoInfo info = test::awaitTask(ytdlp->extractInfo(url));
        EXPECT_TRUE(info.title.startsWith(QStringLiteral("Harbour at dawn"))) << info.title.toStdString();
        ASSERT_EQ(server.requestCount(page), 1);

        YtDlpDownloadRequest r;
        r.downloadId = serial;
        r.url = url;
        r.outputDir = save;
        r.outputTemplate = QStringLiteral("%(title)s.%(ext)s");
        if (c.between == Between::mediaMoves) {
            for (const char* method : {"GET", "HEAD"})
                server.route(method, media, [](const test::HttpRequest&) { return test::HttpResponse::text(404, "gone"); });
            server.routeBytes(page, pageShowing(mediaLater), "text/html");
        } else if (c.between == Between::cookiesArrive) {
            r.cookiesNetscapeContent = QStringLiteral("# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\tabc\n");
        }
        const QString output = download(ytdlp, r);
        ASSERT_FALSE(output.startsWith(QLatin1String("error: "))) << output.toStdString();
        EXPECT_EQ(fileBytes(output), fileBytes(c.movedMedia ? moved : first));
        EXPECT_TRUE(QFileInfo(output).fileName().startsWith(info.title + QLatin1Char('.')));
        EXPECT_EQ(server.requestCount(page), c.pageFetches);

        // The analysis stands in for one download only: the next one reads the page itself.
        QFile::remove(output);
        r.downloadId = 100 + serial;
        const QString again = download(ytdlp, r);
        ASSERT_FALSE(again.startsWith(QLatin1String("error: "))) << again.toStdString();
        EXPECT_EQ(server.requestCount(page), c.pageFetches + 1);
        QFile::remove(again);
    }
}
