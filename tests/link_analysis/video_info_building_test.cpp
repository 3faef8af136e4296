/*
 * Turns yt-dlp analyses into VideoInfo records through YtDlpVideoInfoBuilder and compares the
 * offered qualities by label, id and order. Most analyses are put together in code from short
 * format rows; the HLS test instead parses recorded yt-dlp output and carries the result on to the
 * rows of the quick download sheet. The remaining tests cover refused and empty analyses, sniffed
 * manifests, numbers too large to convert, and codec names.
 */
#include "features/downloads/data/datasources/yt_dlp_info_json.h"
#include "features/downloads/domain/entities/yt_dlp_exception.h"
#include "features/downloads/domain/services/download_referer_holder.h"
#include "features/downloads/domain/usecases/yt_dlp_video_info_builder.h"
#include "features/downloads/presentation/widgets/quick_download_sheet_state.h"

#include "support/test_paths.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

constexpr qint64 MiB = 1024 * 1024;

// One row of a yt-dlp format list. Zero or a null pointer means yt-dlp did not report the field,
// which differs from the codec "none", a report that the stream is missing.
struct F {
    const char* id;
    int width = 0;
    int height = 0;
    const char* vcodec = nullptr;
    const char* acodec = nullptr;
    double fps = 0;
    double tbr = 0;
    qint64 size = 0;
    const char* note = nullptr;
};

// Copies just the reported fields, so the others stay empty optionals instead of becoming zeros or
// empty strings that the builder would take for real values. Each format gets the extension mp4,
// audio ones included.
YtDlpFormat format(const F& f)
{
    YtDlpFormat out;
    out.formatId = f.id;
    out.ext = QStringLiteral("mp4");
    if (f.width)
        out.width = f.width;
    if (f.height)
        out.height = f.height;
    if (f.vcodec)
        out.vcodec = QString(f.vcodec);
    if (f.acodec)
        out.acodec = QString(f.acodec);
    if (f.fps)
        out.fps = f.fps;
    if (f.tbr)
        out.tbr = f.tbr;
    if (f.size)
        out.filesize = f.size;
    if (f.note)
        out.formatNote = QString(f.note);
    return out;
}

// The platform doubles as the extractor name and defaults to "youtube", so a case that passes a
// different URL without naming a platform still carries "youtube" in the analysis.
YtDlpVideoInfo analysis(std::initializer_list<F> formats, const QString& platform = "youtube")
{
    YtDlpVideoInfo info;
    info.title = "A clip";
    info.platform = platform;
    info.extractor = platform;
    for (const F& f : formats)
        info.formats << format(f);
    return info;
}

// Label and id of every entry but the five audio conversions, whose labels are translated texts.
QStringList entries(const VideoInfo& info)
{
    QStringList out;
    // A conversion is reduced to its id, while any other entry shows its label too, as in "720p |
    // ytdlp:720p".
    for (const Quality& q : info.availableQualities)
        out << (q.encryptedUrl.startsWith("ytdlp:audio:") ? q.encryptedUrl : q.qualityText + " | " + q.encryptedUrl);
    return out;
}

// The order matters, since whole lists are compared. The conversions follow the video and audio
// stream entries and come before the subtitles.
const QStringList kConversions{"ytdlp:audio:mp3", "ytdlp:audio:m4a", "ytdlp:audio:opus", "ytdlp:audio:wav",
                               "ytdlp:audio:flac"};

TEST(YtDlpVideoInfoBuilding, QualitiesByCase)
{
    const QString youtube = "https://www.youtube.com/watch?v=abcdefghijk";
    struct Case {
        const char* name;
        QString url;
        YtDlpVideoInfo info;
        QStringList expected;
    };
    // With no picture format there is neither a "Best" entry nor a height, so the expected list
    // opens with the audio stream. Its 129.5 kbps is shown rounded, as 130.
    YtDlpVideoInfo withSubtitles = analysis({{"140", 0, 0, "none", "mp4a.40.2", 0, 129.5, 3 * MiB}});
    // The second "en" must be dropped and the first name kept. "de" has no name, so its code
    // stands in and the label reads "de (de)".
    withSubtitles.subtitles = {{"en", QString("English"), "vtt"}, {"en", QString("English again"), "vtt"}, {"de", {}, "vtt"}};
    // Automatic captions get the id prefix ytdlp:subtitle:auto:, which keeps them apart from
    // subtitles of the same language.
    withSubtitles.automaticCaptions = {{"fr", QString("French"), "vtt"}};
    // Some rows hold duplicates on purpose. On YouTube, 137 and 299 are both 1080p H.264 and only
    // 137 is listed, while VP9 keeps its own entry; 251 comes before 140 because 160 kbps beats
    // 130. Among the muxed formats the second "sd" is dropped despite its 9000 kbps, and "src"
    // precedes "sd" at an equal 1000. "mp3-dup" repeats the codec and bit rate of "mp3-128" and
    // disappears. A rate of 59.94 is labelled 60fps.
    const Case cases[] = {
        {"YouTube tiers, codec families and audio streams", youtube,
         analysis({{"18", 640, 360, "avc1.42001E", "mp4a.40.2", 30, 500, 10 * MiB, "360p"},
                   {"137", 1920, 1080, "avc1.640028", "none", 30, 4000, 100 * MiB, "1080p"},
                   {"248", 1920, 1080, "vp09.00.40.08", "none", 30, 3000, 80 * MiB, "1080p"},
                   {"299", 1920, 1080, "avc1.64002a", "none", 60, 6000, 150 * MiB, "1080p60"},
                   {"22", 1280, 720, "avc1.64001F", "mp4a.40.2", 30, 2000, 50 * MiB, "720p"},
                   {"140", 0, 0, "none", "mp4a.40.2", 0, 129.5, 3 * MiB},
                   {"251", 0, 0, "none", "opus", 0, 160, 4 * MiB}}),
         QStringList{"Best (1080p) | ytdlp:best:mp4", "1080p | ytdlp:1080p", "720p | ytdlp:720p", "360p | ytdlp:360p",
                     "1080p Video Only (H.264) | ytdlp:raw:137", "1080p Video Only (VP9) | ytdlp:raw:248",
                     "Audio Stream - Opus 160kbps | ytdlp:raw:251", "Audio Stream - AAC 130kbps | ytdlp:raw:140"}
             + kConversions},
        {"60 fps", "https://vimeo.com/1", analysis({{"hls-1080", 1920, 1080, "avc1", "none", 59.94, 0, 0}}, "vimeo"),
         QStringList{"Best (1080p) 60fps | ytdlp:best:mp4", "1080p 60fps | ytdlp:1080p",
                     "1080p 60fps Video Only (H.264) | ytdlp:raw:hls-1080"}
             + kConversions},
        {"muxed formats without a tier", "https://media.test/page",
         analysis({{"hd", 0, 0, nullptr, nullptr, 0, 3000}, {"sd", 0, 0, nullptr, nullptr, 0, 1000},
                   {"src", 0, 0, nullptr, nullptr, 0, 1000, 5 * MiB, " Source file "}, {"sd", 0, 0, nullptr, nullptr, 0, 9000}},
                  "generic"),
         QStringList{"Best Available | ytdlp:best:mp4", "HD | ytdlp:raw:hd", "Source file | ytdlp:raw:src",
                     "SD | ytdlp:raw:sd"}
             + kConversions},
        {"audio only", "https://soundcloud.com/a/b",
         analysis({{"mp3-128", 0, 0, "none", "mp3", 0, 128}, {"opus-64", 0, 0, "none", "opus", 0, 64},
                   {"mp3-dup", 0, 0, "none", "mp3", 0, 128}},
                  "soundcloud"),
         QStringList{"Audio Stream - MP3 128kbps | ytdlp:raw:mp3-128", "Audio Stream - Opus 64kbps | ytdlp:raw:opus-64"}
             + kConversions},
        {"subtitles keep the first name of a language", "https://vimeo.com/2", withSubtitles,
         QStringList{"Audio Stream - AAC 130kbps | ytdlp:raw:140"} + kConversions
             + QStringList{"English (en) | ytdlp:subtitle:en", "de (de) | ytdlp:subtitle:de",
                           "French (fr) | ytdlp:subtitle:auto:fr"}},
        {"an HLS manifest offers its best entry and each variant height as that variant", "https://cdn.test/live/master.m3u8",
         analysis({{"hls-720", 1280, 720, "avc1", "mp4a", 30, 2000}, {"hls-360", 640, 360, "avc1", "mp4a", 30, 800}},
                  "generic"),
         QStringList{"Best (720p) | ytdlp:best:mp4", "720p | ytdlp:raw:hls-720", "360p | ytdlp:raw:hls-360"} + kConversions},
    };
    for (const Case& c : cases) {
        const std::optional<Result<VideoInfo>> built = YtDlpVideoInfoBuilder::build(c.url, c.info);
        // Two layers are checked before the data is read: the optional may be empty, and the
        // Result in it may be a failure. A failed ASSERT leaves the whole test, so later rows are
        // not run.
        ASSERT_TRUE(built && built->isSuccess()) << c.name;
        EXPECT_EQ(entries(*built->dataOrNull()), c.expected) << c.name;
    }
}

// What Debian's yt-dlp answered for ffmpeg-made HLS playlists served from 127.0.0.1: a master of
// three muxed heights, a master of two picture-only heights beside an audio rendition, and one
// media playlist. The heights a user can choose are the variants themselves.
TEST(YtDlpVideoInfoBuilding, HlsManifestsAsYtDlpAnswersThem)
{
    // Holds the expected video entries and, apart from them, the heights the sheet should show.
    // The two differ because the "Best" entry gets no row of its own.
    struct Case {
        const char* fixture;
        const char* url;
        QStringList videos;
        QList<int> sheetHeights;
    };
    // In the second manifest the variants have no sound, so their ids are yt-dlp selectors:
    // "70-2+bestaudio/70-2" merges variant 70-2 with the best audio and falls back to the variant
    // alone. The media playlist reports no height, hence its plain "Best Available" and the empty
    // sheet.
    const Case cases[] = {
        {"hls_master_three_heights.json", "http://127.0.0.1:18731/master.m3u8",
         {"Best (480p) | ytdlp:best:mp4", "480p | ytdlp:raw:1170", "360p | ytdlp:raw:730", "240p | ytdlp:raw:400"}, {480, 360, 240}},
        {"hls_master_audio_rendition.json", "http://127.0.0.1:18732/master.m3u8",
         {"Best (360p) | ytdlp:best:mp4", "360p | ytdlp:raw:70-2+bestaudio/70-2", "240p | ytdlp:raw:70-1+bestaudio/70-1"}, {360, 240}},
        {"hls_media_playlist.json", "http://127.0.0.1:18731/v1/index.m3u8", {"Best Available | ytdlp:best:mp4"}, {}},
    };
    for (const Case& c : cases) {
        QFile file(test::fixturesDir() + QStringLiteral("/link_analysis/") + QString::fromLatin1(c.fixture));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.fixture;
        const std::optional<YtDlpVideoInfo> answer = YtDlpInfoJson::parseDumpOutput(QString::fromUtf8(file.readAll()));
        ASSERT_TRUE(answer) << c.fixture;
        const std::optional<Result<VideoInfo>> built = YtDlpVideoInfoBuilder::build(QString::fromLatin1(c.url), *answer);
        ASSERT_TRUE(built && built->isSuccess()) << c.fixture;
        QStringList videos;
        // Only video entries are kept, which is why the expected lists leave out the audio
        // conversions.
        for (const Quality& q : built->dataOrNull()->availableQualities)
            if (q.mediaType == MediaType::video) {
                videos << q.qualityText + " | " + q.encryptedUrl;
                // Holds for the picture-only variants as well, since their selectors bring in the
                // audio.
                EXPECT_FALSE(q.isVideoOnly) << c.fixture << " " << q.qualityText.toStdString();
            }
        EXPECT_EQ(videos, c.videos) << c.fixture;
        // The quick download sheet's rows, one per height.
        QList<int> heights;
        for (const QuickDownloadVideoOption& option : QuickDownloadSheetState::buildVideoOptions(*built->dataOrNull()))
            heights << option.height;
        EXPECT_EQ(heights, c.sheetHeights) << c.fixture;
    }
}

TEST(YtDlpVideoInfoBuilding, TheRecordAndItsEdges)
{
    // The bot wall: five formats, one tiny video.
    const auto botWall = [](int height) {
        // Four audio formats and one video whose height decides the outcome: 360 is refused for a
        // YouTube address, 480 is accepted. The analysis says "youtube" in each call, so the Vimeo
        // call below shows that the address counts too. The width is multiplied before it is
        // divided, giving 640 for 360; 16 / 9 on its own would be 1 in integers.
        return analysis({{"a1", 0, 0, "none", "opus", 0, 50}, {"a2", 0, 0, "none", "opus", 0, 70},
                         {"a3", 0, 0, "none", "mp4a", 0, 128}, {"a4", 0, 0, "none", "mp4a", 0, 48},
                         {"v", height * 16 / 9, height, "avc1", "none", 30, 300}});
    };
    const QString youtube = "https://youtu.be/abcdefghijk";
    const auto refused = YtDlpVideoInfoBuilder::build(youtube, botWall(360));
    ASSERT_TRUE(refused && refused->isFailure());
    // The cast gives null for any other exception type, so the assertion below has to come before
    // type() is read.
    const auto* error = dynamic_cast<const YtDlpException*>(refused->exceptionOrNull());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type(), YtDlpErrorType::formatNotAvailable);
    EXPECT_TRUE(YtDlpVideoInfoBuilder::build(youtube, botWall(480))->isSuccess());
    // Elsewhere the same set is a plain small video.
    EXPECT_TRUE(YtDlpVideoInfoBuilder::build("https://vimeo.com/3", botWall(360))->isSuccess());

    // With no formats the optional itself is empty. That is a different answer from the refusal
    // above, which is a Result holding a failure.
    EXPECT_FALSE(YtDlpVideoInfoBuilder::build("https://vimeo.com/4", analysis({}, "vimeo")));

    // A browser-sniffed manifest without a manifest path is trimmed too.
    const QString sniffed = "https://cdn.test/stream?id=9";
    const DownloadCallContext call =
        DownloadCallContext{}.withSniffContext(sniffed, SniffContext{.referer = "https://page.test/", .isHlsManifest = true});
    const YtDlpVideoInfo tiers = analysis({{"v1", 1280, 720, "avc1", "mp4a", 30, 2000}}, "generic");
    EXPECT_EQ(entries(*YtDlpVideoInfoBuilder::build(sniffed, tiers, call)->dataOrNull()).first(),
              "Best (720p) | ytdlp:best:mp4");
    // The same address and analysis without the context are treated as an ordinary page: 720p is
    // offered by its tier id, not as ytdlp:raw:v1.
    EXPECT_EQ(entries(*YtDlpVideoInfoBuilder::build(sniffed, tiers)->dataOrNull()).mid(0, 2),
              QStringList({"Best (720p) | ytdlp:best:mp4", "720p | ytdlp:720p"}));

    YtDlpVideoInfo full = analysis({{"v1", 1280, 720, "avc1", "mp4a", 30, 2000}}, "vimeo");
    // A generic title, so the builder has to make one up. Uploader and upload date are both set,
    // and the uploader wins.
    full.title = "video";
    full.uploader = "Someone";
    full.duration = 12.5;
    full.uploadDate = QDate(2024, 3, 5);
    full.chapters = {{"Intro", 0, 5}, {"Rest", 5, 12.5}};
    // Copies the record out. The optional returned by build() dies at the end of this statement,
    // so a reference into it would dangle.
    const VideoInfo info = *YtDlpVideoInfoBuilder::build("https://vimeo.com/5", full)->dataOrNull();
    EXPECT_EQ(info.title, "Video by Someone");
    EXPECT_EQ(info.downloadMethod, "ytdlp");
    EXPECT_EQ(info.platform, "vimeo");
    EXPECT_EQ(info.duration, std::chrono::microseconds(12'500'000));
    // A length no count of microseconds holds is no length.
    for (double seconds : {3e21, -3e21}) {
        // 3e21 seconds are 3e27 microseconds, far past the roughly 9.2e18 a signed 64-bit count
        // can hold. Converting such a double to an integer is undefined in C++, so the range must
        // be checked first, in both directions.
        full.duration = seconds;
        EXPECT_EQ(YtDlpVideoInfoBuilder::build("https://vimeo.com/5", full)->dataOrNull()->duration, std::nullopt) << seconds;
    }
    full.duration = 12.5;
    // Likewise a frame rate: the quality is listed without one.
    const YtDlpVideoInfo absurdRate = analysis({{"v1", 1280, 720, "avc1", "mp4a", 9.2e20, 2000}}, "vimeo");
    const QStringList rated = entries(*YtDlpVideoInfoBuilder::build("https://vimeo.com/5", absurdRate)->dataOrNull());
    EXPECT_TRUE(rated.contains("720p | ytdlp:720p")) << rated.join('\n').toStdString();
    // Looks through all entries, because the rate could also show up in the "Best" label.
    EXPECT_FALSE(rated.join(' ').contains("fps"));
    // And an audio stream's bit rate.
    const YtDlpVideoInfo absurdBitRate = analysis({{"140", 0, 0, "none", "mp4a.40.2", 0, 9.2e25, 3 * MiB}}, "vimeo");
    const QStringList audio = entries(*YtDlpVideoInfoBuilder::build("https://vimeo.com/5", absurdBitRate)->dataOrNull());
    // The stream may still be listed; just its label must not show a bit rate.
    EXPECT_FALSE(audio.join(' ').contains("kbps")) << audio.join('\n').toStdString();
    EXPECT_EQ(info.chapters.size(), 2);
    // This entry comes from the two chapters set above, and its id is the best-quality id with a
    // suffix.
    EXPECT_TRUE(entries(info).contains("Split by Chapters | ytdlp:best:mp4:split_chapters"));
}

TEST(YtDlpVideoInfoBuilding, CodecNames)
{
    // Codec strings carry profile details after a dot, and these must not reach the name: "ac-3.x"
    // becomes "AC-3". In "h.264" the dot belongs to the name itself, so cutting at the first dot
    // before matching would lose it.
    const std::pair<std::optional<QString>, const char*> cases[] = {
        {std::nullopt, "Unknown"}, {"avc1.4d401f", "H.264"}, {"h.264", "H.264"}, {"vp09.00.10.08", "VP9"},
        {"av01.0.05M.08", "AV1"},  {"hev1.1.6", "H.265"},   {"opus", "Opus"},     {"mp4a.40.2", "AAC"},
        {"vorbis", "Vorbis"},      {"flac", "FLAC"},        {"mp3", "MP3"},       {"ac-3.x", "AC-3"}};
    for (const auto& [codec, name] : cases)
        EXPECT_EQ(YtDlpVideoInfoBuilder::formatCodecName(codec), name);
}

} // namespace
