// Real ffmpeg runs of every operation on media that ffmpeg makes.

#include "conversion_test_support.h"

#include "features/converter/data/repositories/conversion_repository_impl.h"
#include "features/converter/domain/services/studio_recipes.h"
#include "features/converter/domain/usecases/probe_media_usecase.h"
#include "support/test_media.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>

namespace tarvo::test {
namespace {

using std::chrono::milliseconds;

double durationOf(const QString& path)
{
    return TestMedia::probe(path).value(QLatin1String("format")).toObject().value(QLatin1String("duration")).toString().toDouble();
}

// Walks the probed streams in file order and keeps the codec names of one codec_type, such as
// "video" or "audio". No matching stream gives an empty list. Tests that compare the whole list
// therefore also check how many such streams there are, while those using value(0) look at the
// first one alone.
QStringList codecsOf(const QString& path, const char* type)
{
    QStringList codecs;
    for (const QJsonValue& s : TestMedia::probe(path).value(QLatin1String("streams")).toArray())
        if (s.toObject().value(QLatin1String("codec_type")).toString() == QLatin1String(type))
            codecs << s.toObject().value(QLatin1String("codec_name")).toString();
    return codecs;
}

// Returns the whole JSON object of each subtitle stream, in file order, so that callers can read
// the nested tags as well as the codec.
QList<QJsonObject> subtitleStreams(const QString& path)
{
    QList<QJsonObject> out;
    for (const QJsonValue& s : TestMedia::probe(path).value(QLatin1String("streams")).toArray())
        if (s.toObject().value(QLatin1String("codec_type")).toString() == QLatin1String("subtitle"))
            out << s.toObject();
    return out;
}

// Runs the system ffmpeg directly, outside the datasource, to build source files that a test
// needs. It returns void because gtest's ASSERT macros can only be used in such functions. The -y
// flag overwrites an existing target, and -nostdin keeps ffmpeg from waiting on console input.
void ffmpegForTest(const QStringList& args)
{
    QProcess p;
    p.start(systemFfmpeg(), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                        QStringLiteral("-y")} + args);
    // The limit is two minutes. The exit code is read only after the process has ended, since it
    // means nothing before then.
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Two one-second cues, which together span the fixture's two-second input.
const char* const kSrt = "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n2\n00:00:01,000 --> 00:00:02,000\nWorld\n";

// Shared ground for the tests: one datasource, one two-second MP4 and one output folder inside the
// temporary environment. gtest builds a new fixture object for each test, so these members carry
// nothing from one test to the next.
class ConversionRealRuns : public TempEnvTest {
protected:
    void SetUp() override
    {
        ds = realDatasource(env);
        input = TestMedia::mp4(2);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with an empty
        // input path.
        ASSERT_FALSE(input.isEmpty());
        out = env.path(QStringLiteral("out"));
        QDir().mkpath(out);
    }

    // Starts a conversion under a new job id and waits for its end. An empty source means the
    // fixture's input, and by default no duration is passed, so most callers exercise the path
    // where the length is not told to the datasource.
    RunOutcome convert(const ConversionConfig& config, const QString& output, std::optional<milliseconds> duration = {},
                       const QString& source = QString())
    {
        return runToEnd(ds->convert(config, duration, source.isEmpty() ? input : source, newJobId(), output));
    }

    // Held as a shared_ptr because the last test also hands it to a repository.
    std::shared_ptr<ConversionDatasource> ds;
    QString input;
    QString out;
};

TEST_F(ConversionRealRuns, FormatsAndAnimatedImages)
{
    // An empty videoCodec means the output must have no video stream at all. An empty audioCodec
    // only means that the sound is not checked.
    struct Case {
        OutputFormat format;
        std::optional<VideoCodecOption> video;
        std::optional<AudioCodecOption> audio;
        const char* videoCodec;
        const char* audioCodec;
    };
    const Case cases[] = {
        {OutputFormat::mp4, VideoCodecOption::h264, AudioCodecOption::aac, "h264", "aac"},
        {OutputFormat::webm, VideoCodecOption::vp9, AudioCodecOption::opus, "vp9", "opus"},
        {OutputFormat::mp3, std::nullopt, AudioCodecOption::mp3, "", "mp3"},
        {OutputFormat::flac, std::nullopt, AudioCodecOption::flac, "", "flac"},
        {OutputFormat::gif, std::nullopt, std::nullopt, "gif", ""},
        {OutputFormat::webp, std::nullopt, std::nullopt, "webp", ""},
    };
    for (const Case& c : cases) {
        ConversionConfig config;
        config.outputFormat = c.format;
        config.videoCodec = c.video;
        config.audioCodec = c.audio;
        // A CRF is set only where a video encoder is named, so the sound-only and animated image
        // cases run without one.
        config.crf = c.video ? std::optional<qint64>(35) : std::nullopt;
        config.encoderPreset = QStringLiteral("ultrafast");
        const QString output = QDir(out).filePath(QStringLiteral("o.") + outputFormatExtension(c.format));
        const RunOutcome outcome = convert(config, output);
        const std::string label = outputFormatName(c.format).toStdString();
        ASSERT_TRUE(outcome.completed()) << label << ": " << outcome.error().toStdString();
        // The size reported by the final event must match the file on disk, and the first event
        // must be a default-constructed progress value.
        EXPECT_EQ(outcome.terminal->outputSize, QFileInfo(output).size()) << label;
        EXPECT_EQ(outcome.events.first(), ConversionProgress{}) << label;
        // Tests the first character of the C string, so "" selects the branch for formats without
        // a picture.
        if (*c.videoCodec) {
            EXPECT_EQ(codecsOf(output, "video").value(0), QLatin1String(c.videoCodec)) << label;
        } else {
            EXPECT_TRUE(codecsOf(output, "video").isEmpty()) << label;
        }
        if (*c.audioCodec) {
            EXPECT_EQ(codecsOf(output, "audio").value(0), QLatin1String(c.audioCodec)) << label;
        }
    }
}

TEST_F(ConversionRealRuns, CoverImageAndMusicBed)
{
    // Only the cover path is set. With no codecs named, the run over a sound file must choose
    // H.264 and AAC by itself.
    ConversionConfig cover;
    cover.coverImagePath = TestMedia::png(QSize(300, 100));
    const QString still = QDir(out).filePath(QStringLiteral("cover.mp4"));
    ASSERT_TRUE(convert(cover, still, std::nullopt, TestMedia::mp3(2)).completed());
    EXPECT_EQ(codecsOf(still, "video"), QStringList{QStringLiteral("h264")});
    EXPECT_EQ(codecsOf(still, "audio"), QStringList{QStringLiteral("aac")});
    // The picture stops with the sound.
    EXPECT_NEAR(durationOf(still), 2.0, 0.6);

    // Runs the same job twice, first mixing the music with the input's own sound, then replacing
    // that sound. The music lasts 1 s and the input 2 s, so a result cut to the music would be
    // about 1.0 s long and fall outside 2.0 ± 0.3.
    for (const bool replace : {false, true}) {
        ConversionConfig music;
        music.musicPath = TestMedia::mp3(1);
        music.musicReplace = replace;
        music.fadeSeconds = 0.5;
        music.fadeVideo = true;
        music.videoCodec = VideoCodecOption::h264;
        music.encoderPreset = QStringLiteral("ultrafast");
        const QString bed = QDir(out).filePath(replace ? QStringLiteral("replace.mp4") : QStringLiteral("mix.mp4"));
        const RunOutcome outcome = convert(music, bed);
        ASSERT_TRUE(outcome.completed()) << outcome.error().toStdString();
        // The music loops under the whole input, which decides the length.
        EXPECT_NEAR(durationOf(bed), 2.0, 0.3);
        // Comparing the whole list proves there is a single audio stream: music added as a second
        // track would give two entries and fail.
        EXPECT_EQ(codecsOf(bed, "audio"), QStringList{QStringLiteral("aac")});
    }

    // A WebM video keeps its container and picture; its mixed sound must be one WebM can hold.
    const QString webm = QDir(out).filePath(QStringLiteral("source.webm"));
    // Builds the WebM source from the fixture's MP4. For libvpx-vp9, a zero bitrate together with
    // -crf selects constant quality, and the realtime deadline shortens the encode.
    ffmpegForTest({QStringLiteral("-i"), input, QStringLiteral("-c:v"), QStringLiteral("libvpx-vp9"), QStringLiteral("-crf"),
                   QStringLiteral("40"), QStringLiteral("-b:v"), QStringLiteral("0"), QStringLiteral("-deadline"),
                   QStringLiteral("realtime"), QStringLiteral("-c:a"), QStringLiteral("libopus"), webm});
    // The audio codec is left unset, so the Opus result checked below comes from the converter's
    // own choice for this container.
    ConversionConfig music;
    music.outputFormat = OutputFormat::webm;
    music.videoCodec = VideoCodecOption::vp9;
    music.crf = 31;
    music.musicPath = TestMedia::mp3(1);
    music.fadeSeconds = 0.5;
    const QString bed = QDir(out).filePath(QStringLiteral("music.webm"));
    const RunOutcome outcome = convert(music, bed, milliseconds(2000), webm);
    ASSERT_TRUE(outcome.completed()) << outcome.error().toStdString();
    EXPECT_EQ(codecsOf(bed, "video"), QStringList{QStringLiteral("vp9")});
    EXPECT_EQ(codecsOf(bed, "audio"), QStringList{QStringLiteral("opus")});
}

// The studio's loudness normalising, on the sound files it keeps in their own format.
TEST_F(ConversionRealRuns, NormalisedSoundIsWrittenAt48kHzInEveryFormat)
{
    // Each pass makes a source in one format, and the output keeps the same extension. ffmpeg
    // picks the encoder for the source from that extension.
    for (const char* name : {"song.ogg", "song.wav", "song.flac"}) {
        const QString source = QDir(out).filePath(QLatin1String(name));
        ffmpegForTest({QStringLiteral("-i"), TestMedia::mp3(2), source});
        // Filled in by hand instead of probed, so the recipe receives exactly these facts: sound
        // is present and lasts 2000 ms.
        MediaInfo info;
        info.path = source;
        info.hasAudio = true;
        info.duration = milliseconds(2000);
        const ConversionConfig config = studioVolumeConfig(StudioSource{source, QFileInfo(source).size(), info}, StudioSettings{});
        const QString output = QDir(out).filePath(QStringLiteral("loud-") + QLatin1String(name));
        const RunOutcome outcome = convert(config, output, info.duration, source);
        ASSERT_TRUE(outcome.completed()) << name << ": " << outcome.error().toStdString();
        // These files are made from sound alone, so the first stream is the one to read. ffprobe
        // gives sample_rate as a string, which is why it is compared with text and not with a
        // number.
        const QJsonObject stream = TestMedia::probe(output).value(QLatin1String("streams")).toArray().first().toObject();
        EXPECT_EQ(stream.value(QLatin1String("sample_rate")).toString(), QLatin1String("48000")) << name;
    }
}

// Whatever the rotate-and-crop tool lets through must run in ffmpeg: with the picture size known
// or not (a failed probe lets every file through), and with a crop alone or with a turn.
TEST_F(ConversionRealRuns, EveryTransformTheStudioQueuesRuns)
{
    // Describes the fixture's clip by hand. The width and height must match the real 320x240
    // picture, because the expected sizes below are worked out from them.
    MediaInfo probed;
    probed.path = input;
    probed.hasVideo = probed.hasAudio = true;
    probed.width = 320;
    probed.height = 240;
    probed.duration = milliseconds(2000);
    const StudioSource known{input, QFileInfo(input).size(), probed};
    // An empty media info stands for a file whose probe failed.
    const StudioSource unknown{input, QFileInfo(input).size(), std::nullopt};
    StudioSettings cropOnly;
    // The values are fractions of the picture, given as left, top, right and bottom edges. The
    // kept part is 0.75 - 0.25 = 0.5 of each side, so 320x240 becomes 160x120.
    cropOnly.cropRect = {0.25, 0.25, 0.75, 0.75};
    StudioSettings turnAndCrop = cropOnly;
    // One quarter turn swaps the sides, so the cropped 160x120 picture becomes 120x160.
    turnAndCrop.rotateQuarters = 1;
    // The queued flag says whether the studio accepts the job. Width and height are the expected
    // output size and are read only for accepted cases.
    struct Case {
        const char* name;
        StudioSource source;
        StudioSettings settings;
        bool queued;
        int width;
        int height;
    };
    // With the size unknown, a crop alone leaves nothing to do and is refused. A turn with a crop
    // is accepted, but the expected 240x320 is the full picture turned, without the crop.
    const Case cases[] = {
        {"crop, size known", known, cropOnly, true, 160, 120},
        {"crop, size unknown", unknown, cropOnly, false, 0, 0},
        {"turn and crop, size known", known, turnAndCrop, true, 120, 160},
        {"turn and crop, size unknown", unknown, turnAndCrop, true, 240, 320},
    };
    int made = 0;
    for (const Case& c : cases) {
        // An empty optional means the job is accepted; otherwise it holds a message key.
        const std::optional<QString> refusal = studioRefusal(StudioToolId::transform, c.source, c.settings);
        if (!c.queued) {
            EXPECT_EQ(refusal, QStringLiteral("converter.studio.error.needTransform")) << c.name;
            continue;
        }
        ASSERT_FALSE(refusal) << c.name << ": " << refusal->toStdString();
        // The counter gives each accepted case its own file, so a size is never read from an
        // earlier case's output.
        const QString output = QDir(out).filePath(QStringLiteral("edited-%1.mp4").arg(++made));
        const RunOutcome outcome = convert(studioCropRotateConfig(c.source, c.settings), output, milliseconds(2000));
        ASSERT_TRUE(outcome.completed()) << c.name << ": " << outcome.error().toStdString();
        // The picture is expected as the first stream. ffprobe's width and height are the stored
        // frame size, so a turn written only as rotation metadata would not pass.
        const QJsonObject picture = TestMedia::probe(output).value(QLatin1String("streams")).toArray().first().toObject();
        EXPECT_EQ(picture.value(QLatin1String("width")).toInt(), c.width) << c.name;
        EXPECT_EQ(picture.value(QLatin1String("height")).toInt(), c.height) << c.name;
    }
}

TEST_F(ConversionRealRuns, TwoPassSpeedReverseAndTrim)
{
    // Two-pass encoding aims at a bitrate, so this config sets one and no CRF. The output name
    // contains a space, which has to survive as a single argument.
    ConversionConfig twoPass;
    twoPass.videoCodec = VideoCodecOption::h264;
    twoPass.videoBitrate = 200;
    twoPass.twoPass = true;
    twoPass.audioCodec = AudioCodecOption::aac;
    const QString twoPassOut = QDir(out).filePath(QStringLiteral("two pass.mp4"));
    const RunOutcome passes = convert(twoPass, twoPassOut);
    ASSERT_TRUE(passes.completed()) << passes.error().toStdString();
    // The first pass of an H.264 encode leaves statistics files for the second, and the work
    // folder must be empty again once the job ends.
    EXPECT_TRUE(filesIn(env.path(QStringLiteral("work"))).isEmpty()) << filesIn(env.path(QStringLiteral("work"))).join(',').toStdString();
    // Progress must stay within 1.0 even though ffmpeg goes through the input twice.
    for (const ConversionProgress& e : passes.events)
        EXPECT_LE(e.progress, 1.0);

    // Pairs of speed and expected length for the 2 s input: 2 / 2.0 = 1 s and 2 / 0.5 = 4 s.
    const std::pair<double, double> speeds[] = {{2.0, 1.0}, {0.5, 4.0}};
    for (const auto& [speed, expected] : speeds) {
        ConversionConfig fast;
        fast.videoCodec = VideoCodecOption::h264;
        fast.encoderPreset = QStringLiteral("ultrafast");
        fast.speed = speed;
        // Both speeds write to the same name, so the second run also has to replace an existing
        // output. The lengths lie far enough apart that a stale 1 s file would fail the 4 s check.
        const QString output = QDir(out).filePath(QStringLiteral("speed.mp4"));
        ASSERT_TRUE(convert(fast, output).completed()) << speed;
        EXPECT_NEAR(durationOf(output), expected, 0.3) << speed;
    }

    ConversionConfig reverse;
    reverse.videoCodec = VideoCodecOption::h264;
    reverse.encoderPreset = QStringLiteral("ultrafast");
    reverse.reverse = true;
    // The range is in milliseconds: 1500 - 500 leaves 1.0 s, which shows that trimming still
    // applies when the clip is reversed.
    reverse.trim = TrimRange{500, 1500};
    const QString reversed = QDir(out).filePath(QStringLiteral("reverse.mkv"));
    ASSERT_TRUE(convert(reverse, reversed).completed());
    EXPECT_NEAR(durationOf(reversed), 1.0, 0.2);
}

TEST_F(ConversionRealRuns, StabilisationLeavesNoTransformsBehind)
{
    // Filtered frames cannot be stream-copied, so a request for copy must still end in a completed
    // run with an H.264 picture.
    ConversionConfig config;
    config.stabilize = true;
    config.videoCodec = VideoCodecOption::copy;
    const QString output = QDir(out).filePath(QStringLiteral("steady.mp4"));
    const RunOutcome outcome = runToEnd(ds->stabilize(config, std::nullopt, input, newJobId(), output));
    ASSERT_TRUE(outcome.completed()) << outcome.error().toStdString();
    EXPECT_EQ(codecsOf(output, "video"), QStringList{QStringLiteral("h264")});
    EXPECT_TRUE(filesIn(env.path(QStringLiteral("work"))).isEmpty());
    // Looks at the output folder as well as the work folder, since a helper file could be left
    // beside the result.
    EXPECT_EQ(filesIn(out), QStringList{QStringLiteral("steady.mp4")});
    // Progress may stand still but never fall back, so the separate steps of stabilising must
    // share one rising scale.
    double last = 0;
    for (const ConversionProgress& e : outcome.events) {
        EXPECT_GE(e.progress, last);
        last = e.progress;
    }
}

TEST_F(ConversionRealRuns, ConcatenationCopyFilterAndCrossfade)
{
    // Its 3 s and the input's 2 s give the 5.0 s expected from both plain joins.
    const QString other = TestMedia::mp4(3);
    // ffmpeg's concat list puts file names in single quotes, so an apostrophe in the path must be
    // escaped for the copy join to work.
    const QString quoted = env.path(QStringLiteral("in/it's a clip.mp4"));
    // The folder has to exist before the copy, because QFile::copy does not create it.
    QDir().mkpath(env.path(QStringLiteral("in")));
    ASSERT_TRUE(QFile::copy(input, quoted));

    ConversionConfig copy;
    copy.videoCodec = VideoCodecOption::copy;
    const QString copied = QDir(out).filePath(QStringLiteral("copy.mp4"));
    ASSERT_TRUE(runToEnd(ds->concat(copy, {quoted, other}, newJobId(), copied, std::nullopt)).completed());
    EXPECT_NEAR(durationOf(copied), 5.0, 0.3);
    EXPECT_TRUE(filesIn(env.path(QStringLiteral("work"))).isEmpty());

    // Joins by re-encoding, with one common picture size for the clips. The crossfade below uses
    // the same settings.
    ConversionConfig filter;
    filter.videoCodec = VideoCodecOption::h264;
    filter.encoderPreset = QStringLiteral("ultrafast");
    filter.audioCodec = AudioCodecOption::aac;
    filter.customWidth = 320;
    filter.customHeight = 240;
    const QString filtered = QDir(out).filePath(QStringLiteral("filter.mp4"));
    ASSERT_TRUE(runToEnd(ds->concat(filter, {input, other}, newJobId(), filtered, std::nullopt)).completed());
    EXPECT_NEAR(durationOf(filtered), 5.0, 0.3);

    const QString faded = QDir(out).filePath(QStringLiteral("fade.mp4"));
    // Three clips meet at two joins, and each fade overlaps its neighbours by 0.5 s: 2 + 3 + 2 - 2
    // * 0.5 = 6 s.
    const RunOutcome fade =
        runToEnd(ds->concatWithTransitions(filter, {input, other, input}, newJobId(), faded, 0.5));
    ASSERT_TRUE(fade.completed()) << fade.error().toStdString();
    EXPECT_NEAR(durationOf(faded), 2 + 3 + 2 - 2 * 0.5, 0.3);

    // The two runs from here on must fail. They name output paths used above, so they have to stay
    // after the length checks on those files.
    ConversionConfig refused;
    EXPECT_EQ(runToEnd(ds->concat(refused, {input}, newJobId(), faded, std::nullopt)).error(),
              QStringLiteral("Need at least 2 files to concatenate"));
    // The concat list holds one entry per line, so a file name with a line break must end in a
    // concat error.
    const RunOutcome lineBreak =
        runToEnd(ds->concat(copy, {input, env.writeFile(QStringLiteral("a\nb.mp4"), "x")}, newJobId(), copied, std::nullopt));
    EXPECT_TRUE(lineBreak.error().startsWith(QLatin1String("Concat error: "))) << lineBreak.error().toStdString();
}

TEST_F(ConversionRealRuns, SegmentsFramesAndTheirFolder)
{
    // Four seconds cut every 2 s should give two pieces. The check is a lower bound, so an extra
    // short piece at the end is accepted.
    const QString clip = TestMedia::mp4(4);
    const QString pieces = QDir(out).filePath(QStringLiteral("pieces"));
    const RunOutcome split = runToEnd(ds->splitVideo(std::nullopt, clip, 2, newJobId(), pieces, false, std::nullopt));
    ASSERT_TRUE(split.completed()) << split.error().toStdString();
    const QStringList segments = filesIn(pieces);
    ASSERT_GE(segments.size(), 2);
    EXPECT_EQ(segments.first(), QStringLiteral("video_segment_000.mp4"));

    // A second run replaces its own pieces; a stranger in the folder is never deleted.
    ASSERT_TRUE(runToEnd(ds->splitVideo(std::nullopt, clip, 2, newJobId(), pieces, false, std::nullopt)).completed());
    // Must come after the repeated run: once this file is in the folder, further splits into it
    // are refused.
    env.writeFile(QStringLiteral("out/pieces/notes.txt"), "mine");
    const RunOutcome refused = runToEnd(ds->splitVideo(std::nullopt, clip, 2, newJobId(), pieces, false, std::nullopt));
    EXPECT_TRUE(refused.error().startsWith(QLatin1String("Could not prepare split output folder: ")));
    EXPECT_TRUE(QFileInfo::exists(QDir(pieces).filePath(QStringLiteral("notes.txt"))));

    // The frames need a folder of their own, because the pieces folder now holds the foreign file
    // and would be refused.
    const QString frames = QDir(out).filePath(QStringLiteral("frames"));
    // Kept in a variable because the job log is looked up by this id after the run.
    const QString jobId = newJobId();
    const RunOutcome framesRun = runToEnd(ds->splitVideo(milliseconds(4000), clip, 1, jobId, frames, true, QStringLiteral("PNG")));
    ASSERT_TRUE(framesRun.completed());
    EXPECT_EQ(filesIn(frames).first(), QStringLiteral("video_frame_0001.jpg"));
    EXPECT_TRUE(ds->getJobLog(jobId)->contains(QLatin1String("[segments: ")));
}

TEST_F(ConversionRealRuns, SubtitleExtractionAndMuxKeepOrderLanguagesAndTitles)
{
    const QString srtA = env.writeFile(QStringLiteral("subs/a.srt"), kSrt);
    const QString srtB = env.writeFile(QStringLiteral("subs/b.srt"), kSrt);
    const QString withSubs = QDir(out).filePath(QStringLiteral("subs.mkv"));
    // Maps all streams of the clip, then a.srt, then b.srt, so the subtitle tracks are 0 and 1 in
    // that order and track 0 is tagged "deu". The later -c:s overrides the general stream copy for
    // subtitles alone.
    ffmpegForTest({QStringLiteral("-i"), input, QStringLiteral("-i"), srtA, QStringLiteral("-i"), srtB, QStringLiteral("-map"),
                   QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"), QStringLiteral("-map"), QStringLiteral("2"),
                   QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-c:s"), QStringLiteral("srt"),
                   QStringLiteral("-metadata:s:s:0"), QStringLiteral("language=deu"), withSubs});

    const QString extracted = QDir(out).filePath(QStringLiteral("track.srt"));
    // The number counts subtitle tracks, not all streams: the clip also carries picture and sound.
    // Track 7 below does not exist, so that call must return nothing, yet its job must still have
    // a log.
    const auto answer = awaitTask(ds->extractSubtitles(withSubs, newJobId(), extracted, 1));
    ASSERT_EQ(answer, extracted);
    EXPECT_TRUE(QFile(extracted).open(QIODevice::ReadOnly));
    const QString missingJob = newJobId();
    EXPECT_FALSE(awaitTask(ds->extractSubtitles(withSubs, missingJob, extracted, 7)));
    EXPECT_TRUE(ds->getJobLog(missingJob)->startsWith(QLatin1String("$ ")));

    ConversionConfig mux;
    mux.outputFormat = OutputFormat::mkv;
    // Puts an embedded track between two external files, so the result can match only if the
    // output follows the list and not the kind of source. Track 0 of the source is not listed and
    // must be dropped, hence three streams.
    mux.subtitleTracks = QList<SubtitleTrackSpec>{
        SubtitleTrackSpec{std::nullopt, srtA, QStringLiteral("fra"), QStringLiteral("Notes")},
        SubtitleTrackSpec{1, std::nullopt, QStringLiteral("eng"), QString()},
        SubtitleTrackSpec{std::nullopt, srtB, QStringLiteral("und"), QStringLiteral("Second")}};
    const QString muxed = QDir(out).filePath(QStringLiteral("muxed.mkv"));
    ASSERT_TRUE(runToEnd(ds->muxSubtitleTracks(mux, std::nullopt, withSubs, newJobId(), muxed)).completed());
    const QList<QJsonObject> streams = subtitleStreams(muxed);
    // Fatal on a mismatch, because the loop below indexes three entries.
    ASSERT_EQ(streams.size(), 3);
    const char* const languages[] = {"fra", "eng", "und"};
    const char* const titles[] = {"Notes", "", "Second"};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject tags = streams[i].value(QLatin1String("tags")).toObject();
        // Matroska leaves "und" unwritten: it is the format's default.
        const QString language = tags.value(QLatin1String("language")).toString(QStringLiteral("und"));
        EXPECT_EQ(language, QLatin1String(languages[i])) << i;
        EXPECT_EQ(tags.value(QLatin1String("title")).toString(), QLatin1String(titles[i])) << i;
    }

    // A copy of the working config in which only the track list changes, so the error can come
    // only from the missing file.
    ConversionConfig missing = mux;
    missing.subtitleTracks = QList<SubtitleTrackSpec>{SubtitleTrackSpec{std::nullopt, env.path(QStringLiteral("none.srt"))}};
    EXPECT_EQ(runToEnd(ds->muxSubtitleTracks(missing, std::nullopt, withSubs, newJobId(), muxed)).error(),
              QStringLiteral("A subtitle file is missing"));
}

TEST_F(ConversionRealRuns, FilterFilesWithAwkwardNames)
{
    // The folder name gathers characters with a meaning in ffmpeg's filter syntax: quote, colon,
    // comma, semicolon, brackets and backslash. Each path below inherits them, so missing escaping
    // at any level breaks the run.
    const QString folder = env.path(QStringLiteral("it's: a,b;[c] \\ d"));
    QDir().mkpath(folder);
    const QString srt = QDir(folder).filePath(QStringLiteral("sub's, [x].srt"));
    // writeFile is given a path relative to the environment's root, so the absolute path is
    // converted first. The config below keeps the absolute one.
    env.writeFile(QDir(env.root()).relativeFilePath(srt), kSrt);
    const QString lut = QDir(folder).filePath(QStringLiteral("look; 1.cube"));
    // The smallest cube table: 2 x 2 x 2 = 8 rows with red changing fastest. Each row repeats its
    // own coordinates, so the colours stay as they were.
    env.writeFile(QDir(env.root()).relativeFilePath(lut),
                  "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
    const QString logo = QDir(folder).filePath(QStringLiteral("logo [1].png"));
    ASSERT_TRUE(QFile::copy(TestMedia::png(QSize(32, 32)), logo));

    // Subtitles, colour table, text and watermark go into a single run, so their escaping has to
    // hold when they are used together.
    ConversionConfig config;
    config.videoCodec = VideoCodecOption::h264;
    config.encoderPreset = QStringLiteral("ultrafast");
    config.subtitlePath = srt;
    config.lutPath = lut;
    // The text has its own special characters; the percent sign, for one, starts an expansion in
    // ffmpeg's drawtext.
    config.textOverlay = QStringLiteral("50% off: it's [a,b;c] \\ done");
    config.watermarkPath = logo;
    config.watermarkPosition = WatermarkPosition::topRight;
    const QString output = QDir(folder).filePath(QStringLiteral("out: 'x'.mp4"));
    const RunOutcome outcome = convert(config, output);
    ASSERT_TRUE(outcome.completed()) << outcome.error().toStdString();
    EXPECT_EQ(codecsOf(output, "video"), QStringList{QStringLiteral("h264")});

    // Repeats the check for stabilising, whose output goes into the same awkward folder.
    ConversionConfig stab;
    stab.stabilize = true;
    const RunOutcome steady = runToEnd(ds->stabilize(stab, std::nullopt, input, newJobId(), QDir(folder).filePath(QStringLiteral("s.mp4"))));
    EXPECT_TRUE(steady.completed()) << steady.error().toStdString();
}

TEST_F(ConversionRealRuns, ThumbnailsProbeAndFrameExport)
{
    const QString frame = QDir(out).filePath(QStringLiteral("frame.jpg"));
    // 1.25 s lies inside the 2 s clip and is not a whole second, so the fraction has to be passed
    // on. On success the answer is the path of the frame.
    EXPECT_EQ(awaitTask(ds->extractThumbnail(input, newJobId(), frame, 1.25)), frame);

    const MediaInfo info = awaitTask(ds->probeMediaInfo(input));
    EXPECT_TRUE(info.hasVideo);
    EXPECT_TRUE(info.hasAudio);
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.fileSize, QFileInfo(input).size());
    // The duration is optional and counted in milliseconds. The 100 ms margin allows for padding
    // of the sound at the end of the file.
    EXPECT_NEAR(double(info.duration->count()), 2000, 100);
    const QString junk = env.writeFile(QStringLiteral("junk.mp4"), "not media");
    // The datasource reports an unreadable file by throwing, and awaitTask passes the exception
    // on. ADD_FAILURE covers the case where nothing is thrown.
    try {
        awaitTask(ds->probeMediaInfo(junk));
        ADD_FAILURE() << "a junk file probed";
    } catch (const Exception& error) {
        EXPECT_TRUE(error.message().startsWith(QLatin1String("Failed to probe file"))) << error.message().toStdString();
    }
    // Sends the same junk file through the repository and use case, where the error must arrive as
    // a failure result and not as an exception.
    ProbeMediaUseCase useCase(std::make_shared<ConversionRepositoryImpl>(ds));
    EXPECT_TRUE(awaitTask(useCase.call(junk)).isFailure());
    EXPECT_TRUE(awaitTask(useCase.call(input)).isSuccess());
}

} // namespace
} // namespace tarvo::test
