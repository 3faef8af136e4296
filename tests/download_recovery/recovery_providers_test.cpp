// The wiring of the recovery services: the retention's jobs over a real download store and the
// backend's YouTube policy from the remote configuration.
#include "core/database/app_database.h"
#include "features/downloads/data/datasources/direct_download_workspace.h"
#include "features/downloads/data/datasources/download_local_data_source.h"
#include "features/downloads/data/datasources/download_recovery_providers.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_providers.h"
#include "features/downloads/data/datasources/yt_dlp_workspace.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Fixture for the retention jobs: a database file in the test's temp folder, the data source over
// it, and helpers that add downloads and give them real workspace folders.
class RetentionJobsTest : public test::TempEnvTest {
protected:
    void SetUp() override
    {
        // The data source is built from *database, so the database has to exist first.
        database = std::make_unique<db::AppDatabase>(db::AppDatabase::Options{.path = env.path("app.db")});
        local = std::make_shared<DownloadLocalDataSource>(*database);
    }

    // Adds a download and gives it its status and folder through the same updates the store offers
    // elsewhere. Each future is awaited before the next call, so the updates find the row in
    // place. An empty tempDir stands for a download without a folder.
    qint64 insert(DownloadStatus status, const QString& tempDir)
    {
        NewDownloadRow row;
        row.url = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
        row.sourceUrl = row.url;
        row.filename = QStringLiteral("T.mp4");
        row.savePath = env.path(QStringLiteral("save"));
        row.platform = QStringLiteral("youtube");
        row.downloadMethod = QStringLiteral("ytdlp");
        const qint64 id = test::awaitFuture(local->insertDownload(row));
        test::awaitFuture(local->updateDownloadStatus(id, status));
        test::awaitFuture(local->updateTempDirPath(id, tempDir));
        return id;
    }
    // Needs the id of a stored download, so callers insert the row first, with no folder, and
    // record the folder afterwards.
    QString workspaceFor(qint64 id) const
    {
        const QString ws = YtDlpWorkspace::create(id);
        // writeFile works from names relative to the environment root, so the workspace path is
        // converted first. The 1000 bytes come back as the job's size.
        env.writeFile(QDir(env.root()).relativeFilePath(QDir(ws).filePath(QStringLiteral("v.part"))), QByteArray(1000, 'x'));
        return ws;
    }

    // Declared before local so that it is destroyed after it: members go in reverse order.
    std::unique_ptr<db::AppDatabase> database;
    std::shared_ptr<DownloadLocalDataSource> local;
};

} // namespace

TEST_F(RetentionJobsTest, ListsProtectsAndDiscardsOnlyWhatIsStillEligible)
{
    QDir().mkpath(env.path(QStringLiteral("save")));
    // Three downloads cover the listing: a failed one with a folder, a running one with a folder,
    // and a completed one without.
    const qint64 failed = insert(DownloadStatus::failed, QString());
    const QString failedWs = workspaceFor(failed);
    test::awaitFuture(local->updateTempDirPath(failed, failedWs));
    const qint64 active = insert(DownloadStatus::downloading, QString());
    test::awaitFuture(local->updateTempDirPath(active, workspaceFor(active)));
    insert(DownloadStatus::completed, QString());

    const QList<RetainedWorkspace> jobs = test::awaitTask(MediaOutputRetentionJobs::list(local));
    ASSERT_EQ(jobs.size(), 2) << "downloads without a folder are not listed";
    // Dereferences the search result unchecked, so the id must be among the listed jobs. It
    // returns a copy, which callers may alter freely.
    const auto jobOf = [&](qint64 id) { return *std::find_if(jobs.begin(), jobs.end(), [id](const auto& j) { return j.downloadId == id; }); };
    EXPECT_FALSE(jobOf(failed).isProtected);
    EXPECT_EQ(jobOf(failed).bytes, 1000);
    EXPECT_TRUE(jobOf(active).isProtected);

    // Each row alters one field of the listed job, and the job must then no longer match the
    // store. Ten seconds taken off recordUpdatedAt make the listing look older than the record's
    // last change; id 999 belongs to no stored row.
    const struct {
        const char* what;
        std::function<void(RetainedWorkspace&)> change;
        bool eligible;
    } cases[] = {
        {"as listed", [](RetainedWorkspace&) {}, true},
        {"changed since listing", [](RetainedWorkspace& j) { j.recordUpdatedAt = j.recordUpdatedAt.addSecs(-10); }, false},
        {"another folder now", [](RetainedWorkspace& j) { j.folder += QStringLiteral("-old"); }, false},
        {"a deleted download", [](RetainedWorkspace& j) { j.downloadId = 999; }, false},
    };
    for (const auto& c : cases) {
        // A new copy for each row, so that changes do not add up.
        RetainedWorkspace job = jobOf(failed);
        c.change(job);
        EXPECT_EQ(test::awaitTask(MediaOutputRetentionJobs::eligible(local, job)), c.eligible) << c.what;
    }
    // Unaltered since listing and still refused, because the download is running.
    EXPECT_FALSE(test::awaitTask(MediaOutputRetentionJobs::eligible(local, jobOf(active))));

    // Only the download's own folders are ever deleted.
    RetainedWorkspace stranger = jobOf(failed);
    // The save folder exists and the id is valid, so the folder's not being the download's own is
    // what has to stop the deletion.
    stranger.folder = env.path(QStringLiteral("save"));
    EXPECT_FALSE(test::awaitTask(MediaOutputRetentionJobs::discard(local, stranger)));
    EXPECT_TRUE(QFileInfo(env.path(QStringLiteral("save"))).isDir());
    EXPECT_TRUE(test::awaitTask(MediaOutputRetentionJobs::discard(local, jobOf(failed))));
    EXPECT_FALSE(QFileInfo::exists(failedWs));

    // The same download id, now with the folder of a direct download: discard has to recognise
    // both kinds of workspace as the download's own.
    const DirectDownloadWorkspace direct =
        DirectDownloadWorkspace::open(false, failed, QStringLiteral("T.mp4"), std::nullopt, env.path(QStringLiteral("save")));
    RetainedWorkspace directJob = jobOf(failed);
    directJob.folder = direct.folder();
    EXPECT_TRUE(test::awaitTask(MediaOutputRetentionJobs::discard(local, directJob)));
    EXPECT_FALSE(QFileInfo::exists(direct.folder()));
}

// A line appears when bytes were reclaimed or the pass was incomplete; either is enough. The
// reclaimed amount is before minus after, 500 - 200 = 300.
TEST(RetentionReportTest, LogsOnlyReclaimedOrIncompletePasses)
{
    RetentionReport quiet;
    quiet.bytesBefore = quiet.bytesAfter = 500;
    EXPECT_FALSE(MediaOutputRetentionJobs::reportLine(quiet));
    RetentionReport reclaimed = quiet;
    reclaimed.bytesAfter = 200;
    reclaimed.protectedOrUnresolved = 2;
    EXPECT_EQ(MediaOutputRetentionJobs::reportLine(reclaimed),
              QStringLiteral("Media temp maintenance: reclaimed 300 bytes; protected/unresolved jobs=2; complete=true"));
    // Reclaims nothing, so the missing completion alone brings out the line, with 0 bytes.
    RetentionReport over = quiet;
    over.complete = false;
    EXPECT_EQ(MediaOutputRetentionJobs::reportLine(over),
              QStringLiteral("Media temp maintenance: reclaimed 0 bytes; protected/unresolved jobs=0; complete=false"));
}

TEST(RemoteYouTubePolicyTest, OnlyOneValidEntryCounts)
{
    // The entry's value is JSON held as text and goes through the policy parser, which can refuse
    // it.
    const RemoteConfigResponse policy{QStringLiteral("youtube_download_policy_v1"),
                                      QStringLiteral(R"({"revision":4,"anonymous_first":false,"hls_fallback_enabled":true,"player_clients":["web"]})")};
    const RemoteConfigResponse other{QStringLiteral("something_else"), QStringLiteral("{}")};
    const RemoteConfigResponse broken{QStringLiteral("youtube_download_policy_v1"), QStringLiteral(R"({"revision":0})")};
    const QString version = QStringLiteral("2023.03.04");

    // The unrelated entry is passed over rather than spoiling the list. The flag after the list
    // decides the source: true gives remoteFresh, false gives remoteStale.
    const auto fresh = youTubePolicyFromRemoteConfig({other, policy}, true, version);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->revision, 4);
    EXPECT_EQ(fresh->source, YouTubePolicySource::remoteFresh);
    EXPECT_EQ(youTubePolicyFromRemoteConfig({policy}, false, version)->source, YouTubePolicySource::remoteStale);
    // Even two identical entries are refused; neither the first nor the last one wins.
    EXPECT_FALSE(youTubePolicyFromRemoteConfig({policy, policy}, true, version)) << "two entries count as none";
    // The key matches but revision 0 is not valid, so the result is empty, just as when the key is
    // absent.
    EXPECT_FALSE(youTubePolicyFromRemoteConfig({broken}, true, version));
    EXPECT_FALSE(youTubePolicyFromRemoteConfig({other}, true, version));
}
