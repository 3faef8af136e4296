// The search repository through the real native library and a fake yt-dlp: counts and page ranges
// as they reach yt-dlp, trending's JSON lines (a failing exit with output, built URLs, thumbnail
// preference, "//" addresses, a null address) and a hung run that is ended at its time-out.

#include "bridge/native_lib.h"
#include "bridge/native_library.h"
#include "features/youtube_search/data/youtube_search_repository.h"
#include "support/await.h"
#include "support/temp_environment.h"
#include "support/test_paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Sends searches and trending requests through the native library to a fake yt-dlp and checks both
// the results and the arguments the fake was started with. Environment variables steer the fake,
// and it logs its arguments to a file, one JSON array per run. Child processes inherit the
// environment at their start, so a variable has to be set before the request it is meant for.
// Refused requests are recognised by the log not growing.
QString searchFake() { return fixturesDir() + QStringLiteral("/youtube_search/fake-yt-dlp"); }

class YouTubeSearchRepositoryTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        // The library is bound once per process, whereas SetUp runs before each test; the static
        // flag carries that over between fixtures.
        static bool bound = false;
        if (!bound) {
            awaitTask(NativeLib::instance().init(NativeExternalLibrary::open(nativeLibraryPath())));
            bound = true;
        }
        qputenv("FAKE_YTDLP_LOG", env.path("runs.jsonl").toUtf8());
    }
    void TearDown() override
    {
        // The variables belong to the whole process, so one left behind, such as the sleep, would
        // change how the fake behaves in later tests.
        for (const char* name : {"FAKE_YTDLP_LOG", "FAKE_TRENDING_LINES", "FAKE_TRENDING_EXIT", "FAKE_TRENDING_STDERR",
                                 "FAKE_TRENDING_SLEEP"})
            qunsetenv(name);
        TempEnvTest::TearDown();
    }
    QList<QStringList> runs() const
    {
        QList<QStringList> all;
        QFile file(env.path("runs.jsonl"));
        // Before the first run there is no log yet; that reads as an empty list, so counts start
        // at 0.
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    all << QVariant(QJsonDocument::fromJson(line).array().toVariantList()).toStringList();
        return all;
    }
    // Returns the argument that follows the name, or a null string if the name is absent or comes
    // last. A "--name=value" form would not be found.
    static QString option(const QStringList& args, const QString& name)
    {
        const qsizetype i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
    }
    void trendingLines(const QStringList& lines)
    {
        QFile file(env.path("trending.jsonl"));
        // A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines.join('\n').toUtf8());
        // The file is closed when it goes out of scope on return, so its content is complete
        // before a run can read it.
        qputenv("FAKE_TRENDING_LINES", env.path("trending.jsonl").toUtf8());
    }

    YouTubeSearchRepository repository{searchFake(), std::nullopt};
};

TEST_F(YouTubeSearchRepositoryTest, CountsAndPageRangesReachYtDlpAsBounded)
{
    struct Case {
        int start;
        int end;
        bool runs;
    };
    // The range counts from 1 and includes both ends, so 1 to 51 is 51 entries, the widest one
    // accepted. The others are one too wide, start below 1, and end before they start.
    for (const Case& c : {Case{1, 51, true}, Case{1, 52, false}, Case{0, 10, false}, Case{10, 9, false}}) {
        const qsizetype before = runs().size();
        const auto page = awaitTask(repository.searchPage("https://www.youtube.com/results?search_query=x", c.start, c.end));
        EXPECT_EQ(page.isSuccess(), c.runs) << c.start << "-" << c.end;
        // A refused range must be caught before a process is started, not merely reported as a
        // failure afterwards.
        EXPECT_EQ(runs().size() - before, c.runs ? 1 : 0);
        if (c.runs) {
            EXPECT_EQ(page.dataOrNull()->size(), 51);
            EXPECT_EQ(option(runs().last(), "--playlist-items"), "1:51");
        } else {
            EXPECT_EQ(page.exceptionOrNull()->message(), "Invalid YouTube search page range");
        }
    }
    // A count outside the limits is moved to the nearest one, whereas a page range outside them is
    // an error.
    const auto none = awaitTask(repository.search("cats", 0));
    ASSERT_TRUE(none.isSuccess());
    EXPECT_EQ(none.dataOrNull()->size(), 1) << "0 asks for 1";
    EXPECT_TRUE(runs().last().contains("ytsearch1:cats"));
    const auto many = awaitTask(repository.search("cats", 100));
    EXPECT_EQ(many.dataOrNull()->size(), 50) << "100 asks for 50";
    EXPECT_TRUE(runs().last().contains("ytsearch50:cats"));
    const YouTubeSearchResult first = many.dataOrNull()->first();
    EXPECT_EQ(first.thumbnail, QStringLiteral("https://i.ytimg.com/vi/vid00000001/default.jpg"))
        << "a protocol-relative picture gets https";
    EXPECT_EQ(first.durationSeconds, 101);

    // The query is form-encoded: a space becomes "+" and "=" becomes "%3D", so it cannot be taken
    // for a separator in the address.
    EXPECT_EQ(YouTubeSearchRepository::channelResultsUrl("a b=c"),
              "https://www.youtube.com/results?search_query=a+b%3Dc&sp=EgIQAg%3D%3D");
    const auto channels = awaitTask(repository.searchChannels("a b", 20));
    ASSERT_TRUE(channels.isSuccess());
    // Channel searches read a results page, so the count arrives as a range of items and not as a
    // "ytsearch20:" prefix.
    EXPECT_EQ(option(runs().last(), "--playlist-items"), "1:20");
}

TEST_F(YouTubeSearchRepositoryTest, TrendingParsesItsLinesEvenAfterAFailingExit)
{
    // Seven lines go in, as the two adjacent literals of the third entry join into one. The
    // indented line is still read as JSON, so its channel is dropped for being a channel and not
    // for its spaces.
    trendingLines({R"({"id": "PLlist", "_type": "playlist", "title": "A list"})",
                   R"(  {"id": "UCchan", "ie_key": "YoutubeTab", "title": "A channel"})",
                   R"({"id": "other", "ie_key": "YoutubeTab", "title": "Tab video", "duration": 12.9, )"
                   R"("thumbnails": [{"url": "https://a/low.jpg", "preference": -1}, {"url": "//a/high.jpg", "preference": 5}]})",
                   R"([download] not a result)", R"({"id": "badtitle", "title": 7})", R"({"id": "untitled"})",
                   R"({"id": "nulled", "url": null, "webpage_url": null, "title": "No address"})"});
    // A failing exit alone does not make the request fail as long as the output held results.
    qputenv("FAKE_TRENDING_EXIT", "1");
    const auto listed = awaitTask(repository.trending());
    ASSERT_TRUE(listed.isSuccess()) << listed.exceptionOrNull()->message().toStdString();
    QStringList urls;
    for (const YouTubeSearchResult& r : *listed.dataOrNull())
        urls << r.url;
    // Two entries share the same ie_key, yet only UCchan is dropped, so that key alone does not
    // mark a channel. A missing title is tolerated, but one of the wrong type costs the whole
    // line.
    EXPECT_EQ(urls, (QStringList{"https://www.youtube.com/playlist?list=PLlist", "https://www.youtube.com/watch?v=other",
                                 "https://www.youtube.com/watch?v=untitled", "https://www.youtube.com/watch?v=nulled"}))
        << "the channel is dropped, the numbered title skipped, a null address built from the id";
    const YouTubeSearchResult tab = listed.dataOrNull()->at(1);
    // The fraction is cut off, not rounded: 12.9 becomes 12.
    EXPECT_EQ(tab.durationSeconds, 12);
    // Preference 5 wins over -1 although it is listed second, and its "//" address gains https.
    EXPECT_EQ(tab.thumbnail, QStringLiteral("https://a/high.jpg"));
    EXPECT_TRUE(listed.dataOrNull()->at(2).title.isEmpty());
    const QStringList args = runs().last();
    EXPECT_EQ(args.last(), "https://www.youtube.com/hashtag/trending");
    EXPECT_EQ(option(args, "--playlist-end"), "30");

    // The exit code is still 1 from above; with no lines left to return, the failure now shows and
    // carries the error output.
    qunsetenv("FAKE_TRENDING_LINES");
    qputenv("FAKE_TRENDING_STDERR", "ERROR: blocked");
    const auto failed = awaitTask(repository.trending());
    ASSERT_TRUE(failed.isFailure());
    EXPECT_EQ(failed.exceptionOrNull()->message(), "YouTube trending failed: ERROR: blocked");
}

TEST_F(YouTubeSearchRepositoryTest, AHungTrendingRunIsEndedAtItsTimeOut)
{
    // The program's limit is half a minute; the ending is the same at a shorter one.
    const YouTubeSearchRepository limited(searchFake(), std::nullopt, systemClock(), {}, {}, std::chrono::seconds(2));
    // Longer than both the 2-second limit and the 90-second wait below, so a run that was never
    // ended could not finish by itself and pass for one that was.
    qputenv("FAKE_TRENDING_SLEEP", "120");
    // Other tests may run the same fake at the same time: this run's processes carry a mark of
    // their own in their environment.
    const QByteArray mark = "TARVO_HUNG_TRENDING_RUN=" + QByteArray::number(QCoreApplication::applicationPid());
    // Set in this process so that the run inherits it. Taking it away after the wait does not
    // change the copy a child already holds.
    qputenv("TARVO_HUNG_TRENDING_RUN", QByteArray::number(QCoreApplication::applicationPid()));
    const auto hung = awaitTask(limited.trending(), std::chrono::seconds(90));
    qunsetenv("TARVO_HUNG_TRENDING_RUN");
    ASSERT_TRUE(hung.isFailure());
    EXPECT_TRUE(hung.exceptionOrNull()->message().contains("YouTube trending timeout"))
        << hung.exceptionOrNull()->message().toStdString();
    // No process of this machine still runs the fake.
    bool running = false;
    // On Linux each process has a numbered folder here. Folders of other kinds have no cmdline
    // file, so opening it fails and they are passed over.
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid == QString::number(QCoreApplication::applicationPid()))
            continue;
        QFile cmdline(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        QFile environment(QStringLiteral("/proc/") + pid + QStringLiteral("/environ"));
        // The path is searched for within the command line, since a script's interpreter may stand
        // before it. The environment is split at its zero bytes and compared by whole entries, so
        // a mark ending in 12 does not match one ending in 123.
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(searchFake().toUtf8())
            && environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(mark))
            running = true;
    }
    EXPECT_FALSE(running) << "no yt-dlp is left running";
}

} // namespace
} // namespace tarvo::test
