/*
 * Checks the ffmpeg argument lists and filter texts that the command builder makes from a
 * ConversionConfig; ffmpeg itself is never started and the paths need not exist. Each test fills a
 * config, asks the shared const builder for a list, then compares either the whole list or the
 * value behind one flag. Whole-list checks also fix the order, which matters because ffmpeg
 * applies options to the next file named. Values outside a filter's range are passed in on purpose
 * to pin the limits the builder puts on them.
 */
#include "features/converter/domain/services/ffmpeg_command_builder.h"

#include "core/errors/general_errors.h"

#include <gtest/gtest.h>

#include "support/qt_printers.h"

namespace tarvo {
namespace {

using std::chrono::milliseconds;

const QString kIn = QStringLiteral("/in/a.mp4");
const QString kOut = QStringLiteral("/out/b.mp4");

// Turns plain literals into a QStringList, so that an expected command reads like the command line
// it stands for.
QStringList L(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* item : items)
        out << QString::fromUtf8(item);
    return out;
}

// Base config that several tests copy and then change in one field, so that a difference in the
// result comes from that field. The output format keeps its default, which yields the +faststart
// flag seen below.
ConversionConfig h264Crf23()
{
    ConversionConfig c;
    c.videoCodec = VideoCodecOption::h264;
    c.crf = 23;
    c.encoderPreset = QStringLiteral("medium");
    c.audioCodec = AudioCodecOption::aac;
    c.audioBitrate = 192;
    return c;
}

// Looks at the first occurrence of the flag only, and gives an empty string when the flag is
// missing or is the last argument. For a flag that may repeat, such as -map, later values need a
// separate contains check.
QString valueAfter(const QStringList& args, const char* flag)
{
    const qsizetype i = args.indexOf(QString::fromLatin1(flag));
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
}

const FFmpegCommandBuilder builder;

TEST(FFmpegCommandBuilder, SinglePassListsOfTheCommonSettings)
{
    EXPECT_EQ(builder.buildArgs(h264Crf23(), std::nullopt, kIn, kOut),
              (L({"-y", "-i", "/in/a.mp4", "-c:v", "libx264", "-crf", "23", "-preset", "medium", "-profile:v", "high",
                  "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "/out/b.mp4"})));

    // Hardware encoding swaps the encoder name and leaves out the preset, profile and pixel
    // format, while -crf 23 stays in the list.
    ConversionConfig hw = h264Crf23();
    hw.hwAccel = true;
    EXPECT_EQ(builder.buildArgs(hw, std::nullopt, kIn, kOut),
              (L({"-y", "-i", "/in/a.mp4", "-c:v", "h264_nvenc", "-crf", "23", "-c:a", "aac", "-b:a", "192k", "-movflags",
                  "+faststart", "/out/b.mp4"})));

    // libvpx-vp9 needs "-b:v 0" beside -crf for constant quality, as otherwise a bitrate limit
    // applies. The preset "slow" adds nothing for VP9, but for AV1 below it becomes -cpu-used 2.
    ConversionConfig vp9;
    vp9.outputFormat = OutputFormat::webm;
    vp9.videoCodec = VideoCodecOption::vp9;
    vp9.crf = 31;
    vp9.encoderPreset = QStringLiteral("slow");
    EXPECT_EQ(builder.buildArgs(vp9, std::nullopt, kIn, kOut), (L({"-y", "-i", "/in/a.mp4", "-c:v", "libvpx-vp9", "-crf", "31", "-b:v", "0", "/out/b.mp4"})));
    ConversionConfig av1 = vp9;
    av1.videoCodec = VideoCodecOption::av1;
    EXPECT_EQ(valueAfter(builder.buildArgs(av1, std::nullopt, kIn, kOut), "-cpu-used"), QStringLiteral("2"));

    // A bitrate takes precedence over the quality value: crf is still 23 in this config, yet -crf
    // must not appear.
    ConversionConfig rate = h264Crf23();
    rate.videoBitrate = 2500;
    const QStringList rateArgs = builder.buildArgs(rate, std::nullopt, kIn, kOut);
    EXPECT_EQ(valueAfter(rateArgs, "-b:v"), QStringLiteral("2500k"));
    EXPECT_FALSE(rateArgs.contains(QStringLiteral("-crf")));
}

TEST(FFmpegCommandBuilder, SoundChainsSpeedVolumeAndFades)
{
    // A speed of exactly 1.0 is set but changes nothing, so neither filter chain may appear.
    ConversionConfig same = h264Crf23();
    same.speed = 1.0;
    const QStringList sameArgs = builder.buildArgs(same, std::nullopt, kIn, kOut);
    EXPECT_FALSE(sameArgs.contains(QStringLiteral("-vf")));
    EXPECT_FALSE(sameArgs.contains(QStringLiteral("-af")));

    // An audio output has no picture to retime, so the speed reaches the sound chain alone.
    ConversionConfig mp3;
    mp3.outputFormat = OutputFormat::mp3;
    mp3.speed = 2.0;
    const QStringList mp3Args = builder.buildArgs(mp3, std::nullopt, kIn, QStringLiteral("/o.mp3"));
    EXPECT_FALSE(mp3Args.contains(QStringLiteral("-vf")));
    EXPECT_EQ(valueAfter(mp3Args, "-af"), QStringLiteral("atempo=2.000000"));
    // Factors above 2 are split into links of at most 2.0, and the last link carries the rest: 4.0
    // is 2.0 times 2.000000.
    mp3.speed = 4.0;
    EXPECT_EQ(valueAfter(builder.buildArgs(mp3, std::nullopt, kIn, QStringLiteral("/o.mp3")), "-af"),
              QStringLiteral("atempo=2.0,atempo=2.000000"));

    ConversionConfig volume;
    // 0 dB adds no filter; other gains are written with one decimal, so -3.24 becomes -3.2dB.
    volume.volumeDb = 0.0;
    EXPECT_FALSE(builder.buildArgs(volume, std::nullopt, kIn, kOut).contains(QStringLiteral("-af")));
    volume.volumeDb = -3.24;
    EXPECT_EQ(valueAfter(builder.buildArgs(volume, std::nullopt, kIn, kOut), "-af"), QStringLiteral("volume=-3.2dB"));

    ConversionConfig fades;
    // A 2 s fade-out does not fit into a clip of 1.5 s, so it is dropped rather than given a
    // negative start.
    fades.fadeOut = true;
    fades.fadeDuration = 2.0;
    EXPECT_FALSE(builder.buildArgs(fades, milliseconds(1500), kIn, kOut).contains(QStringLiteral("-vf")));
    fades.fadeIn = true;
    // In a 10 s clip the 2 s fade-out starts at 10 - 2 = 8 s, and picture and sound must get the
    // same times.
    const QStringList fadeArgs = builder.buildArgs(fades, milliseconds(10000), kIn, kOut);
    EXPECT_EQ(valueAfter(fadeArgs, "-vf"), QStringLiteral("fade=t=in:st=0:d=2.0,fade=t=out:st=8.000:d=2.0"));
    EXPECT_EQ(valueAfter(fadeArgs, "-af"), QStringLiteral("afade=t=in:st=0:d=2.0,afade=t=out:st=8.000:d=2.0"));
}

TEST(FFmpegCommandBuilder, TrimMetadataAndRouting)
{
    ConversionConfig c;
    // -ss stands before -i, so ffmpeg seeks in the input. -t takes a length and not an end time:
    // 4500 - 1000 = 3500 ms.
    c.trim = TrimRange{1000, 4500};
    c.metadata = MetadataPairs{{QStringLiteral("title"), QStringLiteral("Clip")}};
    const QStringList args = builder.buildArgs(c, std::nullopt, kIn, kOut);
    EXPECT_EQ(args.mid(0, 7), (L({"-y", "-ss", "00:00:01.000", "-i", "/in/a.mp4", "-t", "00:00:03.500"})));
    EXPECT_EQ(valueAfter(args, "-metadata"), QStringLiteral("title=Clip"));

    ConversionConfig caption;
    // A caption that is set but holds no text must not add a filter.
    caption.textOverlay = QString();
    EXPECT_FALSE(builder.buildArgs(caption, std::nullopt, kIn, kOut).contains(QStringLiteral("-vf")));

    // Removing the video wins over the codec and the watermark: no -c:v and no overlay appear,
    // though the logo is still listed as an input.
    ConversionConfig noVideo;
    noVideo.removeVideo = true;
    noVideo.videoCodec = VideoCodecOption::h264;
    noVideo.watermarkPath = QStringLiteral("/logo.png");
    noVideo.watermarkPosition = WatermarkPosition::topLeft;
    EXPECT_EQ(builder.buildArgs(noVideo, std::nullopt, kIn, kOut),
              (L({"-y", "-i", "/in/a.mp4", "-i", "/logo.png", "-vn", "-movflags", "+faststart", "/out/b.mp4"})));

    // The resize comes after the overlay, so the logo is scaled together with the picture. The
    // factor 0.2 applies to the logo's own width, and the offset of 10 keeps it off the right and
    // bottom edges.
    ConversionConfig logo;
    logo.watermarkPath = QStringLiteral("/logo.png");
    logo.watermarkPosition = WatermarkPosition::bottomRight;
    logo.watermarkScale = 0.2;
    logo.resolution = ResolutionOption::p720;
    const QStringList logoArgs = builder.buildArgs(logo, std::nullopt, kIn, kOut);
    EXPECT_EQ(valueAfter(logoArgs, "-filter_complex"),
              QStringLiteral("[1:v]scale=iw*0.2000:-1[wm];[0:v][wm]overlay=W-w-10:H-h-10,scale=-2:720[vout]"));
    EXPECT_EQ(valueAfter(logoArgs, "-map"), QStringLiteral("[vout]"));
    // The question mark makes the sound optional, so a source without audio does not make ffmpeg
    // fail on the mapping.
    EXPECT_TRUE(logoArgs.contains(QStringLiteral("0:a?")));

    // 3723045 ms is 1 h, 2 min, 3 s and 45 ms.
    EXPECT_EQ(FFmpegCommandBuilder::formatMs(3723045), QStringLiteral("01:02:03.045"));
    EXPECT_EQ(FFmpegCommandBuilder::formatMs(0), QStringLiteral("00:00:00.000"));
}

TEST(FFmpegCommandBuilder, TwoPassIsRefusedBySinglePassAndBuiltInTwo)
{
    ConversionConfig c;
    c.videoCodec = VideoCodecOption::h264;
    c.videoBitrate = 4000;
    c.twoPass = true;
    // A two-pass config needs two commands, so the single-list method throws instead of quietly
    // encoding in one pass.
    EXPECT_THROW(builder.buildArgs(c, std::nullopt, kIn, kOut), ArgumentError);
    const QList<QStringList> passes = builder.buildTwoPassArgs(c, kIn, kOut, QStringLiteral("/w/p"));
    // Both passes must share the encoder settings and the log prefix, because the second reads the
    // statistics the first wrote. The first drops the sound and discards its output.
    EXPECT_EQ(passes[0], (L({"-y", "-i", "/in/a.mp4", "-c:v", "libx264", "-b:v", "4000k", "-profile:v", "high", "-pix_fmt",
                             "yuv420p", "-passlogfile", "/w/p", "-pass", "1", "-an", "-f", "null", "/dev/null"})));
    EXPECT_EQ(passes[1], (L({"-y", "-i", "/in/a.mp4", "-c:v", "libx264", "-b:v", "4000k", "-profile:v", "high", "-pix_fmt",
                             "yuv420p", "-passlogfile", "/w/p", "-pass", "2", "-movflags", "+faststart", "/out/b.mp4"})));
    // A prefix of blanks is refused like a missing one.
    EXPECT_THROW(builder.buildTwoPassArgs(c, kIn, kOut, QStringLiteral("   ")), ArgumentError);

    // The picture filter must be in both passes, or the statistics would describe other frames
    // than those encoded. Timestamps are multiplied by 1 / 1.5 = 0.666667. Copied sound cannot be
    // filtered, so no tempo filter appears.
    c.speed = 1.5;
    c.audioCodec = AudioCodecOption::copy;
    const QList<QStringList> fast = builder.buildTwoPassArgs(c, kIn, kOut, QStringLiteral("/w/p"));
    EXPECT_EQ(valueAfter(fast[0], "-vf"), QStringLiteral("setpts=0.666667*PTS"));
    EXPECT_EQ(valueAfter(fast[1], "-vf"), QStringLiteral("setpts=0.666667*PTS"));
    EXPECT_FALSE(fast[1].contains(QStringLiteral("-af")));

    // A copied video stream is not encoded, so twoPass does not make the single-list method throw
    // here, and the subtitles add no filter since ffmpeg cannot filter a copied stream.
    ConversionConfig copied;
    copied.videoCodec = VideoCodecOption::copy;
    copied.twoPass = true;
    copied.subtitlePath = QStringLiteral("/s.srt");
    EXPECT_NO_THROW(builder.buildArgs(copied, std::nullopt, kIn, kOut));
    EXPECT_FALSE(builder.buildTwoPassArgs(copied, kIn, kOut, QStringLiteral("/w/p"))[0].contains(QStringLiteral("-vf")));
}

TEST(FFmpegCommandBuilder, FilterTexts)
{
    // Text that is not two parts split by a colon gives "null", ffmpeg's filter that passes the
    // picture through. Two parts that are not numbers fall back to 16:9. For 9:16 the padded
    // height is the width times 16/9.
    EXPECT_EQ(FFmpegCommandBuilder::buildLetterboxFilter(QStringLiteral("16:9:1")), QStringLiteral("null"));
    EXPECT_EQ(FFmpegCommandBuilder::buildLetterboxFilter(QStringLiteral("wide")), QStringLiteral("null"));
    EXPECT_EQ(FFmpegCommandBuilder::buildLetterboxFilter(QStringLiteral("a:b")),
              QStringLiteral("pad=iw:iw*9/16:(ow-iw)/2:(oh-ih)/2:color=black"));
    EXPECT_EQ(FFmpegCommandBuilder::buildLetterboxFilter(QStringLiteral("9:16")),
              QStringLiteral("pad=iw:iw*16/9:(ow-iw)/2:(oh-ih)/2:color=black"));

    ConversionConfig eq;
    // Only the values that are set are written, so the unset picture controls do not show up in
    // the filter.
    eq.contrast = 1.2;
    EXPECT_EQ(FFmpegCommandBuilder::buildEqFilter(eq), QStringLiteral("eq=contrast=1.20"));

    TextOverlayConfig style;
    // A border colour alone draws nothing; the width must be above 0 for either border option to
    // appear.
    style.borderColor = QStringLiteral("black");
    style.borderWidth = 0;
    EXPECT_FALSE(FFmpegCommandBuilder::buildDrawtextFilter(QStringLiteral("x"), style).contains(QLatin1String("borderw")));
    style.borderWidth = 2;
    style.position = QStringLiteral("top");
    // ffmpeg unescapes this text twice, first for the graph and then for the filter's options. The
    // colon therefore keeps a backslash inside the quotes, and the apostrophe closes the quotes,
    // adds its own escaped form and opens them again. The percent sign needs no escape because
    // expansion is off.
    EXPECT_EQ(FFmpegCommandBuilder::buildDrawtextFilter(QStringLiteral("50% off: it's"), style),
              QStringLiteral("drawtext=font='DejaVu Sans':expansion=none:text='50% off\\: it'\\\\\\''s':fontsize=24:"
                             "fontcolor=white:x=(w-text_w)/2:y=20:borderw=2:bordercolor=black"));
    // The same escaping for a path, with backslashes doubled too. The result carries no outer
    // quotes but relies on standing between them, since the apostrophe closes and reopens a quoted
    // run.
    EXPECT_EQ(FFmpegCommandBuilder::escapeFilterPath(QStringLiteral("C:\\sub's.srt")),
              QStringLiteral("C\\:\\\\sub'\\\\\\''s.srt"));

    // 3.0 becomes 2.0 times 1.5. The factor is held to a range, so 0.25 gives a single link at 0.5
    // and 150 gives the same chain as 100. A factor as near to 1 as 1.0005 gives no link.
    EXPECT_EQ(FFmpegCommandBuilder::buildAtempoChain(3.0), (L({"atempo=2.0", "atempo=1.500000"})));
    EXPECT_EQ(FFmpegCommandBuilder::buildAtempoChain(0.25), (L({"atempo=0.500000"})));
    EXPECT_TRUE(FFmpegCommandBuilder::buildAtempoChain(1.0005).isEmpty());
    // Six links of 2.0 make 64, and 100 / 64 = 1.5625 is left for the last one.
    const QStringList hundred{QStringLiteral("atempo=2.0"), QStringLiteral("atempo=2.0"), QStringLiteral("atempo=2.0"),
                              QStringLiteral("atempo=2.0"), QStringLiteral("atempo=2.0"), QStringLiteral("atempo=2.0"),
                              QStringLiteral("atempo=1.562500")};
    EXPECT_EQ(FFmpegCommandBuilder::buildAtempoChain(100), hundred);
    EXPECT_EQ(FFmpegCommandBuilder::buildAtempoChain(150), hundred);
    EXPECT_EQ(FFmpegCommandBuilder::buildAudioEqFilter(QStringLiteral("nope")), QStringLiteral("anull"));
}

TEST(FFmpegCommandBuilder, GraphsOfRegionsOverlaysAndStacks)
{
    ConversionConfig c;
    c.blurRegion = BlurRegion{10, 20, 30, 40, QStringLiteral("pixelate"), 0};
    // Captures the config by reference, so each call builds the graph from the fields as they are
    // at that moment.
    auto graph = [&] { return builder.buildFilterComplex(c, {}); };
    EXPECT_TRUE(graph().contains(QLatin1String("scale=iw/2:ih/2")));
    // The block size is kept between 2 and 20: strength 0 gave 2 above and 25 gives 20 here. For a
    // blur the lowest radius is 1.
    c.blurRegion->strength = 25;
    EXPECT_TRUE(graph().contains(QLatin1String("scale=iw/20:ih/20")));
    c.blurRegion->type = QStringLiteral("blur");
    c.blurRegion->strength = 0;
    // crop takes width and height before the position, so the region at 10,20 sized 30x40 is
    // written 30:40:10:20, then laid back at 10:20.
    EXPECT_EQ(graph(), QStringLiteral("[0:v]split[main][blur];[blur]crop=30:40:10:20,boxblur=1[blurred];[main][blurred]overlay=10:20[vout]"));

    c.blurRegion.reset();
    // With only a path given, the inset takes a quarter of its own width and sits 10 pixels from
    // the bottom right corner.
    c.pipConfig = PipConfig{QStringLiteral("/o.mp4")};
    EXPECT_EQ(graph(), QStringLiteral("[0:v]null[main];[1:v]scale=iw*0.25:-2[pip];[main][pip]overlay=W-w-10:H-h-10[vout]"));

    ConversionConfig logo;
    // Free coordinates win over the named position. They are fractions of the picture, held to
    // 0..1, so 1.5 becomes 1.0 and -0.2 becomes 0.0; half the logo's size is subtracted to centre
    // it on that point. A scale of 0 leaves out the scaling step.
    logo.watermarkPosition = WatermarkPosition::center;
    logo.watermarkX = 1.5;
    logo.watermarkY = -0.2;
    logo.watermarkScale = 0.0;
    EXPECT_EQ(FFmpegCommandBuilder::watermarkFilterComplex(logo, QString(), QStringLiteral("[vout]")),
              QStringLiteral("[0:v][1:v]overlay=x=(W*1.0000-w/2):y=(H*0.0000-h/2)[vout]"));

    ConversionConfig split;
    // A grid of three inputs is laid out as a single row.
    split.splitScreen = SplitScreenConfig{{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, QStringLiteral("grid")};
    EXPECT_EQ(FFmpegCommandBuilder::buildSplitScreenFilterComplex(split), QStringLiteral("[0:v][1:v][2:v]hstack=inputs=3[vout]"));
}

TEST(FFmpegCommandBuilder, AnimatedImagesCoverAndMusic)
{
    // For a GIF the resolution number is used as the width, while the logo graph above uses it as
    // the height. The frame rate is 15 when none is set.
    ConversionConfig gif;
    gif.outputFormat = OutputFormat::gif;
    gif.resolution = ResolutionOption::p1080;
    EXPECT_TRUE(valueAfter(builder.buildArgs(gif, std::nullopt, kIn, kOut), "-filter_complex")
                    .startsWith(QLatin1String("fps=15,scale=1080:-1:flags=lanczos,")));
    ConversionConfig webp;
    webp.outputFormat = OutputFormat::webp;
    EXPECT_EQ(valueAfter(builder.buildArgs(webp, std::nullopt, kIn, kOut), "-quality"), QStringLiteral("75"));
    // The crf value goes straight into -quality for WebP, replacing the default of 75.
    webp.crf = 60;
    EXPECT_EQ(valueAfter(builder.buildArgs(webp, std::nullopt, kIn, kOut), "-quality"), QStringLiteral("60"));

    ConversionConfig music;
    music.musicPath = QStringLiteral("/m.mp3");
    // The volume is capped at 4, so 5 becomes 4.000. A 5 s clip is shorter than two fades of 3 s,
    // so only the fade-in is written; at 60 s the fade-out starts at 57 s. normalize=0 keeps amix
    // from lowering the source's own sound.
    music.musicVolume = 5;
    music.fadeSeconds = 3;
    const QString shortGraph = valueAfter(builder.buildArgs(music, milliseconds(5000), kIn, kOut), "-filter_complex");
    EXPECT_EQ(shortGraph, QStringLiteral("[1:a]volume=4.000,afade=t=in:st=0:d=3.00[m];[0:a][m]amix=inputs=2:duration=first:normalize=0[a]"));
    const QString longGraph = valueAfter(builder.buildArgs(music, milliseconds(60000), kIn, kOut), "-filter_complex");
    EXPECT_TRUE(longGraph.contains(QLatin1String("afade=t=out:st=57.00:d=3.00"))) << longGraph.toStdString();
    // With no fade length there is nothing to do to the picture, so fadeVideo alone must not force
    // an encode and the video is copied.
    music.fadeSeconds.reset();
    music.fadeVideo = true;
    const QStringList copied = builder.buildArgs(music, milliseconds(60000), kIn, kOut);
    EXPECT_EQ(valueAfter(copied, "-c:v"), QStringLiteral("copy"));
    EXPECT_TRUE(copied.contains(QStringLiteral("0:v?")));
}

TEST(FFmpegCommandBuilder, SpecialOperationLists)
{
    ConversionConfig copy;
    copy.outputFormat = OutputFormat::mkv;
    copy.videoCodec = VideoCodecOption::copy;
    // Stabilising filters the picture, which a copied stream does not allow, so the second pass
    // encodes with libx264 at crf 18 instead. The first pass only writes the motion data to the
    // result file. The caller's config must stay as it was.
    const QList<QStringList> stab = builder.buildStabilizationArgs(copy, kIn, QStringLiteral("/o/x.mkv"), QStringLiteral("/w/t.trf"));
    EXPECT_EQ(stab[0], (L({"-y", "-i", "/in/a.mp4", "-vf", "vidstabdetect=shakiness=5:accuracy=15:result='/w/t.trf'", "-f",
                           "null", "/dev/null"})));
    EXPECT_EQ(valueAfter(stab[1], "-c:v"), QStringLiteral("libx264"));
    EXPECT_EQ(valueAfter(stab[1], "-crf"), QStringLiteral("18"));
    EXPECT_FALSE(stab[1].contains(QStringLiteral("-movflags")));
    EXPECT_EQ(copy.videoCodec, VideoCodecOption::copy);

    ConversionConfig join;
    // Without sound the graph must name only video pads and say a=0; for an audio format it is the
    // other way round.
    join.removeAudio = true;
    const QStringList concat = builder.buildConcatFilterArgs(join, {QStringLiteral("a"), QStringLiteral("b")}, kOut);
    EXPECT_EQ(valueAfter(concat, "-filter_complex"), QStringLiteral("[0:v][1:v]concat=n=2:v=1:a=0[v]"));
    ConversionConfig mp3;
    mp3.outputFormat = OutputFormat::mp3;
    EXPECT_TRUE(valueAfter(builder.buildConcatFilterArgs(mp3, {QStringLiteral("a"), QStringLiteral("b")}, kOut), "-filter_complex")
                    .endsWith(QLatin1String("concat=n=2:v=0:a=1[a]")));

    ConversionConfig fade;
    const QStringList three{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // Each transition overlaps the clips by 1 s. The first starts at 10 - 1 = 9 s; the joined part
    // is then 10 + 8 - 1 = 17 s long, so the second starts at 16 s.
    const QString xfade = valueAfter(builder.buildConcatWithTransitionArgs({10, 8, 12}, fade, three, kOut, 1.0), "-filter_complex");
    EXPECT_TRUE(xfade.contains(QLatin1String("[v0][v1]xfade=transition=fade:duration=1.000:offset=9.000[vx1];[vx1][v2]xfade="
                                             "transition=fade:duration=1.000:offset=16.000[vout];")));
    EXPECT_TRUE(xfade.endsWith(QLatin1String("[0:a][1:a]acrossfade=d=1.000[ax1];[ax1][2:a]acrossfade=d=1.000[aout]")));
    // A transition may take at most half of the shortest clip, so 1.5 s allows 0.75 s, but it
    // never drops below 0.1 s.
    EXPECT_DOUBLE_EQ(FFmpegCommandBuilder::transitionLength({1.5, 10}, 1.0), 0.75);
    EXPECT_DOUBLE_EQ(FFmpegCommandBuilder::transitionLength({0.0, 10}, 1.0), 0.1);
    // One clip has nothing to fade into and is simply copied.
    EXPECT_EQ(builder.buildConcatWithTransitionArgs({5}, fade, {QStringLiteral("a")}, kOut, 1.0),
              (L({"-y", "-i", "a", "-c", "copy", "/out/b.mp4"})));

    // These checks go by position, so an argument added earlier in one of the lists shifts the
    // index they read.
    EXPECT_EQ(builder.buildThumbnailArgs(kIn, kOut, 12.5)[2], QStringLiteral("12.500"));
    EXPECT_EQ(builder.buildSubtitleExtractArgs(kIn, kOut, 2)[4], QStringLiteral("0:s:2"));
    // An interval of 0 is raised to 1, which keeps a division by zero out of the filter.
    EXPECT_EQ(builder.buildFramesArgs(kIn, 0, false, QStringLiteral("p"))[4], QStringLiteral("fps=1/1"));
    EXPECT_EQ(builder.buildSplitArgs(kIn, 0, QStringLiteral("p"))[10], QStringLiteral("0"));

    ConversionConfig mux;
    // The first track is stream 1 of the source, hence 0:s:1; the second comes from a file of its
    // own, which becomes input 1. The metadata flags count subtitle streams in the output, so they
    // run 0 and 1 whatever the source numbers are. MP4 cannot hold most text subtitle formats as
    // they are, hence mov_text.
    mux.subtitleTracks = QList<SubtitleTrackSpec>{SubtitleTrackSpec{1, std::nullopt, QStringLiteral("eng"), std::nullopt},
                                                  SubtitleTrackSpec{std::nullopt, QStringLiteral("A"), QStringLiteral("fra"), QStringLiteral("Notes")}};
    EXPECT_EQ(builder.buildSubtitleMuxArgs(mux, kIn, kOut),
              (L({"-y", "-i", "/in/a.mp4", "-i", "A", "-map", "0:v?", "-map", "0:a?", "-map", "0:s:1", "-map", "1:s:0", "-c",
                  "copy", "-c:s", "mov_text", "-metadata:s:s:0", "language=eng", "-metadata:s:s:1", "language=fra",
                  "-metadata:s:s:1", "title=Notes", "-movflags", "+faststart", "/out/b.mp4"})));
}

} // namespace
} // namespace tarvo
