/*
 * Pins the converter's text rules without running ffmpeg: reading status lines, spotting a full
 * disk, turning a software encoder command into a hardware one, swapping the denoiser and reading
 * a media report. Each test feeds literal input to one function and compares the result, so the
 * tests share no state and can run in any order. The tables of status and error lines print the
 * input that failed.
 */
#include "core/utils/file_system_exception.h"
#include "features/converter/data/datasources/conversion_datasource.h"
#include "features/converter/data/services/hw_encoder_probe.h"
#include "features/converter/domain/entities/media_info.h"
#include "features/converter/domain/services/conversion_disk_full.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cerrno>

#include "support/qt_printers.h"

namespace tarvo {
namespace {

using std::chrono::milliseconds;

TEST(ConversionProgressParsing, StatusLines)
{
    // An empty progress means the line must yield no event at all; an empty value in the other
    // fields means the event comes without that field.
    struct Case {
        const char* line;
        qint64 total;
        std::optional<double> progress;
        std::optional<QString> speed;
        std::optional<qint64> etaMs;
        std::optional<qint64> size;
    };
    // In the first row 62.5 s of 125 s gives 0.5, the 62500 ms left at 2.5x take 25000 ms, and
    // 1234 kB counts 1024 bytes each, so 1263616. No time left is given when the total is 0, when
    // the speed is 0x or when the position has passed the total, where progress stops at 1.0. A
    // size in MB is left unset, unlike kB and KiB.
    const Case cases[] = {
        {"frame=  10 size=    1234kB time=00:01:02.50 bitrate= 1.0kbits/s speed=2.5x", 125000, 0.5, QStringLiteral("2.5x"), 25000, 1263616},
        {"size=    1234KiB time=00:01:02.500 bitrate=N/A speed=1x", 125000, 0.5, QStringLiteral("1x"), 62500, 1263616},
        {"size=N/A time=00:00:05.00 speed=3.1x", 0, 0.0, QStringLiteral("3.1x"), std::nullopt, std::nullopt},
        {"size=  12MB time=00:10:00.00 speed=0x", 1000, 1.0, QStringLiteral("0x"), std::nullopt, std::nullopt},
        {"size=  12kB time=00:00:02.00 speed=   0.5x", 1000, 1.0, QStringLiteral("0.5x"), std::nullopt, 12288},
        {"Input #0, mov,mp4,m4a, from 'a.mp4':", 1000, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto event = ConversionDatasource::parseProgress(QString::fromUtf8(c.line), c.total);
        // Must stop the test on a mismatch, because the checks below dereference both optionals.
        ASSERT_EQ(event.has_value(), c.progress.has_value()) << c.line;
        if (!event)
            continue;
        EXPECT_DOUBLE_EQ(event->progress, *c.progress) << c.line;
        EXPECT_EQ(event->speed, c.speed) << c.line;
        EXPECT_EQ(event->eta ? std::optional<qint64>(event->eta->count()) : std::nullopt, c.etaMs) << c.line;
        EXPECT_EQ(event->outputSize, c.size) << c.line;
        EXPECT_FALSE(event->isCompleted);
    }
}

TEST(ConversionDiskFullTest, LinesAndErrors)
{
    // The wording alone is not enough: the phrase counts when it closes a message after a colon,
    // but not inside a sentence or with more words behind it, as the two song-like rows show.
    const std::pair<const char*, bool> lines[] = {
        {"[ConversionDS] [FFmpeg] write failed: No space left on device", true},
        {"av_interleaved_write_frame(): No space left on device", true},
        {"Error writing trailer of /out/a.mp4: No space left on device", true},
        {"Could not write header for output file #0 (incorrect codec parameters ?): No space left on device", true},
        {"/out/a.mp4: No space left on device", true},
        {"OSError: ENOSPC", true},
        {"Disk full. Free up space on the output or temporary drive, then Retry.", true},
        {"There is not enough space on the disk.", true},
        {"we found no space left on device today", false},
        {"No space left on device was a song", false},
        {"Invalid data found when processing input", false},
    };
    for (const auto& [line, expected] : lines)
        EXPECT_EQ(ConversionDiskFull::matches(QString::fromUtf8(line)), expected) << line;
    // Output of several lines matches when just one of its lines does.
    EXPECT_TRUE(ConversionDiskFull::matches(QStringLiteral("frame=1\nav_interleaved_write_frame(): No space left on device")));

    // The error code decides here, since the text says only "write". A used-up quota (EDQUOT)
    // counts as a full disk too.
    EXPECT_TRUE(ConversionDiskFull::matches(FileSystemException(QStringLiteral("write"), QStringLiteral("/a"), QString(), ENOSPC)));
    EXPECT_TRUE(ConversionDiskFull::matches(FileSystemException(QStringLiteral("write"), QStringLiteral("/a"), QString(), EDQUOT)));
    // A code that means something else wins over the text: EIO stays false although both texts say
    // "disk full".
    EXPECT_FALSE(ConversionDiskFull::matches(
        FileSystemException(QStringLiteral("disk full"), QStringLiteral("/a"), QStringLiteral("disk full"), EIO)));
    // With no code passed, the message text is what decides.
    EXPECT_TRUE(ConversionDiskFull::matches(FileSystemException(QStringLiteral("No space left on device"), QStringLiteral("/a"))));
}

TEST(HwEncoderProbeRewrite, Table)
{
    const QStringList software{QStringLiteral("-y"), QStringLiteral("-i"), QStringLiteral("a"), QStringLiteral("-c:v"),
                               QStringLiteral("libx264"), QStringLiteral("-crf"), QStringLiteral("23"),
                               QStringLiteral("-preset"), QStringLiteral("medium"), QStringLiteral("b")};
    // Only the encoder name and the quality flag change. The value 23, the preset and the order of
    // the arguments stay, so indexes 4 and 5 are the whole difference.
    QStringList nvenc = software;
    nvenc[4] = QStringLiteral("h264_nvenc");
    nvenc[5] = QStringLiteral("-cq");
    EXPECT_EQ(HwEncoderProbe::rewrite(software, QStringLiteral("h264_nvenc")), nvenc);
    // No list comes back when the quality setting cannot be carried over to the requested encoder.
    EXPECT_FALSE(HwEncoderProbe::rewrite(software, QStringLiteral("h264_mf")));
    EXPECT_EQ(HwEncoderProbe::rewrite(software, QStringLiteral("h264_amf"))->at(5), QStringLiteral("-qp_i"));
    // A list that sets a bitrate and has no -crf is refused as well, as is a VP9 list for an H.264
    // encoder below.
    EXPECT_FALSE(HwEncoderProbe::rewrite({QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-b:v"),
                                          QStringLiteral("2500k")},
                                         QStringLiteral("h264_nvenc")));
    EXPECT_FALSE(HwEncoderProbe::rewrite({QStringLiteral("-c:v"), QStringLiteral("libvpx-vp9"), QStringLiteral("-crf"),
                                          QStringLiteral("30")},
                                         QStringLiteral("h264_nvenc")));
    // The pair "-b:v 0" only accompanies -crf, so it is dropped when -crf 28 becomes
    // -global_quality 28; unrelated arguments such as the output stay.
    EXPECT_EQ(HwEncoderProbe::rewrite({QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-crf"),
                                       QStringLiteral("28"), QStringLiteral("-b:v"), QStringLiteral("0"), QStringLiteral("o")},
                                      QStringLiteral("hevc_qsv")),
              (QStringList{QStringLiteral("-c:v"), QStringLiteral("hevc_qsv"), QStringLiteral("-global_quality"),
                           QStringLiteral("28"), QStringLiteral("o")}));
    EXPECT_TRUE(HwEncoderProbe::candidatesFor(QStringLiteral("libvpx-vp9")).isEmpty());
}

TEST(ConversionDenoiseFallback, ReplacesOnlyTheVoiceDenoiser)
{
    // The denoiser sits between two other filters, so the test also shows that its neighbours keep
    // their text and order.
    const QStringList args{QStringLiteral("-i"), QStringLiteral("a"), QStringLiteral("-af"),
                           QStringLiteral("highpass=f=80,arnndn=m='/m.rnnn':mix=0.85,volume=2"), QStringLiteral("o")};
    const auto fallback = ConversionDatasource::balancedDenoiseFallback(args);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->at(3), QStringLiteral("highpass=f=80,afftdn=nr=12:nf=-25,volume=2"));
    QStringList strong = args;
    // The strength follows the mix value: 0.6 gives nr=6, 0.85 gives nr=12 and 1.0 gives nr=24,
    // with the noise floor fixed at -25.
    strong[3] = QStringLiteral("arnndn=m=x:mix=1.0");
    EXPECT_EQ(ConversionDatasource::balancedDenoiseFallback(strong)->at(3), QStringLiteral("afftdn=nr=24:nf=-25"));
    strong[3] = QStringLiteral("arnndn=m=x:mix=0.6");
    EXPECT_EQ(ConversionDatasource::balancedDenoiseFallback(strong)->at(3), QStringLiteral("afftdn=nr=6:nf=-25"));
    // Without the voice denoiser there is nothing to replace, so no fallback is offered.
    EXPECT_FALSE(ConversionDatasource::balancedDenoiseFallback({QStringLiteral("-af"), QStringLiteral("volume=2")}));
}

// Text that is not valid JSON gives an empty object rather than a failure, so a typo in a report
// shows up as missing fields.
QJsonObject report(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

TEST(MediaInfoTest, FromProbeReports)
{
    // The picture stream is flagged as an attached cover, so the file must count as having no
    // video, no height and no quality label. The subtitle stream without a language tag is
    // skipped, leaving two languages from three streams.
    const MediaInfo cover = MediaInfo::fromProbeReport(
        report(R"({"format":{"filename":"C:\\Music\\song.mp3","size":"4000","duration":"12.3456"},"streams":[
            {"codec_type":"audio","codec_name":"mp3","channels":2},
            {"codec_type":"video","codec_name":"mjpeg","width":500,"height":500,"disposition":{"attached_pic":1}},
            {"codec_type":"subtitle","tags":{"language":"eng"}},{"codec_type":"subtitle"},
            {"codec_type":"subtitle","tags":{"language":"fra"}}]})"),
        QStringLiteral("/x/song.mp3"));
    EXPECT_EQ(cover.fileName, QStringLiteral("song.mp3"));
    EXPECT_EQ(cover.fileSize, 4000);
    // 12.3456 s is rounded to the nearest millisecond, while the label below drops the fraction.
    EXPECT_EQ(cover.duration, milliseconds(12346));
    EXPECT_EQ(cover.durationLabel(), QStringLiteral("00:12"));
    EXPECT_FALSE(cover.hasVideo);
    EXPECT_FALSE(cover.height);
    EXPECT_EQ(cover.qualityLabel(), QStringLiteral("N/A"));
    EXPECT_EQ(cover.audioChannels, 2);
    EXPECT_EQ(cover.subtitleLanguages, (QStringList{QStringLiteral("eng"), QStringLiteral("fra")}));
    EXPECT_EQ(cover.toString(), QStringLiteral("MediaInfo(song.mp3, no video, mp3, N/A, 00:12)"));

    // An unreadable size becomes 0, a missing duration becomes "N/A", and the name is taken from
    // the path when the report has none.
    const MediaInfo odd = MediaInfo::fromProbeReport(report(R"({"format":{"size":"big"}})"), QStringLiteral("/a/b.mkv"));
    EXPECT_EQ(odd.fileName, QStringLiteral("b.mkv"));
    EXPECT_EQ(odd.fileSize, 0);
    EXPECT_EQ(odd.durationLabel(), QStringLiteral("N/A"));

    MediaInfo labels;
    // 1440 is the lowest height with a K label; 1439 falls back to the plain number. Only the
    // first pair spells out its type, which the other entries take over.
    for (const auto& [height, label] : {std::pair{4320, "8K"}, {2160, "4K"}, {1440, "2K"}, {1439, "1439p"}, {1080, "1080p"}}) {
        labels.height = height;
        EXPECT_EQ(labels.qualityLabel(), QString::fromLatin1(label));
    }
    // 3725 s is 1 h, 2 min and 5 s. Hours appear only when needed, and 100 hours widen the field
    // instead of wrapping.
    labels.duration = milliseconds(3725000);
    EXPECT_EQ(labels.durationLabel(), QStringLiteral("01:02:05"));
    labels.duration = milliseconds(360000000);
    EXPECT_EQ(labels.durationLabel(), QStringLiteral("100:00:00"));

    MediaInfo a = odd;
    MediaInfo b = odd;
    // Equality ignores the video codec, so two infos that differ only there still compare equal.
    b.videoCodec = QStringLiteral("h264");
    EXPECT_EQ(a, b);
}

} // namespace
} // namespace tarvo
