// The popup's "Download now" carried to its end: the capture coordinator analyses a link served
// on 127.0.0.1, starts it with Debian's yt-dlp through the real start use case and record, and the
// popup hears "started" and, once the download list shows it finished, "completed" with a file
// ffprobe reads.
#include "download_start/start_fixture.h"
#include "features/downloads/domain/repositories/download_repository.h"
#include "features/floating_capture/presentation/capture_download_coordinator.h"

#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

class CaptureDownloadRoadTest : public test::StartTest {
protected:
    CaptureDownloadServices services()
    {
        CaptureDownloadServices s;
        s.analyse = [this](QString url, std::optional<QString>) -> QCoro::Task<Result<VideoInfo>> {
            co_return co_await analysis->call(url);
        };
        // The default preset decides among the qualities the analysis offers.
        s.activePreset = [] { return CapturePresetSnapshot{FormatPresetExtended{}, false}; };
        s.start = [this](VideoInfo info, CaptureSelection selection, std::optional<QString>) -> QCoro::Task<CaptureStartOutcome> {
            StartDownloadRequest r;
            r.videoInfo = info;
            r.quality = selection.quality;
            r.savePath = save;
            Result<DownloadEntity> result = co_await useCase->call(std::move(r));
            co_return CaptureStartOutcome{std::move(result), std::nullopt};
        };
        s.sendToPopup = [this](PopupActionResult result) -> QCoro::Task<> {
            sent << result;
            co_return;
        };
        s.releaseRetry = [this](QString url) { released << url; };
        return s;
    }
    CaptureDownloadRequest request(const QString& url)
    {
        CaptureDownloadRequest r;
        r.operationId = QStringLiteral("op-real");
        r.preview.rawUrl = url;
        r.requestedAt = QDateTime::currentDateTimeUtc();
        return r;
    }

    QList<PopupActionResult> sent;
    QStringList released;
};

TEST_F(CaptureDownloadRoadTest, ThePopupHearsStartedThenCompletedForARealDownload)
{
    server.routeFile(QStringLiteral("/clips/capture.mp4"), test::TestMedia::mp4(2), "video/mp4");
    const QString url = server.url(QStringLiteral("/clips/capture.mp4")).toString();

    CaptureDownloadCoordinator coordinator(services());
    std::unique_ptr<DownloadListWatch> watch = repository->watchAllDownloads();
    std::optional<DownloadList> previous;
    QObject::connect(watch.get(), &DownloadListWatch::changed, [&](const DownloadList& all) {
        coordinator.handleDownloadsStateChange(previous, all);
        previous = all;
    });
    watch->start();

    ASSERT_TRUE(test::awaitTask(coordinator.tryStartDirectDownload(request(url), std::nullopt), std::chrono::seconds(120)));
    ASSERT_FALSE(sent.isEmpty());
    ASSERT_EQ(sent[0].kind, PopupActionResult::Kind::started) << sent[0].message.toStdString();
    EXPECT_EQ(sent[0].operationId, QStringLiteral("op-real"));
    EXPECT_EQ(sent[0].sourceUrl, url);

    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.size() >= 2; }, 120000));
    EXPECT_EQ(sent.size(), 2);
    const PopupActionResult& done = sent[1];
    ASSERT_EQ(done.kind, PopupActionResult::Kind::completed) << done.message.toStdString();
    EXPECT_EQ(done.operationId, QStringLiteral("op-real"));
    EXPECT_TRUE(done.savedPath.startsWith(save)) << done.savedPath.toStdString();
    EXPECT_FALSE(test::TestMedia::probe(done.savedPath).value(QStringLiteral("streams")).toArray().isEmpty())
        << done.savedPath.toStdString();
    EXPECT_TRUE(released.isEmpty());

    // A link the server does not have: a failure the popup is told of, and the link is offered again.
    const QString missing = server.url(QStringLiteral("/clips/missing.mp4")).toString();
    EXPECT_TRUE(test::awaitTask(coordinator.tryStartDirectDownload(request(missing), std::nullopt), std::chrono::seconds(120)));
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[2].kind, PopupActionResult::Kind::failed);
    EXPECT_EQ(released, QStringList{missing});
}

} // namespace
