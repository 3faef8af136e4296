// A subtitle-only download as a user starts one: a page served from 127.0.0.1 whose <video> carries
// an English subtitle track is analysed by Debian's yt-dlp, and its subtitle quality is chosen. Only
// the subtitle file is written, into the save folder, as a record of its own.
#include "download_start/start_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

const QByteArray kSubtitles = "WEBVTT\n\n00:00:00.000 --> 00:00:01.500\nHello there\n";

class SubtitleOnlyStartTest : public test::StartTest {
protected:
    void SetUp() override
    {
        test::StartTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString clip = test::TestMedia::mp4(2);
        ASSERT_FALSE(clip.isEmpty());
        server.routeFile(QStringLiteral("/media/talk.mp4"), clip, "video/mp4");
        server.routeBytes(QStringLiteral("/media/talk.en.vtt"), kSubtitles, "text/vtt");
        server.routeBytes(QStringLiteral("/talk.html"),
                          "<!DOCTYPE html><html><head><title>Talk</title></head><body>"
                          "<video controls src=\"/media/talk.mp4\">"
                          "<track kind=\"subtitles\" srclang=\"en\" label=\"English\" src=\"/media/talk.en.vtt\">"
                          "</video></body></html>",
                          "text/html; charset=utf-8");
    }
};

TEST_F(SubtitleOnlyStartTest, TheChosenTrackAloneReachesTheSaveFolderAndASecondCopyIsCounted)
{
    const VideoInfo info = analyse(QStringLiteral("/talk.html"));
    ASSERT_FALSE(info.title.isEmpty());
    const QString base = info.title;
    StartDownloadRequest r = request(info, QStringLiteral("ytdlp:subtitle:en"));
    r.subtitlesFormat = QStringLiteral("vtt");

    // The same track twice: the second copy takes the counter before the language.
    const QStringList expectedNames{base + QStringLiteral(".en.vtt"), base + QStringLiteral(" (1).en.vtt")};
    for (qsizetype i = 0; i < expectedNames.size(); ++i) {
        SCOPED_TRACE(expectedNames[i].toStdString());
        const Result<DownloadEntity> started = test::awaitTask(useCase->call(r));
        ASSERT_TRUE(started.isSuccess()) << started.toString().toStdString();
        const qint64 id = started.dataOrNull()->id;
        ASSERT_TRUE(waitForRecord(id, [](const DownloadEntity& d) {
            return d.status == DownloadStatus::completed || d.status == DownloadStatus::failed;
        }));
        const DownloadEntity done = read(id);
        ASSERT_EQ(done.status, DownloadStatus::completed) << done.errorMessage.value_or(QString()).toStdString();
        EXPECT_EQ(done.downloadMethod, download_method::ytdlpSubtitle);
        EXPECT_EQ(done.title, base + QStringLiteral(" (en subtitle)"));
        EXPECT_EQ(done.filename, expectedNames[i]);
        EXPECT_EQ(QDir(done.savePath).absolutePath(), QDir(save).absolutePath());
        QFile written(QDir(save).filePath(expectedNames[i]));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), kSubtitles);
        EXPECT_EQ(done.totalBytes, kSubtitles.size());
        EXPECT_EQ(done.downloadedBytes, kSubtitles.size());
    }
    // Nothing but the two subtitle files: the video itself was never fetched.
    QStringList entries = saveFolderEntries();
    entries.sort();
    QStringList expected = expectedNames;
    expected.sort();
    EXPECT_EQ(entries, expected);

    // Asked for a format the page does not offer (the settings' default), the run writes the
    // track as the page has it, and the record names that file.
    const QString other = env.path(QStringLiteral("other"));
    QDir().mkpath(other);
    r.savePath = other;
    r.subtitlesFormat = QStringLiteral("srt");
    const Result<DownloadEntity> started = test::awaitTask(useCase->call(r));
    ASSERT_TRUE(started.isSuccess()) << started.toString().toStdString();
    const qint64 id = started.dataOrNull()->id;
    ASSERT_TRUE(waitForRecord(id, [](const DownloadEntity& d) {
        return d.status == DownloadStatus::completed || d.status == DownloadStatus::failed;
    }));
    const DownloadEntity done = read(id);
    ASSERT_EQ(done.status, DownloadStatus::completed) << done.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(done.filename, base + QStringLiteral(".en.vtt"));
    EXPECT_EQ(QDir(other).entryList(QDir::Files), QStringList{done.filename});
}

// A subtitle download whose track the server refused fails with yt-dlp's reason; retried from
// its stored plan once the server has it, the same record completes with the file in the save folder.
TEST_F(SubtitleOnlyStartTest, AFailedSubtitleDownloadRetriedFromItsPlanCompletes)
{
    server.route("GET", QStringLiteral("/media/talk.en.vtt"), [](const test::HttpRequest&) {
        test::HttpResponse refused;
        refused.status = 404;
        return refused;
    });
    const VideoInfo info = analyse(QStringLiteral("/talk.html"));
    StartDownloadRequest r = request(info, QStringLiteral("ytdlp:subtitle:en"));
    r.subtitlesFormat = QStringLiteral("vtt");
    const Result<DownloadEntity> started = test::awaitTask(useCase->call(r));
    ASSERT_TRUE(started.isSuccess()) << started.toString().toStdString();
    const qint64 id = started.dataOrNull()->id;
    const auto ended = [](const DownloadEntity& d) {
        return d.status == DownloadStatus::completed || d.status == DownloadStatus::failed;
    };
    ASSERT_TRUE(waitForRecord(id, ended));
    const DownloadEntity failed = read(id);
    ASSERT_EQ(failed.status, DownloadStatus::failed);
    EXPECT_TRUE(failed.errorMessage.value_or(QString()).contains(QStringLiteral("404")))
        << failed.errorMessage.value_or(QString()).toStdString();
    EXPECT_TRUE(saveFolderEntries().isEmpty());

    server.routeBytes(QStringLiteral("/media/talk.en.vtt"), kSubtitles, "text/vtt");
    const std::optional<RetryDownloadPlan> plan = RetryDownloadPlan::tryFromJsonString(failed.executionPlanJson);
    ASSERT_TRUE(plan.has_value());
    EXPECT_TRUE(plan->skipDownload);
    const Result<void> retried = test::awaitTask(repository->retryDownload(id, false, true, plan));
    ASSERT_TRUE(retried.isSuccess()) << retried.toString().toStdString();
    ASSERT_TRUE(waitForRecord(id, ended));
    const DownloadEntity done = read(id);
    ASSERT_EQ(done.status, DownloadStatus::completed) << done.errorMessage.value_or(QString()).toStdString();
    EXPECT_EQ(done.filename, failed.filename);
    EXPECT_EQ(saveFolderEntries(), QStringList{done.filename});
    EXPECT_EQ(done.totalBytes, kSubtitles.size());
}

} // namespace
