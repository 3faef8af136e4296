/*
 * Turns a conversion configuration into argument lists for ffmpeg, one list item per argument.
 * ffmpeg applies options to the next file named, so input options are added before their "-i" and
 * output options before the output path, which comes last. buildArgs covers the single run and
 * hands some kinds of output to helpers that finish the list themselves; jobs in two runs return
 * two lists, and the second run reads a file the first one wrote. The helpers append to the
 * caller's list and keep no state. Paths and captions inside a filter graph go through
 * escapeFilterPath.
 */
#include "features/converter/domain/services/ffmpeg_command_builder.h"

#include "core/errors/general_errors.h"
#include "core/logging/app_logger.h"
#include "core/utils/decimal_text.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

QString str(const char* text) { return QString::fromLatin1(text); }
QString num(qint64 value) { return QString::number(value); }

// The picture filters are built only for output that keeps a re-encoded picture.
bool pictureFiltered(const ConversionConfig& c)
{
    // Stream copy passes packets on undecoded, and ffmpeg refuses filters on such a stream. An
    // unset codec is unequal to copy, so the filters are still built for it.
    return !c.isAudioOnly() && c.videoCodec != VideoCodecOption::copy && !c.removeVideo;
}

// The sound counterpart of pictureFiltered: an unset codec counts as re-encoded, while copy, none
// and removed sound rule filters out.
bool soundFiltered(const ConversionConfig& c)
{
    return c.audioCodec != AudioCodecOption::copy && c.audioCodec != AudioCodecOption::none && !c.removeAudio;
}

// These effects are built as graphs with named branches, most of them reading a second input,
// which "-vf" cannot do. A watermark counts only with both its path and its position.
bool needsFilterGraph(const ConversionConfig& c)
{
    return c.blurRegion || c.pipConfig || c.splitScreen || (c.watermarkPath && c.watermarkPosition);
}

// Says whether "+faststart" fits the container: it moves the index of an MP4-type file to the
// front, so playback can begin before the whole file has arrived. Callers choose whether M4A is
// included.
bool fastStartFormat(OutputFormat format, bool withM4a)
{
    return format == OutputFormat::mp4 || format == OutputFormat::mov || (withM4a && format == OutputFormat::m4a);
}

// An unset speed and exactly 1.0 both mean no retiming filter at all.
bool speedChanged(const ConversionConfig& c) { return c.speed && *c.speed != 1.0; }

double fadeLength(const ConversionConfig& c) { return c.fadeDuration.value_or(1.0); }

// Start of the closing fade, when the input is long enough for one.
std::optional<double> fadeOutStart(const ConversionConfig& c, std::optional<std::chrono::milliseconds> duration)
{
    // Without a known duration there is no end to count back from.
    if (!c.fadeOut || !duration)
        return std::nullopt;
    // A 10 s input with the default length of 1 s starts fading at 9. An input of 0.8 s would give
    // -0.2 and so gets no closing fade.
    const double start = double(duration->count()) / 1000.0 - fadeLength(c);
    if (start <= 0)
        return std::nullopt;
    return start;
}

void addRotation(QStringList& filters, RotateOption rotate)
{
    switch (rotate) {
    case RotateOption::cw90: filters << str("transpose=1"); break;
    case RotateOption::ccw90: filters << str("transpose=2"); break;
    // A half turn is made of two clockwise quarter turns.
    case RotateOption::rotate180: filters << str("transpose=1") << str("transpose=1"); break;
    case RotateOption::flipH: filters << str("hflip"); break;
    case RotateOption::flipV: filters << str("vflip"); break;
    }
}

QString denoiseFilter(const ConversionConfig& c)
{
    if (c.denoiseStrength == QLatin1String("strong"))
        return str("nlmeans=s=10:p=7:r=15");
    if (c.denoiseStrength == QLatin1String("medium"))
        return str("nlmeans=s=6:p=7:r=15");
    // An unset or unknown strength ends up here, at the mildest setting.
    return str("nlmeans=s=3:p=7:r=15");
}

const TextOverlayConfig& fallbackCaptionStyle()
{
    static const TextOverlayConfig style{QStringLiteral("bottom"), 24, QStringLiteral("white"), QStringLiteral("black"), 2};
    return style;
}

// Dereferences the caption text without a check, so call it only after hasCaption has returned
// true.
QString captionOf(const ConversionConfig& c)
{
    return FFmpegCommandBuilder::buildDrawtextFilter(*c.textOverlay,
                                                     c.textOverlayConfig ? *c.textOverlayConfig : fallbackCaptionStyle());
}

// An empty caption counts as none, which spares the chain a drawtext filter that draws nothing.
bool hasCaption(const ConversionConfig& c) { return c.textOverlay && !c.textOverlay->isEmpty(); }

// Rows 1, 2, 4 to 9 of the picture chain: the filters that neither resize nor retime.
void addCorrectionFilters(QStringList& f, const ConversionConfig& c, bool withScale,
                          const FFmpegCommandBuilder& builder)
{
    // Crop runs before rotation and scaling, so its numbers are pixels of the picture as it enters
    // the chain.
    if (c.crop)
        f << QStringLiteral("crop=%1:%2:%3:%4").arg(c.crop->width).arg(c.crop->height).arg(c.crop->x).arg(c.crop->y);
    if (c.rotate)
        addRotation(f, *c.rotate);
    // Left out for the stabilization run, which appends the scale itself after its other filters.
    if (withScale)
        builder.addVideoFilters(f, c);
    if (c.deinterlace)
        f << str("yadif=0:-1:0");
    if (c.denoise)
        f << denoiseFilter(c);
    // An unset strength means 1.0, which gives "unsharp=5:5:1.00".
    if (c.sharpen)
        f << str("unsharp=5:5:") + fixedDecimal(c.sharpenStrength.value_or(1.0), 2);
    // The order inside is fixed: tonemap works on linear light in floating point, so the first
    // steps produce that, and the last ones return to BT.709 and to 8-bit 4:2:0.
    if (c.hdrToSdr)
        f << str("zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=hable:desat=0,zscale=t=bt709:m=bt709:"
                 "r=tv,format=yuv420p");
    // One set value is enough; buildEqFilter writes just those that are set.
    if (c.brightness || c.contrast || c.saturation || c.gamma)
        f << FFmpegCommandBuilder::buildEqFilter(c);
    if (c.negate)
        f << str("negate");
}

// Rows 12 to 14: vignette, grain, letterbox.
void addLookFilters(QStringList& f, const ConversionConfig& c)
{
    if (c.vignette)
        f << str("vignette=angle=") + shortestDecimal(c.vignetteAngle.value_or(0.6283));
    if (c.filmGrain) {
        // Missing intensity becomes 30, and others are held between 5 and 80: 100 becomes 80 and 2
        // becomes 5. The value is then rounded because the noise strength is a whole number.
        const double intensity = std::clamp(c.grainIntensity.value_or(30.0), 5.0, 80.0);
        f << QStringLiteral("noise=c0s=%1:c0f=t+u").arg(qint64(std::llround(intensity)));
    }
    if (c.letterbox)
        f << FFmpegCommandBuilder::buildLetterboxFilter(*c.letterbox);
}

// Scales the timestamps by the inverse of the speed: 2.0 gives "setpts=0.500000*PTS", half the
// running time. The speed must be above zero.
QString setpts(double speed) { return str("setpts=") + fixedDecimal(1.0 / speed, 6) + str("*PTS"); }

QString subtitlesFilter(const QString& path)
{
    // Named, so that a path with "=" is never read as an option name.
    return str("subtitles=filename='") + FFmpegCommandBuilder::escapeFilterPath(path) + str("'");
}

// Shared by the two-run jobs, whose runs must see the same stretch of the input for the data of
// the first to fit the second.
void addTrimHead(QStringList& args, const ConversionConfig& c, const QString& input)
{
    args << str("-y");
    // Placed before "-i", the start time makes ffmpeg seek in the input instead of decoding and
    // discarding up to that point.
    if (c.trim)
        args << str("-ss") << FFmpegCommandBuilder::formatMs(c.trim->startMs);
    args << str("-i") << input;
    // "-t" is a length and not an end time: a trim from 5000 to 12000 ms writes 00:00:07.000.
    if (c.trim)
        args << str("-t") << FFmpegCommandBuilder::formatMs(c.trim->endMs - c.trim->startMs);
}

void addMetadata(QStringList& args, const ConversionConfig& c)
{
    if (!c.metadata)
        return;
    // Name and value form a single argument, so spaces in the value do not split it.
    for (const auto& [name, value] : *c.metadata)
        args << str("-metadata") << name + QLatin1Char('=') + value;
}

// Called right before the output is added. Where an option is repeated, ffmpeg takes the later
// one, so these can override the built options.
void addExtraArgs(QStringList& args, const ConversionConfig& c)
{
    if (c.extraArgs && !c.extraArgs->isEmpty())
        args << *c.extraArgs;
}

QString fixed3(double value) { return fixedDecimal(value, 3); }

} // namespace

// Works in three stages: the inputs, then the special outputs that complete the list on their own,
// then the general path with filters, codecs and container options.
QStringList FFmpegCommandBuilder::buildArgs(const ConversionConfig& c,
                                            std::optional<std::chrono::milliseconds> duration, const QString& input,
                                            const QString& output) const
{
    // Two runs have to share a statistics file whose place the caller chooses, and this signature
    // has no room for it.
    if (c.needsTwoPass())
        throw ArgumentError(QStringLiteral("twoPass"),
                            QStringLiteral("Use buildTwoPassArgs with a caller-owned passLogPrefix for two-pass encoding"));

    QStringList args{str("-y")};
    if (c.trim)
        args << str("-ss") << formatMs(c.trim->startMs);
    // An input option, so it must come before "-i". It counts repeats after the first play: 2
    // plays the input three times.
    if (c.loopCount && *c.loopCount > 0)
        args << str("-stream_loop") << num(*c.loopCount);
    args << str("-i") << input;
    if (c.trim)
        args << str("-t") << formatMs(c.trim->endMs - c.trim->startMs);
    // At this point one input exists, so the file added here becomes input 1, the number the
    // overlay graphs refer to as [1:v].
    if (c.pipConfig)
        args << str("-i") << c.pipConfig->overlayPath;
    else if (c.watermarkPath && c.watermarkPosition)
        args << str("-i") << *c.watermarkPath;
    else if (c.splitScreen)
        // The stacked files after the first (the main input) become inputs 1 to n-1.
        for (qsizetype i = 1; i < c.splitScreen->filePaths.size(); ++i)
            args << str("-i") << c.splitScreen->filePaths[i];

    // This helper and the three below append the output path themselves; going on after one of
    // them would add codec options and a second output.
    if (c.musicPath) {
        addMusicArgs(args, c, duration, output);
        return args;
    }
    if (c.coverImagePath) {
        addCoverImageArgs(args, c, output);
        return args;
    }
    if (c.outputFormat == OutputFormat::gif) {
        addGifArgs(args, c, output);
        return args;
    }
    if (c.outputFormat == OutputFormat::webp && !c.isAudioOnly()) {
        addAnimatedWebpArgs(args, c, output);
        return args;
    }

    if (c.removeAudio)
        args << str("-an");
    if (c.removeVideo)
        args << str("-vn");

    const QStringList video = videoChain(c, duration);
    const QStringList audio = audioChain(c, duration);
    // With the picture removed there is nothing to feed a graph, so the simple path is taken even
    // if an overlay is configured.
    if (!needsFilterGraph(c) || c.removeVideo) {
        if (!video.isEmpty() && !c.removeVideo)
            args << str("-vf") << video.join(QLatin1Char(','));
        if (!audio.isEmpty() && !c.removeAudio)
            args << str("-af") << audio.join(QLatin1Char(','));
    } else {
        // The result of a complex graph carries a label and has to be mapped by it. Once "-map" is
        // used ffmpeg stops choosing streams itself, which is why the sound is mapped below as
        // well.
        args << str("-filter_complex") << buildFilterComplex(c, video) << str("-map") << str("[vout]");
        if (!c.removeAudio) {
            if (!audio.isEmpty())
                args << str("-af") << audio.join(QLatin1Char(','));
            // The question mark makes the stream optional, so an input without sound does not
            // fail.
            args << str("-map") << str("0:a?");
        }
    }

    if (!c.removeVideo)
        addVideoCodecArgs(args, c);
    if (!c.removeAudio)
        addAudioCodecArgs(args, c);
    if (fastStartFormat(c.outputFormat, true))
        args << str("-movflags") << str("+faststart");
    addMetadata(args, c);
    // Changing the number of channels needs re-encoding, so copied sound is left alone. This comes
    // after addAudioCodecArgs, so its "-ac" prevails over the one written there. Other layout
    // names add nothing.
    if (c.channelLayout && !c.removeAudio && c.audioCodec != AudioCodecOption::copy) {
        if (*c.channelLayout == QLatin1String("mono"))
            args << str("-ac") << str("1");
        else if (*c.channelLayout == QLatin1String("stereo") || *c.channelLayout == QLatin1String("5.1_to_stereo"))
            args << str("-ac") << str("2");
    }
    addExtraArgs(args, c);
    args << output;
    return args;
}

// Returns the filters in the order they must run, or an empty list if the picture is dropped or
// copied. Fades, captions and subtitles come before the speed change, so they work on the times of
// the source; the caller joins the list with commas.
QStringList FFmpegCommandBuilder::videoChain(const ConversionConfig& c,
                                             std::optional<std::chrono::milliseconds> duration) const
{
    QStringList f;
    if (!pictureFiltered(c))
        return f;
    addCorrectionFilters(f, c, true, *this);
    // Needs both the switch and a target rate; one without the other adds nothing.
    if (c.interpolate && c.targetFps)
        f << QStringLiteral("minterpolate=fps=%1:mi_mode=mci:mc_mode=aobmc:me_mode=bidir:vsbmc=1").arg(*c.targetFps);
    // A lookup table takes precedence: with both set, the colour effect is not applied.
    if (c.lutPath)
        f << str("lut3d=file='") + escapeFilterPath(*c.lutPath) + str("'");
    else if (c.colorEffect)
        f << *c.colorEffect;
    addLookFilters(f, c);
    if (c.fadeIn)
        f << str("fade=t=in:st=0:d=") + shortestDecimal(fadeLength(c));
    if (const auto start = fadeOutStart(c, duration))
        f << str("fade=t=out:st=") + fixed3(*start) + str(":d=") + shortestDecimal(fadeLength(c));
    // Drawn after the fades, so the caption keeps its full brightness while the picture darkens.
    if (hasCaption(c))
        f << captionOf(c);
    if (c.subtitlePath)
        f << subtitlesFilter(*c.subtitlePath);
    if (speedChanged(c))
        f << setpts(*c.speed);
    // Reversing holds the whole clip in memory, as the last frame has to come out first.
    if (c.reverse)
        f << str("reverse");
    return f;
}

// Mirrors the speed, reverse and fade steps of videoChain with their sound versions, so picture
// and sound change together. Returns an empty list if the sound is dropped or copied.
QStringList FFmpegCommandBuilder::audioChain(const ConversionConfig& c,
                                             std::optional<std::chrono::milliseconds> duration) const
{
    QStringList f;
    if (!soundFiltered(c))
        return f;
    // May append several filters, or none if the speed is within a thousandth of 1.
    if (speedChanged(c))
        f << buildAtempoChain(*c.speed);
    if (c.reverse)
        f << str("areverse");
    if (c.normalize)
        f << str("loudnorm=I=-16:TP=-1.5:LRA=11");
    // A gain of 0 dB changes nothing, so no filter is written for it.
    if (c.volumeDb && *c.volumeDb != 0.0)
        f << str("volume=") + fixedDecimal(*c.volumeDb, 1) + str("dB");
    if (c.audioEqPreset)
        f << buildAudioEqFilter(*c.audioEqPreset);
    if (c.audioCompressor)
        f << str("compand=attacks=0:points=-80/-900|-45/-15|-27/-9|0/-7|20/-7:gain=5");
    if (c.fadeIn)
        f << str("afade=t=in:st=0:d=") + shortestDecimal(fadeLength(c));
    if (const auto start = fadeOutStart(c, duration))
        f << str("afade=t=out:st=") + fixed3(*start) + str(":d=") + shortestDecimal(fadeLength(c));
    return f;
}

// Writes either one option that drops or copies the picture, or a full set of encoder options.
// Copy returns early because bitrate, quality and frame rate mean nothing without an encoder.
void FFmpegCommandBuilder::addVideoCodecArgs(QStringList& args, const ConversionConfig& c) const
{
    if (c.isAudioOnly() || c.removeVideo) {
        args << str("-vn");
        return;
    }
    // With no codec chosen ffmpeg takes the default of the output container.
    if (!c.videoCodec)
        return;
    const VideoCodecOption codec = *c.videoCodec;
    if (codec == VideoCodecOption::copy) {
        args << str("-c:v") << str("copy");
        return;
    }
    if (codec == VideoCodecOption::none) {
        args << str("-vn");
        return;
    }
    // Hardware encoding replaces the encoder for H.264 and H.265 only; the other codecs keep the
    // one looked up here.
    QString encoder = videoCodecEncoder(codec);
    if (c.hwAccel && codec == VideoCodecOption::h264)
        encoder = str("h264_nvenc");
    else if (c.hwAccel && codec == VideoCodecOption::h265)
        encoder = str("hevc_nvenc");
    args << str("-c:v") << encoder;
    // A bitrate wins over a quality value, and the two are not written together. The number is in
    // kilobits: 2500 becomes "2500k".
    if (c.videoBitrate) {
        args << str("-b:v") << num(*c.videoBitrate) + QLatin1Char('k');
    } else if (c.crf) {
        args << str("-crf") << num(*c.crf);
        // For these codecs the quality value alone acts together with a bitrate limit; a bitrate
        // of 0 selects pure constant quality.
        if (codec == VideoCodecOption::vp9 || codec == VideoCodecOption::av1)
            args << str("-b:v") << str("0");
    }
    // The preset names belong to the x264 and x265 encoders and are not passed to the hardware
    // ones. AV1 takes a number instead, so the name is translated.
    if (c.encoderPreset && !c.hwAccel) {
        if (codec == VideoCodecOption::h264 || codec == VideoCodecOption::h265)
            args << str("-preset") << *c.encoderPreset;
        else if (codec == VideoCodecOption::av1)
            args << str("-cpu-used") << num(presetToCpuUsed(*c.encoderPreset));
    }
    // The high profile takes neither 10-bit nor 4:4:4 pictures, so the pixel format is converted
    // along with it; otherwise such a source would make the encoder fail.
    if (codec == VideoCodecOption::h264 && !c.hwAccel)
        args << str("-profile:v") << str("high") << str("-pix_fmt") << str("yuv420p");
    if (c.fps)
        args << str("-r") << num(*c.fps);
}

// Dropped and copied sound return before bitrate, sample rate and channels, which apply to an
// encoder. An unset codec still lets those three through, with the encoder left to ffmpeg.
void FFmpegCommandBuilder::addAudioCodecArgs(QStringList& args, const ConversionConfig& c) const
{
    if (c.removeAudio || c.audioCodec == AudioCodecOption::none) {
        args << str("-an");
        return;
    }
    if (c.audioCodec == AudioCodecOption::copy) {
        args << str("-c:a") << str("copy");
        return;
    }
    if (c.audioCodec)
        args << str("-c:a") << audioCodecEncoder(*c.audioCodec);
    if (c.audioBitrate)
        args << str("-b:a") << num(*c.audioBitrate) + QLatin1Char('k');
    if (c.audioSampleRate)
        args << str("-ar") << num(*c.audioSampleRate);
    if (c.audioChannels)
        args << str("-ac") << num(*c.audioChannels);
}

// Appends at most one scale filter. The original size, and a custom size with neither side given,
// append nothing.
void FFmpegCommandBuilder::addVideoFilters(QStringList& filters, const ConversionConfig& c) const
{
    if (!c.resolution || *c.resolution == ResolutionOption::original)
        return;
    // With one side given, -2 derives the other from the aspect ratio and rounds it to an even
    // number, as 4:2:0 video needs. A width of 1280 for a 1920x1080 source gives a height of 720.
    if (*c.resolution == ResolutionOption::custom) {
        if (c.customWidth && c.customHeight)
            filters << QStringLiteral("scale=%1:%2").arg(*c.customWidth).arg(*c.customHeight);
        else if (c.customWidth)
            filters << QStringLiteral("scale=%1:-2").arg(*c.customWidth);
        else if (c.customHeight)
            filters << QStringLiteral("scale=-2:%1").arg(*c.customHeight);
        return;
    }
    // A named resolution fixes the height: at 480, a 1920x1080 source becomes 854 wide, the even
    // number next to 853.33.
    filters << QStringLiteral("scale=-2:%1").arg(resolutionHeight(*c.resolution));
}

// The picture filters for the second stabilization run. It passes false for the scale, because
// buildStabilizationArgs appends that after these filters.
void FFmpegCommandBuilder::addEnhancementVideoFilters(QStringList& f, const ConversionConfig& c) const
{
    addCorrectionFilters(f, c, false, *this);
    if (c.colorEffect)
        f << *c.colorEffect;
    addLookFilters(f, c);
    if (hasCaption(c))
        f << captionOf(c);
}

// A higher number is faster and less thorough. Names not listed here get the middle value 4.
int FFmpegCommandBuilder::presetToCpuUsed(const QString& preset)
{
    if (preset == QLatin1String("veryslow"))
        return 1;
    if (preset == QLatin1String("slow"))
        return 2;
    if (preset == QLatin1String("fast"))
        return 6;
    if (preset == QLatin1String("ultrafast"))
        return 8;
    return 4;
}

// Splits non-negative milliseconds into a clock time: 3,725,045 gives 1 h, 62 % 60 = 2 min, 3725 %
// 60 = 5 s and 45 ms, so "01:02:05.045". Hours are not wrapped at 24.
QString FFmpegCommandBuilder::formatMs(qint64 ms)
{
    const qint64 hours = ms / 3600000;
    const qint64 minutes = (ms / 60000) % 60;
    const qint64 seconds = (ms / 1000) % 60;
    const qint64 millis = ms % 1000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(millis, 3, 10, QLatin1Char('0'));
}

// Expects at least one of the four values to be set, which addCorrectionFilters checks before the
// call. Brightness 0.1 and gamma 1.2 give "eq=brightness=0.10:gamma=1.20"; what is unset keeps
// ffmpeg's default.
QString FFmpegCommandBuilder::buildEqFilter(const ConversionConfig& c)
{
    QStringList parts;
    // Holds pointers to the optional fields, so one loop handles the four and fixes their order in
    // the filter text.
    const std::pair<const char*, const std::optional<double>*> fields[] = {
        {"brightness", &c.brightness}, {"contrast", &c.contrast}, {"saturation", &c.saturation}, {"gamma", &c.gamma}};
    for (const auto& [name, value] : fields)
        if (*value)
            parts << str(name) + QLatin1Char('=') + fixedDecimal(**value, 2);
    return str("eq=") + parts.join(QLatin1Char(':'));
}

QString FFmpegCommandBuilder::buildLetterboxFilter(const QString& aspect)
{
    const QStringList parts = aspect.split(QLatin1Char(':'));
    // Text that is not two parts around one colon gives "null", the filter that passes the picture
    // through, so the chain stays valid.
    if (parts.size() != 2)
        return str("null");
    bool ok = false;
    int w = parts[0].toInt(&ok);
    if (!ok)
        w = 16;
    int h = parts[1].toInt(&ok);
    if (!ok)
        h = 9;
    // Keeps the width, derives the new height from it and centres the picture. For "1:1" a
    // 1920x1080 picture gets a height of 1920 and 420 black rows above and below.
    return QStringLiteral("pad=iw:iw*%1/%2:(ow-iw)/2:(oh-ih)/2:color=black").arg(h).arg(w);
}

// Some results carry a style after a colon. buildDrawtextFilter escapes that colon; unescaped it
// would end the font option. Unknown names get the plain family.
QString FFmpegCommandBuilder::captionFontFamily(const QString& font)
{
    if (font == QLatin1String("bold"))
        return str("DejaVu Sans:style=Bold");
    if (font == QLatin1String("serif"))
        return str("DejaVu Serif");
    if (font == QLatin1String("mono"))
        return str("DejaVu Sans Mono");
    if (font == QLatin1String("impact"))
        return str("DejaVu Sans:style=Condensed Bold");
    return str("DejaVu Sans");
}

QString FFmpegCommandBuilder::buildDrawtextFilter(const QString& text, const TextOverlayConfig& style,
                                                  const std::optional<QString>& fontFamily)
{
    QString y;
    // Keeps 20 pixels from the top or bottom edge. A position other than top or center is treated
    // as bottom.
    if (style.position == QLatin1String("top"))
        y = str("20");
    else if (style.position == QLatin1String("center"))
        y = str("(h-text_h)/2");
    else
        y = str("h-th-20");
    // The font comes from fontconfig by family; the text is drawn as written (no %{...} expansion).
    QStringList parts{str("font='") + escapeFilterPath(fontFamily.value_or(defaultCaptionFontFamily())) + str("'"),
                      str("expansion=none"),
                      str("text='") + escapeDrawtext(text) + str("'"),
                      str("fontsize=") + num(style.fontSize),
                      str("fontcolor=") + style.fontColor,
                      str("x=(w-text_w)/2"),
                      str("y=") + y};
    // A border needs both a colour and a width above zero.
    if (style.borderColor && style.borderWidth > 0)
        parts << str("borderw=") + num(style.borderWidth) << str("bordercolor=") + *style.borderColor;
    // A colon separates the options, which is why the text and the font name have theirs escaped
    // above.
    return str("drawtext=") + parts.join(QLatin1Char(':'));
}

QString FFmpegCommandBuilder::escapeDrawtext(const QString& text)
{
    // The caption stands between the same single quotes as a path does, so one set of rules serves
    // both.
    return escapeFilterPath(text);
}

// The caller must put the result between single quotes; the escaping is wrong outside them.
QString FFmpegCommandBuilder::escapeFilterPath(const QString& path)
{
    // Inside '...' the graph level keeps a backslash and ends at an apostrophe; the option level
    // then reads backslash escapes. So: backslash and ':' are escaped for the option level, and an
    // apostrophe leaves the quotes, is given escaped to both levels and reopens them.
    QString out = path;
    // Backslashes go first, since a later pass would double the ones the next two steps insert.
    // C:\a becomes C\:\\a.
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('\''), QLatin1String("'\\\\\\''"));
    out.replace(QLatin1Char(':'), QLatin1String("\\:"));
    return out;
}

// Splits a speed into stages of at most 2.0, because factors multiply along the chain. For 5: two
// stages of 2.0 leave 5 / 4, so "atempo=1.250000" follows.
QStringList FFmpegCommandBuilder::buildAtempoChain(double speed)
{
    double a = speed;
    if (speed < 0.5) {
        appLogger().warning(QStringLiteral("[FFmpeg] Audio speed %1x clamped to 0.5x (atempo filter minimum)")
                                .arg(shortestDecimal(speed)));
        a = 0.5;
    }
    if (a > 100) {
        appLogger().warning(QStringLiteral("[FFmpeg] Audio speed %1x clamped to 100.0x (atempo filter maximum)")
                                .arg(shortestDecimal(speed)));
        a = 100;
    }
    QStringList chain;
    // Strictly greater, so a speed of exactly 2 skips the loop and is written by the final stage.
    while (a > 2) {
        chain << str("atempo=2.0");
        a /= 2;
    }
    while (a < 0.5) {
        chain << str("atempo=0.5");
        a *= 2;
    }
    // Leaves out a stage that would change nothing audible; a speed this close to 1 gives an empty
    // chain.
    if (std::abs(a - 1) > 0.001)
        chain << str("atempo=") + fixedDecimal(a, 6);
    return chain;
}

// A preset may be several filters joined by commas, which fits because the caller joins its chain
// with commas too. An unknown name gives "anull", which passes the sound through.
QString FFmpegCommandBuilder::buildAudioEqFilter(const QString& preset)
{
    if (preset == QLatin1String("bass_boost"))
        return str("bass=g=8:f=110:w=0.6");
    if (preset == QLatin1String("treble_boost"))
        return str("treble=g=6:f=4000:w=0.6");
    if (preset == QLatin1String("voice_enhance"))
        return str("highpass=f=200,lowpass=f=3500,equalizer=f=1000:t=h:w=500:g=3");
    if (preset == QLatin1String("cinema"))
        return str("bass=g=4:f=80,equalizer=f=500:t=h:w=200:g=2,treble=g=2:f=8000");
    if (preset == QLatin1String("podcast"))
        return str("highpass=f=80,equalizer=f=2500:t=h:w=500:g=4,lowpass=f=12000");
    if (preset == QLatin1String("music"))
        return str("bass=g=3:f=100,treble=g=2:f=6000");
    return str("anull");
}

// Builds the graph for one effect, tested in the order blur, inset picture, split screen,
// watermark. The graphs must end in the label [vout], the one buildArgs maps.
QString FFmpegCommandBuilder::buildFilterComplex(const ConversionConfig& c, const QStringList& chain) const
{
    // Ends in a comma if there are filters, so it can stand directly in front of the next filter;
    // with an empty chain it vanishes.
    const QString head = chain.isEmpty() ? QString() : chain.join(QLatin1Char(',')) + QLatin1Char(',');
    if (c.blurRegion) {
        // The picture is split in two: one copy is cropped to the region and altered, then laid
        // back on the other at the same x and y.
        const BlurRegion& r = *c.blurRegion;
        const QString crop = QStringLiteral("crop=%1:%2:%3:%4").arg(r.width).arg(r.height).arg(r.x).arg(r.y);
        const QString place = QStringLiteral("[main][blurred]overlay=%1:%2[vout]").arg(r.x).arg(r.y);
        if (r.type == QLatin1String("pixelate")) {
            // Shrinks the region by this factor and enlarges it without smoothing, which leaves
            // square blocks. A strength of 9 gives 10, so a 200x100 region goes through 20x10. The
            // limits keep the factor between 2 and 20.
            const qint64 block = std::clamp<qint64>(r.strength + 1, 2, 20);
            return str("[0:v]") + head + str("split[main][blur];[blur]") + crop +
                QStringLiteral(",scale=iw/%1:ih/%1,scale=%2:%3:flags=neighbor[blurred];").arg(block).arg(r.width).arg(r.height) +
                place;
        }
        const qint64 radius = std::clamp<qint64>(r.strength, 1, 20);
        return str("[0:v]") + head + str("split[main][blur];[blur]") + crop + QStringLiteral(",boxblur=%1[blurred];").arg(radius) +
            place;
    }
    if (c.pipConfig) {
        const QString& position = c.pipConfig->position;
        // Bottom right, 10 pixels from the edges, holds for names not listed below. W and H are
        // the size of the main picture, w and h that of the inset.
        QString place = str("W-w-10:H-h-10");
        if (position == QLatin1String("topLeft"))
            place = str("10:10");
        else if (position == QLatin1String("topRight"))
            place = str("W-w-10:10");
        else if (position == QLatin1String("bottomLeft"))
            place = str("10:H-h-10");
        // The null filter gives the first branch something to run even if the chain is empty. The
        // inset's scale is relative to its own width.
        return str("[0:v]") + head + str("null[main];[1:v]scale=iw*") + shortestDecimal(c.pipConfig->scale) +
            str(":-2[pip];[main][pip]overlay=") + place + str("[vout]");
    }
    if (c.splitScreen)
        return buildSplitScreenFilterComplex(c);
    // Starts with a comma, because here the filters follow the overlay; the watermark therefore
    // passes through them with the picture.
    const QString tail = chain.isEmpty() ? QString() : QLatin1Char(',') + chain.join(QLatin1Char(','));
    return watermarkFilterComplex(c, tail, str("[vout]"));
}

QString FFmpegCommandBuilder::watermarkFilterComplex(const ConversionConfig& c, const QString& tail,
                                                     const QString& outLabel)
{
    QString scale;
    // The factor applies to the watermark's own width, and the height follows. Without a positive
    // factor the second input is used at its own size.
    if (c.watermarkScale && *c.watermarkScale > 0)
        scale = str("[1:v]scale=iw*") + fixedDecimal(*c.watermarkScale, 4) + str(":-1[wm];");
    QString place;
    // Both values are fractions of the picture and name the watermark's centre: 0.5 on a width of
    // 1920 puts a 200 pixel mark at 960 - 100 = 860. If one is missing, the named position
    // applies.
    if (c.watermarkX && c.watermarkY) {
        place = str("overlay=x=(W*") + fixedDecimal(std::clamp(*c.watermarkX, 0.0, 1.0), 4) + str("-w/2):y=(H*") +
            fixedDecimal(std::clamp(*c.watermarkY, 0.0, 1.0), 4) + str("-h/2)");
    } else {
        switch (c.watermarkPosition.value_or(WatermarkPosition::bottomRight)) {
        case WatermarkPosition::topLeft: place = str("overlay=10:10"); break;
        case WatermarkPosition::topRight: place = str("overlay=W-w-10:10"); break;
        case WatermarkPosition::bottomLeft: place = str("overlay=10:H-h-10"); break;
        case WatermarkPosition::bottomRight: place = str("overlay=W-w-10:H-h-10"); break;
        case WatermarkPosition::center: place = str("overlay=(W-w)/2:(H-h)/2"); break;
        }
    }
    // Overlay takes the base first and the layer on top second, so the main picture's label has to
    // lead.
    return scale + str("[0:v]") + (scale.isEmpty() ? str("[1:v]") : str("[wm]")) + place + tail + outLabel;
}

// Names the inputs 0 to n-1 in order and stacks them. Stacking side by side requires equal
// heights, and stacking vertically equal widths.
QString FFmpegCommandBuilder::buildSplitScreenFilterComplex(const ConversionConfig& c)
{
    const qsizetype n = c.splitScreen ? c.splitScreen->filePaths.size() : 0;
    QString labels;
    for (qsizetype i = 0; i < n; ++i)
        labels += QStringLiteral("[%1:v]").arg(i);
    const QString layout = c.splitScreen ? c.splitScreen->layout : QString();
    if (layout == QLatin1String("vertical"))
        return labels + QStringLiteral("vstack=inputs=%1[vout]").arg(n);
    // Places the second picture right of the first, the third below it and the fourth diagonally.
    // With a count other than four the grid layout falls through to a row.
    if (layout == QLatin1String("grid") && n == 4)
        return str("[0:v][1:v][2:v][3:v]xstack=inputs=4:layout=0_0|w0_0|0_h0|w0_h0[vout]");
    return labels + QStringLiteral("hstack=inputs=%1[vout]").arg(n);
}

int FFmpegCommandBuilder::animatedImageWidth(const ConversionConfig& c)
{
    if (c.resolution == ResolutionOption::custom && c.customWidth)
        return int(*c.customWidth);
    // No size, the original size, or a custom one without a width: the animation gets a width of
    // 480.
    if (!c.resolution || *c.resolution == ResolutionOption::original || *c.resolution == ResolutionOption::custom)
        return 480;
    return resolutionHeight(*c.resolution);
}

void FFmpegCommandBuilder::addGifArgs(QStringList& args, const ConversionConfig& c, const QString& output) const
{
    // A GIF frame has at most 256 colours. One copy of the frames yields a palette fitted to the
    // clip and the other is drawn with it, so a single run does without a temporary file. A loop
    // value of 0 repeats forever.
    args << str("-filter_complex")
         << QStringLiteral("fps=%1,scale=%2:-1:flags=lanczos,split[s0][s1];[s0]palettegen[p];[s1][p]paletteuse")
                .arg(c.fps.value_or(15))
                .arg(animatedImageWidth(c))
         << str("-loop") << str("0") << output;
}

void FFmpegCommandBuilder::addAnimatedWebpArgs(QStringList& args, const ConversionConfig& c,
                                               const QString& output) const
{
    // Lossy mode is selected so that the quality value governs the size; 75 is used when none is
    // set.
    args << str("-vf") << QStringLiteral("fps=%1,scale=%2:-1").arg(c.fps.value_or(15)).arg(animatedImageWidth(c))
         << str("-c:v") << str("libwebp") << str("-lossless") << str("0") << str("-quality") << num(c.crf.value_or(75))
         << str("-loop") << str("0") << output;
}

void FFmpegCommandBuilder::addCoverImageArgs(QStringList& args, const ConversionConfig& c,
                                             const QString& output) const
{
    // Loops a still picture as input 1 and takes the sound from input 0. The picture is fitted
    // into 1920x1080 without distortion: a square cover becomes 1080x1080 with 420 pixels on
    // either side. As the loop has no end, "-shortest" ties the length to the sound.
    args << str("-loop") << str("1") << str("-i") << *c.coverImagePath << str("-filter_complex")
         << str("[1:v]scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2,setsar=1,"
                "fps=10,format=yuv420p[v]")
         << str("-map") << str("[v]") << str("-map") << str("0:a") << str("-c:v") << str("libx264") << str("-preset")
         << str("medium") << str("-crf") << num(c.crf.value_or(20)) << str("-tune") << str("stillimage") << str("-c:a")
         << str("aac") << str("-b:a") << str("192k") << str("-shortest")
         // A looped picture runs far past the sound unless the muxer stops at the shorter stream.
         << str("-fflags") << str("+shortest") << str("-max_interleave_delta") << str("100M") << str("-movflags")
         << str("+faststart") << output;
}

// Builds one graph that sets the music's volume and fades, and either replaces the original sound
// or mixes with it. The sound result carries the label [a].
void FFmpegCommandBuilder::addMusicArgs(QStringList& args, const ConversionConfig& c,
                                        std::optional<std::chrono::milliseconds> duration, const QString& output) const
{
    // An input option, so it stands before the music's "-i"; -1 repeats the track without end, and
    // the limits further down stop it.
    args << str("-stream_loop") << str("-1") << str("-i") << *c.musicPath;
    const double v = std::clamp(c.musicVolume.value_or(0.3), 0.0, 4.0);
    const double f = std::clamp(c.fadeSeconds.value_or(0.0), 0.0, 30.0);
    const double d = duration ? double(duration->count()) / 1000.0 : 0.0;
    // Both fades must fit: 10 s with fades of 3 s closes from 7 s on, while 5 s is not above 6 and
    // gets the opening fade alone. An unknown duration counts as 0, so it has no closing fade.
    const bool fadeOut = f > 0 && d > 2 * f;
    const double s = d - f;
    QString fades;
    if (f > 0) {
        fades = str(",afade=t=in:st=0:d=") + fixedDecimal(f, 2);
        if (fadeOut)
            fades += str(",afade=t=out:st=") + fixedDecimal(s, 2) + str(":d=") + fixedDecimal(f, 2);
    }
    QString graph = str("[1:a]volume=") + fixedDecimal(v, 3) + fades;
    // When mixing, the length follows the first input, the original sound, and switching off
    // normalization stops the mixer from lowering both tracks.
    if (c.musicReplace)
        graph += str("[a]");
    else
        graph += str("[m];[0:a][m]amix=inputs=2:duration=first:normalize=0[a]");
    // Fading the picture means decoding and encoding it, hence the codec options below; otherwise
    // the picture is copied unchanged.
    const bool fadePicture = c.fadeVideo && f > 0;
    if (fadePicture) {
        graph += str(";[0:v]fade=t=in:st=0:d=") + fixedDecimal(f, 2);
        if (fadeOut)
            graph += str(",fade=t=out:st=") + fixedDecimal(s, 2) + str(":d=") + fixedDecimal(f, 2);
        graph += str("[v]");
    }
    args << str("-filter_complex") << graph;
    if (fadePicture) {
        args << str("-map") << str("[v]");
        addVideoCodecArgs(args, c);
    } else {
        args << str("-map") << str("0:v?") << str("-c:v") << str("copy");
    }
    // A WebM file holds no AAC sound: the mixed sound of a WebM video is written as Opus.
    const QString soundEncoder = c.outputFormat == OutputFormat::webm ? str("libopus") : str("aac");
    args << str("-map") << str("[a]") << str("-c:a") << soundEncoder << str("-b:a")
         << num(c.audioBitrate.value_or(192)) + QLatin1Char('k') << str("-shortest");
    // A looped music track replacing the sound never ends on its own, and "-shortest" does not
    // stop a filter graph's output in every ffmpeg: the input's length bounds it.
    if (c.musicReplace && d > 0)
        args << str("-t") << fixed3(d);
    if (fastStartFormat(c.outputFormat, true))
        args << str("-movflags") << str("+faststart");
    args << output;
}

// Returns two lists to be run in order. The first run only gathers statistics under passLogPrefix;
// the second reads them and writes the output.
QList<QStringList> FFmpegCommandBuilder::buildTwoPassArgs(const ConversionConfig& c, const QString& input,
                                                          const QString& output, const QString& passLogPrefix) const
{
    if (passLogPrefix.trimmed().isEmpty())
        throw ArgumentError(QStringLiteral("passLogPrefix"), QStringLiteral("Must not be empty"), passLogPrefix);
    // Builds the common part of both runs. Input, filters and encoder settings have to be the
    // same, or the statistics would not describe the frames of the second run; only the pass
    // number differs.
    auto head = [&](int pass) {
        QStringList args;
        addTrimHead(args, c, input);
        if (c.videoCodec != VideoCodecOption::copy) {
            QStringList f;
            addCorrectionFilters(f, c, true, *this);
            if (c.colorEffect)
                f << *c.colorEffect;
            addLookFilters(f, c);
            if (speedChanged(c))
                f << setpts(*c.speed);
            if (c.subtitlePath)
                f << subtitlesFilter(*c.subtitlePath);
            if (!f.isEmpty())
                args << str("-vf") << f.join(QLatin1Char(','));
        }
        addVideoCodecArgs(args, c);
        args << str("-passlogfile") << passLogPrefix << str("-pass") << num(pass);
        return args;
    };
    QStringList first = head(1);
    // The first run drops the sound and sends the picture to the null muxer, so the log is all
    // that remains of it.
    first << str("-an") << str("-f") << str("null") << nullOutput();
    QStringList second = head(2);
    // The sound is filtered in the second run only, since the first has none.
    if (c.audioCodec != AudioCodecOption::copy && c.audioCodec != AudioCodecOption::none) {
        QStringList f;
        if (speedChanged(c))
            f << buildAtempoChain(*c.speed);
        if (c.normalize)
            f << str("loudnorm=I=-16:TP=-1.5:LRA=11");
        if (!f.isEmpty())
            second << str("-af") << f.join(QLatin1Char(','));
    }
    addAudioCodecArgs(second, c);
    if (fastStartFormat(c.outputFormat, false))
        second << str("-movflags") << str("+faststart");
    addMetadata(second, c);
    addExtraArgs(second, c);
    second << output;
    return {first, second};
}

// The first run measures the camera's motion and writes it to transformsPath; the second applies
// it. They must run in this order and with the same trim, as the motion is recorded frame by
// frame.
QList<QStringList> FFmpegCommandBuilder::buildStabilizationArgs(const ConversionConfig& c, const QString& input,
                                                                const QString& output,
                                                                const QString& transformsPath) const
{
    const QString transforms = escapeFilterPath(transformsPath);
    QStringList first;
    addTrimHead(first, c, input);
    first << str("-vf") << str("vidstabdetect=shakiness=5:accuracy=15:result='") + transforms + str("'") << str("-f")
          << str("null") << nullOutput();

    QStringList second;
    addTrimHead(second, c, input);
    // Runs ahead of the other filters, because the motion was measured on unfiltered frames and a
    // crop or rotation would shift them.
    QStringList f{str("vidstabtransform=smoothing=10:input='") + transforms + str("'")};
    addEnhancementVideoFilters(f, c);
    addVideoFilters(f, c);
    second << str("-vf") << f.join(QLatin1Char(','));
    // Filtering rules out stream copy, so a local copy of the configuration switches to H.264 at
    // quality 18. The quality takes effect only if no bitrate is set.
    ConversionConfig encode = c;
    if (c.videoCodec == VideoCodecOption::copy) {
        encode.videoCodec = VideoCodecOption::h264;
        encode.crf = 18;
    }
    addVideoCodecArgs(second, encode);
    second << str("-c:a") << str("copy");
    if (fastStartFormat(c.outputFormat, true))
        second << str("-movflags") << str("+faststart");
    second << output;
    return {first, second};
}

// Joins the listed files without re-encoding, so their streams must have matching codecs and
// parameters. "-safe 0" lets the list contain absolute paths.
QStringList FFmpegCommandBuilder::buildConcatDemuxerArgs(const QString& listFile, const QString& output) const
{
    return {str("-y"), str("-f"), str("concat"), str("-safe"), str("0"), str("-i"), listFile, str("-c"), str("copy"), output};
}

// Joins inputs by decoding them, so their codecs may differ. Picture and sound are first brought
// to a common form per input and then handed to one concat filter.
QStringList FFmpegCommandBuilder::buildConcatFilterArgs(const ConversionConfig& c, const QStringList& inputs,
                                                        const QString& output) const
{
    QStringList args{str("-y")};
    for (const QString& input : inputs)
        args << str("-i") << input;
    const qsizetype n = inputs.size();
    QString graph;
    if (!c.isAudioOnly() && !c.removeVideo) {
        // Needs both sides to be at least 1. Without scaling the pictures enter as they are, and
        // concat then requires them to have the same size.
        const bool scaling = c.customWidth && c.customHeight && *c.customWidth >= 1 && *c.customHeight >= 1;
        const bool sound = !c.removeAudio;
        for (qsizetype j = 0; j < n; ++j) {
            if (scaling)
                graph += QStringLiteral("[%1:v]scale=%2:%3:force_original_aspect_ratio=decrease,pad=%2:%3:(ow-iw)/2:(oh-ih)/2,"
                                        "setsar=1,fps=30[v%1];")
                             .arg(j)
                             .arg(*c.customWidth)
                             .arg(*c.customHeight);
            // Brings sample rate and channels to one format for the joint. The input must have a
            // sound stream, since this label is not optional.
            if (sound)
                graph += QStringLiteral("[%1:a]aformat=sample_rates=48000:channel_layouts=stereo[a%1];").arg(j);
        }
        // concat expects its inputs segment by segment, picture before sound: [v0][a0][v1][a1].
        for (qsizetype j = 0; j < n; ++j) {
            graph += scaling ? QStringLiteral("[v%1]").arg(j) : QStringLiteral("[%1:v]").arg(j);
            if (sound)
                graph += QStringLiteral("[a%1]").arg(j);
        }
        // The stream counts must agree with the labels listed before, hence a=0 and no [a] when
        // the sound is removed.
        graph += QStringLiteral("concat=n=%1:v=1:a=%2").arg(n).arg(sound ? 1 : 0) + (sound ? str("[v][a]") : str("[v]"));
        args << str("-filter_complex") << graph << str("-map") << str("[v]");
        if (sound)
            args << str("-map") << str("[a]");
        addVideoCodecArgs(args, c);
        if (sound)
            addAudioCodecArgs(args, c);
        if (fastStartFormat(c.outputFormat, false))
            args << str("-movflags") << str("+faststart");
    } else {
        for (qsizetype j = 0; j < n; ++j)
            graph += QStringLiteral("[%1:a]aformat=sample_rates=48000:channel_layouts=stereo[a%1];").arg(j);
        for (qsizetype j = 0; j < n; ++j)
            graph += QStringLiteral("[a%1]").arg(j);
        graph += QStringLiteral("concat=n=%1:v=0:a=1[a]").arg(n);
        args << str("-filter_complex") << graph << str("-map") << str("[a]");
        addAudioCodecArgs(args, c);
    }
    args << output;
    return args;
}

// Limits a transition to half the shortest clip, so that a clip between two transitions has room
// for both. Clips of 4 and 10 s cut a requested 3 s down to 2.
double FFmpegCommandBuilder::transitionLength(const QList<double>& durations, double requested)
{
    double t = requested;
    const double shortest = durations.isEmpty() ? 1.0 : *std::min_element(durations.begin(), durations.end());
    if (t > shortest / 2)
        t = shortest / 2;
    // Applied last, so the floor of 0.1 s wins even where half the shortest clip is less. Without
    // durations the shortest counts as 1 s.
    if (t < 0.1)
        t = 0.1;
    return t;
}

// Chains the clips pairwise: each fade takes the result so far as its left side and the next clip
// as its right side.
QStringList FFmpegCommandBuilder::buildConcatWithTransitionArgs(const QList<double>& durations,
                                                                const ConversionConfig& c, const QStringList& inputs,
                                                                const QString& output, double requested) const
{
    QStringList args{str("-y")};
    for (const QString& input : inputs)
        args << str("-i") << input;
    const qsizetype n = inputs.size();
    // One clip has nothing to fade into, so it is copied.
    if (n <= 1) {
        args << str("-c") << str("copy") << output;
        return args;
    }
    const double t = transitionLength(durations, requested);
    const qint64 w = c.customWidth.value_or(1280);
    const qint64 h = c.customHeight.value_or(720);
    QString graph;
    // xfade demands the same size, frame rate and pixel format on both sides, so the clips are
    // normalized first.
    for (qsizetype j = 0; j < n; ++j)
        graph += QStringLiteral("[%1:v]scale=%2:%3:force_original_aspect_ratio=decrease,pad=%2:%3:(ow-iw)/2:(oh-ih)/2,"
                                "setsar=1,fps=30,format=yuv420p[v%1];")
                     .arg(j)
                     .arg(w)
                     .arg(h);
    double sum = 0;
    QString left = str("v0");
    for (qsizetype j = 1; j < n; ++j) {
        sum += j - 1 < durations.size() ? durations[j - 1] : 0.0;
        // The fade starts where the joined picture ends minus one transition; earlier fades have
        // shortened it by t apiece. Clips of 5, 4 and 6 s with t = 1 give 5 - 1 = 4 and 9 - 2 = 7.
        // A missing duration adds 0, and the result does not go below 0.
        const double offset = std::max(0.0, sum - double(j) * t);
        // The last step has to produce the label that is mapped below; the ones between get
        // numbered names.
        const QString out = j == n - 1 ? str("vout") : QStringLiteral("vx%1").arg(j);
        graph += QStringLiteral("[%1][v%2]xfade=transition=fade:duration=%3:offset=%4[%5];")
                     .arg(left)
                     .arg(j)
                     .arg(fixed3(t), fixed3(offset), out);
        left = out;
    }
    if (!c.removeAudio) {
        QString leftAudio = str("0:a");
        // Uses the same length t as the picture, so sound and picture shrink by the same amount at
        // each joint.
        for (qsizetype k = 1; k < n; ++k) {
            const QString out = k == n - 1 ? str("aout") : QStringLiteral("ax%1").arg(k);
            graph += QStringLiteral("[%1][%2:a]acrossfade=d=%3[%4];").arg(leftAudio).arg(k).arg(fixed3(t), out);
            leftAudio = out;
        }
    }
    // The pieces end in a semicolon, and the last one would leave an empty chain at the end of the
    // graph. With two or more inputs the text is not empty here.
    graph.chop(1);
    args << str("-filter_complex") << graph << str("-map") << str("[vout]");
    if (!c.removeAudio)
        args << str("-map") << str("[aout]");
    addVideoCodecArgs(args, c);
    if (!c.removeAudio)
        addAudioCodecArgs(args, c);
    if (fastStartFormat(c.outputFormat, false))
        args << str("-movflags") << str("+faststart");
    args << output;
    return args;
}

// Copies the streams, so a cut falls on a keyframe and a piece can run longer than the interval in
// seconds. "-map 0" takes all streams along, and the timestamps restart for each piece. The
// pattern needs a number field such as %03d.
QStringList FFmpegCommandBuilder::buildSplitArgs(const QString& input, qint64 interval, const QString& pattern) const
{
    return {str("-y"), str("-i"), input, str("-c"), str("copy"), str("-map"), str("0"), str("-f"), str("segment"),
            str("-segment_time"), num(interval), str("-reset_timestamps"), str("1"), pattern};
}

QStringList FFmpegCommandBuilder::buildFramesArgs(const QString& input, qint64 interval, bool jpeg,
                                                  const QString& pattern) const
{
    // One frame per interval: 10 gives "fps=1/10". The lower limit of 1 prevents a division by
    // zero in the filter.
    QStringList args{str("-y"), str("-i"), input, str("-vf"), str("fps=1/") + num(std::max<qint64>(interval, 1))};
    if (jpeg)
        args << str("-q:v") << str("2");
    args << pattern;
    return args;
}

QStringList FFmpegCommandBuilder::buildThumbnailArgs(const QString& input, const QString& output, double seconds) const
{
    // Seeking before "-i" reaches a late position without decoding everything ahead of it.
    return {str("-y"), str("-ss"), fixed3(seconds), str("-i"), input, str("-frames:v"), str("1"), str("-q:v"), str("2"), output};
}

// The track counts from 0 among the subtitle streams, not among all streams. Conversion to SRT
// works for text subtitles, not for picture-based ones.
QStringList FFmpegCommandBuilder::buildSubtitleExtractArgs(const QString& input, const QString& output,
                                                           qint64 track) const
{
    return {str("-y"), str("-i"), input, str("-map"), str("0:s:") + num(track), str("-c:s"), str("srt"), output};
}

// The first try takes the frame at one second; a shorter clip has none there, so the retry starts
// at 0.
QStringList FFmpegCommandBuilder::buildInputThumbnailArgs(const QString& input, const QString& output, bool retry) const
{
    return {str("-y"), str("-ss"), retry ? str("0") : str("1"), str("-i"), input, str("-vframes"), str("1"), str("-vf"),
            str("scale=160:-1"), str("-q:v"), str("5"), output};
}

// Copies picture and sound and builds the subtitle tracks anew from the list, mixing those in the
// input with those in separate files.
QStringList FFmpegCommandBuilder::buildSubtitleMuxArgs(const ConversionConfig& c, const QString& input,
                                                       const QString& output) const
{
    const QList<SubtitleTrackSpec> tracks = c.subtitleTracks.value_or(QList<SubtitleTrackSpec>{});
    QStringList args{str("-y"), str("-i"), input};
    // The files are added in list order, which the counter in the mapping loop relies on.
    for (const SubtitleTrackSpec& track : tracks)
        if (track.filePath)
            args << str("-i") << *track.filePath;
    args << str("-map") << str("0:v?") << str("-map") << str("0:a?");
    int fileInput = 0;
    // Maps in list order and counts up only for tracks with a file. An embedded track followed by
    // two files gives 0:s:N, 1:s:0 and 2:s:0, N being its source index or 0.
    for (const SubtitleTrackSpec& track : tracks) {
        if (track.filePath)
            args << str("-map") << QStringLiteral("%1:s:0").arg(++fileInput);
        else
            args << str("-map") << str("0:s:") + num(track.sourceIndex.value_or(0));
    }
    const bool mp4Family = fastStartFormat(c.outputFormat, false);
    // The later "-c:s" overrides the general copy for subtitles. MP4 and MOV hold text subtitles
    // as mov_text; other containers get SRT.
    args << str("-c") << str("copy") << str("-c:s") << (mp4Family ? str("mov_text") : str("srt"));
    for (qsizetype k = 0; k < tracks.size(); ++k) {
        // The index counts subtitle streams in the output. It equals the place in the list because
        // the mapping loop ran in the same order.
        args << QStringLiteral("-metadata:s:s:%1").arg(k) << str("language=") + tracks[k].language;
        if (tracks[k].title && !tracks[k].title->isEmpty())
            args << QStringLiteral("-metadata:s:s:%1").arg(k) << str("title=") + *tracks[k].title;
    }
    if (mp4Family)
        args << str("-movflags") << str("+faststart");
    args << output;
    return args;
}

} // namespace tarvo
