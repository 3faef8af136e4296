// Gallery downloads started through the start use case: the record with its plan, the gallery-dl
// run the repository follows, and the records its files become. The fake gallery-dl of the
// fixtures stands for a site; Debian's gallery-dl fetches a photo from a server on 127.0.0.1.
#include "downloads_repository/repository_fixture.h"
#include "features/downloads/domain/entities/gallery_download_plan.h"
#include "features/downloads/domain/usecases/start_download_use_case.h"
#include "features/downloads/domain/services/playlist_context_holder.h"
#include "gallery_dl/gallery_dl_test_support.h"
#include "support/test_http_server.h"
#include "support/test_media.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Wires a real database, repository and start use case around a gallery-dl source, with stubs for
// the engines a gallery does not need. A test usually sets a scenario, calls build(), starts a
// link and waits in settled(). It then reads every record with all(), because a finished gallery
// record may have been replaced by others.
class GalleryStartTest : public GalleryDlTest {
protected:
    // This must run before a test touches the repository or the use case, which are null until
    // then. The argument goes to makeSource() and chooses the gallery-dl to run; one test passes
    // the path of the installed program.
    void build(std::optional<QString> galleryDl = QString())
    {
        database = std::make_unique<db::AppDatabase>(db::AppDatabase::Options{.path = env.path("app.db")});
        local = std::make_shared<DownloadLocalDataSource>(*database);
        // One source object serves both the repository and the start use case, so items remembered
        // on it by a test are there when the repository runs the download.
        gallery = makeSource(galleryDl);
        DownloadRepositoryDependencies deps;
        deps.localDataSource = local;
        deps.ytDlp = std::make_shared<StubYtDlpDataSource>();
        deps.native = std::make_shared<RecordingNative>(calls);
        deps.galleryDl = gallery;
        deps.fileIntegrity = std::make_shared<FixedIntegrity>();
        deps.playlistContext = std::make_shared<PlaylistContextHolder>();
        // The use case gets this same repository, so the records it creates are the ones all() and
        // settled() look at.
        repository = std::make_shared<DownloadRepositoryImpl>(std::move(deps));
        StartDownloadDependencies start;
        start.repository = repository;
        start.ytDlp = std::make_shared<StubYtDlpDataSource>();
        start.galleryDl = gallery;
        start.fileIntegrity = std::make_shared<FixedIntegrity>();
        // No figure for free space is given, so the disk of the machine running the tests plays no
        // part.
        start.freeBytesAt = [](QString) { return std::nullopt; };
        useCase = std::make_unique<StartDownloadUseCase>(std::move(start));
    }
    // The title and uploader set here come back in the expected results: "Trip" in the titles of
    // the finished records and "ann" in the file names. No platform is set, so it has to come from
    // the link or from the call context.
    StartDownloadRequest request(const QString& url, const QString& qualityId, MediaType type = MediaType::image)
    {
        StartDownloadRequest r;
        r.videoInfo.url = url;
        r.videoInfo.title = QStringLiteral("Trip");
        r.videoInfo.uploader = QStringLiteral("ann");
        r.quality = Quality{.qualityText = QStringLiteral("All"), .encryptedUrl = qualityId, .mediaType = type};
        r.savePath = outputDir;
        return r;
    }
    // The result is used without a check, so this suits only places where reading the list is
    // expected to work.
    QList<DownloadEntity> all() { return *awaitTask(repository->getAllDownloads()).dataOrNull(); }
    // A gallery run is followed by the repository, so its end is asked for there. True means only
    // that the run is over within 60 seconds; whether it worked has to be read from the records.
    bool settled(qint64 id) { return QTest::qWaitFor([&] { return !repository->isGalleryRunning(id); }, 60000); }

    CallLog calls = std::make_shared<QStringList>();
    // Members are destroyed in reverse order: the use case goes first, then the repository and the
    // sources, and the database last. The data source is built on the database, so the database
    // must stay declared above it.
    std::unique_ptr<db::AppDatabase> database;
    std::shared_ptr<DownloadLocalDataSource> local;
    std::shared_ptr<GalleryDlDataSourceImpl> gallery;
    std::shared_ptr<DownloadRepositoryImpl> repository;
    std::unique_ptr<StartDownloadUseCase> useCase;
};

TEST_F(GalleryStartTest, AThreeFileRunBecomesThreeCompletedRecords)
{
    const QString url = QStringLiteral("https://gallery.example/set/9");
    // The scenario is keyed by link: it tells the fake gallery-dl which files to produce when it
    // is asked for this address.
    setScenario({{url, QJsonObject{{"files", QJsonArray{"a.jpg", "b.jpg", "c.jpg"}}}}});
    build();
    const Result<DownloadEntity> started = awaitTask(useCase->call(request(url, QStringLiteral("gallerydl:all"))));
    ASSERT_TRUE(started.isSuccess()) << started.toString().toStdString();
    const DownloadEntity gallery = *started.dataOrNull();
    EXPECT_EQ(gallery.downloadMethod, download_method::gallerydl);
    const std::optional<GalleryDownloadPlan> plan = GalleryDownloadPlan::tryFromJsonString(gallery.executionPlanJson);
    ASSERT_TRUE(plan);
    // The plan says 2 although the run brings 3 files. The real number is not known at the start,
    // so the plan of an "all" download holds 2, while the records are made from what actually
    // arrived.
    EXPECT_EQ(plan->expectedItemCount, 2);
    // The name is joined from the platform, the uploader and the last part of the address:
    // unknown, ann and 9.
    EXPECT_EQ(plan->outputFilename, QStringLiteral("unknown_ann_9"));
    ASSERT_TRUE(settled(gallery.id));

    const QList<DownloadEntity> records = all();
    ASSERT_EQ(records.size(), 3) << "the gallery record is replaced by one record per file";
    QStringList titles;
    for (const DownloadEntity& d : records) {
        EXPECT_EQ(d.status, DownloadStatus::completed) << d.title.value_or(QString()).toStdString();
        EXPECT_GT(d.totalBytes, 0);
        // The size is compared with the file that the record's own folder and name lead to, so a
        // record pointing to the wrong file fails as well.
        EXPECT_EQ(d.totalBytes, QFileInfo(QDir(d.savePath).filePath(d.filename)).size());
        titles << d.title.value_or(QString());
    }
    // The order of the list is not what is tested here, so the titles are sorted before they are
    // compared.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Trip (1/3)"), QStringLiteral("Trip (2/3)"), QStringLiteral("Trip (3/3)")}));
}

// A run that saved its files before gallery-dl ended with an error is a download of those files,
// not a failure whose retry would fetch them again under new names.
TEST_F(GalleryStartTest, FilesSavedBeforeGalleryDlFailsBecomeCompletedRecords)
{
    const QString url = QStringLiteral("https://gallery.example/set/8");
    // The fake writes all three files, prints an HTTP error and exits with 1. The exit code alone
    // would call this a failure, so the saved files have to be looked at first.
    setScenario({{url, QJsonObject{{"files", QJsonArray{"a.jpg", "b.jpg", "c.jpg"}},
                                   {"stderr", "[downloader.http][error] HTTP Error 500\n"},
                                   {"exit", 1}}}});
    build();
    const Result<DownloadEntity> started = awaitTask(useCase->call(request(url, QStringLiteral("gallerydl:all"))));
    ASSERT_TRUE(started.isSuccess()) << started.toString().toStdString();
    ASSERT_TRUE(settled(started.dataOrNull()->id));
    const QList<DownloadEntity> records = all();
    // The count is checked before the states: one failed gallery record in place of the three
    // would end the test here.
    ASSERT_EQ(records.size(), 3);
    for (const DownloadEntity& d : records)
        EXPECT_EQ(d.status, DownloadStatus::completed) << d.errorMessage.value_or(QString()).toStdString();
}

// The files of one Instagram post, fetched as a browser collection, stay one group in the list in
// the post's order.
TEST_F(GalleryStartTest, AnInstagramCollectionOfThreeFilesBecomesOneGroupInItsOrder)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    const QString page = QStringLiteral("https://www.instagram.com/p/abc/");
    build();
    GalleryDlInfo info;
    info.url = page;
    for (int i = 1; i <= 3; ++i) {
        const QString path = QStringLiteral("/%1.jpg").arg(i);
        // The content is a plain byte pattern and no real picture. File 1 begins with 1, 8, 15 and
        // file 2 with 2, 9, 16, so the three files differ from one another.
        QByteArray photo(100, Qt::Uninitialized);
        for (int b = 0; b < photo.size(); ++b)
            photo[b] = char(b * 7 + i);
        server.routeBytes(path, photo, "image/jpeg");
        GalleryDlItem item;
        item.index = i;
        item.url = server.url(path).toString();
        item.extension = QStringLiteral("jpg");
        info.items << item;
    }
    // This ties the page's address to the three items on the local server. It has to happen before
    // the download starts, since no scenario is set for this page.
    gallery->rememberResolvedInfo(page, info);
    // The start use case is left out here: the plan and the record are written by hand, created
    // through the repository and then started by id. That leaves the test in control of the
    // platform and the expected count.
    GalleryDownloadPlan plan;
    plan.outputFilename = QStringLiteral("instagram_ann_abc");
    plan.range = QStringLiteral("all");
    plan.expectedItemCount = 3;
    CreateDownloadRequest record;
    record.url = page;
    record.title = QStringLiteral("Post");
    record.filename = QStringLiteral("instagram_ann_abc.jpg");
    record.savePath = outputDir;
    record.platform = QStringLiteral("instagram");
    record.downloadMethod = download_method::gallerydl;
    record.executionPlanJson = plan.toJsonString();
    const Result<DownloadEntity> created = awaitTask(repository->createDownload(record));
    ASSERT_TRUE(created.isSuccess()) << created.toString().toStdString();
    // The id is kept because the gallery record is replaced once the run is over, while the
    // group's name is still built from it.
    const qint64 galleryId = created.dataOrNull()->id;
    const Result<void> started = awaitTask(repository->startDownload(galleryId));
    ASSERT_TRUE(started.isSuccess()) << started.toString().toStdString();
    ASSERT_TRUE(settled(galleryId));

    QList<DownloadEntity> records = all();
    ASSERT_EQ(records.size(), 3) << records.first().errorMessage.value_or(QString()).toStdString();
    // Sorting by index puts the records in the post's order, whatever order the list gives them
    // in. The titles checked below then show that each index belongs to the right file.
    std::sort(records.begin(), records.end(),
              [](const DownloadEntity& a, const DownloadEntity& b) { return a.playlistIndex < b.playlistIndex; });
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].status, DownloadStatus::completed);
        // The group takes its name from the platform and the gallery record's id, so gallery 7
        // would give "batch_instagram_7". Two downloads of the same post therefore stay separate
        // groups.
        EXPECT_EQ(records[i].playlistId, QStringLiteral("batch_instagram_%1").arg(galleryId));
        // The index counts from 0 and the title from 1: the record with index 0 is "Post (1/3)".
        EXPECT_EQ(records[i].playlistIndex, i);
        EXPECT_EQ(records[i].title, QStringLiteral("Post (%1/3)").arg(i + 1));
    }
}

// A start hands its link down classified: the record is filed, and its files named, under the
// platform the start classified the link as; a link the start did not classify (the one a
// redirect led to, say) is classified where it is used.
TEST_F(GalleryStartTest, TheRecordTakesThePlatformItsStartClassifiedTheLinkAs)
{
    const QString classified = QStringLiteral("https://gallery.example/set/9");
    const QString redirected = QStringLiteral("https://gallery.example/set/10");
    setScenario({{classified, QJsonObject{{"files", QJsonArray{"a.jpg"}}}},
                 {redirected, QJsonObject{{"files", QJsonArray{"b.jpg"}}}}});
    build();
    // The address alone gives no platform: a carried one that is used shows.
    const DownloadCallContext asInstagram = DownloadCallContext{}.withClassifiedLink(
        ClassifiedLink{classified, VideoPlatform::instagram, UrlNormalizer::normalize(classified)});
    const struct {
        QString url;
        QString platform;
        QString filename;
    } cases[] = {
        {classified, QStringLiteral("instagram"), QStringLiteral("instagram_ann_9")},
        {redirected, QStringLiteral("unknown"), QStringLiteral("unknown_ann_10")},
    };
    // The first link equals the carried one, so it takes instagram for the record and for the file
    // name. The second does not, so the carried platform must not rub off on it: its own address
    // is classified and gives unknown.
    for (const auto& c : cases) {
        StartDownloadRequest r = request(c.url, QStringLiteral("gallerydl:all"));
        r.callContext = asInstagram;
        const Result<DownloadEntity> started = awaitTask(useCase->call(std::move(r)));
        ASSERT_TRUE(started.isSuccess()) << started.toString().toStdString();
        const DownloadEntity record = *started.dataOrNull();
        EXPECT_EQ(record.platform, c.platform) << c.url.toStdString();
        const std::optional<GalleryDownloadPlan> plan = GalleryDownloadPlan::tryFromJsonString(record.executionPlanJson);
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->outputFilename, c.filename);
        // Each run is over before the next start, so the two do not overlap in the same output
        // folder.
        ASSERT_TRUE(settled(record.id));
    }
}

// What the chosen gallery quality makes of the record and its plan: the file name, the label,
// the range, how many items are expected and which kind of file is kept. Each record is parked
// in the queue, so no gallery-dl run starts.
TEST_F(GalleryStartTest, TheChosenGalleryQualityNamesTheRecordAndShapesItsPlan)
{
    build();
    const QString post = QStringLiteral("https://gallery.example/set/9");
    // The first five fields are the input and the rest is what must come out. A range adds "_v"
    // and its text to the name, with colons and commas turned into underscores, so "1,3" gives
    // "_v1_3". A browser count of 12 is used as it is and adds nothing; 97 and 1 are ignored,
    // which leaves one expected item and the ending "_vall".
    const struct {
        const char* name;
        QString url;
        QString qualityId;
        MediaType type;
        // This is the bitrate asked for, while planBitrate below is what the plan keeps. 192 shows
        // in the label as "MP3 192kbps" and stays in the plan; 0 counts as not given, so the label
        // is just "MP3" and the plan holds none.
        std::optional<int> bitrate;
        QString filename;
        QString label;
        std::optional<QString> range;
        int expected;
        // At most one of the two filters is set. The sound sets neither, and "all_videos" sets
        // videoOnly only when the media type is video; asked for as images it filters nothing and
        // the name ends in .jpg.
        bool imageOnly;
        bool videoOnly;
        std::optional<int> planBitrate;
    } cases[] = {
        {"a browser collection of 12", post, QStringLiteral("gallerydl:browser:all:12"), MediaType::image, std::nullopt,
         QStringLiteral("unknown_ann_9.jpg"), QStringLiteral("All"), QStringLiteral("all"), 12, true, false, std::nullopt},
        {"a browser count of 97 is none", post, QStringLiteral("gallerydl:browser:all:97"), MediaType::image, std::nullopt,
         QStringLiteral("unknown_ann_9_vall.jpg"), QStringLiteral("All"), QStringLiteral("all"), 1, true, false, std::nullopt},
        {"a browser count of 1 is none", post, QStringLiteral("gallerydl:browser:all:1"), MediaType::image, std::nullopt,
         QStringLiteral("unknown_ann_9_vall.jpg"), QStringLiteral("All"), QStringLiteral("all"), 1, true, false, std::nullopt},
        {"TikTok's sound at 192", post, QStringLiteral("gallerydl:tiktok:audio"), MediaType::audio, 192,
         QStringLiteral("unknown_ann_9_vtiktok_audio.mp3"), QStringLiteral("MP3 192kbps"), QStringLiteral("tiktok:audio"), 1,
         false, false, 192},
        {"TikTok's sound without a bitrate", post, QStringLiteral("gallerydl:tiktok:audio"), MediaType::audio, 0,
         QStringLiteral("unknown_ann_9_vtiktok_audio.mp3"), QStringLiteral("MP3"), QStringLiteral("tiktok:audio"), 1, false,
         false, std::nullopt},
        {"every video, as images", post, QStringLiteral("gallerydl:all_videos:x"), MediaType::image, std::nullopt,
         QStringLiteral("unknown_ann_9.jpg"), QStringLiteral("All"), std::nullopt, 2, false, false, std::nullopt},
        {"every video, as videos", post, QStringLiteral("gallerydl:all_videos:x"), MediaType::video, std::nullopt,
         QStringLiteral("unknown_ann_9.mp4"), QStringLiteral("All"), std::nullopt, 2, false, true, std::nullopt},
        {"a range with a comma", post, QStringLiteral("gallerydl:1,3"), MediaType::image, std::nullopt,
         QStringLiteral("unknown_ann_9_v1_3.jpg"), QStringLiteral("All"), QStringLiteral("1,3"), 1, true, false, std::nullopt},
        {"a long last segment", QStringLiteral("https://gallery.example/p/abcdefghijklmnopqrstuvwxyz"),
         QStringLiteral("gallerydl:all"), MediaType::image, std::nullopt, QStringLiteral("unknown_ann_abcdefghijklmnopqrst.jpg"),
         QStringLiteral("All"), std::nullopt, 2, true, false, std::nullopt},
    };
    // The case with the long address shows the cut in the name: the 26 letters of its last part
    // are shortened to the first 20, ending at t.
    for (const auto& c : cases) {
        StartDownloadRequest r = request(c.url, c.qualityId, c.type);
        r.audioBitrateKbps = c.bitrate;
        r.startPaused = true;
        const Result<DownloadEntity> started = awaitTask(useCase->call(std::move(r)));
        ASSERT_TRUE(started.isSuccess()) << c.name << ": " << started.toString().toStdString();
        const DownloadEntity record = *started.dataOrNull();
        EXPECT_EQ(record.status, DownloadStatus::queued) << c.name;
        EXPECT_EQ(record.downloadMethod, download_method::gallerydl) << c.name;
        EXPECT_EQ(record.filename, c.filename) << c.name;
        EXPECT_EQ(record.qualityLabel, std::optional<QString>(c.label)) << c.name;
        const std::optional<GalleryDownloadPlan> plan = GalleryDownloadPlan::tryFromJsonString(record.executionPlanJson);
        ASSERT_TRUE(plan) << c.name;
        // The plan's name is the record's name without its extension. Only the last dot and what
        // follows are removed, so "unknown_ann_9_v1_3.jpg" becomes "unknown_ann_9_v1_3".
        EXPECT_EQ(plan->outputFilename, QFileInfo(c.filename).completeBaseName()) << c.name;
        EXPECT_EQ(plan->range, c.range) << c.name;
        EXPECT_EQ(plan->expectedItemCount, c.expected) << c.name;
        EXPECT_EQ(plan->imageOnly, c.imageOnly) << c.name;
        EXPECT_EQ(plan->videoOnly, c.videoOnly) << c.name;
        EXPECT_EQ(plan->audioBitrateKbps, c.planBitrate) << c.name;
        EXPECT_FALSE(repository->isGalleryRunning(record.id)) << c.name << ": a parked record starts nothing";
    }
}

TEST_F(GalleryStartTest, RetriesKeepTheFirstFailureBesideTheLatest)
{
    const QString url = QStringLiteral("https://gallery.example/set/404");
    setScenario({{url, QJsonObject{{"stderr", "[downloader.http][error] HTTP Error 404\n"}, {"exit", 1}}}});
    build();
    const Result<DownloadEntity> started = awaitTask(useCase->call(request(url, QStringLiteral("gallerydl:all"))));
    // A start that succeeds says only that the run began. The 404 comes later and is found in the
    // record once the run has settled.
    ASSERT_TRUE(started.isSuccess()) << started.toString().toStdString();
    const qint64 id = started.dataOrNull()->id;
    ASSERT_TRUE(settled(id));
    const DownloadEntity first = *awaitTask(repository->getDownloadById(id)).dataOrNull();
    ASSERT_EQ(first.status, DownloadStatus::failed);
    // The stored message has a code before the colon and the readable detail after it. The retries
    // below must quote only the detail.
    EXPECT_EQ(first.errorMessage, QStringLiteral("videoNotFound:Content not found (404)"));

    // An empty file the run names is no download: the server sent nothing.
    QFile(QDir(outputDir).filePath(QStringLiteral("empty.jpg"))).open(QIODevice::WriteOnly);
    // The first retry exits with 1 and prints nothing, so its message has only the exit code to go
    // by. The second names a file that exists but has no bytes, so finding the file is not enough
    // to call the run a success.
    const struct {
        QJsonObject scenario;
        QString latest;
    } retries[] = {
        {QJsonObject{{"exit", 1}}, QStringLiteral("Download failed (exit code: 1)")},
        {QJsonObject{{"stdout", "{dir}/empty.jpg\n"}}, QStringLiteral("The server sent no data; the downloaded file is empty")},
    };
    // Both rounds retry the same record, so the second finds a message that already combines two
    // failures. It must still quote the 404 as the original and not the first retry's text, or the
    // messages would nest deeper with every retry.
    for (const auto& retry : retries) {
        // The scenario is replaced after build(), so the same repository and source meet a
        // different outcome on each run.
        setScenario({{url, retry.scenario}});
        RetryDownloadOptions options;
        options.manualRetry = true;
        const Result<void> retried = awaitTask(repository->retryDownload(id, false, true, std::nullopt, options));
        ASSERT_TRUE(retried.isSuccess()) << retried.toString().toStdString();
        ASSERT_TRUE(settled(id)) << retry.latest.toStdString();
        const DownloadEntity now = *awaitTask(repository->getDownloadById(id)).dataOrNull();
        EXPECT_EQ(now.status, DownloadStatus::failed);
        // Only the end of the message is compared, which leaves room for a code in front. It holds
        // the first failure followed by the latest one, so the second round must no longer mention
        // the exit code of the first.
        EXPECT_TRUE(now.errorMessage.value_or(QString())
                        .endsWith(QStringLiteral("Original gallery failure: Content not found (404); latest retry failure: ")
                                  + retry.latest))
            << now.errorMessage.value_or(QString()).toStdString();
    }
}

TEST_F(GalleryStartTest, DebianGalleryDlCompletesAServedPhoto)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    // The helper returns the path of a picture file, and an empty path means that it could not be
    // made. The test stops there rather than serve nothing.
    const QString jpeg = TestMedia::jpeg();
    ASSERT_FALSE(jpeg.isEmpty());
    server.routeFile(QStringLiteral("/media/photo.jpg"), jpeg, "image/jpeg");
    const QString url = server.url(QStringLiteral("/media/photo.jpg")).toString();
    // The installed program replaces the fake, so no scenario is set: the address is really
    // fetched and the program's own output has to be understood.
    build(QStringLiteral("/usr/bin/gallery-dl"));

    const Result<DownloadEntity> started = awaitTask(useCase->call(request(url, QStringLiteral("gallerydl:all"))));
    ASSERT_TRUE(started.isSuccess()) << started.toString().toStdString();
    ASSERT_TRUE(settled(started.dataOrNull()->id));

    const QList<DownloadEntity> records = all();
    // A direct link to one photo ends as a single record, although an "all" download plans for 2
    // items.
    ASSERT_EQ(records.size(), 1);
    const DownloadEntity& d = records.first();
    EXPECT_EQ(d.status, DownloadStatus::completed) << d.errorMessage.value_or(QString()).toStdString();
    const QString saved = QDir(d.savePath).filePath(d.filename);
    // The total is compared with the served file and not with the saved one, so a shortened
    // download cannot pass by agreeing with itself.
    EXPECT_EQ(d.totalBytes, QFileInfo(jpeg).size());
    EXPECT_EQ(d.downloadedBytes, d.totalBytes);
    QFile got(saved);
    QFile want(jpeg);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly) && want.open(QIODevice::ReadOnly)) << saved.toStdString();
    // Equal sizes would not show changed content, so the two files are also compared byte for
    // byte.
    EXPECT_EQ(got.readAll(), want.readAll());
}

} // namespace
} // namespace tarvo::test
