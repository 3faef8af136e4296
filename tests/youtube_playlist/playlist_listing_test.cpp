// The playlist listing through the real native library: a fake yt-dlp replays a recorded 45-entry
// playlist by range (and one that sleeps trips the guard on a fake clock); Debian's yt-dlp lists a
// page of three clips served from 127.0.0.1. Then the records' derived texts.

#include "core/l10n/localization.h"
#include "bridge/native_lib.h"
#include "bridge/native_library.h"
#include "core/errors/general_errors.h"
#include "features/youtube_playlist/data/youtube_playlist_repository.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/native_binding.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

namespace {

const QString kRecorded = QStringLiteral("https://www.youtube.com/playlist?list=PLrecorded45");

QString fakeYtDlp() { return fixturesDir() + QStringLiteral("/youtube_playlist/fake-yt-dlp"); }

class PlaylistListingTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        // Listings go through the native library, so it is bound before the body of each test
        // runs.
        bindNativeLibraryOnce();
    }

    // Gives the argument that follows the first occurrence of the name. A missing option and one
    // without a value both give an empty string, so a test that an option is absent has to search
    // the arguments themselves.
    QString option(const QStringList& args, const QString& name)
    {
        const qsizetype i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
    }
};

TEST_F(PlaylistListingTest, RangesOfARecordedPlaylistMapEntryByEntry)
{
    // Counts are written in the language on show.
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    YouTubePlaylistRepository repository(fakeYtDlp(), QStringLiteral("firefox"), std::nullopt);
    // A start of 0 means the beginning of the playlist: the answer opens with vid00001 and holds
    // 20 entries, while videoCount keeps the total of 45.
    const Result<PlaylistListing> first = awaitTask(repository.getPlaylistInfo(kRecorded, 0, 20));
    ASSERT_TRUE(first.isSuccess());
    const PlaylistInfo info = first.dataOrNull()->first;
    EXPECT_EQ(info.id, "PLrecorded45");
    EXPECT_EQ(info.videoCount, 45);
    EXPECT_EQ(info.uploaderId, QStringLiteral("@recorded"));
    EXPECT_EQ(info.highQualityThumbnail(), QStringLiteral("https://i.ytimg.com/pl/hqdefault.jpg"));
    // This refers into the result held by first, which therefore has to stay alive while the
    // entries are read.
    const QList<PlaylistVideo>& videos = first.dataOrNull()->second;
    ASSERT_EQ(videos.size(), 20);
    EXPECT_EQ(videos[0].id, "vid00001");
    EXPECT_EQ(videos[0].url, "https://www.youtube.com/watch?v=vid00001");
    EXPECT_EQ(videos[0].durationSeconds, 65);
    EXPECT_EQ(videos[0].viewCount, 1500);
    EXPECT_EQ(videos[0].formattedViewCount(), "1.5K views");
    EXPECT_EQ(videos[0].highQualityThumbnail(), QStringLiteral("https://img.youtube.com/vi/vid00001/hqdefault.jpg"))
        << "the entry's own still, whatever the listing pointed at";
    EXPECT_EQ(videos[2].releaseTimestamp, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)) << "0 is a time, not absent";
    EXPECT_FALSE(videos[1].releaseTimestamp);
    EXPECT_FALSE(videos[8].durationSeconds) << "an absent field keeps its entry";
    EXPECT_EQ(videos[6].availability, QStringLiteral("private"));

    // The range reaches past the end: of positions 41 to 60 just 41 to 45 exist, and the shorter
    // answer is still a success.
    const Result<PlaylistListing> last = awaitTask(repository.getPlaylistInfo(kRecorded, 41, 60));
    ASSERT_TRUE(last.isSuccess());
    ASSERT_EQ(last.dataOrNull()->second.size(), 5);
    EXPECT_EQ(last.dataOrNull()->second.first().id, "vid00041");
    EXPECT_EQ(last.dataOrNull()->first.videoCount, 45) << "the reported total, not the entries returned";
}

TEST_F(PlaylistListingTest, CookiesComeFromTheGivenAuthenticationOrTheDefaultBrowser)
{
    const QString log = env.path("runs.jsonl");
    // Each run of the fake writes its arguments to this file as one JSON array per line. The
    // variable has to be set before the first listing.
    qputenv("FAKE_YTDLP_LOG", log.toUtf8());
    YouTubePlaylistRepository repository(fakeYtDlp(), QStringLiteral("firefox"), std::nullopt);
    // The order of these three calls fixes the meaning of args[0] to args[2] below: no
    // authentication given, an empty one, and one with a cookie file and a browser, plus a proxy.
    ASSERT_TRUE(awaitTask(repository.getPlaylistInfo(kRecorded, 1, 2)).isSuccess());
    ASSERT_TRUE(awaitTask(repository.getPlaylistInfo(kRecorded, 1, 2, PlaylistAuthentication{})).isSuccess());
    ASSERT_TRUE(awaitTask(repository.getPlaylistInfo(
                              kRecorded, 1, 2, PlaylistAuthentication{env.path("cookies.txt"), QString("chrome")},
                              QStringLiteral("http://127.0.0.1:3128")))
                    .isSuccess());
    // The variable belongs to the whole process, so it is removed once the three runs are over;
    // later tests then do not write to this log.
    qunsetenv("FAKE_YTDLP_LOG");
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QStringList> args;
    // Splitting at line ends leaves an empty piece after the last one, which would otherwise count
    // as a run without arguments.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            args << QVariant(QJsonDocument::fromJson(line).array().toVariantList()).toStringList();
    ASSERT_EQ(args.size(), 3);
    EXPECT_EQ(option(args[0], "--cookies-from-browser"), "firefox");
    EXPECT_EQ(option(args[0], "--playlist-items"), "1:2");
    EXPECT_FALSE(args[1].contains("--cookies-from-browser")) << "a given authentication without a browser means none";
    EXPECT_EQ(option(args[2], "--cookies-from-browser"), "chrome");
    EXPECT_EQ(option(args[2], "--cookies"), env.path("cookies.txt"));
    EXPECT_EQ(option(args[2], "--proxy"), "http://127.0.0.1:3128");
}

TEST_F(PlaylistListingTest, FailuresAreResultsWithTheirCause)
{
    YouTubePlaylistRepository repository(fakeYtDlp(), std::nullopt, std::nullopt);
    const Result<PlaylistListing> far =
        awaitTask(repository.getPlaylistInfo(kRecorded + QStringLiteral("&far-future=1"), 0, 20));
    ASSERT_TRUE(far.isFailure());
    // The RangeError is not thrown at the caller: it comes back as a failed result, its kind kept
    // in the text behind the common prefix.
    EXPECT_TRUE(far.exceptionOrNull()->message().startsWith("Playlist fetch failed: RangeError: "))
        << far.exceptionOrNull()->message().toStdString();

    YouTubePlaylistRepository missing(env.path("no-such-yt-dlp"), std::nullopt, std::nullopt);
    const Result<PlaylistListing> gone = awaitTask(missing.getPlaylistInfo(kRecorded, 0, 20));
    ASSERT_TRUE(gone.isFailure());
    // Just the prefix is compared, so the wording of the cause for a binary that cannot be started
    // is left open.
    EXPECT_TRUE(gone.exceptionOrNull()->message().startsWith("Playlist fetch failed: "));
}

TEST_F(PlaylistListingTest, ASleepingListingTripsTheGuardOnTheInjectedClock)
{
    // The guard measures its time on this clock, which moves by advance alone, while the fake
    // yt-dlp sleeps in real time. The test can so pass the limit without waiting for it.
    auto clock = std::make_shared<FakeClock>();
    YouTubePlaylistRepository repository(fakeYtDlp(), std::nullopt, std::nullopt, clock);
    struct Box {
        bool done = false;
        Result<PlaylistListing> result;
    };
    // The box is shared between the test and the coroutine, which takes its pointer by value, so
    // there is still a place to write the answer if an assertion ends the test early.
    auto box = std::make_shared<Box>();
    auto run = [](const YouTubePlaylistRepository& r, std::shared_ptr<Box> out) -> QCoro::Task<> {
        out->result = co_await r.getPlaylistInfo(QStringLiteral("https://www.youtube.com/playlist?list=sleep"), 0, 20);
        out->done = true;
    };
    // The returned task is dropped, which does not stop a QCoro coroutine. It runs at once up to
    // its first wait, so the guard is already pending on the clock in the next line.
    run(repository, box);
    EXPECT_EQ(clock->pendingCalls(), 1);
    // The two steps enclose the limit: after 61 seconds the listing must still be waiting, after
    // 62 it must have given up.
    clock->advance(61s);
    // The event loop runs for a moment so that an early timeout would be delivered and seen;
    // checking at once could miss it.
    QTest::qWait(50);
    EXPECT_FALSE(box->done) << "the guard has not run out";
    clock->advance(1s);
    // Advancing the clock is not enough by itself: the coroutine may need the event loop to
    // resume, so events are processed until it is done, for at most 10 seconds of real time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->done; }, 10000));
    ASSERT_TRUE(box->result.isFailure());
    EXPECT_EQ(box->result.exceptionOrNull()->message(),
              "Playlist fetch failed: Exception: Playlist extraction timeout");
    // The late answer of the native call is dropped; let it end before the next test.
    QTest::qWait(3500);
}

TEST_F(PlaylistListingTest, DebiansYtDlpListsAPageOfThreeClips)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    const QString clip = TestMedia::mp4(1, QSize(64, 48));
    ASSERT_FALSE(clip.isEmpty());
    // The page and its clips have to be served before the listing starts, because yt-dlp fetches
    // them during the call.
    for (const char* name : {"/a.mp4", "/b.mp4", "/c.mp4"})
        server.routeFile(QString::fromLatin1(name), clip, "video/mp4");
    server.routeBytes("/page", "<html><head><title>Three clips</title></head><body><video src=\"/a.mp4\"></video>"
                               "<video src=\"/b.mp4\"></video><video src=\"/c.mp4\"></video></body></html>",
                      "text/html");
    YouTubePlaylistRepository repository(QStringLiteral("/usr/bin/yt-dlp"), std::nullopt, std::nullopt);
    const Result<PlaylistListing> page = awaitTask(repository.getPlaylistInfo(server.url("/page").toString(), 0, 20));
    ASSERT_TRUE(page.isSuccess()) << page.exceptionOrNull()->message().toStdString();
    EXPECT_EQ(page.dataOrNull()->first.title, "Three clips");
    QStringList ids;
    for (const PlaylistVideo& v : page.dataOrNull()->second)
        ids << v.id;
    // The ids are made of the page's name and the position on it, not of the clips' file names, so
    // they also show that the page's order is kept.
    EXPECT_EQ(ids, QStringList({"page-1", "page-2", "page-3"}));
}

// The records are plain values, so this test needs neither the temporary environment nor the
// native library.
TEST(PlaylistRecords, DerivedTextsAndTimes)
{
    // Counts are written in the language on show.
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    PlaylistVideo v;
    v.id = "abc";
    // Hours appear once there is a full one, and minutes always take two digits after them: 3725 =
    // 1 * 3600 + 2 * 60 + 5 gives 1:02:05, while 65 gives 01:05.
    const QList<std::pair<qint64, QString>> durations{{0, "00:00"}, {65, "01:05"}, {3600, "1:00:00"}, {3725, "1:02:05"}};
    for (const auto& [seconds, text] : durations) {
        v.durationSeconds = seconds;
        EXPECT_EQ(v.formattedDuration(), text);
    }
    // Below 1000 the number is written in full; above, it is divided and keeps one decimal, even a
    // zero. 2345678901 / 1000000000 is about 2.35 and shows as 2.3B; it also exceeds a signed
    // 32-bit integer.
    const QList<std::pair<qint64, QString>> views{
        {999, "999 views"}, {1500, "1.5K views"}, {1000000, "1.0M views"}, {2345678901, "2.3B views"}};
    for (const auto& [count, text] : views) {
        v.viewCount = count;
        EXPECT_EQ(v.formattedViewCount(), text);
    }
    // An absent value gives an empty text, unlike a duration of 0, which reads 00:00.
    v.durationSeconds.reset();
    v.viewCount.reset();
    EXPECT_EQ(v.formattedDuration(), "");
    EXPECT_EQ(v.formattedViewCount(), "");
    // The id alone does not yield a picture; once a thumbnail is set, it is returned unchanged.
    EXPECT_FALSE(v.highQualityThumbnail());
    v.thumbnail = "https://cdn.example/p.jpg";
    EXPECT_EQ(v.highQualityThumbnail(), v.thumbnail);

    EXPECT_EQ(YouTubePlaylistRepository::timestampFromSeconds(1700000000),
              QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    EXPECT_FALSE(YouTubePlaylistRepository::timestampFromSeconds(std::nullopt));
    // The largest value divided by 999 is about 9.2326e15; times 1000 that is 9.2326e18, just
    // above the 64-bit limit of about 9.2234e18. The range must be checked before multiplying.
    EXPECT_THROW(YouTubePlaylistRepository::timestampFromSeconds(std::numeric_limits<qint64>::max() / 999),
                 RangeError)
        << "seconds times 1000 would wrap";
    // In milliseconds this is -9e15, which fits easily into 64 bits, so the accepted range is
    // narrower than what the integer can hold.
    EXPECT_THROW(YouTubePlaylistRepository::timestampFromSeconds(-9'000'000'000'000), RangeError);

    PlaylistInfo info;
    info.id = "PL1";
    info.title = "T";
    info.webpageUrl = "u";
    // Absent fields are written as null instead of being left out.
    EXPECT_EQ(info.toString(), "PlaylistInfo(id: PL1, title: T, uploader: null, uploaderId: null, thumbnail: null, "
                               "description: null, videoCount: null, webpageUrl: u)");
    PlaylistInfo same = info;
    EXPECT_EQ(same, info);
    // Equal records must have equal hashes, or a QSet or QHash would fail to find one by its copy.
    EXPECT_EQ(qHash(same), qHash(info));
}

} // namespace
