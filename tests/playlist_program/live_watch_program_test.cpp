// A watched live stream as a user meets it in the real program: an execution that watches an
// announced stream (as the source dialog accepts one) waits on home while the stream is upcoming,
// downloads once a later look finds it live, and after a SIGKILL of the program before the
// download's first byte is given back to the watch once and downloads after the restart. The
// stand-in yt-dlp answers the looks (upcoming, then live) and hands the download to Debian's
// yt-dlp with a clip served on 127.0.0.1. Time is not driven: the execution is seeded due at once,
// and an upcoming stream less than a quarter of an hour away is looked at again after 30 s plus
// its id's bucket, which is 0 for the id used here.
#include "core/database/app_database.h"
#include "features/settings/domain/entities/format_preset_extended.h"
#include "features/source_execution/data/source_execution_repository.h"
#include "features/source_execution/domain/live_watch_cadence_policy.h"
#include "support/program_brands.h"
#include "support/await.h"
#include "support/playlist_program_fixture.h"
#include "support/test_media.h"
#include "support/test_paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tarvo::test;

const QString kStream = QStringLiteral("live40");

class LiveWatchProgram : public PlaylistProgramTest {
protected:
    void screenshot(const QString& step) { PlaylistProgramTest::screenshot(QStringLiteral("live_watch_program"), step); }
    QString rows()
    {
        return runAtspiDriver({QStringLiteral("rows"), QStringLiteral("Downloads")}, programEnvironment()).output;
    }
    // Whether the stand-in has been asked for the stream's download (not a look at it).
    int downloadCalls() const
    {
        QFile log(env.path(QStringLiteral("yt-dlp.jsonl")));
        int calls = 0;
        if (log.open(QIODevice::ReadOnly))
            for (const QByteArray& line : log.readAll().split('\n'))
                // Analyses ask for the record alone, in either spelling; the rest are downloads.
                if (line.contains(kStream.toUtf8()) && !line.contains("--dump-json") && !line.contains("\"-J\""))
                    ++calls;
        return calls;
    }
    // The watch as acceptance stores it for a stream the source dialog was told to watch.
    bool seedWatch()
    {
        auto database = std::make_shared<tarvo::db::AppDatabase>(tarvo::db::AppDatabase::Options{.path = this->database()});
        tarvo::SourceExecutionRepository repository(database);
        tarvo::SourceExecutionAcceptance a;
        a.executionId = QStringLiteral("exec-live");
        a.submissionId = QStringLiteral("sub-live");
        a.sourceKind = tarvo::SourceKind::singleMedia;
        a.sourcePlatform = tarvo::VideoPlatform::youtube;
        a.canonicalSourceId = kStream;
        a.sourceUrl = QStringLiteral("https://www.youtube.com/watch?v=") + kStream;
        a.title = QStringLiteral("Launch stream");
        a.uploader = QStringLiteral("Test Channel");
        a.defaultPresetJson = tarvo::FormatPresetExtended{}.toJsonText();
        a.organization.destinationPath = env.path(QStringLiteral("home/Downloads"));
        a.requestedAction = tarvo::SourceExecutionRequestedAction::watchLive;
        tarvo::SourceExecutionAcceptedItem item;
        item.platform = tarvo::VideoPlatform::youtube;
        item.canonicalMediaId = kStream;
        item.rawUrl = a.sourceUrl;
        item.canonicalUrl = a.sourceUrl;
        item.title = QStringLiteral("Launch stream");
        item.author = QStringLiteral("Test Channel");
        item.triggerKind = tarvo::SourceExecutionTriggerKind::liveWatch;
        item.liveStatus = QStringLiteral("is_upcoming");
        a.items << item;
        return awaitFuture(repository.acceptExplicit(a)).executionId == a.executionId;
    }
    void writeAnswers(const QStringList& statuses)
    {
        QFile file(liveAnswersFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{kStream, QJsonArray::fromStringList(statuses)}}).toJson());
    }
};

} // namespace

TEST_P(LiveWatchProgram, AWatchedStreamWaitsOnHomeDownloadsOnceLiveAndIsRecoveredOnceAfterAKill)
{
    if (runInside())
        return;
    ASSERT_EQ(tarvo::LiveWatchCadencePolicy::stableBucket(kStream), 0);

    TestHttpServer media;
    ASSERT_TRUE(serveClips(media, TestMedia::mp4(2), {kStream}));
    writeAnswers({QStringLiteral("is_upcoming"), QStringLiteral("is_live")});
    {
        QFile hold(holdFile());
        ASSERT_TRUE(hold.open(QIODevice::WriteOnly));
    }

    // A first run makes the database; the watch is written into it as acceptance would.
    {
        QProcess first;
        startProgram(first);
        quitProgram(first);
    }
    if (HasFatalFailure())
        return;
    ASSERT_FALSE(database().isEmpty());
    ASSERT_TRUE(seedWatch());

    QProcess tarvo;
    startProgram(tarvo);
    if (HasFatalFailure())
        return;
    // The first look finds the stream upcoming: it waits, one row on home.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return count("SELECT COUNT(*) FROM playlist_execution_items WHERE live_status = 'is_upcoming' AND "
                         "last_probe_at IS NOT NULL AND next_probe_at > last_probe_at") == 1;
        },
        60000))
        << executionState();
    EXPECT_EQ(count("SELECT COUNT(*) FROM downloads"), 0);
    // The waiting row shows while nothing is downloaded yet, on every brand's list (paged or not).
    QString shown;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            shown = rows();
            return shown.contains(QStringLiteral("Launch stream")) && count("SELECT COUNT(*) FROM downloads") == 0;
        },
        60000))
        << shown.toStdString();
    screenshot(QStringLiteral("1-waiting"));
    ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("Dark")}), 0);
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Light"), QStringLiteral("30")}), 0);
    screenshot(QStringLiteral("2-waiting-dark"));

    // The next look, about 30 s on, finds it live: its download starts (held before its first byte).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return downloadCalls() >= 1 &&
                   count("SELECT COUNT(*) FROM playlist_execution_items i JOIN downloads d ON d.id = i.download_id "
                         "WHERE i.live_status = 'is_live' AND i.state IN ('queued', 'downloading') AND "
                         "d.downloaded_bytes = 0") == 1;
        },
        90000))
        << executionState();
    screenshot(QStringLiteral("3-live-download-started-dark"));

    // Killed before any data: the restart gives the stream back to the watch once, and the next
    // look downloads it.
    tarvo.kill();
    tarvo.waitForFinished(10000);
    QFile::remove(holdFile());

    QProcess again;
    startProgram(again);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return count("SELECT COUNT(*) FROM playlist_execution_items WHERE state = 'completed'") == 1; }, 120000))
        << executionState();
    EXPECT_EQ(count("SELECT abnormal_death_count FROM playlist_execution_items"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM playlist_execution_items WHERE archive_fallback_state = 'startup_kill_recovery'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM playlist_execution_sessions WHERE state = 'completed'"), 1) << executionState();
    EXPECT_EQ(count("SELECT COUNT(*) FROM downloads WHERE status = 'completed'"), 1) << executionState();
    EXPECT_EQ(downloadCalls(), 2);
    screenshot(QStringLiteral("4-completed-dark"));
    ASSERT_EQ(drive({QStringLiteral("click"), QStringLiteral("Light")}), 0);
    ASSERT_EQ(drive({QStringLiteral("wait"), QStringLiteral("Dark"), QStringLiteral("30")}), 0);
    screenshot(QStringLiteral("5-completed"));
    quitProgram(again);

    EXPECT_EQ(checkedMediaFiles(), 1);
}

INSTANTIATE_TEST_SUITE_P(EachBrand, LiveWatchProgram,
                         tarvo::test::programBrandsWithRoadsOfTheirOwn(),
                         playlistProgramBrandName);
