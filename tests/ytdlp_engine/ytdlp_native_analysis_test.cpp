// A link whose analysis needs nothing but its address, cookies, proxy and player clients is
// analysed by the native library; when that fails in any way the engine runs yt-dlp itself, and a
// plain link, or one that needs forwarded headers, goes the engine's own way from the start. The
// yt-dlp here is a stand-in over Debian's that logs each run's arguments; pages and media are
// served from 127.0.0.1.
#include "bridge/bridge_test_support.h"
#include "bridge/native_contained_process_gateway.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_impl.h"
#include "features/downloads/data/datasources/yt_dlp_native_info.h"
#include "support/await.h"
#include "support/mapped_yt_dlp.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

QByteArray nativeAnalysisPage(const QString& mediaPath)
{
    return "<!DOCTYPE html><html><head><title>Lighthouse keeper</title></head><body><video controls>"
           "<source src=\"" +
           mediaPath.toUtf8() + "\" type=\"video/mp4\"></video></body></html>";
}

// Which of the two ways each logged run went: "native" for the library's "-J", "own" for the
// engine's "--dump-json".
QStringList roadsOf(const QString& runLog)
{
    QStringList roads;
    for (const QJsonObject& run : test::mappedYtDlpRuns(runLog)) {
        const QJsonArray argv = run.value(QStringLiteral("argv")).toArray();
        roads << (argv.contains(QStringLiteral("--dump-json")) ? QStringLiteral("own")
                  : argv.contains(QStringLiteral("-J"))        ? QStringLiteral("native")
                                                               : QStringLiteral("other"));
    }
    return roads;
}

class YtDlpNativeAnalysisTest : public test::TempEnvTest {
protected:
    void SetUp() override
    {
        test::ensureNativeBridge();
        ASSERT_TRUE(server.start());
    }

    test::TestHttpServer server;
};

} // namespace

TEST_F(YtDlpNativeAnalysisTest, TheNativeLibraryAnalysesWhatItCanAndTheEngineRunsYtDlpForTheRest)
{
    if (QStandardPaths::findExecutable(QStringLiteral("yt-dlp")).isEmpty())
        GTEST_SKIP() << "yt-dlp is not installed";
    server.routeBytes(QStringLiteral("/keeper"), nativeAnalysisPage(QStringLiteral("/keeper.mp4")), "text/html");
    server.routeFile(QStringLiteral("/keeper.mp4"), test::TestMedia::mp4(2), "video/mp4");
    const QString url = server.url(QStringLiteral("/keeper")).toString();
    const QString cookies = env.path(QStringLiteral("cookies.txt"));
    {
        QFile file(cookies);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\tabc\n");
    }

    enum class Link { withCookies, withCookiesNativeFails, plain, withForwardedHeaders };
    const struct {
        const char* what;
        Link link;
        QStringList roads;
    } cases[] = {
        {"a link with a cookies file", Link::withCookies, {"native"}},
        {"the same when the native analysis fails", Link::withCookiesNativeFails, {"native", "own"}},
        // Its whole document stands in for the download's own extraction, which the record cannot.
        {"a plain link", Link::plain, {"own"}},
        {"a link whose page headers are forwarded", Link::withForwardedHeaders, {"own"}},
    };
    int serial = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = env.path(QStringLiteral("stand-in-%1").arg(++serial));
        const QString runLog = QDir(folder).filePath(QStringLiteral("runs.jsonl"));
        QList<test::YtDlpStandInAnswer> answers;
        if (c.link == Link::withCookiesNativeFails)
            answers << test::YtDlpStandInAnswer{QStringLiteral("'-J' in args"), {}, "ERROR: the native side broke\n", 1};
        ASSERT_TRUE(test::writeMappedYtDlp(folder, {}, answers, runLog));

        YtDlpDataSourceDependencies deps;
        deps.tools = YtDlpTools::fixed(QDir(folder).filePath(QStringLiteral("yt-dlp")), std::nullopt, QStringLiteral("2023.03.04"));
        deps.processGateway = std::make_shared<NativeContainedProcessGateway>();
        deps.authTempDir = env.path(QStringLiteral("tmp"));
        auto ytdlp = std::make_shared<YtDlpDataSourceImpl>(std::move(deps));

        YtDlpExtractOptions options;
        if (c.link == Link::withCookies || c.link == Link::withCookiesNativeFails)
            options.cookiesFile = cookies;
        if (c.link == Link::withForwardedHeaders) {
            SniffContext sniff;
            sniff.referer = server.url(QStringLiteral("/")).toString();
            options.callContext.sniff = ScopedSniffContext{url, sniff};
        }
        const YtDlpVideoInfo info = test::awaitTask(ytdlp->extractInfo(url, options));
        EXPECT_TRUE(info.title.startsWith(QStringLiteral("Lighthouse keeper"))) << info.title.toStdString();
        EXPECT_FALSE(info.formats.isEmpty());
        EXPECT_EQ(roadsOf(runLog), c.roads);
    }
}

// The native record reads as yt-dlp's JSON would: the "original" note marks the media's own audio
// track, an audio-only format's rate is its audio rate, a date of another length and a chapter
// that does not move forward are dropped.
TEST(YtDlpNativeInfoTest, TheRecordReadsAsTheEnginesOwnAnalysis)
{
    YtDlpVideoInfoDto dto;
    dto.id = QStringLiteral("abc");
    dto.title = QStringLiteral("Tide tables");
    dto.duration = 95;
    dto.extractor = QStringLiteral("youtube");
    dto.uploadDate = QStringLiteral("2024031");
    YtDlpFormatDto original;
    original.formatId = QStringLiteral("251-0");
    original.ext = QStringLiteral("webm");
    original.vcodec = QStringLiteral("none");
    original.acodec = QStringLiteral("opus");
    original.tbr = 129.5;
    original.language = QStringLiteral("en");
    original.formatNote = QStringLiteral("English (US) ORIGINAL (default), medium");
    YtDlpFormatDto dubbed = original;
    dubbed.formatId = QStringLiteral("251-1");
    dubbed.language = QStringLiteral("de");
    dubbed.formatNote = QStringLiteral("German, medium");
    YtDlpFormatDto video;
    video.formatId = QStringLiteral("137");
    video.ext = QStringLiteral("mp4");
    video.height = 1080;
    video.vcodec = QStringLiteral("avc1");
    video.acodec = QStringLiteral("none");
    video.tbr = 4000;
    dto.formats = {original, dubbed, video};
    dto.chapters = {{QStringLiteral("Intro"), 0, 10}, {QStringLiteral("Backwards"), 30, 20}};

    const YtDlpVideoInfo info = YtDlpNativeInfo::fromDto(dto);
    EXPECT_EQ(info.platform, QStringLiteral("youtube"));
    EXPECT_EQ(info.duration, std::optional<double>(95));
    EXPECT_EQ(info.uploadDate, std::nullopt);
    ASSERT_EQ(info.formats.size(), 3);
    EXPECT_GT(info.formats[0].languagePreference.value_or(0), 0);
    EXPECT_EQ(info.formats[1].languagePreference, std::nullopt);
    EXPECT_EQ(info.formats[0].abr, std::optional<double>(129.5));
    EXPECT_EQ(info.formats[2].abr, std::nullopt);
    ASSERT_EQ(info.chapters.size(), 1);
    EXPECT_EQ(info.chapters[0].title, QStringLiteral("Intro"));

    dto.uploadDate = QStringLiteral("20240315");
    EXPECT_EQ(YtDlpNativeInfo::fromDto(dto).uploadDate, QDate(2024, 3, 15));
}
