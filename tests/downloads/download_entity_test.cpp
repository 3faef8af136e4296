#include "features/downloads/domain/entities/download_status.h"
#include "features/downloads/domain/entities/batch_result.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/downloads/domain/entities/download_priority.h"
#include "features/settings/domain/entities/post_download_action.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace tarvo;
using S = DownloadStatus;

namespace {

const QDateTime kCreated(QDate(2024, 3, 1), QTime(10, 0, 0, 250), Qt::UTC);

DownloadEntity record(S status = S::downloading, const QString& method = download_method::ytdlp)
{
    DownloadEntity e = DownloadEntity::create(7, QStringLiteral("https://www.youtube.com/watch?v=abc"),
                                              QStringLiteral("Clip.Final.MP4"), QStringLiteral("/media/out"), status,
                                              QStringLiteral("youtube"), kCreated, kCreated.addSecs(5));
    e.downloadMethod = method;
    return e;
}

DownloadEntity everyFieldSet()
{
    DownloadEntity e = record(S::failed, download_method::gallerydl);
    e.totalBytes = 5'000'000'000LL;
    e.downloadedBytes = 1234;
    e.speed = 99;
    e.thumbnail = QStringLiteral("https://i.example/t.jpg");
    e.localThumbnailPath = QStringLiteral("/cache/t.jpg");
    e.errorMessage = QStringLiteral("rateLimited:HTTP 429: slow down");
    e.retryCount = 2;
    e.title = QStringLiteral("Title \"quoted\"");
    e.description = QString(); // present but empty, distinct from absent
    e.uploader = QStringLiteral("Uploader");
    e.duration = 3725;
    e.viewCount = 9'000'000'000LL;
    e.uploadDate = QStringLiteral("20240301");
    e.qualityLabel = QStringLiteral("1080p");
    e.chaptersJson = QStringLiteral("[{\"title\":\"Intro\",\"startTime\":0,\"endTime\":12.5}]");
    e.userNote = QStringLiteral("note");
    e.isWatched = true;
    e.scheduledAt = QDateTime(QDate(2024, 3, 2), QTime(6, 30), Qt::UTC);
    e.queuePosition = 3;
    e.sourceUrl = QStringLiteral("https://www.youtube.com/playlist?list=x");
    e.priority = 1;
    e.recurrenceRuleJson = QStringLiteral("{\"type\":\"weekly\",\"daysOfWeek\":[1,5]}");
    e.tempDirPath = QStringLiteral("/tmp/tarvo_downloads/7_x");
    e.playlistId = QStringLiteral("batch_1");
    e.playlistTitle = QStringLiteral("Batch");
    e.playlistIndex = 4;
    e.sectionStartMs = 1000;
    e.sectionEndMs = 2000;
    e.browserIntentId = QStringLiteral("intent-1");
    e.executionPlanJson = QStringLiteral("{\"kind\":\"gallerydl\",\"version\":2}");
    e.sourceKind = QStringLiteral("tiktok_post");
    e.sourceId = QStringLiteral("123");
    e.sourceSelectionId = QStringLiteral("sel");
    e.sourceCollectionUrl = QStringLiteral("https://www.tiktok.com/@x");
    return e;
}

} // namespace

TEST(DownloadStatusTest, StoredNamesLabelsAndActivity)
{
    EXPECT_EQ(downloadStatusFromDbString(QStringLiteral("waitingForNetwork")), S::waitingForNetwork);
    EXPECT_EQ(downloadStatusFromDbString(QStringLiteral("postProcessing")), S::postProcessing);
    for (const QString& other : {QString(), QStringLiteral("Completed"), QStringLiteral("done")})
        EXPECT_EQ(downloadStatusFromDbString(other), S::pending) << other.toStdString();
    for (const auto& e : download_status_detail::kTable)
        EXPECT_EQ(downloadStatusFromDbString(toDbString(e.value)), e.value);
    EXPECT_EQ(displayLabelKey(S::downloading), QStringLiteral("downloadStatus.active"));
    EXPECT_EQ(displayLabelKey(S::waitingForNetwork), QStringLiteral("downloadStatus.waitingForNetwork"));
    EXPECT_TRUE(isActive(S::queued));
    EXPECT_FALSE(isActive(S::paused));

    EXPECT_EQ(downloadPriorityFromDbValue(1), DownloadPriority::high);
    EXPECT_EQ(downloadPriorityFromDbValue(-1), DownloadPriority::low);
    EXPECT_EQ(downloadPriorityFromDbValue(5), DownloadPriority::normal);
    EXPECT_EQ(displayLabelKey(DownloadPriority::low), QStringLiteral("downloadPriority.low"));
    EXPECT_EQ(postDownloadActionFromDbString(u"moveToFolder"), PostDownloadAction::moveToFolder);
    EXPECT_EQ(postDownloadActionFromDbString(u"bogus"), PostDownloadAction::none);
}

TEST(DownloadEntityTest, StateTestsPerStatus)
{
    struct Row { S status; bool active, pause, resume, cancel, retry, del; };
    const Row rows[] = {
        {S::pending, true, false, true, true, false, true},
        {S::queued, false, false, false, true, false, true},
        {S::downloading, true, true, false, true, false, false},
        {S::postProcessing, true, false, false, true, false, false},
        {S::merging, true, false, false, true, false, false},
        {S::remuxing, true, false, false, true, false, false},
        {S::converting, true, false, false, true, false, false},
        {S::paused, false, false, true, true, false, false},
        {S::completed, false, false, false, false, false, true},
        {S::failed, false, false, true, false, true, true},
        {S::cancelled, false, false, false, false, true, true},
        {S::waitingForNetwork, false, false, false, true, true, true},
    };
    for (const Row& r : rows) {
        const DownloadEntity e = record(r.status);
        const std::string s = toDbString(r.status).toStdString();
        EXPECT_EQ(e.isActive(), r.active) << s;
        EXPECT_EQ(e.canPause(), r.pause) << s;
        EXPECT_EQ(e.canResume(), r.resume) << s;
        EXPECT_EQ(e.canCancel(), r.cancel) << s;
        EXPECT_EQ(e.canRetry(), r.retry) << s;
        EXPECT_EQ(e.canDelete(), r.del) << s;
    }
}

TEST(DownloadEntityTest, OneShotBrowserPostsCanNeitherPauseNorRetry)
{
    for (const QString& method : {download_method::nativePostOnce, download_method::ytdlpPostOnce}) {
        EXPECT_TRUE(record(S::downloading, method).isOneShotBrowserPost());
        EXPECT_FALSE(record(S::downloading, method).canPause());
        EXPECT_FALSE(record(S::paused, method).canResume());
        EXPECT_FALSE(record(S::failed, method).canRetry());
    }
    EXPECT_TRUE(record(S::pending, download_method::nativePostOnce).canResume());
    EXPECT_FALSE(record(S::pending, download_method::ytdlpPostOnce).canResume());
    EXPECT_TRUE(record(S::paused, download_method::ytdlpPostOnce).isYtdlpDownload());
    EXPECT_FALSE(record(S::paused, download_method::ytdlpSubtitle).isYtdlpDownload());
}

TEST(DownloadEntityTest, ProgressNamesAndDurations)
{
    DownloadEntity e = record();
    e.downloadedBytes = 500;
    EXPECT_EQ(e.progress(), 0.0);
    e.totalBytes = 100;
    e.downloadedBytes = 150;
    EXPECT_EQ(e.progress(), 1.0);
    e.downloadedBytes = 25;
    EXPECT_DOUBLE_EQ(e.progressPercentage(), 25.0);

    EXPECT_EQ(e.fileExtension(), QStringLiteral(".mp4"));
    EXPECT_EQ(e.filenameWithoutExtension(), QStringLiteral("Clip.Final"));
    EXPECT_EQ(e.displayTitle(), QStringLiteral("Clip.Final"));
    e.filename = QStringLiteral("README");
    EXPECT_EQ(e.fileExtension(), QString());
    EXPECT_EQ(e.filenameWithoutExtension(), QStringLiteral("README"));
    e.title = QStringLiteral("Shown");
    EXPECT_EQ(e.displayTitle(), QStringLiteral("Shown"));

    struct D { std::optional<qint64> seconds; std::optional<QString> text; };
    const D durations[] = {{59, QStringLiteral("0:59")},       {61, QStringLiteral("1:01")},
                           {3600, QStringLiteral("1:00:00")},  {36125, QStringLiteral("10:02:05")},
                           {0, std::nullopt},                  {std::nullopt, std::nullopt}};
    for (const D& d : durations) {
        e.duration = d.seconds;
        EXPECT_EQ(e.formattedDuration(), d.text);
    }

    e.sourceUrl = QStringLiteral("  ");
    e.url = QStringLiteral(" https://a/b ");
    EXPECT_EQ(e.browserUrl(), QStringLiteral("https://a/b"));
    e.thumbnail = QStringLiteral(" https://t ");
    e.localThumbnailPath = QStringLiteral("  ");
    EXPECT_EQ(e.preferredThumbnail(), QStringLiteral("https://t"));
    e.thumbnail = QString();
    EXPECT_EQ(e.preferredThumbnail(), std::nullopt);
}

TEST(DownloadEntityTest, ChaptersRecurrenceAndErrorParts)
{
    DownloadEntity e = record();
    e.chaptersJson = QStringLiteral("[{\"title\":null,\"startTime\":1.5},{\"title\":\"B\",\"startTime\":10,\"endTime\":20}]");
    const QList<ChapterInfo> chapters = e.chapters();
    ASSERT_EQ(chapters.size(), 2);
    EXPECT_EQ(chapters[0], (ChapterInfo{QString(), 1.5, 0.0}));
    EXPECT_EQ(chapters[1], (ChapterInfo{QStringLiteral("B"), 10.0, 20.0}));

    e.chaptersJson = QStringLiteral("not json");
    EXPECT_TRUE(e.hasChapters());
    EXPECT_TRUE(e.chapters().isEmpty());
    e.chaptersJson = QStringLiteral("[{\"title\":5}]");
    EXPECT_TRUE(e.chapters().isEmpty());

    e.recurrenceRuleJson = QStringLiteral("{}");
    EXPECT_EQ(e.recurrenceRule(), RecurrenceRule{});
    e.recurrenceRuleJson = QString();
    EXPECT_EQ(e.recurrenceRule(), std::nullopt);

    e.errorMessage = QStringLiteral("networkTimeout:read timed out: after 30s");
    EXPECT_EQ(e.errorCode(), DownloadErrorCode::networkTimeout);
    EXPECT_EQ(e.errorDetail(), QStringLiteral("read timed out: after 30s"));
    e.errorMessage = std::nullopt;
    EXPECT_EQ(e.errorCode(), std::nullopt);
}

TEST(DownloadEntityTest, PartialBrowserGalleryRetry)
{
    auto plan = [](const QString& range, int expected, int version = 2) {
        return QStringLiteral("{\"kind\":\"gallerydl\",\"version\":%1,\"outputFilename\":\"p\",\"range\":\"%2\","
                              "\"expectedItemCount\":%3}")
            .arg(version)
            .arg(range)
            .arg(expected);
    };
    struct Case { QString planJson; bool partial; };
    const Case cases[] = {
        {plan(QStringLiteral("browser-items:2,5"), 6), true},
        {plan(QStringLiteral("browser-items:2,5"), 6, 1), true},
        {plan(QStringLiteral("browser-items:5,2"), 6), false},
        {plan(QStringLiteral("browser-items:0,1"), 6), false},
        {plan(QStringLiteral("browser-items:2,7"), 6), false},
        {plan(QStringLiteral("browser-items:2,2"), 6), false},
        {plan(QStringLiteral("browser-items:1"), 1), false},
        {plan(QStringLiteral("browser-items:2,5"), 6, 3), false},
        {plan(QStringLiteral("1-5"), 6), false},
        {QStringLiteral("garbage"), false},
    };
    for (const Case& c : cases) {
        DownloadEntity e = record(S::failed, download_method::gallerydl);
        e.executionPlanJson = c.planJson;
        EXPECT_EQ(e.isPartialBrowserGalleryRetry(), c.partial) << c.planJson.toStdString();
    }
    DownloadEntity paused = record(S::paused, download_method::gallerydl);
    paused.executionPlanJson = cases[0].planJson;
    EXPECT_FALSE(paused.isPartialBrowserGalleryRetry());
}

TEST(DownloadEntityTest, StopAndSaveLiveRecording)
{
    struct Case { S status; QString url; qint64 total; std::optional<QString> plan; bool expected; };
    const Case cases[] = {
        {S::paused, QStringLiteral("https://m.youtube.com/live/x"), 0, std::nullopt, true},
        {S::paused, QStringLiteral("https://m.youtube.com/live/x"), 1000, std::nullopt, false},
        {S::downloading, QStringLiteral("https://youtu.be/x"), 0, QStringLiteral("not json"), true},
        {S::downloading, QStringLiteral("https://YOUTUBE.com/watch?v=x"), 0, QStringLiteral("{\"version\":1}"), true},
        {S::downloading, QStringLiteral("https://notyoutube.com/x"), 0, std::nullopt, false},
        {S::downloading, QStringLiteral("https://m.youtube.com/live/x"), 0, QStringLiteral("{\"isLiveStream\":false}"), false},
        {S::downloading, QStringLiteral("https://example.com/x"), 5000, QStringLiteral("{\"isLiveStream\":true}"), true},
        {S::downloading, QStringLiteral("https://example.com/x"), 0, QStringLiteral("{\"isLiveStream\":\"true\"}"), false},
        {S::completed, QStringLiteral("https://m.youtube.com/live/x"), 0, std::nullopt, false},
    };
    for (const Case& c : cases) {
        DownloadEntity e = record(c.status);
        e.url = c.url;
        e.totalBytes = c.total;
        e.executionPlanJson = c.plan;
        EXPECT_EQ(e.canStopAndSaveLiveRecording(), c.expected) << c.url.toStdString() << " " << c.plan.value_or("-").toStdString();
    }
    DownloadEntity gallery = record(S::paused, download_method::gallerydl);
    gallery.url = QStringLiteral("https://youtu.be/x");
    EXPECT_FALSE(gallery.canStopAndSaveLiveRecording());
}

TEST(DownloadEntityTest, JsonRoundTripKeepsClearedAndEmptyApart)
{
    const DownloadEntity full = everyFieldSet();
    const QJsonObject json = full.toJson();
    EXPECT_EQ(json.size(), 43);
    EXPECT_EQ(json.value(QStringLiteral("status")).toString(), QStringLiteral("failed"));
    EXPECT_EQ(json.value(QStringLiteral("createdAt")).toString(), QStringLiteral("2024-03-01T10:00:00.250Z"));
    EXPECT_EQ(DownloadEntity::fromJson(json), full);
    EXPECT_EQ(qHash(*DownloadEntity::fromJson(json)), qHash(full));

    // A copy with fields cleared or replaced; the others keep their values.
    DownloadEntity copy = full;
    copy.title = std::nullopt;
    copy.speed = 0;
    copy.status = S::completed;
    const QJsonObject copyJson = copy.toJson();
    EXPECT_TRUE(copyJson.value(QStringLiteral("title")).isNull());
    EXPECT_EQ(copyJson.value(QStringLiteral("description")).toString(QStringLiteral("x")), QString());
    const auto back = DownloadEntity::fromJson(copyJson);
    ASSERT_TRUE(back.has_value());
    EXPECT_FALSE(back->title.has_value());
    EXPECT_EQ(back->description, QString());
    EXPECT_EQ(back->uploader, full.uploader);
    EXPECT_NE(*back, full);

    // A record read from minimal JSON takes the defaults.
    const QJsonObject minimal{{QStringLiteral("id"), 1},
                              {QStringLiteral("url"), QStringLiteral("u")},
                              {QStringLiteral("filename"), QStringLiteral("f")},
                              {QStringLiteral("savePath"), QStringLiteral("/s")},
                              {QStringLiteral("status"), QStringLiteral("nonsense")},
                              {QStringLiteral("platform"), QStringLiteral("unknown")},
                              {QStringLiteral("createdAt"), QStringLiteral("2024-03-01T10:00:00.000Z")},
                              {QStringLiteral("updatedAt"), QStringLiteral("2024-03-01T10:00:00.000Z")}};
    const auto fromMinimal = DownloadEntity::fromJson(minimal);
    ASSERT_TRUE(fromMinimal.has_value());
    EXPECT_EQ(fromMinimal->status, S::pending);
    EXPECT_EQ(fromMinimal->downloadMethod, QStringLiteral("unknown"));
    EXPECT_EQ(fromMinimal->sourceUrl, QString());

    for (const char* key : {"id", "url", "createdAt"}) {
        QJsonObject missing = minimal;
        missing.remove(QLatin1String(key));
        EXPECT_FALSE(DownloadEntity::fromJson(missing).has_value()) << key;
    }
    struct Bad { const char* key; QJsonValue value; };
    const Bad bad[] = {{"id", 1.5},
                       {"totalBytes", QStringLiteral("10")},
                       {"title", 5},
                       {"isWatched", 1},
                       {"scheduledAt", QStringLiteral("yesterday")},
                       {"queuePosition", QJsonArray{}}};
    for (const Bad& b : bad) {
        QJsonObject damaged = minimal;
        damaged.insert(QLatin1String(b.key), b.value);
        EXPECT_FALSE(DownloadEntity::fromJson(damaged).has_value()) << b.key;
    }
}

TEST(DownloadEntityTest, TextFormNamesEveryFieldInOrder)
{
    const QString text = everyFieldSet().toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral(
        "DownloadEntity(id: 7, url: https://www.youtube.com/watch?v=abc, filename: Clip.Final.MP4, "
        "savePath: /media/out, status: DownloadStatus.failed, totalBytes: 5000000000, ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("sourceCollectionUrl: https://www.tiktok.com/@x)")));
    EXPECT_TRUE(text.contains(QStringLiteral("createdAt: 2024-03-01 10:00:00.250Z")));
    const QString absent = record().toString();
    EXPECT_TRUE(absent.contains(QStringLiteral("thumbnail: null, localThumbnailPath: null")));
    EXPECT_EQ(absent.count(QStringLiteral(": ")), 43);
}

TEST(RecurrenceRuleTest, JsonTextFormAndEquality)
{
    RecurrenceRule rule{RecurrenceType::weekly, {5, 1, 3}};
    EXPECT_EQ(rule.toJson(), QStringLiteral("{\"type\":\"weekly\",\"daysOfWeek\":[1,3,5]}"));
    EXPECT_EQ(RecurrenceRule::fromJson(rule.toJson()), rule);
    EXPECT_EQ(rule.toString(), QStringLiteral("RecurrenceRule(type: RecurrenceType.weekly, daysOfWeek: {1, 3, 5})"));
    EXPECT_EQ(qHash(rule), qHash(RecurrenceRule{RecurrenceType::weekly, {3, 5, 1}}));

    const RecurrenceRule none{};
    for (const char* text : {"", "[1]", "{\"type\":\"weekly\",\"daysOfWeek\":[1,\"2\"]}",
                             "{\"type\":\"weekly\",\"daysOfWeek\":[1.5]}", "{\"type\":\"weekly\",\"daysOfWeek\":5}"})
        EXPECT_EQ(RecurrenceRule::fromJson(QString::fromUtf8(text)), none) << text;
    EXPECT_EQ(RecurrenceRule::fromJson(QStringLiteral("{\"type\":\"hourly\",\"daysOfWeek\":[2,2]}")),
              (RecurrenceRule{RecurrenceType::none, {2}}));
}

TEST(RecurrenceRuleTest, NextOccurrenceStepsWholeDays)
{
    const QDateTime monday(QDate(2024, 3, 4), QTime(8, 0), Qt::UTC);
    const QDateTime friday(QDate(2024, 3, 8), QTime(23, 30), Qt::UTC);
    const QDateTime sunday(QDate(2024, 3, 10), QTime(9, 15), Qt::UTC);
    struct Case { RecurrenceRule rule; QDateTime from; QDateTime next; };
    const Case cases[] = {
        {{RecurrenceType::none, {}}, monday, monday},
        {{RecurrenceType::daily, {}}, friday, friday.addSecs(86400)},
        {{RecurrenceType::weekdays, {}}, friday, friday.addSecs(3 * 86400)},
        {{RecurrenceType::weekends, {}}, monday, monday.addSecs(5 * 86400)},
        {{RecurrenceType::weekends, {}}, sunday, sunday.addSecs(6 * 86400)},
        {{RecurrenceType::weekly, {1}}, monday, monday.addSecs(7 * 86400)},
        {{RecurrenceType::weekly, {3, 6}}, monday, monday.addSecs(2 * 86400)},
        {{RecurrenceType::weekly, {}}, monday, monday.addSecs(7 * 86400)},
        {{RecurrenceType::weekly, {0, 9}}, monday, monday.addSecs(7 * 86400)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rule.nextOccurrence(c.from), c.next) << c.rule.toString().toStdString();
}

// A batch's outcome is its two counts: the messages say why, and take no part in equality or hash.
TEST(BatchResultTest, CountsAloneMakeTheValue)
{
    const BatchResult one{3, 1, {QStringLiteral("Move #7: disk full")}};
    const BatchResult other{3, 1, {QStringLiteral("Rename #9: taken")}};
    EXPECT_EQ(one, other);
    EXPECT_EQ(qHash(one), qHash(other));
    EXPECT_NE(one, (BatchResult{3, 2, one.errors}));
    EXPECT_EQ(one.toString(), QStringLiteral("BatchResult(succeeded: 3, failed: 1)"));
    const qint64 many = qint64(1) << 33;
    EXPECT_EQ((BatchResult{many, 0, {}}).succeeded, many);
}
