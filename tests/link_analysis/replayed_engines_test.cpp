// Link analysis end to end through the real engines: a fake yt-dlp and a fake gallery-dl program
// replay recorded answers, a fake TikWM service answers over TLS on 127.0.0.1, and article pages
// come from a local server.
#include "core/l10n/localization.h"
#include "features/downloads/data/datasources/article_reader.h"
#include "features/downloads/data/datasources/gallery_dl_data_source_impl.h"
#include "features/downloads/data/datasources/tiktok_catalog_data_source.h"
#include "core/network/shared_http_client.h"
#include "features/downloads/data/datasources/tikwm_data_source.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_impl.h"
#include "features/downloads/domain/usecases/extract_video_info_use_case.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/temp_environment.h"
#include "support/test_certificate.h"
#include "support/test_http_server.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>
#include "support/test_paths.h"

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

const QString kFixtures = tarvo::test::fixturesDir();
// The address decides which engines take part: YouTube goes to yt-dlp, a TikTok video to TikWM, a
// TikTok photo post to gallery-dl, and an Instagram post to both programs at once.
const QString kYouTube = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
const QString kTikTokVideo = QStringLiteral("https://www.tiktok.com/@ann/video/7301234567890");
const QString kTikTokPhoto = QStringLiteral("https://www.tiktok.com/@ann/photo/7301234567891");
const QString kInstagramPost = QStringLiteral("https://www.instagram.com/p/Cx1yZ2aBcDe/");

// Names a recorded answer for a fake program to replay. The object can be extended with
// "releaseFile" to hold the answer back, or nested under "withCookies" to answer only a run that
// brings cookies.
QJsonObject recorded(const char* file) { return QJsonObject{{"recorded", QString::fromLatin1(file)}}; }

// What gallery-dl prints for a post: its directory message, then one message per file.
QString galleryOutput(const QString& category, const QStringList& files)
{
    // The leading number tells the kind of message: 2 introduces the post and its metadata, 3
    // carries the address and metadata of one file.
    QJsonArray messages{QJsonArray{2, QJsonObject{{"category", category},
                                                  {"subcategory", "post"},
                                                  {"title", "Harbour walk"},
                                                  {"username", "ann"},
                                                  {"post_id", "7301234567891"}}}};
    int number = 0;
    for (const QString& file : files) {
        // Section -1 is the text after the last dot, so "p3.webp" gives "webp", which later shows
        // up at the end of the item's label.
        const QString extension = file.section(QLatin1Char('.'), -1);
        // The number is raised before it is stored, so items count from 1. The first file becomes
        // "Image 1 (1080x1350) .jpg" with the id "gallerydl:1".
        messages.append(QJsonArray{3, QStringLiteral("https://cdn.example/") + file,
                                   QJsonObject{{"extension", extension}, {"num", ++number}, {"width", 1080}, {"height", 1350}}});
    }
    return QString::fromUtf8(QJsonDocument(messages).toJson(QJsonDocument::Compact));
}

QJsonObject tikwmVideoAnswer()
{
    // One post with each variant the data source can offer: plain, HD, watermarked and the sound
    // alone. Every address differs, so a mix-up between variants would be visible. A "code" of 0
    // marks the answer as a success.
    return QJsonObject{{"code", 0},
                       {"msg", "success"},
                       {"data", QJsonObject{{"id", "7301234567890"},
                                            {"title", "Harbour at dawn"},
                                            {"cover", "https://cdn.example/cover.jpg"},
                                            {"duration", 14},
                                            {"play", "https://cdn.example/sd.mp4"},
                                            {"size", 1000000},
                                            {"hdplay", "https://cdn.example/hd.mp4"},
                                            {"hd_size", 2000000},
                                            {"wmplay", "https://cdn.example/wm.mp4"},
                                            {"wm_size", 1100000},
                                            {"music_info", QJsonObject{{"play", "https://cdn.example/a.mp3"}}},
                                            {"author", QJsonObject{{"unique_id", "ann"}}},
                                            {"create_time", 1700000000}}}};
}

using Entries = QList<std::pair<QString, QString>>; // (label, id) in the order shown

// Reduces an analysis to what a user picks from and what a later download is keyed by. The order
// is kept, so comparing two lists also checks the sorting.
Entries entriesOf(const VideoInfo& info)
{
    Entries out;
    for (const Quality& q : info.availableQualities)
        out.append({q.qualityText, q.encryptedUrl});
    return out;
}

// Writes one "label | id" pair per line, which makes a failed comparison of long lists readable.
std::string show(const Entries& entries)
{
    QStringList lines;
    for (const auto& [label, id] : entries)
        lines << label + QStringLiteral(" | ") + id;
    return lines.join(QLatin1Char('\n')).toStdString();
}

// The conversions that close the list of streams in each yt-dlp case below. Where there are
// subtitles, they come after these, so the expected lists are joined in that order.
const Entries kConversions{{"MP3", "ytdlp:audio:mp3"},
                           {"M4A (AAC)", "ytdlp:audio:m4a"},
                           {"Opus", "ytdlp:audio:opus"},
                           {"WAV", "ytdlp:audio:wav"},
                           {"FLAC", "ytdlp:audio:flac"}};

// Builds the real data sources and use case around the fakes. A test registers an answer per
// address, starts an analysis, and then checks the result together with the run logs, the reported
// outcomes and the failure reports.
class ReplayedEnginesTest : public test::TempEnvTest {
protected:
    void SetUp() override
    {
        Localization::setTranslationsFolder(QString());
        // Labels and error messages are compared as English text, so the language has to be loaded
        // before the first analysis. A failed ASSERT in SetUp makes GoogleTest skip the test body
        // but still run TearDown.
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
        // The spacing between TikWM requests is static state that outlives a test's own data
        // source. It is reset here and again in TearDown, so that requests of one test do not
        // delay those of the next.
        TikwmDataSource::resetSpacing();
        ASSERT_TRUE(tikwmServer.start());
        ASSERT_TRUE(pages.start());
        // Every post gets the same answer, whichever address was asked about. Tests therefore
        // count the requests to learn whether TikWM was used at all.
        tikwmServer.route("POST", QStringLiteral("/api/"), [](const test::HttpRequest&) {
            return test::HttpResponse::text(200, QJsonDocument(tikwmVideoAnswer()).toJson(QJsonDocument::Compact),
                                            "application/json");
        });

        ytDlpScenario = env.path(QStringLiteral("yt-dlp-scenario.json"));
        ytDlpLog = env.path(QStringLiteral("yt-dlp-runs.jsonl"));
        galleryScenario = env.path(QStringLiteral("gallery-dl-scenario.json"));
        galleryLog = env.path(QStringLiteral("gallery-dl-runs.jsonl"));
        // The fake programs are separate processes and learn from their environment where to read
        // answers and where to log runs. These variables must be set before the first program
        // starts, since a child gets a copy of the environment at its start.
        qputenv("FAKE_YTDLP_SCENARIO", ytDlpScenario.toUtf8());
        qputenv("FAKE_YTDLP_LOG", ytDlpLog.toUtf8());
        qputenv("FAKE_GDL_SCENARIO", galleryScenario.toUtf8());
        qputenv("FAKE_GDL_LOG", galleryLog.toUtf8());
        // Both scenario files exist from the start, so a program that runs before a test has
        // registered an answer still finds valid JSON.
        writeJson(ytDlpScenario, {});
        writeJson(galleryScenario, {});

        YtDlpDataSourceDependencies ytDeps;
        ytDeps.tools = YtDlpTools::fixed(kFixtures + QStringLiteral("/link_analysis/fake_yt_dlp.py"), std::nullopt,
                                         QStringLiteral("2023.03.04"));
        // The same breaker goes to this data source and to the use case, and the tests read it
        // too, so all of them see one state per platform.
        ytDeps.circuitBreaker = breaker;
        ytDeps.authTempDir = env.path(QStringLiteral("tmp"));
        // Keeps one kind of event and drops the rest, so the number of entries in outcomes equals
        // the number of YouTube attempts reported.
        ytDeps.analytics = [this](QString event, QVariantMap properties) {
            if (event == QLatin1String("youtube_attempt_outcome"))
                outcomes << properties;
        };
        ytDlp = std::make_shared<YtDlpDataSourceImpl>(std::move(ytDeps));

        QDir().mkpath(env.path(QStringLiteral("bin")));
        // The copy bears the name of the real program and is made executable for its owner,
        // because it is started as a program of its own rather than through an interpreter named
        // here.
        const QString fakeGalleryDl = env.path(QStringLiteral("bin/gallery-dl"));
        QFile::copy(kFixtures + QStringLiteral("/gallery_dl/fake_gallery_dl.py"), fakeGalleryDl);
        QFile::setPermissions(fakeGalleryDl, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        TikwmDataSource::Options tikwmOptions;
        // The server's port is known only after start(), so the host is put together here and not
        // as a constant.
        tikwmOptions.host = QStringLiteral("127.0.0.1:%1").arg(tikwmServer.port());
        // The server shows a test certificate that the system does not know. Trust is granted
        // request by request, which leaves the shared HTTP client's own settings alone.
        tikwmOptions.prepareRequest = [](QNetworkRequest& r) { r.setSslConfiguration(test::trustingSslConfiguration()); };
        auto catalog = std::make_shared<TikTokCatalogDataSource>(std::make_shared<TikwmDataSource>(SharedHttpClient::instance(), tikwmOptions));
        GalleryDlDataSourceDependencies galleryDeps;
        // Only gallery-dl has a path; a request for another program gets no value, so no program
        // installed on the machine can slip in through this route.
        galleryDeps.binaryPath = [fakeGalleryDl](BinaryType type) -> QCoro::Task<std::optional<QString>> {
            if (type == BinaryType::galleryDl)
                co_return fakeGalleryDl;
            co_return std::nullopt;
        };
        // Answers at once that no repair took place, so a failing run stays a failure.
        galleryDeps.triggerRepair = [](BinaryType) -> QCoro::Task<bool> { co_return false; };
        // The lambda holds the catalog by shared pointer, which keeps it alive after SetUp returns
        // for as long as the data source can call it.
        galleryDeps.tiktokInfoRefresher = [catalog](QString url, std::optional<QString> proxyUrl) {
            return catalog->refreshInfo(url, proxyUrl);
        };
        galleryDl = std::make_shared<GalleryDlDataSourceImpl>(std::move(galleryDeps));
        useCase = makeUseCase(clock);
    }

    // The maps hold just the latest answer for each address. A test that registers a new answer
    // for the same address has to release the earlier file itself, or the program waiting for it
    // would not be ended here.
    void TearDown() override
    {
        // A fake still waiting for its release file ends now.
        for (const QJsonObject& answers : {ytDlpAnswers, galleryAnswers})
            for (const QJsonValue& answer : answers)
                if (const QString file = answer.toObject().value("releaseFile").toString(); !file.isEmpty())
                    release(file);
        TikwmDataSource::resetSpacing();
        Localization::instance().unload();
    }

    // Everything but the clock is shared between use cases, so a test can swap the use case in
    // mid-run and keep its registered answers, the logs and the breaker. Failure reports from all
    // of them gather in the same list.
    std::unique_ptr<ExtractVideoInfoUseCase> makeUseCase(std::shared_ptr<test::FakeClock> graceClock)
    {
        return std::make_unique<ExtractVideoInfoUseCase>(
            ytDlp, galleryDl, breaker, [this](const ExtractionFailureReport& r) { reports << r; }, nullptr,
            [](QString url, std::optional<QString> proxyUrl) { return loadArticleVisualMetadata(url, proxyUrl); },
            std::move(graceClock));
    }

    // Replaces the whole file. The failed ASSERT only returns from this helper, not from the
    // calling test, and it requires the helper to return void.
    static void writeJson(const QString& path, const QJsonObject& object)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(object).toJson());
    }
    // Answers add up: the full map is written again each time, so earlier addresses keep their
    // answers, while a second call for the same address replaces the first.
    void answerYtDlp(const QString& url, const QJsonObject& answer)
    {
        ytDlpAnswers.insert(url, answer);
        writeJson(ytDlpScenario, ytDlpAnswers);
    }
    void answerGalleryDl(const QString& url, const QJsonObject& answer)
    {
        galleryAnswers.insert(url, answer);
        writeJson(galleryScenario, galleryAnswers);
    }
    // A file whose creation lets a waiting fake program answer.
    QString releaseFile(const QString& name) const { return env.path(QStringLiteral("release-") + name); }
    // Opening for writing creates the file, and the temporary QFile closes it at once. Its
    // existence is the signal, so it stays empty, and releasing twice does no harm.
    static void release(const QString& path) { QFile(path).open(QIODevice::WriteOnly); }

    // The log has one JSON object per line. A log that does not exist yet gives an empty list,
    // which is how "the program never ran" appears, and the blank piece after the last line break
    // is skipped.
    static QList<QJsonObject> runs(const QString& log)
    {
        QList<QJsonObject> out;
        QFile file(log);
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.trimmed().isEmpty())
                    out << QJsonDocument::fromJson(line).object();
        return out;
    }
    // The address is the last argument on the command line. A run without arguments gives an empty
    // string rather than reading past the end.
    static QString urlOf(const QJsonObject& run)
    {
        const QJsonArray argv = run.value("argv").toArray();
        return argv.isEmpty() ? QString() : argv.last().toString();
    }

    // Waits for the result before returning. Tests that must act while an analysis is under way,
    // by releasing a file or moving a clock, call the use case directly and keep the future.
    Result<VideoInfo> analyse(const QString& url, ExtractVideoInfoOptions options = {})
    {
        return test::awaitFuture(useCase->call(url, std::nullopt, options));
    }

    test::TestHttpServer tikwmServer{test::TestHttpServer::Scheme::https};
    test::TestHttpServer pages;
    QString ytDlpScenario, ytDlpLog, galleryScenario, galleryLog;
    // Address to answer, mirroring the scenario files. TearDown also reads them to find release
    // files that programs may still be waiting for.
    QJsonObject ytDlpAnswers, galleryAnswers;
    // Must be declared before breaker, whose initializer reads it, because members are initialized
    // in the order of their declaration. No test moves this clock, so an open breaker stays open
    // however long the test takes.
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    std::shared_ptr<CircuitBreakerService> breaker = std::make_shared<CircuitBreakerService>(clock->timeSource());
    std::shared_ptr<YtDlpDataSourceImpl> ytDlp;
    std::shared_ptr<GalleryDlDataSourceImpl> galleryDl;
    std::unique_ptr<ExtractVideoInfoUseCase> useCase;
    QList<ExtractionFailureReport> reports;
    QList<QVariantMap> outcomes;
};

// Compares complete lists, so an extra, missing or misplaced entry fails as surely as a wrong
// label.
TEST_F(ReplayedEnginesTest, RecordedAnswersBecomeTheQualitiesShown)
{
    answerYtDlp(kYouTube, recorded("youtube_watch.json"));
    const QString youtube480 = QStringLiteral("https://www.youtube.com/watch?v=480onlyAAAA");
    answerYtDlp(youtube480, recorded("youtube_480_only.json"));
    const QString vimeo = QStringLiteral("https://vimeo.com/76979871");
    answerYtDlp(vimeo, recorded("vimeo_progressive.json"));
    answerGalleryDl(kTikTokPhoto, QJsonObject{{"stdout", galleryOutput("tiktok", {"p1.jpg", "p2.jpg", "p3.webp"})}});

    struct Case {
        const char* name;
        QString url;
        QString method;
        Entries expected;
    };
    // An id such as "ytdlp:720p" asks for a height and leaves the choice of streams open, while
    // "ytdlp:raw:299" fixes one particular stream. The "best" entry comes first and repeats the
    // top height in its label, unless no height is known, as in the last case. An automatic
    // subtitle differs from a provided one by the extra "auto" in its id.
    const QList<Case> cases{
        {"YouTube: one entry per height tier with its frame rate, video-only streams per codec, audio streams, "
         "conversions and both kinds of subtitles",
         kYouTube,
         "ytdlp",
         Entries{{"Best (1080p) 60fps", "ytdlp:best:mp4"},
                 {"1080p 60fps", "ytdlp:1080p"},
                 {"720p", "ytdlp:720p"},
                 {"360p", "ytdlp:360p"},
                 {"1080p 60fps Video Only (H.264)", "ytdlp:raw:299"},
                 {"1080p 60fps Video Only (VP9)", "ytdlp:raw:303"},
                 {"720p Video Only (H.264)", "ytdlp:raw:136"},
                 {"720p Video Only (VP9)", "ytdlp:raw:247"},
                 {"Audio Stream - Opus 135kbps", "ytdlp:raw:251"},
                 {"Audio Stream - AAC 129kbps", "ytdlp:raw:140"},
                 {"Audio Stream - AAC 49kbps", "ytdlp:raw:139"}}
             + kConversions
             + Entries{{"English (en)", "ytdlp:subtitle:en"}, {"German (de)", "ytdlp:subtitle:auto:de"}}},
        {"YouTube: one muxed 480p format is above the bot wall", youtube480, "ytdlp",
         Entries{{"Best (480p)", "ytdlp:best:mp4"},
                 {"480p", "ytdlp:480p"},
                 {"Audio Stream - AAC 129kbps", "ytdlp:raw:140"},
                 {"Audio Stream - AAC 49kbps", "ytdlp:raw:139"}}
             + kConversions},
        {"formats without a height: the muxed ones by bit rate, named by their ids", vimeo, "ytdlp",
         Entries{{"Best Available", "ytdlp:best:mp4"}, {"HD", "ytdlp:raw:hd"}, {"SD", "ytdlp:raw:sd"}} + kConversions},
    };
    for (const Case& c : cases) {
        // All cases share one use case and one breaker, so each analysis also has to be
        // independent of the ones before it.
        const Result<VideoInfo> r = analyse(c.url);
        ASSERT_TRUE(r.isSuccess()) << c.name << ": " << r.toString().toStdString();
        EXPECT_EQ(r.dataOrNull()->downloadMethod, c.method) << c.name;
        EXPECT_EQ(entriesOf(*r.dataOrNull()), c.expected) << c.name << "\n" << show(entriesOf(*r.dataOrNull()));
    }
    // The recorded texts arrive whole.
    const Result<VideoInfo> watch = analyse(kYouTube);
    EXPECT_EQ(watch.dataOrNull()->title, QStringLiteral("Sunrise over the harbour"));
    EXPECT_EQ(watch.dataOrNull()->duration, std::chrono::seconds(212));
    // Successful analyses must not leave a failure report behind.
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(ReplayedEnginesTest, GalleriesAndTikWmPostsBecomeTheirItems)
{
    // Three files are expected to give four entries: one for the whole set, which carries the
    // count, followed by one for each image.
    answerGalleryDl(kTikTokPhoto, QJsonObject{{"stdout", galleryOutput("tiktok", {"p1.jpg", "p2.jpg", "p3.webp"})}});
    const Result<VideoInfo> photos = analyse(kTikTokPhoto);
    ASSERT_TRUE(photos.isSuccess()) << photos.toString().toStdString();
    EXPECT_EQ(photos.dataOrNull()->downloadMethod, QStringLiteral("gallerydl"));
    // gallery-dl's own items carry no TikTok variant: they are named by their numbers.
    EXPECT_EQ(entriesOf(*photos.dataOrNull()), (Entries{{"All 3 images", "gallerydl:all:3"},
                                                        {"Image 1 (1080x1350) .jpg", "gallerydl:1"},
                                                        {"Image 2 (1080x1350) .jpg", "gallerydl:2"},
                                                        {"Image 3 (1080x1350) .webp", "gallerydl:3"}}))
        << show(entriesOf(*photos.dataOrNull()));

    // No gallery-dl or yt-dlp answer is registered for this address, so a success can only come
    // from TikWM.
    const Result<VideoInfo> video = analyse(kTikTokVideo);
    ASSERT_TRUE(video.isSuccess()) << video.toString().toStdString();
    EXPECT_EQ(video.dataOrNull()->downloadMethod, QStringLiteral("gallerydl"));
    // TikWM's variants are named by their replay selectors, so a later download asks for the same one.
    EXPECT_EQ(entriesOf(*video.dataOrNull()), (Entries{{"No watermark", "gallerydl:tiktok:video:sd"},
                                                       {"HD - no watermark", "gallerydl:tiktok:video:hd"},
                                                       {"With watermark", "gallerydl:tiktok:video:watermark"},
                                                       {"Original audio", "gallerydl:tiktok:audio"}}))
        << show(entriesOf(*video.dataOrNull()));
    EXPECT_EQ(video.dataOrNull()->title, QStringLiteral("Harbour at dawn"));
    // TikWM answered; neither program ran for the video.
    EXPECT_EQ(tikwmServer.requests().size(), 1);
    // This one run belongs to the photo post above. The single TikWM request belongs to the video,
    // which also shows that the photo post did not need TikWM.
    EXPECT_EQ(runs(galleryLog).size(), 1);
    EXPECT_TRUE(runs(ytDlpLog).isEmpty());
}

TEST_F(ReplayedEnginesTest, YouTubeAttemptsBotWallsAndTheBreakerReadTheProgramsOwnWords)
{
    // A bot-wall set of formats is refused, not offered as a 360p "best".
    const QString walled = QStringLiteral("https://www.youtube.com/watch?v=walledAAAAA");
    answerYtDlp(walled, recorded("youtube_bot_wall.json"));
    const Result<VideoInfo> wall = analyse(walled);
    ASSERT_TRUE(wall.isFailure());
    // The exact message is compared because it tells the user what could help, which a general
    // failure text would not.
    EXPECT_EQ(wall.exceptionOrNull()->message(),
              QStringLiteral("YouTube returned only restricted low-quality formats. A different player client, fresher "
                             "browser session, or PO token is required."));

    // Anonymous first; "Sign in to confirm" makes the second attempt use the browser's cookies, and
    // both outcomes are reported.
    outcomes.clear();
    // A run without cookies prints these lines and exits with 1, while a run with cookies replays
    // the recorded page. The warning comes before the error, so the words that matter are not on
    // the first line.
    QJsonObject signIn{{"stderr", "WARNING: [youtube] dQw4w9WgXcQ: nsig extraction failed\n"
                                  "ERROR: [youtube] dQw4w9WgXcQ: Sign in to confirm your age. This video may be "
                                  "inappropriate for some users.\n"},
                       {"exit", 1},
                       {"withCookies", recorded("youtube_watch.json")}};
    answerYtDlp(kYouTube, signIn);
    ExtractVideoInfoOptions withBrowser;
    withBrowser.cookiesFromBrowser = QStringLiteral("firefox");
    // The log already holds the run for the walled address, so the attempts of this analysis are
    // those after this count.
    const qsizetype before = runs(ytDlpLog).size();
    const Result<VideoInfo> signedIn = analyse(kYouTube, withBrowser);
    ASSERT_TRUE(signedIn.isSuccess()) << signedIn.toString().toStdString();
    const QList<QJsonObject> attempts = runs(ytDlpLog).mid(before);
    ASSERT_EQ(attempts.size(), 2);
    // The browser's cookies were offered with the request, yet the first attempt must go without
    // them. They come into play only once the anonymous attempt has met the sign-in wall.
    EXPECT_FALSE(attempts[0].value("argv").toArray().contains(QStringLiteral("--cookies-from-browser")));
    EXPECT_TRUE(attempts[1].value("argv").toArray().contains(QStringLiteral("--cookies-from-browser")));
    ASSERT_EQ(outcomes.size(), 2);
    EXPECT_EQ(outcomes[0].value("auth_mode").toString(), QStringLiteral("anonymous"));
    EXPECT_FALSE(outcomes[0].value("success").toBool());
    EXPECT_TRUE(outcomes[0].contains("error_code"));
    EXPECT_EQ(outcomes[1].value("auth_mode").toString(), QStringLiteral("authenticated"));
    EXPECT_TRUE(outcomes[1].value("success").toBool());

    // The breaker opens on "not a bot" answers and then keeps the program from running at all; a
    // login wall is about the user, not the platform.
    struct Case {
        const char* name;
        QString url;
        QString stderrText;
        QString platform;
        CircuitBreakerState expected;
    };
    // The two addresses belong to different platforms, so the failures of one row cannot count
    // towards the breaker of the other.
    const Case cases[] = {
        {"bot wall", QStringLiteral("https://vimeo.com/111"),
         QStringLiteral("ERROR: [vimeo] 111: Sign in to confirm you’re not a bot. HTTP Error 403: Forbidden\n"), "vimeo",
         CircuitBreakerState::open},
        {"login", QStringLiteral("https://www.dailymotion.com/video/x8abcd"),
         QStringLiteral("ERROR: [dailymotion] x8abcd: This video is private. Login required to access it\n"),
         "dailymotion", CircuitBreakerState::closed},
    };
    for (const Case& c : cases) {
        answerYtDlp(c.url, QJsonObject{{"stderr", c.stderrText}, {"exit", 1}});
        const qsizetype start = runs(ytDlpLog).size();
        // Exactly as many failures as the breaker tolerates before it opens. The state is read
        // after the last of them, and one more analysis then shows what that state does.
        for (int i = 0; i < CircuitBreakerService::kFailureThreshold; ++i)
            EXPECT_TRUE(analyse(c.url).isFailure()) << c.name;
        EXPECT_EQ(breaker->getState(c.platform), c.expected) << c.name;
        EXPECT_TRUE(analyse(c.url).isFailure()) << c.name;
        const qsizetype ran = runs(ytDlpLog).size() - start;
        // With a threshold of 3, for example, an open breaker leaves 3 runs in the log because the
        // fourth analysis fails without starting the program, while a closed one leaves 4.
        EXPECT_EQ(ran, c.expected == CircuitBreakerState::open ? CircuitBreakerService::kFailureThreshold
                                                                : CircuitBreakerService::kFailureThreshold + 1)
            << c.name;
    }
}

TEST_F(ReplayedEnginesTest, IdenticalRequestsInFlightRunTheProgramOnce)
{
    const QString vimeo = QStringLiteral("https://vimeo.com/76979871");
    QJsonObject answer = recorded("vimeo_progressive.json");
    // Holding the answer back keeps the first analysis in flight while the others are started.
    // Without it the first could finish early and leave nothing to join.
    answer.insert("releaseFile", releaseFile("vimeo"));
    answerYtDlp(vimeo, answer);
    ExtractVideoInfoOptions page;
    page.sourcePageThumbnail = QStringLiteral("https://page.example/a.jpg");
    ExtractVideoInfoOptions otherPage;
    otherPage.sourcePageThumbnail = QStringLiteral("https://page.example/b.jpg");
    const auto first = useCase->call(vimeo, std::nullopt, page);
    // The spaces around the address are trimmed before requests are compared, so this call joins
    // the first one.
    const auto second = useCase->call(QStringLiteral("  ") + vimeo + QStringLiteral(" "), std::nullopt, page);
    // Same address but different options: the thumbnail of the source page becomes part of the
    // result, so this request needs a run of its own.
    const auto third = useCase->call(vimeo, std::nullopt, otherPage);
    // Two runs for three calls: one shared by the first two and one for the third. A fake logs its
    // run before it waits, so the count can be read while all the answers are still outstanding.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs(ytDlpLog).size() == 2; }, 20000));
    release(releaseFile("vimeo"));
    for (const auto& pending : {first, second, third})
        EXPECT_TRUE(test::awaitFuture(pending).isSuccess());
    // Counted again at the end, since a joined request that started its own run after the first
    // had finished would show up only now.
    EXPECT_EQ(runs(ytDlpLog).size(), 2);
}

TEST_F(ReplayedEnginesTest, OnInstagramTheFirstFinisherWaitsItsGraceForTheOther)
{
    struct Case {
        const char* name;
        bool galleryDlFirst;
        bool otherWithinGrace; // the other program answers before the grace runs out
        const char* expectedMethod;
    };
    // Within the grace the later finisher wins, whichever program that is; once the grace has run
    // out, the first finisher's answer stands. Both programs answer successfully in every row, so
    // the method alone tells which one was chosen.
    const Case cases[] = {
        {"gallery-dl first, yt-dlp within the grace", true, true, "ytdlp"},
        {"gallery-dl first, the grace runs out", true, false, "gallerydl"},
        {"yt-dlp first, gallery-dl images within the grace", false, true, "gallerydl"},
        {"yt-dlp first, gallery-dl too late", false, false, "ytdlp"},
    };
    // The number gives each round its own release files. With fixed names, the files left by the
    // first round would let the programs of the next answer at once.
    int round = 0;
    for (const Case& c : cases) {
        const QString ytDlpRelease = releaseFile(QStringLiteral("yt-dlp-%1").arg(round));
        const QString galleryRelease = releaseFile(QStringLiteral("gallery-dl-%1").arg(round++));
        QJsonObject ytAnswer = recorded("generic_clip.json");
        ytAnswer.insert("releaseFile", ytDlpRelease);
        answerYtDlp(kInstagramPost, ytAnswer);
        answerGalleryDl(kInstagramPost, QJsonObject{{"stdout", galleryOutput("instagram", {"a.jpg", "b.jpg"})},
                                                    {"releaseFile", galleryRelease}});
        // Each round has its own clock and use case; the last round's loser may still be running
        // when its use case goes.
        auto graceClock = std::make_shared<test::FakeClock>();
        // Assigning destroys the use case of the previous round, whose analysis has already
        // delivered its result.
        useCase = makeUseCase(graceClock);
        const auto pending = useCase->call(kInstagramPost);
        const QString firstRelease = c.galleryDlFirst ? galleryRelease : ytDlpRelease;
        const QString secondRelease = c.galleryDlFirst ? ytDlpRelease : galleryRelease;
        // Only one program may answer at this point, which makes the order of the two certain
        // instead of a matter of process speed.
        release(firstRelease);
        // The first finisher's grace has begun once its wait is on the clock.
        ASSERT_TRUE(QTest::qWaitFor([&] { return graceClock->pendingCalls() > 0; }, 20000)) << c.name;
        // Both branches come after the wait is known to be on the clock. Releasing the second file
        // sooner could let the two answers arrive together, and moving the clock sooner would not
        // end a grace that had yet to begin.
        if (c.otherWithinGrace) {
            release(secondRelease);
        } else {
            // Fake time covers the grace at once, so the test neither sleeps nor depends on the
            // speed of the machine.
            graceClock->advance(800ms);
        }
        const Result<VideoInfo> r = test::awaitFuture(pending);
        ASSERT_TRUE(r.isSuccess()) << c.name << ": " << r.toString().toStdString();
        EXPECT_EQ(r.dataOrNull()->downloadMethod, QString::fromLatin1(c.expectedMethod)) << c.name;
        release(secondRelease); // the loser runs on to its end
    }
}

// Covers the choice among the media an article publishes, and what happens when the wanted one is
// gone or none of them can be analysed.
TEST_F(ReplayedEnginesTest, AnArticlePagesPublishedMediaIsAnalysedInItsPlace)
{
    const QString story = pages.url(QStringLiteral("/news/story.html")).toString();
    const QString clipA = pages.url(QStringLiteral("/media/a.mp4")).toString();
    const QString clipB = pages.url(QStringLiteral("/media/b.mp4")).toString();
    // The addresses inside the page are relative and have to be resolved against the story's own
    // address. The page has a title and a cover image of its own, so a result that took those
    // instead of the clip's would show.
    const QByteArray html =
        R"(<html><head><title>Harbour news</title><meta property="og:image" content="/img/cover.jpg">
           <script type="application/ld+json">[{"@type":"VideoObject","contentUrl":"/media/a.mp4","name":"Harbour at dawn",
           "thumbnailUrl":"/img/a.jpg","duration":"PT1M5S"},
           {"@type":"VideoObject","contentUrl":"/media/b.mp4","name":"The second clip"}]</script></head>
           <body><p>Story</p></body></html>)";
    pages.route("GET", QStringLiteral("/news/story.html"),
                [html](const test::HttpRequest&) { return test::HttpResponse::text(200, html, "text/html; charset=utf-8"); });

    struct Case {
        const char* name;
        std::optional<QString> preferred;
        std::optional<QString> pageTitle;
        bool candidatesAnswer;
        QString expectedAnalysed; // the address the fake yt-dlp was asked about last
        // Empty where no published media was used, either because the page itself was analysed or
        // because the analysis failed.
        std::optional<QString> expectedResolved;
        QString expectedTitle;
        // A text here marks a row that must fail with exactly this message; the fields about the
        // result are then not checked.
        QString expectedFailure;
    };
    // A query such as "?t=3" does not keep the asked-for address from matching the published one,
    // and the page title is compared without regard to case. If the asked-for media is gone and no
    // title helps, the analysis fails instead of quietly choosing another clip.
    const QList<Case> cases{
        {"the first published media", std::nullopt, std::nullopt, true, clipA, clipA, "Harbour at dawn", {}},
        {"the media the caller asked for", clipB + QStringLiteral("?t=3"), std::nullopt, true, clipB, clipB,
         "The second clip", {}},
        {"asked-for media gone, chosen by the page title", pages.url(QStringLiteral("/media/c.mp4")).toString(),
         QStringLiteral("the SECOND clip"), true, clipB, clipB, "The second clip", {}},
        {"asked-for media gone, no title to go by", pages.url(QStringLiteral("/media/c.mp4")).toString(), std::nullopt,
         true, {}, std::nullopt, {}, "The selected article media could not be refreshed"},
        {"published media that fail: the page itself is analysed", std::nullopt, std::nullopt, false, story,
         std::nullopt, "clip", {}},
    };
    for (const Case& c : cases) {
        // Clears the answers of the previous row. Without this the clips would keep answering in
        // the last row, where they have to fail.
        ytDlpAnswers = {};
        answerYtDlp(story, recorded("generic_clip.json"));
        if (c.candidatesAnswer) {
            answerYtDlp(clipA, recorded("generic_clip.json"));
            answerYtDlp(clipB, recorded("generic_clip.json"));
        }
        // Starts the log afresh, so the checks for "no run" and for the last run concern this row
        // alone.
        QFile::remove(ytDlpLog);
        ExtractVideoInfoOptions options;
        options.preferredResolvedMediaUrl = c.preferred;
        options.sourcePageTitle = c.pageTitle;
        const Result<VideoInfo> r = analyse(story, options);
        if (!c.expectedFailure.isEmpty()) {
            ASSERT_TRUE(r.isFailure()) << c.name;
            EXPECT_EQ(r.exceptionOrNull()->message(), c.expectedFailure) << c.name;
            // The refusal comes before any program is started, so not even the story's own address
            // was tried.
            EXPECT_TRUE(runs(ytDlpLog).isEmpty()) << c.name;
            continue;
        }
        ASSERT_TRUE(r.isSuccess()) << c.name << ": " << r.toString().toStdString();
        const VideoInfo& info = *r.dataOrNull();
        ASSERT_FALSE(runs(ytDlpLog).isEmpty()) << c.name;
        // Media that failed were tried before the page and are in the log too, so the last run is
        // the one that produced the result.
        const QJsonObject last = runs(ytDlpLog).last();
        EXPECT_EQ(urlOf(last), c.expectedAnalysed) << c.name;
        // The result keeps the address the user entered, even when a clip from the page was
        // analysed in its place.
        EXPECT_EQ(info.url, story) << c.name;
        EXPECT_EQ(info.resolvedMediaUrl, c.expectedResolved) << c.name;
        // All rows replay the same recorded clip, whose own title shows in the last one. In the
        // others the published name has replaced it.
        EXPECT_EQ(info.title, c.expectedTitle) << c.name;
        if (c.expectedResolved) {
            // The media is fetched as the page would fetch it: with the page as its Referer.
            EXPECT_TRUE(last.value("config").toString().contains(story)) << c.name << ": " << last.value("config").toString().toStdString();
            if (*c.expectedResolved == clipA) {
                // The clip's own picture is preferred to the cover of the page.
                EXPECT_EQ(info.thumbnail, pages.url(QStringLiteral("/img/a.jpg")).toString());
                // The published "PT1M5S" is one minute and five seconds: 60 + 5 = 65.
                EXPECT_EQ(info.duration, std::chrono::seconds(65));
            }
        }
    }
}

TEST_F(ReplayedEnginesTest, AnAnalysisWhoseUseCaseGoesEndsWithoutTouchingIt)
{
    // A rebuilt provider drops its use case while analyses still run; they end, and nothing of the
    // gone object is used on the way.
    const QString story = pages.url(QStringLiteral("/news/one.html")).toString();
    const QString clip = pages.url(QStringLiteral("/media/one.mp4")).toString();
    pages.route("GET", QStringLiteral("/news/one.html"), [](const test::HttpRequest&) {
        return test::HttpResponse::text(
            200, R"(<script type="application/ld+json">{"@type":"VideoObject","contentUrl":"/media/one.mp4"}</script>)",
            "text/html");
    });
    struct Case {
        const char* name;
        QString url;
        // Differs from url in the article row, where the page is read first and yt-dlp is then
        // asked about the clip.
        QString waitingYtDlpUrl; // the address yt-dlp is asked about when the use case goes
        bool galleryDlToo;
        // False for the race, where either outcome is accepted; what counts there is that the
        // future finishes at all.
        bool mustFail;
    };
    const Case cases[] = {
        {"during a YouTube attempt", kYouTube, kYouTube, false, true},
        {"while an article's media is analysed", story, clip, false, true},
        {"before either side of a race answers", kInstagramPost, kInstagramPost, true, false},
    };
    // Release files get new names per row, as files from earlier rows still exist and would end
    // the wait too soon.
    int round = 0;
    for (const Case& c : cases) {
        const QString ytRelease = releaseFile(QStringLiteral("gone-yt-%1").arg(round));
        const QString galleryRelease = releaseFile(QStringLiteral("gone-gallery-%1").arg(round++));
        QJsonObject answer = recorded(c.url == kYouTube ? "youtube_watch.json" : "generic_clip.json");
        answer.insert("releaseFile", ytRelease);
        // Only the clip gets an answer in the article row. A fallback to the story itself would
        // appear as a second run in the log.
        answerYtDlp(c.waitingYtDlpUrl, answer);
        if (c.galleryDlToo)
            answerGalleryDl(c.url, QJsonObject{{"stdout", galleryOutput("instagram", {"a.jpg"})}, {"releaseFile", galleryRelease}});
        // Both logs start empty for each row, so the counts below concern this analysis alone.
        QFile::remove(ytDlpLog);
        QFile::remove(galleryLog);
        // The previous row ended with the use case destroyed, so each row needs a new one.
        useCase = makeUseCase(clock);
        const auto pending = useCase->call(c.url);
        // The programs must be running before the use case goes, otherwise the row would test an
        // analysis that never got under way.
        ASSERT_TRUE(QTest::qWaitFor([&] { return runs(ytDlpLog).size() == 1 && (!c.galleryDlToo || runs(galleryLog).size() == 1); },
                                    20000))
            << c.name;
        // Destroyed while the programs are held back, so their answers are certain to arrive after
        // the object is gone. The future stays valid because the test holds it.
        useCase.reset();
        release(ytRelease);
        // Also done for rows without gallery-dl, where it just creates a file nobody waits for.
        release(galleryRelease);
        const Result<VideoInfo> r = test::awaitFuture(pending);
        if (c.mustFail) {
            ASSERT_TRUE(r.isFailure()) << c.name;
            // The program's answer was a good one, so this message shows that the missing use
            // case, and not the program, ended the analysis.
            EXPECT_EQ(r.exceptionOrNull()->message(), QStringLiteral("The analysis ended with the application")) << c.name;
        }
        // No second attempt, fallback or report follows once the use case is gone.
        EXPECT_EQ(runs(ytDlpLog).size(), 1) << c.name;
    }
    // Checked after all rows, since the list belongs to the fixture and outlives each use case: an
    // analysis cut short by its owner does not count as a failure to report.
    EXPECT_TRUE(reports.isEmpty());
}

} // namespace
