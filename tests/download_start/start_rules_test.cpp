// The pure rules of a start: disk estimates, quality ids, labels and post-processing budgets.
#include "features/downloads/domain/usecases/start_download_use_case.h"
#include "features/downloads/domain/usecases/yt_dlp_run_follower.h"

#include "support/temp_environment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

// Runs static helpers of the start use case, and the log formatting of the run follower, over
// small tables of inputs and expected values. No download is started and no engine is built; the
// subtitle test alone touches the disk, in a temporary folder of its own. The loops use EXPECT
// rather than ASSERT, so a row that fails does not stop the rows after it. The tests share no
// state, only this helper for chapter ranges, and can run in any order.
TimeRange range(int startS, int endS) { return TimeRange{std::chrono::seconds(startS), std::chrono::seconds(endS)}; }

// The time asked for is a section, a set of chapters or the whole video. Sections and chapters are
// cut to the total, so 500 s to 900 s of a 600 s video leaves 100 s. Chapters are merged before
// they are summed, in whatever order they come: 0-60 and 30-90 become 0-90, which with 120-150
// gives 90 + 30 = 120 s.
TEST(StartRules, RequestedDurationCountsSectionsAndMergedChapters)
{
    const struct {
        const char* name;
        // The end stands before the start, in the order the function takes them: the first row is
        // the section from 30 s to 90 s, so 60 s.
        std::optional<milliseconds> end, start;
        std::optional<QList<TimeRange>> chapters;
        std::optional<milliseconds> total;
        // No value means the duration cannot be known. 0 s is a known answer: a reversed section,
        // or chapters that are empty or lie past the total, ask for nothing.
        std::optional<milliseconds> expected;
    } cases[] = {
        {"section inside", 90s, 30s, std::nullopt, 600s, 60s},
        {"section clamped to the total", 900s, 500s, std::nullopt, 600s, 100s},
        {"reversed section", 10s, 30s, std::nullopt, 600s, 0s},
        {"no section, no chapters", std::nullopt, std::nullopt, std::nullopt, 600s, 600s},
        {"unknown total", std::nullopt, std::nullopt, QList<TimeRange>{}, std::nullopt, std::nullopt},
        {"overlapping chapters count once", std::nullopt, std::nullopt,
         QList<TimeRange>{range(0, 60), range(30, 90), range(120, 150)}, 600s, 120s},
        {"touching chapters merge", std::nullopt, std::nullopt, QList<TimeRange>{range(60, 120), range(0, 60)}, 600s, 120s},
        {"only empty chapters", std::nullopt, std::nullopt, QList<TimeRange>{range(50, 50), range(700, 800)}, 600s, 0s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartDownloadUseCase::requestedDurationForDiskEstimate(c.end, c.start, c.chapters, c.total), c.expected)
            << c.name;
}

// A partial download takes its share of the full size: 600 s of 3600 s is a sixth of 600,000,000
// bytes, so 100,000,000. A bitrate of 1000 kbit/s over the same 600 s comes to 75,000,000 bytes,
// so the size decides in the second row. The share needs a total, and without one the estimate is
// 0 even though the file size is known.
TEST(StartRules, DiskEstimatesTakeTheLargerOfSizeAndBitrate)
{
    Quality sized{.encryptedUrl = QStringLiteral("ytdlp:best:mp4"), .filesizeBytes = 600000000};
    Quality bitrate = sized;
    bitrate.tbr = 1000;
    bitrate.isVideoOnly = true;
    Quality bare{.encryptedUrl = QStringLiteral("ytdlp:best:mp4")};
    // With neither size nor bitrate, WAV is still estimated, because its expected figure depends
    // on length alone: 10 s gives 1,920,000 bytes, or 192,000 for each second.
    Quality wav{.encryptedUrl = QStringLiteral("ytdlp:audio:wav"), .mediaType = MediaType::audio};
    Quality gallery{.encryptedUrl = QStringLiteral("gallerydl:all"), .filesizeBytes = 1000};
    const struct {
        const char* name;
        Quality quality;
        std::optional<milliseconds> requested;
        bool partial;
        std::optional<milliseconds> total;
        qint64 estimate;
        // The room needed on disk while the download runs. It is twice the estimate for the yt-dlp
        // qualities and equal to it for the gallery; an estimate of 0 stays 0, so an unknown size
        // asks for no room.
        qint64 temporary;
    } cases[] = {
        {"ten minutes of sixty by size", sized, 600s, true, 3600s, 100000000, 200000000},
        {"bitrate loses to size", bitrate, 600s, true, 3600s, 100000000, 200000000},
        {"bitrate wins over a smaller size", bitrate, 3600s, false, 3600s, 600000000, 1200000000},
        {"nothing known", bare, 600s, false, 600s, 0, 0},
        {"wav without a bitrate", wav, 10s, false, 10s, 1920000, 3840000},
        {"partial of unknown total", sized, 60s, true, std::nullopt, 0, 0},
        {"gallery needs no second copy", gallery, std::nullopt, false, std::nullopt, 1000, 1000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StartDownloadUseCase::estimatedMediaBytes(c.quality, c.requested, c.partial, c.total), c.estimate) << c.name;
        EXPECT_EQ(StartDownloadUseCase::requiredDiskBytesForSelection(c.quality, c.requested, c.partial, c.total), c.temporary)
            << c.name;
    }
    // Half of the length must give exactly half of 2^52 bytes. Multiplying the size by 3,600,000
    // before dividing would pass the range of a signed 64-bit number, whether the time is counted
    // in seconds or in milliseconds.
    Quality huge{.encryptedUrl = QStringLiteral("ytdlp:best:mp4"), .filesizeBytes = qint64(1) << 52};
    EXPECT_EQ(StartDownloadUseCase::estimatedMediaBytes(huge, 3600000s, true, 7200000s), qint64(1) << 51)
        << "a large file scaled by a long section does not overflow";
}

// Backslash and slash paths are both understood. A marker such as "box" has to be a whole folder
// name in any case of letters, so "boxes" is no match and "Dropbox" is not taken for Box, while
// the OneDrive folder may carry a suffix such as " - Work".
TEST(StartRules, CloudSyncFoldersAreRecognisedByTheirMarkers)
{
    const struct {
        QString path;
        std::optional<QString> service;
    } cases[] = {
        {QStringLiteral("D:\\Users\\me\\OneDrive - Work\\Videos"), QStringLiteral("OneDrive")},
        {QStringLiteral("/home/me/Dropbox/clips"), QStringLiteral("Dropbox")},
        {QStringLiteral("/home/me/My Drive/x"), QStringLiteral("Google Drive")},
        {QStringLiteral("/Users/me/Library/Mobile Documents/x"), QStringLiteral("iCloud Drive")},
        {QStringLiteral("/home/me/box/x"), QStringLiteral("Box")},
        {QStringLiteral("/home/me/boxes/x"), std::nullopt},
        {QStringLiteral("/home/me/Videos"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartDownloadUseCase::detectCloudSyncFolder(c.path), c.service) << c.path.toStdString();
}

TEST(StartRules, QualityIdsBecomeRunValues)
{
    // Holds the preferences fixed (AAC, H.264, MP4, automatic frame rate), so that a difference
    // between two results comes from the id or the language alone.
    auto parse = [](const QString& id, std::optional<QString> language = std::nullopt) {
        return StartDownloadUseCase::parseYtdlpFormat(id, AudioCodecPreference::aac, language, ContainerFormatPreference::mp4,
                                                      FpsPreference::auto_, std::nullopt, false, std::nullopt,
                                                      VideoCodecPreference::h264);
    };
    // The parts of an id are split at the colons. In a video id the fourth part can ask for split
    // chapters, and the third is the container.
    const YtDlpFormatParse best = parse(QStringLiteral("ytdlp:best:mp4:split_chapters"));
    EXPECT_TRUE(best.splitChapters);
    EXPECT_EQ(best.videoFormat, QStringLiteral("mp4"));
    EXPECT_TRUE(best.format && !best.format->isEmpty());
    EXPECT_TRUE(best.mergeFormatPriority);

    const YtDlpFormatParse audio = parse(QStringLiteral("ytdlp:audio:split_chapters"));
    EXPECT_FALSE(audio.splitChapters);
    EXPECT_EQ(audio.audioFormat, QStringLiteral("split_chapters")) << "the third part is the format as given";
    // An audio id with no third part falls back to MP3.
    EXPECT_EQ(parse(QStringLiteral("ytdlp:audio")).audioFormat, QStringLiteral("mp3"));
    // The format named in the id wins over the AAC preference that the helper passes, so the sort
    // asks for Opus. The language only narrows the first choice: if no German track exists, the
    // next alternatives take any audio stream, then any file with sound.
    const YtDlpFormatParse opus = parse(QStringLiteral("ytdlp:audio:opus"), QStringLiteral("de"));
    EXPECT_EQ(opus.sortOptions, QStringLiteral("acodec:opus"));
    EXPECT_EQ(opus.format, QStringLiteral("bestaudio[acodec!=none][language=de]/bestaudio[acodec!=none]/best[acodec!=none]"));

    // The whole struct is compared, so a field set by mistake beside these two would fail the row
    // too.
    EXPECT_EQ(parse(QStringLiteral("ytdlp:rawaudio:140:m4a")), (YtDlpFormatParse{.format = QStringLiteral("140"),
                                                                                   .audioFormat = QStringLiteral("m4a")}));
    // A raw audio id with a file format that is not accepted gives an empty parse: the stream id
    // 140 is dropped as well, not passed on without a format.
    EXPECT_EQ(parse(QStringLiteral("ytdlp:rawaudio:140:ogg")), YtDlpFormatParse{});
    EXPECT_EQ(parse(QStringLiteral("ytdlp:raw:137+140")).format, QStringLiteral("137+140"));
    EXPECT_EQ(parse(QStringLiteral("ytdlp")), YtDlpFormatParse{});
    EXPECT_EQ(parse(QStringLiteral("ytdlp:nonsense")), YtDlpFormatParse{});
    // Only the height is checked, once in the selector and once in the sort, so the exact wording
    // of either can change without breaking this test.
    const YtDlpFormatParse p720 = parse(QStringLiteral("ytdlp:720p60"));
    EXPECT_TRUE(p720.format && p720.format->contains(QStringLiteral("720")));
    EXPECT_TRUE(p720.sortOptions && p720.sortOptions->contains(QStringLiteral("720")));
}

// A label names the format and bitrate only when both are usable; otherwise the quality keeps its
// own text. The format is trimmed and its case ignored, so " MP3 " at 192 becomes "MP3 · 192kbps",
// while "aac", which the normaliser below does not accept as an output format, and a bitrate of 0
// both give "Audio".
TEST(StartRules, LabelsAudioFormatsAndLiveFallbacks)
{
    const Quality audio{.qualityText = QStringLiteral("Audio"), .mediaType = MediaType::audio};
    EXPECT_EQ(StartDownloadUseCase::outputQualityLabelFor(192, QStringLiteral(" MP3 "), audio), QStringLiteral("MP3 · 192kbps"));
    EXPECT_EQ(StartDownloadUseCase::outputQualityLabelFor(192, QStringLiteral("aac"), audio), QStringLiteral("Audio"));
    EXPECT_EQ(StartDownloadUseCase::outputQualityLabelFor(0, QStringLiteral("mp3"), audio), QStringLiteral("Audio"));
    EXPECT_EQ(StartDownloadUseCase::normalizeAudioOutputFormat(QStringLiteral(" WAV ")), QStringLiteral("wav"));
    EXPECT_EQ(StartDownloadUseCase::normalizeAudioOutputFormat(QStringLiteral("aac")), std::nullopt);

    // Maps the codec of a raw stream to the file format that can hold it. Case does not matter,
    // and AAC and ALAC share m4a. "none" is how yt-dlp marks a stream without audio, and it gives
    // no format, as does a codec that has no row of its own such as "ac-3".
    const struct {
        const char* codec;
        std::optional<QString> format;
    } raw[] = {{"opus", QStringLiteral("opus")}, {"mp4a.40.2", QStringLiteral("m4a")}, {"ALAC", QStringLiteral("m4a")},
               {"mp3", QStringLiteral("mp3")},   {"flac", QStringLiteral("flac")},     {"vorbis", QStringLiteral("ogg")},
               {"pcm_s16le", QStringLiteral("wav")}, {"none", std::nullopt},           {"ac-3", std::nullopt}};
    for (const auto& r : raw) {
        const Quality q{.acodec = QString::fromLatin1(r.codec), .isAudioOnly = true};
        EXPECT_EQ(StartDownloadUseCase::inferRawAudioFormat(q), r.format) << r.codec;
    }
    EXPECT_EQ(StartDownloadUseCase::inferRawAudioFormat(Quality{.acodec = QStringLiteral("opus")}), std::nullopt)
        << "only audio-only streams";

    // The fallback is added after a slash, so yt-dlp tries it only when the first selector finds
    // nothing; ^= means the protocol starts with m3u8. It appears only with the first flag off and
    // the second on, and the two calls that follow show the format returned unchanged otherwise.
    EXPECT_EQ(StartDownloadUseCase::appendLiveSingleFileFallback(false, true, std::nullopt, QStringLiteral("bv+ba")),
              QStringLiteral("bv+ba/best[protocol^=m3u8]"));
    EXPECT_EQ(StartDownloadUseCase::appendLiveSingleFileFallback(true, true, std::nullopt, QStringLiteral("ba")),
              QStringLiteral("ba"));
    EXPECT_EQ(StartDownloadUseCase::appendLiveSingleFileFallback(false, false, 720, QStringLiteral("bv")),
              QStringLiteral("bv"));
    // The selector passed in holds no 720, so the number found in the result must come from the
    // height argument.
    const QString live720 = StartDownloadUseCase::appendLiveSingleFileFallback(false, true, 720, QStringLiteral("bv"));
    EXPECT_TRUE(live720.startsWith(QStringLiteral("bv/best[protocol^=m3u8]"))) << live720.toStdString();
    EXPECT_TRUE(live720.contains(QStringLiteral("720")));

    // The path decides, in any case of letters and with the query ignored. In the last address the
    // manifest ending stands in the fragment, which is not part of the path, so it does not count.
    EXPECT_TRUE(StartDownloadUseCase::isAdaptiveManifestUrl(QStringLiteral("https://cdn.test/a/Master.M3U8?x=1")));
    EXPECT_TRUE(StartDownloadUseCase::isAdaptiveManifestUrl(QStringLiteral("https://cdn.test/manifest.mpd")));
    EXPECT_FALSE(StartDownloadUseCase::isAdaptiveManifestUrl(QStringLiteral("https://cdn.test/video.mp4#x.m3u8")));
}

TEST(StartRules, PostProcessingBudgets)
{
    using std::chrono::seconds;
    // The merge budget is one second for each MiB, held between 300 s and 2700 s: 100 MiB would
    // give 100 s and is raised to 300, 500 MiB gives 500, and 5120 MiB is cut to 2700. An unknown
    // size gets the lower bound.
    constexpr qint64 MiB = 1048576;
    EXPECT_EQ(StartDownloadUseCase::mergeWatchdogFor(std::nullopt), seconds(300));
    EXPECT_EQ(StartDownloadUseCase::mergeWatchdogFor(100 * MiB), seconds(300));
    EXPECT_EQ(StartDownloadUseCase::mergeWatchdogFor(500 * MiB), seconds(500));
    EXPECT_EQ(StartDownloadUseCase::mergeWatchdogFor(5 * 1024 * MiB), seconds(2700));
    // The budget grows with the length and the height: 600 s at 1080 gets 2400 s, four times its
    // length, and 1000 s at 1440 gets 6000 s, six times. Short videos are held up by a floor that
    // rises with the height (1800 s at 1440, 5400 s at 4320), and 10,800 s at 2160 stops at 14,400
    // s. A length of 0 gets 900 s, as an unknown one does for audio.
    const struct {
        bool audio;
        std::optional<QString> recode;
        std::optional<int> height;
        std::optional<qint64> duration;
        seconds expected;
    } cases[] = {
        {false, QStringLiteral("mp4"), 1080, 600, seconds(2400)},
        {false, QStringLiteral("mp4"), 2160, 10800, seconds(14400)},
        {false, QStringLiteral("mp4"), 1440, 100, seconds(1800)},
        {false, QStringLiteral("mp4"), 1440, 1000, seconds(6000)},
        {false, QStringLiteral("mp4"), 4320, 100, seconds(5400)},
        {true, std::nullopt, std::nullopt, std::nullopt, seconds(900)},
        {true, std::nullopt, std::nullopt, 600, seconds(2400)},
        {false, QStringLiteral("mp4"), 720, 0, seconds(900)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartDownloadUseCase::resolvePostProcessingTimeout(c.audio, std::nullopt, c.recode, c.height, c.duration),
                  c.expected)
            << c.height.value_or(0) << " " << c.duration.value_or(0);

    // Units that are zero are left out: 5400 s is "1h 30m", but 3600 s is "1h" with no minutes.
    const struct {
        qint64 s;
        const char* text;
    } durations[] = {{45, "45s"}, {59, "59s"}, {900, "15m"}, {3600, "1h"}, {5400, "1h 30m"}, {14400, "4h"}};
    for (const auto& d : durations)
        EXPECT_EQ(YtDlpRunFollower::formatDurationForLog(seconds(d.s)), QLatin1String(d.text));

    // The unit is chosen before the number is rounded, so 1023.6 stays in bytes and prints as 1024
    // B/s. Units step by 1024, so 1536 is 1.5 KB/s. Missing, zero and negative speeds print as 0
    // B/s; a NaN compares false with any limit and ends in the largest unit here.
    const struct {
        std::optional<double> speed;
        const char* text;
    } speeds[] = {{std::nullopt, "0 B/s"}, {0, "0 B/s"},        {-5, "0 B/s"},          {512, "512 B/s"},
                  {1023.6, "1024 B/s"},    {1536, "1.5 KB/s"}, {3.0 * MiB, "3.0 MB/s"}, {std::nan(""), "nan MB/s"}};
    for (const auto& s : speeds)
        EXPECT_EQ(YtDlpRunFollower::formatSpeed(s.speed), QLatin1String(s.text)) << s.text;
}

// The names of a subtitle download: the stem yt-dlp is given, the language read back from a stored
// name, and the file found when the engine's own report names none that is usable.
TEST(StartRules, SubtitleNamesAndTheWrittenFile)
{
    // yt-dlp adds the language and the extension to the stem itself, so both must come off or the
    // written name would hold them twice. The language is matched in any case of letters.
    EXPECT_EQ(StartDownloadUseCase::subtitleOutputStemForFilename(QStringLiteral("Talk.en.srt"), QStringLiteral("en")),
              QStringLiteral("Talk"));
    EXPECT_EQ(StartDownloadUseCase::subtitleOutputStemForFilename(QStringLiteral("Talk.EN.srt"), QStringLiteral("en")),
              QStringLiteral("Talk"));
    // The counter is kept and moves before the language: the stem "Talk (1)" leads to a file named
    // "Talk (1).en.srt".
    EXPECT_EQ(StartDownloadUseCase::subtitleOutputStemForFilename(QStringLiteral("Talk.en (1).srt"), QStringLiteral("en")),
              QStringLiteral("Talk (1)"));
    EXPECT_EQ(StartDownloadUseCase::subtitleOutputStemForFilename(QStringLiteral("Talk.srt"), QStringLiteral("en")),
              QStringLiteral("Talk"));
    // The language is the part before the extension, with a counter such as " (2)" taken off and a
    // region such as "-BR" kept. A name that has no such part reads as English.
    EXPECT_EQ(StartDownloadUseCase::subtitleLanguageForFilename(QStringLiteral("Talk.de.vtt")), QStringLiteral("de"));
    EXPECT_EQ(StartDownloadUseCase::subtitleLanguageForFilename(QStringLiteral("Talk.pt-BR (2).vtt")), QStringLiteral("pt-BR"));
    EXPECT_EQ(StartDownloadUseCase::subtitleLanguageForFilename(QStringLiteral("Talk")), QStringLiteral("en"));

    test::TempEnvironment env;
    const QString folder = env.path(QStringLiteral("subs"));
    QDir().mkpath(folder);
    // The moment the search treats as the start of the run; file ages below are counted back from
    // it.
    const QDateTime start = QDateTime::currentDateTime();
    const auto write = [&](const QString& name, const QByteArray& bytes, int ageSeconds = 0) {
        QFile f(QDir(folder).filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // The bytes must reach the file before its time is set back. Left in the buffer, they
        // would be written at the close and give the file a fresh modification time.
        f.flush();
        if (ageSeconds) {
            EXPECT_TRUE(f.setFileTime(start.addSecs(-ageSeconds), QFileDevice::FileModificationTime));
        }
        f.close();
        return f.fileName();
    };
    // The extension is passed with a dot and in capitals, though the files end in ".srt", so the
    // search has to compare it without regard to case.
    const auto find = [&] {
        return StartDownloadUseCase::findSubtitleOutputCandidate(QStringLiteral("Talk.en.srt"), QStringLiteral(".SRT"), folder, start);
    };
    write(QStringLiteral("Talk.en.srt"), "");
    write(QStringLiteral("Talk.en (1).srt"), "old", 60);
    EXPECT_EQ(find(), std::nullopt) << "an empty file and one from before the start do not count";
    // This name differs from the one asked for in its case and its counter and still counts, since
    // it has content and was written after the start.
    const QString counted = write(QStringLiteral("talk.EN (2).srt"), "1");
    EXPECT_EQ(find(), counted);
    // Fills the file that was empty until now, which makes it a second match. Its name is exactly
    // the one asked for, yet it is not preferred: with two candidates the search gives none rather
    // than pick one.
    write(QStringLiteral("Talk.en.srt"), "2");
    EXPECT_EQ(find(), std::nullopt) << "two written files leave no answer";
}

} // namespace
