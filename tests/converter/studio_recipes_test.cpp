// The studio's tool recipes and refusals, by the cases where a rule turns.
#include "features/converter/domain/services/studio_recipes.h"
#include "features/converter/domain/services/studio_formatting.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace tarvo;

// Builds a source from plain values without touching the disk, so a path matters here through its
// text alone. Size is in bytes and duration in milliseconds. The media info is always filled in; a
// missing duration stays unset, and width and height are copied only when there is a picture. A
// test for an unprobed file must therefore build its StudioSource by hand.
StudioSource recipeSource(const QString& path, qint64 size, std::optional<qint64> durationMs, bool video = true,
                          bool audio = true, std::optional<int> width = 1920, std::optional<int> height = 1080)
{
    MediaInfo info;
    info.path = path;
    info.hasVideo = video;
    info.hasAudio = audio;
    if (durationMs)
        info.duration = std::chrono::milliseconds(*durationMs);
    if (video) {
        info.width = width;
        info.height = height;
    }
    return StudioSource{path, size, info};
}

// The recipes' "MB" is this binary unit: a 5.0 MB target is checked below as 5 * kMiB bytes. The
// 64-bit type keeps products such as 150 * kMiB in 64-bit arithmetic.
constexpr qint64 kMiB = 1024 * 1024;

TEST(StudioRecipes, SharedRules)
{
    struct Case {
        const char* path;
        OutputFormat format;
        VideoCodecOption codec;
        int crf;
    };
    // The extension alone picks the container, codec and quality. WebM gets VP9 with its own CRF,
    // a sound file or a GIF falls back to MP4, and the upper-case GIF shows that case does not
    // matter.
    for (const Case& c : {Case{"clip.webm", OutputFormat::webm, VideoCodecOption::vp9, 31},
                          Case{"clip.avi", OutputFormat::avi, VideoCodecOption::h264, 20},
                          Case{"song.mp3", OutputFormat::mp4, VideoCodecOption::h264, 20},
                          Case{"anim.GIF", OutputFormat::mp4, VideoCodecOption::h264, 20}}) {
        // The binding relies on the result having exactly three members in the order format,
        // codec, CRF. Reordering them would swap these names without changing the call.
        const auto [format, codec, crf] = studioVideoOut(QString::fromLatin1(c.path));
        EXPECT_EQ(format, c.format) << c.path;
        EXPECT_EQ(codec, c.codec) << c.path;
        EXPECT_EQ(crf, c.crf) << c.path;
    }
    // Several containers share one codec: AAC serves aac, m4a and also wma. A new sound format
    // needs its own row here, since the loop checks just the listed pairs.
    const QList<std::pair<OutputFormat, AudioCodecOption>> codecs{
        {OutputFormat::mp3, AudioCodecOption::mp3},   {OutputFormat::aac, AudioCodecOption::aac},
        {OutputFormat::m4a, AudioCodecOption::aac},   {OutputFormat::wav, AudioCodecOption::pcm},
        {OutputFormat::flac, AudioCodecOption::flac}, {OutputFormat::ogg, AudioCodecOption::vorbis},
        {OutputFormat::opus, AudioCodecOption::opus}, {OutputFormat::wma, AudioCodecOption::aac}};
    for (const auto& [format, codec] : codecs)
        EXPECT_EQ(studioAudioCodecFor(format), codec) << outputFormatName(format).toStdString();

    // One settings object is changed step by step, so each expectation also depends on the
    // assignments above it.
    StudioSettings s;
    EXPECT_EQ(studioSuffixForTool(StudioToolId::compress, s), QStringLiteral("compressed"));
    // Cut mode with an empty cut list still reads as a plain trim; the suffix becomes "cut" once a
    // range exists.
    s.trimMode = StudioTrimMode::cut;
    EXPECT_EQ(studioSuffixForTool(StudioToolId::trim, s), QStringLiteral("trimmed"));
    s.cuts = {{0, 500}};
    EXPECT_EQ(studioSuffixForTool(StudioToolId::trim, s), QStringLiteral("cut"));
    s.resizeTarget = StudioSocialTarget::portrait;
    EXPECT_EQ(studioSuffixForTool(StudioToolId::resize, s), QStringLiteral("4x5"));
    s.loopMode = StudioLoopMode::reverse;
    EXPECT_EQ(studioSuffixForTool(StudioToolId::loop, s), QStringLiteral("reversed"));
    // These tools have no suffix of their own, which is an empty result and not an empty string.
    for (StudioToolId none : {StudioToolId::convert, StudioToolId::frames, StudioToolId::merge, StudioToolId::subtitles})
        EXPECT_FALSE(studioSuffixForTool(none, s));
}

TEST(StudioRecipes, CompressBySizeAndByLevel)
{
    // A 10 MB video of 60 s: switching to the size mode halves the default target that is too big.
    const StudioSource video = recipeSource("clip.mp4", 10 * kMiB, 60000);
    StudioSettings s = studioWithCompressMode(StudioSettings{}, video, StudioCompressMode::targetSize);
    EXPECT_DOUBLE_EQ(s.compressTargetMB, 5.0);
    // The budget counts 8192 kbit per MB: 5 * 8192 / 60 is about 682.7 kbit/s for the whole file.
    // The picture gets 128 less than that, 554.7, which rounds to 555.
    EXPECT_EQ(studioTargetVideoKbps(video, s), 555);
    ConversionConfig config = studioCompressConfig(video, s);
    // A size target needs two passes and a bit rate, where the quality levels below use one pass
    // and a CRF. The bit rate must be the same number that studioTargetVideoKbps reports.
    EXPECT_TRUE(config.twoPass);
    EXPECT_EQ(config.videoBitrate, 555);
    EXPECT_EQ(studioCompressEstBytes(video, s), 5 * kMiB);

    // Exactly 0.5 s allows no size target: the level's quality applies.
    const StudioSource half = recipeSource("clip.mp4", 10 * kMiB, 500);
    config = studioCompressConfig(half, s);
    EXPECT_FALSE(config.twoPass);
    EXPECT_EQ(config.crf, 26);
    // Codec and level both feed the fallback quality, so the strong H.265 setting gives 32 where
    // the default gave 26.
    s.compressH265 = true;
    s.compressLevel = StudioCompressLevel::strong;
    EXPECT_EQ(studioCompressConfig(half, s).crf, 32);
    EXPECT_EQ(studioCompressConfig(half, s).videoCodec, VideoCodecOption::h265);

    // Sound: 1 MB over 180 s is 46 kbit/s; 100 MB of a 150 MB file is held at 320.
    StudioSettings bySize;
    bySize.compressMode = StudioCompressMode::targetSize;
    bySize.compressTargetMB = 1;
    const StudioSource song = recipeSource("song.flac", 150 * kMiB, 180000, false);
    EXPECT_EQ(studioCompressConfig(song, bySize).audioBitrate, 46);
    EXPECT_EQ(studioCompressConfig(song, bySize).outputFormat, OutputFormat::m4a);
    bySize.compressTargetMB = 100;
    EXPECT_EQ(studioCompressConfig(song, bySize).audioBitrate, 320);

    // No upscaling: 1080p asked of a 720p file stays original; the estimate scales by area.
    StudioSettings scaled;
    scaled.compressRes = ResolutionOption::p1080;
    const StudioSource small = recipeSource("clip.mp4", 1000, 10000, true, true, 1280, 720);
    EXPECT_EQ(studioCompressConfig(small, scaled).resolution, ResolutionOption::original);
    scaled.compressRes = ResolutionOption::p360;
    // Going from 720 to 360 lines halves both sides, leaving a quarter of the area. With the
    // default level's factor of 0.45 that is 1000 * 0.45 * 0.25 = 112.5, which llround takes to
    // 113. An estimate that truncates would give 112 and fail.
    EXPECT_EQ(studioCompressEstBytes(small, scaled), std::llround(1000 * 0.45 * 0.25));
    // A source of zero bytes has no size to scale, so no estimate is expected.
    EXPECT_FALSE(studioCompressEstBytes(recipeSource("clip.mp4", 0, 10000), StudioSettings{}));

    // A source under the 0.2 MB floor targets its own size.
    const StudioSource tiny = recipeSource("clip.mp4", kMiB / 10, 10000);
    const StudioSettings tinyTarget = studioWithCompressMode(StudioSettings{}, tiny, StudioCompressMode::targetSize);
    EXPECT_DOUBLE_EQ(studioEffectiveTargetMB(tiny, tinyTarget), tiny.sizeMB());
}

TEST(StudioRecipes, ConvertTargetsConfigsAndClipRules)
{
    using F = OutputFormat;
    // A source's own format is not offered back as a target.
    EXPECT_FALSE(studioConvertTargets(recipeSource("a.webm", 1, 1000)).contains(F::webm));
    // List equality also checks the order, and the order matters: the first target is what a stale
    // choice falls back to, as tested below.
    EXPECT_EQ(studioConvertTargets(recipeSource("a.gif", 1, 1000, true, false)), (QList<F>{F::mp4, F::webm, F::webp}));
    EXPECT_EQ(studioConvertTargets(recipeSource("a.mp3", 1, 1000, false)),
              (QList<F>{F::m4a, F::aac, F::wav, F::flac, F::ogg, F::opus}));
    // A silent video has nothing to fill a sound file with, so no sound format may be offered for
    // it.
    for (F f : studioConvertTargets(recipeSource("silent.mp4", 1, 1000, true, false)))
        EXPECT_NE(outputFormatCategory(f), OutputFormatCategory::audio);

    StudioSettings s;
    s.convertFormat = F::webm;
    // Chosen before another file was: falls back to the first target of this one.
    EXPECT_EQ(studioEffectiveConvertFormat(recipeSource("a.webm", 1, 1000), s), F::mp4);

    const StudioSource clip = recipeSource("a.mp4", 1, 8000);
    // The format argument decides the result here, although the settings still hold WebM as the
    // chosen format.
    ConversionConfig mp3 = studioConvertConfig(clip, s, F::mp3);
    EXPECT_EQ(mp3.audioCodec, AudioCodecOption::mp3);
    EXPECT_EQ(mp3.channelLayout, QStringLiteral("stereo"));
    EXPECT_TRUE(mp3.removeVideo);
    // FLAC is lossless, so the config must leave the bit rate unset.
    EXPECT_FALSE(studioConvertConfig(clip, s, F::flac).audioBitrate);
    // The same quality choice maps to a different CRF per container, 38 for WebM and 28 for MKV,
    // because CRF values are not comparable between codecs.
    s.convertQuality = StudioQuality::small;
    EXPECT_EQ(studioConvertConfig(clip, s, F::webm).crf, 38);
    EXPECT_EQ(studioConvertConfig(clip, s, F::mkv).crf, 28);

    // An 8000 ms file: start 6000 shortens the clip to 2000; 7800 gives 500 from 7500.
    StudioSettings gif;
    // The results are chained, so each step starts from the previous clip. At 7800 just 200 ms
    // would remain, less than the 500 ms minimum, so the start moves back to 8000 - 500 = 7500.
    gif = studioWithClipStart(gif, clip, 6000);
    EXPECT_EQ(gif.gifLengthMs, 2000);
    gif = studioWithClipStart(gif, clip, 7800);
    EXPECT_EQ(gif.gifStartMs, 7500);
    EXPECT_EQ(gif.gifLengthMs, 500);
    // The counter has gone up once for each of the two start changes, including the one whose
    // requested start was moved.
    EXPECT_EQ(gif.gifSeekGen, 2);
    // The length is capped at 15000 ms, not at the 8000 ms of the file. From 7500 such a clip
    // would run past the end, so the start drops to 0.
    gif = studioWithClipLength(gif, clip, 100000);
    EXPECT_EQ(gif.gifLengthMs, 15000);
    EXPECT_EQ(gif.gifStartMs, 0);
    // A clip past the end is clamped to the file, and then one second long.
    StudioSettings late;
    late.gifStartMs = 9000;
    EXPECT_EQ(studioConvertConfig(clip, late, F::gif).trim, (TrimRange{8000, 9000}));
    // Writing the field directly skips the cap in studioWithClipLength. The config must apply the
    // 15000 ms limit itself.
    StudioSettings longer;
    longer.gifLengthMs = 20000;
    EXPECT_EQ(studioConvertConfig(recipeSource("a.mp4", 1, 60000), longer, F::gif).trim, (TrimRange{0, 15000}));
}

TEST(StudioRecipes, TrimRulesIntervalsAndConfigs)
{
    StudioSettings s;
    s.trimStartMs = 5000;
    s.trimEndMs = 5100;
    // Start and end must lie 200 ms apart. Putting the start at 5000 leaves just 100 ms before
    // 5100, so the end is pushed to 5200.
    EXPECT_EQ(studioWithTrimStart(s, 60000, 5000).trimEndMs, 5200);
    s.trimStartMs = 0;
    // Moving the end to 100 cannot push the start below 0, so the range stays 100 ms long. The
    // setter lets this through and the refusal check has to catch it.
    const StudioSettings tiny = studioWithTrimEnd(s, 60000, 100);
    EXPECT_EQ(tiny.trimStartMs, 0);
    EXPECT_EQ(tiny.trimEndMs, 100);
    EXPECT_EQ(studioRefusal(StudioToolId::trim, recipeSource("a.mp4", 1, 60000), tiny),
              QStringLiteral("converter.studio.error.needRange"));

    // The 200 ms minimum is inclusive for cuts: 150 ms adds nothing, 200 ms adds one cut. A range
    // that is too short leaves the settings as they were instead of raising an error.
    StudioSettings cuts;
    cuts.trimStartMs = 0;
    cuts.trimEndMs = 150;
    EXPECT_TRUE(studioWithCutAdded(cuts).cuts.isEmpty());
    cuts.trimEndMs = 200;
    EXPECT_EQ(studioWithCutAdded(cuts).cuts.size(), 1);
    // Cuts are sorted first, then joined where they overlap: {2500, 4000} and {1000, 3000} become
    // {1000, 4000}.
    EXPECT_EQ(studioNormalizeCuts({{2500, 4000}, {1000, 3000}}), (QList<StudioMsRange>{{1000, 4000}}));
    // Ranges that merely touch at 1000 also become one, and the zero-length range at 4000
    // disappears.
    EXPECT_EQ(studioNormalizeCuts({{0, 1000}, {1000, 2000}, {4000, 4000}}), (QList<StudioMsRange>{{0, 2000}}));
    // Kept intervals are the gaps between the cuts. A cut that runs past the end is clamped to the
    // 10000 ms total, so no interval starts or ends outside the file.
    EXPECT_EQ(studioKeptIntervals({{0, 1000}, {9000, 12000}}, 10000), (QList<StudioMsRange>{{1000, 9000}}));
    EXPECT_TRUE(studioKeptIntervals({{0, 10000}}, 10000).isEmpty());
    // Index 3 does not exist in a list of one cut, so the removal must leave the list alone.
    EXPECT_EQ(studioWithCutRemoved(studioWithCutAdded(cuts), 3).cuts.size(), 1);
    // Times are written as seconds with three decimals. trim keeps the original timestamps, so
    // each piece is reset to zero before joining; without that the second piece would still start
    // at 5 s. concat expects its inputs piece by piece, picture then sound, which fixes the order
    // [v0][a0][v1][a1].
    EXPECT_EQ(studioCutFilter({{0, 2000}, {5000, 8000}}, true, true),
              QStringLiteral("[0:v]trim=start=0.000:end=2.000,setpts=PTS-STARTPTS[v0];"
                             "[0:a]atrim=start=0.000:end=2.000,asetpts=PTS-STARTPTS[a0];"
                             "[0:v]trim=start=5.000:end=8.000,setpts=PTS-STARTPTS[v1];"
                             "[0:a]atrim=start=5.000:end=8.000,asetpts=PTS-STARTPTS[a1];"
                             "[v0][a0][v1][a1]concat=n=2:v=1:a=1[outv][outa]"));

    StudioSettings cutMode;
    cutMode.trimMode = StudioTrimMode::cut;
    EXPECT_EQ(studioRefusal(StudioToolId::trim, recipeSource("a.mp4", 1, 10000), cutMode),
              QStringLiteral("converter.studio.error.needCut"));
    // A cut over the whole file leaves no interval to keep, so it has its own refusal, distinct
    // from having no cuts.
    cutMode.cuts = {{0, 10000}};
    EXPECT_EQ(studioRefusal(StudioToolId::trim, recipeSource("a.mp4", 1, 10000), cutMode),
              QStringLiteral("converter.studio.error.cutsCoverAll"));
    // Cutting goes through a filter, so streams are encoded again instead of copied. MP3 keeps its
    // container at 192 kbit/s, WAV is uncompressed and carries no bit rate, and WebM needs VP9
    // with Opus because it does not hold H.264 or AAC.
    cutMode.cuts = {{1000, 2000}};
    const ConversionConfig mp3 = studioTrimConfig(recipeSource("a.mp3", 1, 10000, false), cutMode);
    EXPECT_EQ(mp3.outputFormat, OutputFormat::mp3);
    EXPECT_EQ(mp3.audioBitrate, 192);
    // The arguments end by mapping the label that the sound filter produces. An MP3 has no picture
    // output to map.
    EXPECT_EQ(mp3.extraArgs->last(), QStringLiteral("[outa]"));
    EXPECT_FALSE(studioTrimConfig(recipeSource("a.wav", 1, 10000, false), cutMode).audioBitrate);
    const ConversionConfig webm = studioTrimConfig(recipeSource("a.webm", 1, 10000), cutMode);
    EXPECT_EQ(webm.videoCodec, VideoCodecOption::vp9);
    EXPECT_EQ(webm.crf, 31);
    EXPECT_EQ(webm.audioCodec, AudioCodecOption::opus);

    // Keeping one range needs no filter, so an MKV can be copied. A GIF moves to MP4, which forces
    // an H.264 encode.
    StudioSettings keep;
    keep.trimEndMs = 1000;
    EXPECT_EQ(studioTrimConfig(recipeSource("a.mkv", 1, 10000), keep).videoCodec, VideoCodecOption::copy);
    const ConversionConfig gif = studioTrimConfig(recipeSource("a.gif", 1, 10000, true, false), keep);
    EXPECT_EQ(gif.outputFormat, OutputFormat::mp4);
    EXPECT_EQ(gif.videoCodec, VideoCodecOption::h264);
}

TEST(StudioRecipes, SpeedTransformResizeAndLoop)
{
    StudioSettings s;
    // Normal speed would change nothing and is refused, while the slow 0.25 is accepted and
    // reaches the config unchanged.
    s.speed = 1.0;
    EXPECT_EQ(studioRefusal(StudioToolId::speed, recipeSource("a.mp4", 1, 1000), s),
              QStringLiteral("converter.studio.error.needSpeedChange"));
    s.speed = 0.25;
    EXPECT_FALSE(studioRefusal(StudioToolId::speed, recipeSource("a.mp4", 1, 1000), s));
    EXPECT_EQ(studioSpeedConfig(recipeSource("a.mp4", 1, 1000), s).speed, 0.25);

    const StudioSource hd = recipeSource("a.mp4", 1, 1000);
    StudioSettings t;
    // The crop fractions refer to the turned picture. A quarter turn makes 1920x1080 into
    // 1080x1920, so 0.8 of each side is 864x1536, starting at 108 and 192. Cropping before the
    // turn would need other numbers.
    t.rotateQuarters = 1;
    t.cropRect = {0.1, 0.1, 0.9, 0.9};
    EXPECT_EQ(studioTransformFilter(hd, t), QStringLiteral("transpose=1,crop=864:1536:108:192"));
    // The fraction stands for 865 pixels, which is lowered to the even 864; video with subsampled
    // colour needs even sides.
    t.cropRect = {0, 0, 865.0 / 1080.0, 1};
    EXPECT_EQ(studioTransformFilter(hd, t), QStringLiteral("transpose=1,crop=864:1920:0:0"));
    // Flips come before turns, and two quarters are written as two transposes. A double flip and a
    // half turn cancel out in the picture, yet the steps are still written in full, and the
    // refusal below treats them as a change.
    StudioSettings mirror;
    mirror.flipH = mirror.flipV = true;
    mirror.rotateQuarters = 2;
    EXPECT_EQ(studioTransformFilter(hd, mirror), QStringLiteral("hflip,vflip,transpose=1,transpose=1"));
    EXPECT_EQ(studioRefusal(StudioToolId::transform, hd, StudioSettings{}), QStringLiteral("converter.studio.error.needTransform"));
    EXPECT_EQ(studioRefusal(StudioToolId::transform, recipeSource("a.mp3", 1, 1000, false), mirror),
              QStringLiteral("converter.studio.error.transformVideoOnly"));
    // A centred square in 1920x1080 has sides of 1080. Its width is 1080 / 1920 = 0.5625 of the
    // frame, and the rest split in two gives a left edge of 0.21875.
    const StudioRelRect square = studioCenteredCropRect(hd, StudioSettings{}, 1.0);
    EXPECT_DOUBLE_EQ(square.left, 0.21875);
    EXPECT_DOUBLE_EQ(square.right - square.left, 0.5625);
    EXPECT_DOUBLE_EQ(square.bottom - square.top, 1.0);
    // Fractions cannot become pixels without a known frame size, so the crop is left out. The turn
    // is reset to make the crop the sole step, which leaves an empty filter.
    StudioSettings noSize = t;
    noSize.rotateQuarters = 0;
    EXPECT_EQ(studioTransformFilter(recipeSource("a.mp4", 1, 1000, true, true, std::nullopt, std::nullopt), noSize), QString());

    StudioSettings portrait;
    portrait.resizeTarget = StudioSocialTarget::portrait;
    portrait.resizeFill = StudioResizeFill::bars;
    // The picture is shrunk to fit inside 1080x1350, then centred on black. A 1920x1080 source
    // becomes about 1080x608, with bars of about 371 rows above and below. Index 1 is the filter
    // text, after its option name.
    EXPECT_EQ(studioResizeConfig(hd, portrait).extraArgs->at(1),
              QStringLiteral("scale=1080:1350:force_original_aspect_ratio=decrease,pad=1080:1350:(ow-iw)/2:(oh-ih)/2:black,setsar=1"));

    // The setting counts total plays, while the config counts the repeats after the first, so 10
    // becomes 9.
    StudioSettings loop;
    loop.loopCount = 10;
    EXPECT_EQ(studioLoopReverseConfig(recipeSource("a.mkv", 1, 1000), loop).loopCount, 9);
    EXPECT_EQ(studioLoopReverseConfig(recipeSource("a.mkv", 1, 1000), loop).videoCodec, VideoCodecOption::copy);
    EXPECT_EQ(studioLoopReverseConfig(recipeSource("a.gif", 1, 1000), loop).videoCodec, VideoCodecOption::h264);
    // A reversed source without sound has no track to process, so its audio codec stays at copy.
    loop.loopMode = StudioLoopMode::reverse;
    EXPECT_EQ(studioLoopReverseConfig(recipeSource("a.mp4", 1, 1000, true, false), loop).audioCodec, AudioCodecOption::copy);
}

TEST(StudioRecipes, DenoiseAndVolume)
{
    const StudioSource clip = recipeSource("a.mp4", 1, 12345);
    StudioSettings s;
    // The last argument is the optional path of the voice model. Just the sound is filtered, so
    // the picture can be copied.
    EXPECT_EQ(studioNoiseConfig(clip, s, std::nullopt).extraArgs, (QStringList{"-af", "afftdn=nr=12:nf=-25"}));
    EXPECT_EQ(studioNoiseConfig(clip, s, std::nullopt).videoCodec, VideoCodecOption::copy);
    s.noiseMethod = StudioNoiseMethod::voice;
    // Without its model the Voice method is the FFT filter.
    EXPECT_EQ(studioNoiseConfig(clip, s, std::nullopt).extraArgs->at(1), QStringLiteral("afftdn=nr=12:nf=-25"));
    // A colon separates filter options, so the one after the drive letter is escaped, and
    // backslashes become forward slashes. apad adds one second at the end, and -t cuts the output
    // back to the 12345 ms of the source.
    EXPECT_EQ(studioNoiseConfig(clip, s, QStringLiteral("C:\\App\\models\\rnnoise.rnnn")).extraArgs,
              (QStringList{"-af", "apad=pad_dur=1,highpass=f=80,arnndn=m='C\\:/App/models/rnnoise.rnnn':mix=0.85", "-t", "12.345"}));
    // With no known duration there is no -t value to write, so -shortest has to end the padded
    // output.
    EXPECT_EQ(studioNoiseConfig(recipeSource("a.mp4", 1, std::nullopt), s, QStringLiteral("/m")).extraArgs->last(),
              QStringLiteral("-shortest"));
    // This method depends on an external engine and is refused until its path is set. The path
    // stays set for the checks below, so the last refusal comes from the missing sound.
    s.noiseMethod = StudioNoiseMethod::max;
    EXPECT_EQ(studioRefusal(StudioToolId::denoise, clip, s), QStringLiteral("converter.studio.error.needMaxEngine"));
    s.dfEnginePath = QStringLiteral("/bin/deep-filter");
    s.noiseStrength = StudioNoiseStrength::light;
    // This method changes containers: WebM goes to MP4 and MP3 to M4A. The light strength sets the
    // mix to 0.6.
    const ConversionConfig max = studioNoiseConfig(recipeSource("a.webm", 1, 1000), s, std::nullopt);
    EXPECT_EQ(max.outputFormat, OutputFormat::mp4);
    EXPECT_EQ(max.deepFilterMix, 0.6);
    EXPECT_EQ(studioNoiseConfig(recipeSource("a.mp3", 1, 1000, false), s, std::nullopt).outputFormat, OutputFormat::m4a);
    EXPECT_EQ(studioRefusal(StudioToolId::denoise, recipeSource("a.mp4", 1, 1000, true, false), s),
              QStringLiteral("converter.studio.error.noAudioToClean"));

    // Untouched settings normalise loudness, as the loudnorm filter shows.
    StudioSettings v;
    EXPECT_EQ(studioVolumeConfig(clip, v).extraArgs->at(1), QStringLiteral("loudnorm=I=-16:TP=-1.5:LRA=11"));
    v.volumeMode = StudioVolumeMode::adjust;
    v.volumeDb = -3.5;
    EXPECT_EQ(studioVolumeConfig(clip, v).extraArgs->at(1), QStringLiteral("volume=-3.5dB"));
    EXPECT_EQ(studioSuffixForTool(StudioToolId::volume, v), QStringLiteral("volume"));
    // Muting a sound file would leave nothing, so it needs a picture. Normalising needs a sound
    // track instead, so the two modes refuse opposite kinds of source.
    v.volumeMode = StudioVolumeMode::mute;
    EXPECT_TRUE(studioVolumeConfig(clip, v).removeAudio);
    EXPECT_EQ(studioRefusal(StudioToolId::volume, recipeSource("a.mp3", 1, 1000, false), v),
              QStringLiteral("converter.studio.error.muteVideoOnly"));
    v.volumeMode = StudioVolumeMode::normalize;
    EXPECT_EQ(studioRefusal(StudioToolId::volume, recipeSource("a.mp4", 1, 1000, true, false), v),
              QStringLiteral("converter.studio.error.noAudioToAdjust"));
}

} // namespace

namespace {

// A null codec name means that the file has no such stream, and a size is ignored without a video
// codec. The result always holds a value; a file that could not be read is written as std::nullopt
// in the probe lists.
std::optional<tarvo::MediaInfo> mergeProbe(const char* videoCodec, std::optional<int> width, std::optional<int> height,
                                           const char* audioCodec)
{
    tarvo::MediaInfo info;
    info.hasVideo = videoCodec != nullptr;
    info.hasAudio = audioCodec != nullptr;
    if (videoCodec) {
        info.videoCodec = QString::fromLatin1(videoCodec);
        info.width = width;
        info.height = height;
    }
    if (audioCodec)
        info.audioCodec = QString::fromLatin1(audioCodec);
    return info;
}

} // namespace

// Copying needs files that match in streams, codecs and size; a mismatch or a crossfade leads to
// encoding. This test sits outside the unnamed namespaces, yet the using directive in the first of
// them still reaches it.
TEST(StudioRecipes, MergeCopiesReencodesOrCrossfades)
{
    using Probes = QList<std::optional<MediaInfo>>;
    const auto hd = mergeProbe("h264", 1920, 1080, "aac");
    const auto hdSilent = mergeProbe("h264", 1920, 1080, nullptr);
    const auto sd = mergeProbe("h264", 1280, 720, "aac");
    const QStringList twoMp4{QStringLiteral("/m/a.mp4"), QStringLiteral("/m/b.mp4")};
    // An empty optional means that the config must leave that field unset, which is itself
    // checked. Copies set no size, and encoded sound sets no video codec.
    struct Case {
        const char* name;
        QStringList files;
        Probes probes;
        bool crossfade;
        OutputFormat format;
        std::optional<VideoCodecOption> video;
        std::optional<AudioCodecOption> audio;
        std::optional<qint64> width;
        std::optional<qint64> height;
        bool removeAudio;
    };
    // Rows worth tracing: 1279x719 is raised to the even 1280x720, and files without known sizes
    // also get 1280x720. One silent file makes the whole result silent. The crossfade asked of the
    // M4A files is ignored, as it applies to pictures. A sound file that could not be read blocks
    // copying but not joining.
    const QList<Case> cases{
        {"alike mp4s copy", twoMp4, {hd, hd}, false, OutputFormat::mp4, VideoCodecOption::copy, AudioCodecOption::copy, {}, {}, false},
        {"alike mkvs copy into mkv", {QStringLiteral("a.MKV"), QStringLiteral("b.mkv")}, {hd, hd}, false, OutputFormat::mkv,
         VideoCodecOption::copy, AudioCodecOption::copy, {}, {}, false},
        {"alike gifs copy into gif", {QStringLiteral("a.gif"), QStringLiteral("b.GIF")},
         {mergeProbe("gif", 320, 240, nullptr), mergeProbe("gif", 320, 240, nullptr)}, false, OutputFormat::gif,
         VideoCodecOption::copy, AudioCodecOption::copy, {}, {}, false},
        {"alike animated webps copy into webp", {QStringLiteral("a.webp"), QStringLiteral("b.webp")},
         {mergeProbe("webp", 320, 240, nullptr), mergeProbe("webp", 320, 240, nullptr)}, false, OutputFormat::webp,
         VideoCodecOption::copy, AudioCodecOption::copy, {}, {}, false},
        {"no extension copies into mp4", {QStringLiteral("/m/a"), QStringLiteral("/m/b")}, {hd, hd}, false, OutputFormat::mp4,
         VideoCodecOption::copy, AudioCodecOption::copy, {}, {}, false},
        {"sizes differ", twoMp4, {hd, sd}, false, OutputFormat::mp4, VideoCodecOption::h264, AudioCodecOption::aac, 1920, 1080, false},
        {"odd widths rise", twoMp4, {mergeProbe("h264", 1279, 719, "aac"), mergeProbe("h264", 640, 360, "aac")}, false,
         OutputFormat::mp4, VideoCodecOption::h264, AudioCodecOption::aac, 1280, 720, false},
        {"one silent file", twoMp4, {hd, hdSilent}, false, OutputFormat::mp4, VideoCodecOption::h264, AudioCodecOption::aac, 1920, 1080, true},
        {"crossfade re-encodes alike files", twoMp4, {hd, hd}, true, OutputFormat::mp4, VideoCodecOption::h264, AudioCodecOption::aac,
         1920, 1080, false},
        {"no sizes known", {QStringLiteral("a.mov"), QStringLiteral("b.mov"), QStringLiteral("c.mov")},
         {mergeProbe("h264", {}, {}, "aac"), mergeProbe("vp9", {}, {}, "aac"), mergeProbe("h264", {}, {}, "aac")}, false,
         OutputFormat::mp4, VideoCodecOption::h264, AudioCodecOption::aac, 1280, 720, false},
        {"alike m4as copy", {QStringLiteral("a.m4a"), QStringLiteral("b.m4a"), QStringLiteral("c.m4a")},
         {mergeProbe(nullptr, {}, {}, "aac"), mergeProbe(nullptr, {}, {}, "aac"), mergeProbe(nullptr, {}, {}, "aac")}, false,
         OutputFormat::m4a, VideoCodecOption::copy, AudioCodecOption::copy, {}, {}, false},
        {"m4a codecs differ", {QStringLiteral("a.m4a"), QStringLiteral("b.m4a"), QStringLiteral("c.m4a")},
         {mergeProbe(nullptr, {}, {}, "aac"), mergeProbe(nullptr, {}, {}, "alac"), mergeProbe(nullptr, {}, {}, "aac")}, true,
         OutputFormat::m4a, {}, AudioCodecOption::aac, {}, {}, false},
        {"an unread sound file re-encodes in its container's codec", {QStringLiteral("a.mp3"), QStringLiteral("b.mp3")},
         {mergeProbe(nullptr, {}, {}, "mp3"), std::nullopt}, false, OutputFormat::mp3, {}, AudioCodecOption::mp3, {}, {}, false},
    };
    for (const Case& c : cases) {
        const ConversionConfig config = studioMergeConfig(c.files, c.probes, c.crossfade, 1.5);
        // Names the table row in a failure message, since the expectations below are shared by the
        // whole loop.
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(studioMergeJoinable(c.files, c.probes));
        EXPECT_EQ(config.outputFormat, c.format);
        EXPECT_EQ(config.videoCodec, c.video);
        EXPECT_EQ(config.audioCodec, c.audio);
        EXPECT_EQ(config.customWidth, c.width);
        EXPECT_EQ(config.customHeight, c.height);
        EXPECT_EQ(config.removeAudio, c.removeAudio);
        // The first file is the main input, so the list of further files starts at the second.
        // Including the first would join it twice.
        EXPECT_EQ(config.concatFiles, c.files.mid(1));
        EXPECT_FALSE(config.hwAccel || config.twoPass || config.normalize);
        const bool audio = studioMergeIsAudio(c.files);
        // Encoded sound drops any picture stream, while a plain copy leaves the flag off even for
        // sound files.
        EXPECT_EQ(config.removeVideo, audio && c.audio != AudioCodecOption::copy);
        // The transition flag and its duration must agree: both are set for pictures with a
        // crossfade, and neither for sound.
        EXPECT_EQ(config.concatWithTransition, c.crossfade && !audio);
        EXPECT_EQ(config.transitionDuration, c.crossfade && !audio ? std::optional<double>(1.5) : std::nullopt);
        if (c.video == VideoCodecOption::h264) {
            EXPECT_EQ(config.crf, 20);
            EXPECT_EQ(config.encoderPreset, QStringLiteral("medium"));
            EXPECT_EQ(config.audioBitrate, 192);
        }
    }

    // Only sound files, or pictures whose every probe found one, can be joined.
    EXPECT_FALSE(studioMergeIsAudio({}));
    // A mix of sound and picture files is refused although both probes are present. For pictures,
    // a failed probe and a probe list shorter than the file list are refused too.
    EXPECT_FALSE(studioMergeJoinable({QStringLiteral("a.mp3"), QStringLiteral("b.mp4")},
                                     {mergeProbe(nullptr, {}, {}, "mp3"), hd}));
    EXPECT_FALSE(studioMergeJoinable(twoMp4, {hd, std::nullopt}));
    EXPECT_FALSE(studioMergeJoinable(twoMp4, {hd}));
    // Lossless sound output carries no bit rate.
    EXPECT_EQ(studioMergeConfig({QStringLiteral("a.flac"), QStringLiteral("b.flac")}, {std::nullopt, std::nullopt}, false, 0.7)
                  .audioBitrate,
              std::nullopt);
}

TEST(StudioRecipes, SubtitleContainersTagsAndClock)
{
    const QList<std::pair<const char*, OutputFormat>> containers{
        {"talk.mkv", OutputFormat::mkv}, {"talk.MOV", OutputFormat::mov}, {"talk.webm", OutputFormat::webm},
        {"talk.xyz", OutputFormat::mp4}, {"talk.mp3", OutputFormat::mp4}};
    for (const auto& [path, format] : containers) {
        // The WebM row is the exception: its expected container becomes MP4, as the burnt-in
        // picture is encoded in H.264, which WebM does not hold. Unknown and sound extensions fall
        // back to MP4 as well.
        const OutputFormat expected = format == OutputFormat::webm ? OutputFormat::mp4 : format;
        EXPECT_EQ(studioSubtitleContainer(QString::fromLatin1(path)), expected) << path;
    }
    // Drawing subtitles into the picture forces a video encode, but the sound is untouched and can
    // be copied.
    const ConversionConfig burn = studioBurnSubtitleConfig(QStringLiteral("a.mkv"), QStringLiteral("/s/t.srt"));
    EXPECT_EQ(burn.outputFormat, OutputFormat::mkv);
    EXPECT_EQ(burn.videoCodec, VideoCodecOption::h264);
    EXPECT_EQ(burn.crf, 20);
    EXPECT_EQ(burn.encoderPreset, QStringLiteral("medium"));
    EXPECT_EQ(burn.audioCodec, AudioCodecOption::copy);
    EXPECT_EQ(burn.subtitlePath, QStringLiteral("/s/t.srt"));

    // Letters are lowered and the hyphen stays, while dots, slashes, backslashes and spaces are
    // dropped. When nothing remains, the tag is "und", the standard code for an undetermined
    // language.
    const QList<std::pair<const char*, const char*>> tags{
        {"eng", "eng"}, {"../x", "x"}, {"PT-br", "pt-br"}, {"/", "und"}, {"", "und"}, {"a b\\c", "abc"}};
    for (const auto& [tag, safe] : tags)
        EXPECT_EQ(studioSafeLangTag(QString::fromLatin1(tag)), QString::fromLatin1(safe)) << tag;

    // Hours appear from 3600000 ms on and are not padded: 3723004 is 1 h, 2 min, 3 s and 4 ms.
    // Negative times show as zero.
    const QList<std::pair<qint64, const char*>> clocks{
        {0, "00:00.000"}, {-5, "00:00.000"}, {63004, "01:03.004"}, {3599999, "59:59.999"}, {3723004, "1:02:03.004"},
        {36000000, "10:00:00.000"}};
    for (const auto& [ms, text] : clocks)
        EXPECT_EQ(studioSubClock(ms), QString::fromLatin1(text)) << ms;
}

TEST(StudioRecipes, SilencesVocalsAndMusic)
{
    // A higher noise threshold and a shorter minimum length both make more of the sound count as
    // silence, so the aggressive level raises the first and lowers the second.
    EXPECT_EQ(studioSilenceFilter(StudioSilenceLevel::balanced), QStringLiteral("silencedetect=noise=-35.0dB:d=0.6"));
    EXPECT_EQ(studioSilenceFilter(StudioSilenceLevel::aggressive), QStringLiteral("silencedetect=noise=-30.0dB:d=0.35"));
    EXPECT_EQ(studioSilenceFilter(StudioSilenceLevel::gentle), QStringLiteral("silencedetect=noise=-40.0dB:d=1.0"));

    using Ranges = QList<StudioMsRange>;
    struct Scan {
        const char* report;
        qint64 total;
        Ranges silences;
    };
    // A silence still open at the end of the report closes at the total. An end without a start is
    // ignored, and a second start replaces the open one. Times are clamped to the file, so -0.01
    // becomes 0 and 12 s becomes 10000, and 0.0005 s rounds up to 1 ms. A total of zero yields no
    // ranges.
    const QList<Scan> scans{
        {"[silencedetect @ 0x1] silence_start: 2.5\n[silencedetect @ 0x1] silence_end: 4 | silence_duration: 1.5\n", 10000, {{2500, 4000}}},
        {"silence_start: 8.2\n", 10000, {{8200, 10000}}},
        {"silence_end: 1.0\nsilence_start: 1.0\nsilence_start: 2.0\nsilence_end: 3.0\n", 10000, {{2000, 3000}}},
        {"silence_start: -0.01\nsilence_end: 0.0005\nsilence_start: 9.5\nsilence_end: 12\n", 10000, {{0, 1}, {9500, 10000}}},
        {"silence_start: 1\nsilence_end: 2\n", 0, {}},
    };
    for (const Scan& scan : scans)
        EXPECT_EQ(studioParseSilences(QString::fromLatin1(scan.report), scan.total), scan.silences) << scan.report;

    struct Keep {
        Ranges silences;
        Ranges kept;
    };
    // Each silence gives back 60 ms at an edge that borders sound, so {2500, 4000} removes just
    // 2560 to 3940. Edges at the start or end of the file get no margin. Silences of 120 ms or
    // less, such as {3100, 3200}, vanish entirely, while a file that is silent throughout keeps
    // nothing.
    const QList<Keep> keeps{
        {{{2500, 4000}}, {{0, 2560}, {3940, 10000}}},
        {{{0, 1000}, {9000, 10000}}, {{940, 9060}}},
        {{{0, 10000}}, {}},
        {{{5, 10}, {0, 6}, {20, 20}}, {{0, 10000}}},
        {{{3000, 3050}, {3100, 3200}}, {{0, 10000}}},
    };
    for (const Keep& k : keeps)
        EXPECT_EQ(studioKeptFromSilences(k.silences, 10000), k.kept);
    // The same ranges as in the fourth row above merge to {0, 10} here, so it is the margin that
    // removes them there and not the merging.
    EXPECT_EQ(studioNormalizeCuts({{5, 10}, {0, 6}, {20, 20}}), (Ranges{{0, 10}}));
    EXPECT_EQ(studioNormalizeCuts({{0, 5}, {5, 8}}), (Ranges{{0, 8}}));

    // The second argument lists the ranges to keep, not the silences. mid(2) skips the filter
    // option and its text, leaving the stream maps: sound alone for FLAC, picture and sound for
    // WebM.
    const ConversionConfig sound = studioDesilenceConfig(recipeSource(QStringLiteral("a.flac"), kMiB, 10000, false), {{0, 500}});
    EXPECT_EQ(sound.outputFormat, OutputFormat::flac);
    EXPECT_EQ(sound.audioBitrate, std::nullopt);
    EXPECT_TRUE(sound.removeVideo);
    EXPECT_EQ(sound.extraArgs->mid(2), (QStringList{"-map", "[outa]"}));
    const ConversionConfig webm = studioDesilenceConfig(recipeSource(QStringLiteral("a.webm"), kMiB, 10000), {{0, 500}});
    EXPECT_EQ(webm.videoCodec, VideoCodecOption::vp9);
    EXPECT_EQ(webm.crf, 31);
    EXPECT_EQ(webm.audioCodec, AudioCodecOption::opus);
    EXPECT_EQ(webm.extraArgs->mid(2), (QStringList{"-map", "[outv]", "-map", "[outa]"}));

    StudioSettings s;
    const ConversionConfig vocals = studioVocalConfig(recipeSource(QStringLiteral("v.webm"), kMiB, 1000), s);
    EXPECT_EQ(vocals.outputFormat, OutputFormat::webm);
    EXPECT_EQ(vocals.videoCodec, VideoCodecOption::copy);
    EXPECT_EQ(vocals.audioCodec, AudioCodecOption::opus);
    EXPECT_EQ(vocals.audioBitrate, 192);
    // Once a map is given, ffmpeg stops choosing streams itself, so the untouched picture must be
    // mapped by name beside the filtered sound.
    EXPECT_EQ(vocals.extraArgs->mid(2), (QStringList{"-map", "0:v", "-map", "[out]"}));
    EXPECT_TRUE(vocals.extraArgs->at(1).contains(QLatin1String("lowpass=f=200")));
    // Subtracting one channel from the other cancels what is equal in both: with 0.5 left and 0.5
    // right the result is 0. Keeping the bass, as in the case above, adds a low-pass branch below
    // 200 Hz.
    s.vocalsKeepBass = false;
    const ConversionConfig gif = studioVocalConfig(recipeSource(QStringLiteral("v.gif"), kMiB, 1000), s);
    // A GIF is moved to MP4, so here the picture needs an encode and gets a fast preset.
    EXPECT_EQ(gif.outputFormat, OutputFormat::mp4);
    EXPECT_EQ(gif.encoderPreset, QStringLiteral("veryfast"));
    EXPECT_EQ(gif.extraArgs->at(1), QStringLiteral("[0:a]pan=stereo|c0=c0-c1|c1=c1-c0[out]"));
    const ConversionConfig song = studioVocalConfig(recipeSource(QStringLiteral("s.mp3"), kMiB, 1000, false), s);
    EXPECT_EQ(song.audioCodec, AudioCodecOption::mp3);
    EXPECT_EQ(song.extraArgs->mid(2), (QStringList{"-map", "[out]"}));

    s.musicPath = QStringLiteral("/m/song.mp3");
    // The last field tells whether the music replaces the sound. It is true for the silent source,
    // which has no track to mix with.
    struct Music {
        StudioSource source;
        OutputFormat format;
        VideoCodecOption codec;
        int crf;
        bool replace;
    };
    for (const Music& m : {Music{recipeSource(QStringLiteral("v.webm"), kMiB, 1000), OutputFormat::webm, VideoCodecOption::vp9, 31, false},
                           Music{recipeSource(QStringLiteral("v.mkv"), kMiB, 1000), OutputFormat::mkv, VideoCodecOption::h264, 20, false},
                           Music{recipeSource(QStringLiteral("v.mp4"), kMiB, 1000, true, false), OutputFormat::mp4, VideoCodecOption::h264, 20, true}}) {
        const ConversionConfig c = studioMusicConfig(m.source, s);
        SCOPED_TRACE(m.source.path.toStdString());
        EXPECT_EQ(c.outputFormat, m.format);
        EXPECT_EQ(c.videoCodec, m.codec);
        EXPECT_EQ(c.crf, m.crf);
        EXPECT_EQ(c.musicReplace, m.replace);
        EXPECT_EQ(c.musicPath, s.musicPath);
        EXPECT_EQ(c.musicVolume, 0.3);
        EXPECT_EQ(c.fadeSeconds, 1.5);
        // The music travels through its own config fields, so this recipe leaves the audio codec
        // and extra arguments unset.
        EXPECT_EQ(c.audioCodec, std::nullopt);
        EXPECT_EQ(c.extraArgs, std::nullopt);
    }

    // Refusals: a mono file for vocals (an unprobed one passes), music without picture or file.
    StudioSource mono = recipeSource(QStringLiteral("m.mp4"), kMiB, 1000);
    // The arrow is valid because recipeSource always fills the media info. With one channel there
    // is no difference between sides for the vocal filter to use.
    mono.info->audioChannels = 1;
    EXPECT_EQ(studioRefusal(StudioToolId::vocals, mono, s), QStringLiteral("converter.studio.error.needStereo"));
    EXPECT_EQ(studioRefusal(StudioToolId::vocals, StudioSource{QStringLiteral("u.mp4"), kMiB, std::nullopt}, s), std::nullopt);
    EXPECT_EQ(studioRefusal(StudioToolId::vocals, recipeSource(QStringLiteral("m.mp4"), kMiB, 1000, true, false), s),
              QStringLiteral("converter.studio.error.noAudioToProcess"));
    // The music path is still set here, so the missing picture is the reason for the refusal.
    // After the reset below, the source has a picture and the missing music file is the reason.
    EXPECT_EQ(studioRefusal(StudioToolId::music, recipeSource(QStringLiteral("s.mp3"), kMiB, 1000, false), s),
              QStringLiteral("converter.studio.error.musicVideoOnly"));
    s.musicPath.reset();
    EXPECT_EQ(studioRefusal(StudioToolId::music, mono, s), QStringLiteral("converter.studio.error.needMusic"));
    EXPECT_EQ(studioRefusal(StudioToolId::desilence, recipeSource(QStringLiteral("m.mp4"), kMiB, 1000, true, false), s),
              QStringLiteral("converter.studio.error.noAudioForSilence"));
}
