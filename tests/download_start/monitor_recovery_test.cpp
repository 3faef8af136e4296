// What the monitor makes of a failed YouTube attempt: locator refreshes on the same workspace, one
// isolated HLS fallback, an authentication switch that keeps the first failure, and the terminal
// failure with its report.
#include "download_start/scripted_engine.h"
#include "features/downloads/domain/usecases/start_download_use_case.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

class MonitorRecoveryTest : public test::ScriptedRepositoryTest {
protected:
    MonitorRecoveryTest()
    {
        StartDownloadDependencies deps = startDependencies();
        deps.onDownloadFailure = [this](DownloadFailureReport r) { reports << r; };
        useCase = std::make_unique<StartDownloadUseCase>(std::move(deps));
    }

    qint64 start()
    {
        StartDownloadRequest r;
        r.videoInfo.url = QStringLiteral("https://www.youtube.com/watch?v=abcdefghijk");
        r.videoInfo.title = QStringLiteral("Talk");
        r.quality = Quality{.qualityText = QStringLiteral("Best"), .encryptedUrl = QStringLiteral("ytdlp:best:mp4")};
        r.savePath = save;
        r.resolvedMediaInfoJson = QStringLiteral("{}");
        const Result<DownloadEntity> started = test::awaitTask(useCase->call(r));
        EXPECT_TRUE(started.isSuccess()) << started.toString().toStdString();
        return started.isSuccess() ? started.dataOrNull()->id : 0;
    }
    // The engine reports its workspace, moves bytes and fails the attempt with these details.
    void failAttempt(const QString& message, YtDlpException::Details details, qint64 bytes = 0)
    {
        const int before = int(engine->requests.size());
        QCoro::Task<void> reported = engine->requests.last().onTempDir(workspace);
        test::awaitTask(std::move(reported));
        if (bytes > 0)
            engine->run->progress(test::progressAt(10, bytes, bytes * 10));
        engine->run->end(YtDlpDownloadError{YtDlpException(YtDlpErrorType::unknown, message, details)});
        EXPECT_TRUE(QTest::qWaitFor([&] { return engine->requests.size() > before || !useCase->isMonitoring(id); }, 10000));
    }
    DownloadEntity read() { return *test::awaitTask(repository->getDownloadById(id)).dataOrNull(); }

    std::unique_ptr<StartDownloadUseCase> useCase;
    QList<DownloadFailureReport> reports;
    QString workspace = env.path(QStringLiteral("cache/tarvo_downloads/1_00001"));
    qint64 id = 0;
};

TEST_F(MonitorRecoveryTest, A403AfterPartialBytesRefreshesThreeTimesThenFallsBackToHlsOnce)
{
    QDir().mkpath(workspace);
    id = start();
    const QString forbidden = QStringLiteral("ERROR: unable to download video data: HTTP Error 403: Forbidden");
    for (int refresh = 1; refresh <= 3; ++refresh) {
        failAttempt(forbidden, test::midTransfer403(refresh - 1, 4096), 4096);
        ASSERT_EQ(engine->requests.size(), refresh + 1) << "refresh " << refresh;
        const YtDlpDownloadRequest& next = engine->requests.last();
        EXPECT_EQ(next.existingTempDir, workspace) << "the partial file is resumed";
        EXPECT_EQ(next.youtubeProcessAttemptIndex, refresh);
        EXPECT_FALSE(next.resolvedMediaInfoJson) << "yt-dlp re-extracts the route";
        EXPECT_EQ(next.youtubeAttempt->transport, YouTubeTransport::direct);
        EXPECT_EQ(next.youtubeRecoveryChainId, engine->requests.first().youtubeRecoveryChainId);
        EXPECT_EQ(read().status, DownloadStatus::downloading);
    }
    failAttempt(forbidden, test::midTransfer403(3, 4096), 4096);
    ASSERT_EQ(engine->requests.size(), 5);
    EXPECT_TRUE(engine->requests.last().youtubeHlsFallback);
    EXPECT_EQ(engine->requests.last().youtubeAttempt->transport, YouTubeTransport::hls);
    EXPECT_EQ(engine->requests.last().existingTempDir, workspace) << "the DASH checkpoint stays";

    // The fallback is taken once; a further 403 mid-transfer ends the download.
    failAttempt(forbidden, test::midTransfer403(3, 4096), 4096);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !useCase->isMonitoring(id); }, 10000));
    EXPECT_EQ(engine->requests.size(), 5);
    EXPECT_EQ(read().status, DownloadStatus::failed);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].metadata.value(QStringLiteral("download_method")).toString(), QStringLiteral("ytdlp"));
    EXPECT_TRUE(engine->commands.filter(QStringLiteral("discard")).isEmpty()) << "no refresh discards the workspace";
}

TEST_F(MonitorRecoveryTest, AnAuthSwitchStartsAfreshAndKeepsTheFirstFailure)
{
    QDir().mkpath(workspace);
    id = start();
    EXPECT_EQ(engine->requests.first().youtubeAttempt->authMode, YouTubeAuthMode::anonymous);
    const QString ageGate = QStringLiteral("ERROR: Sign in to confirm your age. This video may be inappropriate for some users.");
    failAttempt(ageGate, {});
    ASSERT_EQ(engine->requests.size(), 2);
    EXPECT_EQ(engine->requests.last().youtubeAttempt->authMode, YouTubeAuthMode::authenticated);
    EXPECT_FALSE(engine->requests.last().existingTempDir) << "the next attempt starts from scratch";
    EXPECT_EQ(engine->commands, QStringList{QStringLiteral("discard %1").arg(id)})
        << "the workspace goes only through the engine's guarded discard";
    EXPECT_TRUE(QFileInfo(workspace).isDir()) << "the monitor never deletes the stored path itself";
    EXPECT_FALSE(read().tempDirPath);

    failAttempt(QStringLiteral("ERROR: HTTP Error 500: Internal Server Error"), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !useCase->isMonitoring(id); }, 10000));
    const DownloadEntity failed = read();
    EXPECT_EQ(failed.status, DownloadStatus::failed);
    EXPECT_TRUE(failed.errorMessage.value_or(QString()).startsWith(QStringLiteral("ageRestricted:")))
        << failed.errorMessage.value_or(QString()).toStdString();
    EXPECT_TRUE(failed.errorMessage.value_or(QString()).contains(QStringLiteral("Sign in to confirm your age")));
}

// A session that expired after the switch to the signed-in attempt is what the record tells,
// not the first failure; the report names that code and keeps the version the engine gave.
TEST_F(MonitorRecoveryTest, AnExpiredSessionAfterTheSwitchIsTheFailureAndItsReportKeepsTheEnginesVersion)
{
    QDir().mkpath(workspace);
    id = start();
    failAttempt(QStringLiteral("ERROR: Sign in to confirm your age. This video may be inappropriate for some users."), {});
    ASSERT_EQ(engine->requests.size(), 2);
    const QString expired = QStringLiteral("YOUTUBE_SESSION_EXPIRED: account cookies rejected");
    failAttempt(expired, {{QStringLiteral("yt_dlp_version"), QStringLiteral("2025.01.01")}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !useCase->isMonitoring(id); }, 10000));
    const DownloadEntity failed = read();
    EXPECT_EQ(failed.status, DownloadStatus::failed);
    EXPECT_EQ(failed.errorMessage, std::optional<QString>(QStringLiteral("loginRequired:") + expired));
    ASSERT_EQ(reports.size(), 1);
    const DownloadFailureReport& report = reports[0];
    EXPECT_EQ(report.errorCode, DownloadErrorCode::loginRequired);
    EXPECT_EQ(report.errorPhase, QStringLiteral("download"));
    EXPECT_EQ(report.errorMessage, QStringLiteral("loginRequired:") + expired);
    EXPECT_EQ(report.metadata.value(QStringLiteral("yt_dlp_version")).toString(), QStringLiteral("2025.01.01"));
    EXPECT_EQ(report.metadata.value(QStringLiteral("terminal_error_code")).toString(), QStringLiteral("loginRequired"));
    EXPECT_EQ(report.metadata.value(QStringLiteral("yt_dlp_channel")).toString(), QStringLiteral("master-builds"));
}

} // namespace
