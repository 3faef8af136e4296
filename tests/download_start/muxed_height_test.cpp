// A chosen height from a site that offers only muxed formats (HLS variants that each carry video
// and audio): there is no video-only stream to join to an audio one, so the selector must fall
// back to the best single file at or below the height, and the container plan gives the chosen
// container.
#include "download_start/start_fixture.h"
#include "features/downloads/domain/services/format_selector_service.h"
#include "support/served_media.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

class MuxedHeightTest : public test::StartTest {};

bool ended(const DownloadEntity& d)
{
    return d.status == DownloadStatus::completed || d.status == DownloadStatus::failed || d.status == DownloadStatus::cancelled;
}

TEST_F(MuxedHeightTest, AChosenHeightOfMuxedVariantsDownloadsInTheChosenContainer)
{
    const QString master = test::hlsMasterPlaylist({240, 360, 480});
    ASSERT_FALSE(master.isEmpty());
    test::routeHlsFolder(server, master, QStringLiteral("/hls"));
    const VideoInfo info = analyse(QStringLiteral("/hls/master.m3u8"));
    // A preset's height asks for "ytdlp:<height>p", whatever formats the analysis listed.
    std::optional<Quality> chosen;
    QStringList offered;
    for (const Quality& q : info.availableQualities) {
        offered << q.encryptedUrl + QLatin1Char('=') + q.qualityText;
        if (q.qualityText.startsWith(QLatin1String("360p")))
            chosen = q;
    }
    ASSERT_TRUE(chosen) << offered.join(u' ').toStdString();
    chosen->encryptedUrl = QStringLiteral("ytdlp:360p");

    struct Case {
        ContainerFormatPreference container;
        QString formatName;
    };
    const QList<Case> cases{{ContainerFormatPreference::mp4, QStringLiteral("mp4")},
                            {ContainerFormatPreference::mkv, QStringLiteral("matroska")}};
    for (const Case& c : cases) {
        StartDownloadRequest r;
        r.videoInfo = info;
        r.quality = *chosen;
        r.savePath = QDir(save).filePath(toDbString(c.container));
        QDir().mkpath(r.savePath);
        r.containerFormatPreference = c.container;
        const Result<DownloadEntity> started = test::awaitTask(useCase->call(r));
        ASSERT_TRUE(started.isSuccess()) << started.toString().toStdString();
        const qint64 id = started.dataOrNull()->id;
        ASSERT_TRUE(waitForRecord(id, ended)) << toDbString(read(id).status).toStdString();
        const DownloadEntity done = read(id);
        ASSERT_EQ(done.status, DownloadStatus::completed)
            << toDbString(c.container).toStdString() << ": " << done.errorMessage.value_or("").toStdString();
        const QString output = QDir(done.savePath).filePath(done.filename);
        const QJsonObject probe = test::TestMedia::probe(output);
        EXPECT_TRUE(probe[QStringLiteral("format")][QStringLiteral("format_name")].toString().contains(c.formatName))
            << output.toStdString();
        int height = 0;
        int streams = 0;
        for (const QJsonValue stream : probe[QStringLiteral("streams")].toArray()) {
            ++streams;
            height = std::max(height, stream[QStringLiteral("height")].toInt());
        }
        EXPECT_EQ(streams, 2) << "the muxed variant keeps its sound";
        EXPECT_EQ(height, 360) << "the best variant at or below the chosen height";
    }
}

// The single-file fallback comes last, after every pairing of streams, and only for other sites:
// YouTube always offers streams to pair.
TEST(MuxedHeightSelector, TheSingleFileFallbackIsTheLastAlternativeOutsideYouTube)
{
    const auto parse = [](bool youtube) {
        return StartDownloadUseCase::parseYtdlpFormat(QStringLiteral("ytdlp:720p"), AudioCodecPreference::auto_, std::nullopt,
                                                      ContainerFormatPreference::mp4, FpsPreference::auto_, std::nullopt,
                                                      youtube, std::nullopt, VideoCodecPreference::auto_)
            .format.value_or(QString());
    };
    const QString paired = FormatSelectorService::buildResolutionFormatSelector(
        AudioCodecPreference::auto_, ContainerFormatPreference::mp4, 720, false, VideoCodecPreference::auto_);
    EXPECT_EQ(parse(false), paired + QStringLiteral("/best[width<=720][height>=720]/best[height<=?720]"));
    EXPECT_EQ(parse(true), FormatSelectorService::buildResolutionFormatSelector(
                               AudioCodecPreference::auto_, ContainerFormatPreference::mp4, 720, true, VideoCodecPreference::auto_));
}

} // namespace
