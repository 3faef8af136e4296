/*
 * Turns a studio tool, a source file and the panel's settings into the ConversionConfig that
 * describes the job. studioRecipe picks the builder but does not repeat the checks of
 * studioRefusal, so the refusal has to be asked first. The builders lean on shared helpers that
 * decide between copying streams and encoding them anew, and on what the container can hold.
 * Nothing is stored here: the functions that edit settings take a copy and return it changed.
 * Silence removal, merging and subtitle work need input beyond source and settings, so their
 * builders stand outside studioRecipe.
 */
#include "features/converter/domain/services/studio_recipes.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace tarvo {

// Lower case and without the dot, so that it can be compared directly with format extensions:
// "Clip.MP4" gives "mp4".
QString StudioSource::extension() const
{
    return QFileInfo(path).suffix().toLower();
}

std::optional<OutputFormat> StudioSource::sourceFormat() const
{
    return outputFormatFromExtension(extension());
}

// Width divided by height. The height check keeps the division away from zero, and an unprobed
// file is taken as 16:9.
double StudioSource::frameAspect() const
{
    if (info && info->width && info->height && *info->height >= 1)
        return double(*info->width) / double(*info->height);
    return 16.0 / 9.0;
}

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a level is added. A value outside the enum gives an empty string.
QString studioCompressLevelName(StudioCompressLevel level)
{
    switch (level) {
    case StudioCompressLevel::light: return QStringLiteral("light");
    case StudioCompressLevel::balanced: return QStringLiteral("balanced");
    case StudioCompressLevel::strong: return QStringLiteral("strong");
    }
    return {};
}

QString studioCompressModeName(StudioCompressMode mode)
{
    return mode == StudioCompressMode::quality ? QStringLiteral("quality") : QStringLiteral("targetSize");
}

QString studioQualityName(StudioQuality quality)
{
    switch (quality) {
    case StudioQuality::high: return QStringLiteral("high");
    case StudioQuality::balanced: return QStringLiteral("balanced");
    case StudioQuality::small: return QStringLiteral("small");
    }
    return {};
}

QString studioSocialTargetName(StudioSocialTarget target)
{
    switch (target) {
    case StudioSocialTarget::vertical: return QStringLiteral("vertical");
    case StudioSocialTarget::square: return QStringLiteral("square");
    case StudioSocialTarget::portrait: return QStringLiteral("portrait");
    case StudioSocialTarget::wide: return QStringLiteral("wide");
    }
    return {};
}

namespace {

// std::clamp is undefined when the upper bound lies below the lower one. Raising the upper bound
// first makes such a range collapse to its lower end: clampMs(500, 0, -1) gives 0.
qint64 clampMs(qint64 value, qint64 low, qint64 high)
{
    return std::clamp(value, low, std::max(low, high));
}

// A format that could not be recognised is not video, so callers may dereference the optional once
// this has returned true.
bool isVideoFormat(std::optional<OutputFormat> format)
{
    return format && outputFormatCategory(*format) == OutputFormatCategory::video;
}

// Lossless formats carry no bit rate.
std::optional<qint64> lossyBitrate(OutputFormat format, qint64 kbps)
{
    if (format == OutputFormat::wav || format == OutputFormat::flac)
        return std::nullopt;
    return kbps;
}

// An audio-only output in the source's own format (m4a when it has none), re-encoded at 192.
ConversionConfig studioAudioReencode(const StudioSource& source)
{
    ConversionConfig config;
    config.outputFormat = source.sourceFormat().value_or(OutputFormat::m4a);
    // The codec follows from the container just chosen, so the format has to be set before this
    // line.
    config.audioCodec = studioAudioCodecFor(config.outputFormat);
    config.audioBitrate = lossyBitrate(config.outputFormat, 192);
    config.removeVideo = true;
    return config;
}

// The studio video output with its preset and the audio codec that suits its container.
ConversionConfig studioVideoReencode(const StudioSource& source, const QString& preset)
{
    const auto [format, codec, crf] = studioVideoOut(source.path);
    ConversionConfig config;
    config.outputFormat = format;
    config.videoCodec = codec;
    config.crf = crf;
    config.encoderPreset = preset;
    // WebM holds Opus or Vorbis sound but not AAC, so the codec has to change with the container.
    config.audioCodec = format == OutputFormat::webm ? AudioCodecOption::opus : AudioCodecOption::aac;
    config.audioBitrate = 192;
    return config;
}

// The streams copied where the source's container allows (sound alone for a sound file), else an
// H.264 mp4 made quickly.
ConversionConfig studioStreamCopy(const StudioSource& source)
{
    const std::optional<OutputFormat> own = source.sourceFormat();
    ConversionConfig config;
    // Sound files are tested first, since they would fail the video test below and end up as an
    // mp4.
    if (source.audioOnly()) {
        config.outputFormat = own.value_or(OutputFormat::m4a);
        config.audioCodec = AudioCodecOption::copy;
        config.removeVideo = true;
    } else if (isVideoFormat(own)) {
        config.outputFormat = *own;
        config.videoCodec = VideoCodecOption::copy;
        config.audioCodec = AudioCodecOption::copy;
    } else {
        config.outputFormat = OutputFormat::mp4;
        config.videoCodec = VideoCodecOption::h264;
        config.crf = 20;
        config.encoderPreset = QStringLiteral("veryfast");
        config.audioCodec = AudioCodecOption::aac;
        config.audioBitrate = 192;
    }
    return config;
}

} // namespace

// Picks container, video codec and quality together because they depend on each other: WebM cannot
// hold H.264 and gets VP9. A source whose format is not a video one, such as an animated image,
// becomes an H.264 mp4. The two CRF numbers belong to different scales, so 31 for VP9 and 20 for
// H.264 cannot be compared with each other.
std::tuple<OutputFormat, VideoCodecOption, int> studioVideoOut(const QString& path)
{
    // Only the path is filled in, which is enough because the format is read from the file's
    // ending.
    StudioSource source{path};
    const std::optional<OutputFormat> own = source.sourceFormat();
    const OutputFormat format = isVideoFormat(own) ? *own : OutputFormat::mp4;
    if (format == OutputFormat::webm)
        return {format, VideoCodecOption::vp9, 31};
    return {format, VideoCodecOption::h264, 20};
}

// Gives a codec that the container can carry. WAV takes uncompressed PCM, and formats not listed,
// video containers among them, fall back to AAC.
AudioCodecOption studioAudioCodecFor(OutputFormat format)
{
    switch (format) {
    case OutputFormat::mp3: return AudioCodecOption::mp3;
    case OutputFormat::aac:
    case OutputFormat::m4a: return AudioCodecOption::aac;
    case OutputFormat::wav: return AudioCodecOption::pcm;
    case OutputFormat::flac: return AudioCodecOption::flac;
    case OutputFormat::ogg: return AudioCodecOption::vorbis;
    case OutputFormat::opus: return AudioCodecOption::opus;
    default: return AudioCodecOption::aac;
    }
}

// The word that marks the output as made by a given tool. Tools without a word of their own return
// nothing, which the caller has to handle.
std::optional<QString> studioSuffixForTool(StudioToolId tool, const StudioSettings& s)
{
    switch (tool) {
    case StudioToolId::compress: return QStringLiteral("compressed");
    case StudioToolId::denoise: return QStringLiteral("denoised");
    case StudioToolId::volume:
        switch (s.volumeMode) {
        case StudioVolumeMode::mute: return QStringLiteral("muted");
        case StudioVolumeMode::adjust: return QStringLiteral("volume");
        case StudioVolumeMode::normalize: return QStringLiteral("normalized");
        }
        return std::nullopt;
    case StudioToolId::trim:
        // Uses the same condition as studioTrimConfig: cut mode without any cuts is built as a
        // plain trim, so it is also named as one.
        return s.trimMode == StudioTrimMode::cut && !s.cuts.isEmpty() ? QStringLiteral("cut") : QStringLiteral("trimmed");
    case StudioToolId::speed: return QStringLiteral("speed");
    case StudioToolId::desilence: return QStringLiteral("nosilence");
    case StudioToolId::vocals: return QStringLiteral("instrumental");
    case StudioToolId::transform: return QStringLiteral("edited");
    case StudioToolId::resize:
        switch (s.resizeTarget) {
        case StudioSocialTarget::vertical: return QStringLiteral("9x16");
        case StudioSocialTarget::square: return QStringLiteral("1x1");
        case StudioSocialTarget::portrait: return QStringLiteral("4x5");
        case StudioSocialTarget::wide: return QStringLiteral("16x9");
        }
        return std::nullopt;
    case StudioToolId::music: return QStringLiteral("music");
    case StudioToolId::loop: return s.loopMode == StudioLoopMode::loop ? QStringLiteral("looped") : QStringLiteral("reversed");
    case StudioToolId::blur: return QStringLiteral("blurred");
    case StudioToolId::overlay:
        return s.overlayMode == StudioOverlayMode::text ? QStringLiteral("captioned") : QStringLiteral("watermarked");
    case StudioToolId::tovideo:
        return s.audioVidMode == StudioAudioVidMode::cover ? QStringLiteral("cover") : QStringLiteral("waveform");
    default: return std::nullopt;
    }
}

// ---- compress

double studioEffectiveTargetMB(const StudioSource& source, const StudioSettings& s)
{
    const double sourceMB = source.sizeMB();
    if (sourceMB <= 0)
        return s.compressTargetMB;
    // A source under the 0.2 MB floor aims at its own size: there is no smaller target to keep.
    if (sourceMB < 0.2)
        return sourceMB;
    return std::clamp(s.compressTargetMB, 0.2, sourceMB);
}

// A bit rate is the size divided by the length, so a length that is missing or close to zero rules
// the target mode out. Callers then fall back to the level settings.
bool studioCanTargetSize(const StudioSource& source)
{
    return source.durationSec() > 0.5;
}

// One MB is 8192 kilobits, and 128 kbps are set aside for the sound. 10 MB over 60 s gives 81,920
// / 60 = 1365, less 128, so 1237 kbps.
int studioTargetVideoKbps(const StudioSource& source, const StudioSettings& s)
{
    const double seconds = source.durationSec();
    // Without a length there is nothing to divide by, so a fixed rate stands in.
    if (seconds <= 0)
        return 1200;
    const double x = studioEffectiveTargetMB(source, s) * 8192.0 / seconds - 128.0;
    // The floor of 100 also catches negative results, which arise when the sound alone would fill
    // the target. The file then comes out larger than asked for.
    return x < 100 ? 100 : int(std::llround(x));
}

namespace {

// Prevents scaling up: choosing 1080 for a source 720 high keeps the original size. When the
// source's height is unknown the choice is left as it is.
ResolutionOption effectiveCompressResolution(const StudioSource& source, const StudioSettings& s)
{
    const int height = resolutionHeight(s.compressRes);
    if (s.compressRes != ResolutionOption::original && source.info && source.info->height && height > 0
        && height >= *source.info->height)
        return ResolutionOption::original;
    return s.compressRes;
}

} // namespace

// Predicts the output size without encoding. In target mode it is the target itself, so 10 MB
// gives 10,485,760 bytes. Otherwise the source size is multiplied by a rough ratio for the level,
// and an unknown size gives no estimate.
std::optional<qint64> studioCompressEstBytes(const StudioSource& source, const StudioSettings& s)
{
    if (s.compressMode == StudioCompressMode::targetSize && studioCanTargetSize(source))
        return std::llround(studioEffectiveTargetMB(source, s) * 1024 * 1024);
    if (source.size < 1)
        return std::nullopt;
    double ratio = 0;
    if (!source.audioOnly()) {
        ratio = s.compressLevel == StudioCompressLevel::light ? 0.68 : s.compressLevel == StudioCompressLevel::balanced ? 0.45 : 0.28;
        // H.265 needs fewer bits for a similar picture, so it scales the level's ratio: balanced
        // goes from 0.45 to 0.324.
        if (s.compressH265)
            ratio *= 0.72;
        const int optionHeight = resolutionHeight(s.compressRes);
        // Mirrors effectiveCompressResolution: a choice that would not shrink the picture must not
        // lower the estimate either.
        if (s.compressRes != ResolutionOption::original && source.info && source.info->height && *source.info->height > 0
            && optionHeight > 0 && optionHeight < *source.info->height) {
            // Width shrinks along with height, so the pixel count falls with the square. From 1080
            // to 720 the scale is 0.667 and the ratio is multiplied by about 0.444.
            const double scale = double(optionHeight) / double(*source.info->height);
            ratio *= scale * scale;
        }
    } else {
        ratio = s.compressLevel == StudioCompressLevel::light ? 0.60 : s.compressLevel == StudioCompressLevel::balanced ? 0.42 : 0.30;
    }
    return std::llround(double(source.size) * ratio);
}

// Switching to target mode replaces a target that is not positive or does not lie below the source
// size. For a 100 MB source a target of 150 becomes 50, while a target of 30 is kept. A 0.3 MB
// source gets 0.2, because its half lies under the floor.
StudioSettings studioWithCompressMode(StudioSettings s, const StudioSource& source, StudioCompressMode mode)
{
    s.compressMode = mode;
    const double sourceMB = source.sizeMB();
    if (mode == StudioCompressMode::targetSize && sourceMB > 0
        && (s.compressTargetMB >= sourceMB || s.compressTargetMB <= 0))
        s.compressTargetMB = sourceMB < 0.2 ? sourceMB : std::clamp(sourceMB / 2, 0.2, sourceMB);
    return s;
}

// Sound files always become AAC in m4a and pictures always an mp4. The size mode sets a bit rate
// and the level mode a CRF or a fixed audio rate, so one builder never mixes both ways of steering
// the picture.
ConversionConfig studioCompressConfig(const StudioSource& source, const StudioSettings& s)
{
    ConversionConfig config;
    // This also guards the division by the length below, since a source of half a second or less
    // never takes the size path.
    const bool bySize = s.compressMode == StudioCompressMode::targetSize && studioCanTargetSize(source);
    if (source.audioOnly()) {
        config.outputFormat = OutputFormat::m4a;
        config.audioCodec = AudioCodecOption::aac;
        if (bySize) {
            const qint64 kbps = std::llround(studioEffectiveTargetMB(source, s) * 8192.0 / source.durationSec());
            // Keeps AAC within a usable range. 5 MB over 300 s gives 137 kbps; the same target
            // over an hour would give 11 and is raised to 32, overshooting the target.
            config.audioBitrate = std::clamp<qint64>(kbps, 32, 320);
        } else {
            config.audioBitrate = s.compressLevel == StudioCompressLevel::light ? 192 : s.compressLevel == StudioCompressLevel::balanced ? 128 : 96;
        }
        return config;
    }
    config.outputFormat = OutputFormat::mp4;
    config.videoCodec = s.compressH265 ? VideoCodecOption::h265 : VideoCodecOption::h264;
    config.encoderPreset = QStringLiteral("medium");
    config.resolution = effectiveCompressResolution(source, s);
    config.audioCodec = AudioCodecOption::aac;
    // The same 128 that studioTargetVideoKbps subtracts. If one is changed without the other, the
    // output misses its target size.
    config.audioBitrate = 128;
    if (bySize) {
        config.videoBitrate = studioTargetVideoKbps(source, s);
        // The first pass measures the material so that the second can spread a fixed number of
        // bits over it, which brings the result closer to the target.
        config.twoPass = true;
    } else {
        static constexpr int h264[] = {22, 26, 30};
        static constexpr int h265[] = {26, 28, 32};
        // The arrays are indexed by the enum's numeric value, so their order must follow the order
        // of the levels. A higher CRF means a smaller file and a coarser picture.
        config.crf = (s.compressH265 ? h265 : h264)[int(s.compressLevel)];
    }
    return config;
}

// ---- convert

QList<OutputFormat> studioConvertTargets(const StudioSource& source)
{
    using F = OutputFormat;
    QList<F> list;
    const QString ext = source.extension();
    if (source.audioOnly())
        list = {F::mp3, F::m4a, F::aac, F::wav, F::flac, F::ogg, F::opus};
    else if (ext == QLatin1String("gif") || ext == QLatin1String("webp"))
        list = {F::mp4, F::webm, F::gif, F::webp};
    else
        list = {F::mp4, F::mkv, F::mov, F::webm, F::avi, F::gif, F::webp, F::mp3, F::m4a, F::aac, F::wav, F::flac, F::ogg, F::opus};
    // True only after a probe has found a picture and no sound. An unprobed file keeps its audio
    // targets, because nothing is known against them yet.
    const bool silentVideo = source.info && source.info->hasVideo && !source.info->hasAudio;
    QList<F> offered;
    for (F format : list) {
        // Compares the ending rather than the format, so an mp4 is not offered mp4 again.
        if (outputFormatExtension(format) == ext)
            continue;
        if (silentVideo && outputFormatCategory(format) == OutputFormatCategory::audio)
            continue;
        offered << format;
    }
    return offered;
}

// A stored choice may come from another file, so it counts only while it is still on offer. An mp3
// chosen earlier gives way to mp4 when a silent mkv is loaded.
OutputFormat studioEffectiveConvertFormat(const StudioSource& source, const StudioSettings& s)
{
    const QList<OutputFormat> targets = studioConvertTargets(source);
    if (s.convertFormat && targets.contains(*s.convertFormat))
        return *s.convertFormat;
    return targets.isEmpty() ? OutputFormat::mp4 : targets.first();
}

// Takes the format as an argument instead of reading it from the settings, because the stored
// choice may not suit this source. The format's category decides which of the settings are used.
ConversionConfig studioConvertConfig(const StudioSource& source, const StudioSettings& s, OutputFormat format)
{
    ConversionConfig config;
    config.outputFormat = format;
    switch (outputFormatCategory(format)) {
    case OutputFormatCategory::audio:
        config.audioCodec = studioAudioCodecFor(format);
        // Left empty for WAV and FLAC, where a bit rate setting has no meaning.
        config.audioBitrate = lossyBitrate(format, s.convertAudioKbps);
        if (format == OutputFormat::mp3)
            config.channelLayout = QStringLiteral("stereo");
        config.removeVideo = true;
        break;
    case OutputFormatCategory::animatedImage: {
        const qint64 d = source.durationMs();
        qint64 start = s.gifStartMs;
        qint64 end = start + s.gifLengthMs;
        // Clamped only when the length is known. In a 6000 ms file, a clip starting at 5000 with a
        // length of 3000 runs from 5000 to 6000.
        if (d > 0) {
            start = clampMs(start, 0, d);
            end = clampMs(end, 0, d);
        }
        // An empty window would give a file with no frames, so it is replaced by one second.
        if (start >= end)
            end = start + 1000;
        // Bounds the clip even when the stored length is greater than the limit, as animated
        // images grow quickly with their length.
        config.trim = TrimRange{start, end - start <= kStudioMaxClipMs ? end : start + kStudioMaxClipMs};
        config.resolution = ResolutionOption::custom;
        // Only the width is set; no height is chosen here.
        config.customWidth = s.gifWidth;
        config.fps = s.gifFps;
        config.removeAudio = true;
        break;
    }
    case OutputFormatCategory::video: {
        static constexpr int vp9[] = {28, 33, 38};
        static constexpr int h264[] = {18, 23, 28};
        const bool webm = format == OutputFormat::webm;
        config.videoCodec = webm ? VideoCodecOption::vp9 : VideoCodecOption::h264;
        // VP9 and H.264 use different CRF scales, hence one table for each. Both are indexed by
        // the quality enum's numeric value and must keep its order.
        config.crf = (webm ? vp9 : h264)[int(s.convertQuality)];
        config.audioCodec = webm ? AudioCodecOption::opus : AudioCodecOption::aac;
        config.encoderPreset = QStringLiteral("medium");
        config.audioBitrate = 192;
        break;
    }
    }
    return config;
}

// Changes the length and, if the clip would then run past the end, moves the start back instead of
// shortening the clip. With 10,000 ms in all, a start of 9000 and a new length of 3000, the start
// moves to 7000.
StudioSettings studioWithClipLength(StudioSettings s, const StudioSource& source, qint64 lengthMs)
{
    const qint64 d = source.durationMs();
    s.gifLengthMs = std::clamp<qint64>(lengthMs, 500, kStudioMaxClipMs);
    if (d > 0 && d < s.gifStartMs + s.gifLengthMs) {
        // In a file shorter than the clip the difference is negative and the start stops at 0.
        s.gifStartMs = clampMs(d - s.gifLengthMs, 0, d);
        s.gifSeekMs = s.gifStartMs;
        // The generation goes up with each request, so a seek can be told from the one before it
        // even when both name the same position.
        ++s.gifSeekGen;
    }
    return s;
}

// The counterpart of studioWithClipLength: here the start is what the user moved, so the length
// gives way. With 10,000 ms in all and a length of 5000, a start of 8000 leaves a length of 2000.
StudioSettings studioWithClipStart(StudioSettings s, const StudioSource& source, qint64 startMs)
{
    const qint64 d = source.durationMs();
    s.gifStartMs = d < 1 ? std::max<qint64>(startMs, 0) : clampMs(startMs, 0, d);
    if (d > 0 && d < s.gifStartMs + s.gifLengthMs) {
        s.gifLengthMs = d - s.gifStartMs;
        // Too little would be left behind the start, so the minimum length wins and the start
        // moves back after all: a start of 9800 in 10,000 ms becomes 9500 with a length of 500.
        if (s.gifLengthMs < 500) {
            s.gifLengthMs = 500;
            s.gifStartMs = clampMs(d - 500, 0, d);
        }
    }
    s.gifSeekMs = s.gifStartMs;
    ++s.gifSeekGen;
    return s;
}

// ---- trim

StudioSettings studioWithTrimEnd(StudioSettings s, qint64 durationMs, qint64 endMs)
{
    s.trimEndMs = clampMs(endMs, 0, durationMs);
    if (s.trimEndMs - s.trimStartMs < kStudioMinRangeMs)
        s.trimStartMs = clampMs(s.trimEndMs - kStudioMinRangeMs, 0, durationMs);
    return s;
}

// The mirror of studioWithTrimEnd: the start is kept and the end is pushed back, at most to the
// end of the file.
StudioSettings studioWithTrimStart(StudioSettings s, qint64 durationMs, qint64 startMs)
{
    s.trimStartMs = clampMs(startMs, 0, durationMs);
    if (s.trimEndMs - s.trimStartMs < kStudioMinRangeMs)
        s.trimEndMs = clampMs(s.trimStartMs + kStudioMinRangeMs, 0, durationMs);
    return s;
}

// Stores a selection that changed as a whole and sends the preview to the edge that moved. If both
// edges moved, the start wins; if neither did, no seek is requested. The values are stored
// unclamped, so the caller has to pass a valid range.
StudioSettings studioWithTrimSelection(StudioSettings s, qint64 startMs, qint64 endMs)
{
    if (startMs != s.trimStartMs) {
        s.trimSeekMs = startMs;
        ++s.trimSeekGen;
    } else if (endMs != s.trimEndMs) {
        s.trimSeekMs = endMs;
        ++s.trimSeekGen;
    }
    s.trimStartMs = startMs;
    s.trimEndMs = endMs;
    return s;
}

// Returns the ranges sorted, without overlap and without empty or reversed ones.
// studioKeptIntervals and studioKeptFromSilences rely on this when they walk the list once. The
// ranges 5-8, 0-3 and 2-4 become 0-4 and 5-8.
QList<StudioMsRange> studioNormalizeCuts(const QList<StudioMsRange>& cuts)
{
    QList<StudioMsRange> sorted = cuts;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<StudioMsRange> merged;
    for (const StudioMsRange& cut : sorted) {
        if (cut.second <= cut.first)
            continue;
        // Sorting by start means only the last merged range can overlap the next. Ranges that
        // merely touch are joined too, which avoids a kept piece of zero length between them.
        if (!merged.isEmpty() && cut.first <= merged.last().second)
            merged.last().second = std::max(merged.last().second, cut.second);
        else
            merged << cut;
    }
    return merged;
}

// Turns the present selection into a cut. A selection below the minimum leaves the settings
// unchanged. The new cut may merge with others, so the list can get shorter and earlier indexes no
// longer hold.
StudioSettings studioWithCutAdded(StudioSettings s)
{
    if (s.trimEndMs - s.trimStartMs < kStudioMinRangeMs)
        return s;
    s.cuts << StudioMsRange{s.trimStartMs, s.trimEndMs};
    s.cuts = studioNormalizeCuts(s.cuts);
    return s;
}

// The index refers to the normalised list; one outside it changes nothing.
StudioSettings studioWithCutRemoved(StudioSettings s, int index)
{
    if (index >= 0 && index < s.cuts.size())
        s.cuts.removeAt(index);
    return s;
}

// The complement of the cuts within the file. With 10,000 ms in all, the cuts 2000-3000 and
// 9000-12,000 leave 0-2000 and 3000-9000. The result is empty when the cuts cover everything,
// which studioRefusal reports for the trim tool.
QList<StudioMsRange> studioKeptIntervals(const QList<StudioMsRange>& cuts, qint64 totalMs)
{
    QList<StudioMsRange> clamped;
    // Clamping comes before normalising, so a cut lying wholly past the end becomes empty and is
    // dropped there.
    for (const StudioMsRange& cut : cuts)
        clamped << StudioMsRange{clampMs(cut.first, 0, totalMs), clampMs(cut.second, 0, totalMs)};
    const QList<StudioMsRange> merged = studioNormalizeCuts(clamped);
    QList<StudioMsRange> kept;
    qint64 position = 0;
    for (const StudioMsRange& cut : merged) {
        if (cut.first > position)
            kept << StudioMsRange{position, cut.first};
        position = cut.second;
    }
    if (position < totalMs)
        kept << StudioMsRange{position, totalMs};
    return kept;
}

// Builds an ffmpeg filter graph that cuts out the kept pieces and joins them. The callers map the
// labels outv and outa, so those names must match on both sides. The list should not be empty,
// because concat needs segments to join.
QString studioCutFilter(const QList<StudioMsRange>& intervals, bool withAudio, bool withVideo)
{
    // ffmpeg reads the times in seconds; three decimals keep the full millisecond precision.
    const auto seconds = [](qint64 ms) { return QString::number(double(ms) / 1000.0, 'f', 3); };
    QString text;
    for (int i = 0; i < intervals.size(); ++i) {
        const QString s = seconds(intervals[i].first);
        const QString e = seconds(intervals[i].second);
        // A trimmed piece keeps its original timestamps, so setpts moves it back to zero; without
        // that the joined pieces would carry gaps. The range 3000-9000 as second piece gives
        // start=3.000, end=9.000 and the label v1.
        if (withVideo)
            text += QStringLiteral("[0:v]trim=start=%1:end=%2,setpts=PTS-STARTPTS[v%3];").arg(s, e).arg(i);
        if (withAudio)
            text += QStringLiteral("[0:a]atrim=start=%1:end=%2,asetpts=PTS-STARTPTS[a%3];").arg(s, e).arg(i);
    }
    // The concat filter expects its inputs segment by segment, picture before sound within each:
    // v0, a0, v1, a1. That is why the labels are written in a second loop and not in two blocks.
    for (int i = 0; i < intervals.size(); ++i) {
        if (withVideo)
            text += QStringLiteral("[v%1]").arg(i);
        if (withAudio)
            text += QStringLiteral("[a%1]").arg(i);
    }
    text += QStringLiteral("concat=n=%1:v=%2:a=%3").arg(intervals.size()).arg(withVideo ? 1 : 0).arg(withAudio ? 1 : 0);
    if (withVideo)
        text += QStringLiteral("[outv]");
    if (withAudio)
        text += QStringLiteral("[outa]");
    return text;
}

namespace {

// An unprobed file has no known length, so the end of the trim selection stands in for it.
// studioRefusal uses the same total, which keeps its check in step with the config built here.
qint64 studioTrimTotal(const StudioSource& source, const StudioSettings& s)
{
    return source.info && source.info->duration ? source.durationMs() : s.trimEndMs;
}

} // namespace

// Two different paths: cutting pieces out needs a filter graph and so a new encode, while a plain
// trim copies the streams where the container allows it.
ConversionConfig studioTrimConfig(const StudioSource& source, const StudioSettings& s)
{
    const std::optional<OutputFormat> own = source.sourceFormat();
    ConversionConfig config;
    if (s.trimMode == StudioTrimMode::cut && !s.cuts.isEmpty()) {
        const QList<StudioMsRange> kept = studioKeptIntervals(s.cuts, studioTrimTotal(source, s));
        const bool video = source.hasVideo();
        const bool audio = source.hasAudio();
        // studioCutFilter takes the sound flag before the picture flag.
        QStringList args{QStringLiteral("-filter_complex"), studioCutFilter(kept, audio, video)};
        // A filter graph's labelled outputs have to be mapped by name. A map for a stream the
        // graph does not produce would make ffmpeg fail, so both depend on the same flags as the
        // graph.
        if (video)
            args << QStringLiteral("-map") << QStringLiteral("[outv]");
        if (audio)
            args << QStringLiteral("-map") << QStringLiteral("[outa]");
        config.extraArgs = args;
        if (video) {
            // Filtered streams cannot be copied, so even a source whose container is kept gets
            // encoded again.
            config.outputFormat = isVideoFormat(own) ? *own : OutputFormat::mp4;
            const bool webm = config.outputFormat == OutputFormat::webm;
            config.videoCodec = webm ? VideoCodecOption::vp9 : VideoCodecOption::h264;
            config.crf = webm ? 31 : 20;
            config.audioCodec = webm ? AudioCodecOption::opus : AudioCodecOption::aac;
            config.encoderPreset = QStringLiteral("veryfast");
            config.audioBitrate = 192;
        } else {
            config.outputFormat = own.value_or(OutputFormat::m4a);
            config.audioCodec = studioAudioCodecFor(config.outputFormat);
            config.audioBitrate = lossyBitrate(config.outputFormat, 192);
            config.removeVideo = true;
        }
        return config;
    }
    config = studioStreamCopy(source);
    // Copied video can only start cleanly at a keyframe, so on the copy path the cut may not fall
    // exactly on the chosen start.
    config.trim = TrimRange{s.trimStartMs, s.trimEndMs};
    return config;
}

// ---- speed, transform, resize, loop

ConversionConfig studioSpeedConfig(const StudioSource& source, const StudioSettings& s)
{
    // A changed speed alters both the timing of the frames and the sound samples, so copying the
    // streams is not possible.
    ConversionConfig config = source.audioOnly() ? studioAudioReencode(source) : studioVideoReencode(source, QStringLiteral("medium"));
    config.speed = s.speed;
    return config;
}

// Tolerates half a percent, so that a rectangle dragged almost to the edge counts as the full
// frame: from 0.002 to 0.999 is a width of 0.997 and no crop. This spares a pointless crop by a
// few pixels.
bool studioCropActive(const StudioSettings& s)
{
    const StudioRelRect& r = s.cropRect;
    return r.left > 0.005 || r.top > 0.005 || r.right - r.left < 0.995 || r.bottom - r.top < 0.995;
}

// Asks about the settings only. studioTransformFilter can still come out empty when a crop is set
// but the picture size is unknown, so studioRefusal checks both.
bool studioHasCropRotate(const StudioSettings& s)
{
    return s.rotateQuarters != 0 || s.flipH || s.flipV || studioCropActive(s);
}

// The largest centred rectangle of the wanted ratio, in fractions of the frame. A 16:9 frame and a
// ratio of 1 give a width of 0.5625 and a left edge of about 0.219 at full height. Without a ratio
// the default rectangle is returned.
StudioRelRect studioCenteredCropRect(const StudioSource& source, const StudioSettings& s, std::optional<double> ratio)
{
    if (!ratio)
        return {};
    double aspect = source.frameAspect();
    // The rectangle belongs to the picture as seen after turning; one or three quarter turns swap
    // width and height, so the aspect is inverted.
    if (s.rotateQuarters % 2 == 1)
        aspect = 1.0 / aspect;
    double width = 1;
    double height = 1;
    // One side always fills the frame: a frame narrower than the ratio loses height, a wider one
    // loses width.
    if (aspect <= *ratio)
        height = aspect / *ratio;
    else
        width = *ratio / aspect;
    const double left = (1 - width) / 2;
    const double top = (1 - height) / 2;
    return {left, top, left + width, top + height};
}

// Lists the steps in the order ffmpeg applies them: flips, then the turn, then the crop. The order
// matters, because the crop rectangle is measured on the picture already turned. The result is
// empty when there is nothing to do.
QString studioTransformFilter(const StudioSource& source, const StudioSettings& s)
{
    QStringList parts;
    if (s.flipH)
        parts << QStringLiteral("hflip");
    if (s.flipV)
        parts << QStringLiteral("vflip");
    // The value 1 turns the picture a quarter clockwise and 2 a quarter counter-clockwise, so a
    // half turn is made from two clockwise steps.
    if (s.rotateQuarters == 1)
        parts << QStringLiteral("transpose=1");
    else if (s.rotateQuarters == 2)
        parts << QStringLiteral("transpose=1") << QStringLiteral("transpose=1");
    else if (s.rotateQuarters == 3)
        parts << QStringLiteral("transpose=2");
    if (studioCropActive(s) && source.info && source.info->width && source.info->height && *source.info->width > 0
        && *source.info->height > 0) {
        qint64 w = *source.info->width;
        qint64 h = *source.info->height;
        // The probed size is that of the unturned file, while the crop acts after the transpose,
        // so the sides are swapped to match.
        if (s.rotateQuarters % 2 == 1)
            std::swap(w, h);
        const StudioRelRect& r = s.cropRect;
        // Fractions become pixels of the turned frame. In 1920x1080, a rectangle from 0.25 to 0.75
        // across and full height gives crop=960:1080:480:0.
        qint64 cw = std::llround((r.right - r.left) * double(w));
        qint64 ch = std::llround((r.bottom - r.top) * double(h));
        qint64 x = std::llround(r.left * double(w));
        qint64 y = std::llround(r.top * double(h));
        // The usual 4:2:0 pixel format needs even sides. Rounding down, not up, keeps the crop
        // inside the frame.
        if (cw % 2 != 0)
            cw -= 1;
        if (ch % 2 != 0)
            ch -= 1;
        // Size and offset are rounded separately and may together pass the edge: in a width of 7,
        // the right half rounds to 4 pixels from offset 4, so the offset goes back to 3.
        if (x + cw > w)
            x = w - cw;
        if (y + ch > h)
            y = h - ch;
        if (cw > 0 && ch > 0)
            parts << QStringLiteral("crop=%1:%2:%3:%4").arg(cw).arg(ch).arg(std::max<qint64>(x, 0)).arg(std::max<qint64>(y, 0));
    }
    return parts.join(QLatin1Char(','));
}

// The sound is untouched by picture filters and is copied. The argument list assumes a filter that
// is not empty, which studioRefusal makes sure of.
ConversionConfig studioCropRotateConfig(const StudioSource& source, const StudioSettings& s)
{
    ConversionConfig config = studioVideoReencode(source, QStringLiteral("medium"));
    config.audioCodec = AudioCodecOption::copy;
    // The shared helper has set a bit rate for encoding, which does not apply to a copied stream.
    config.audioBitrate.reset();
    config.extraArgs = QStringList{QStringLiteral("-vf"), studioTransformFilter(source, s)};
    return config;
}

std::pair<int, int> studioResizeDims(StudioSocialTarget target)
{
    switch (target) {
    case StudioSocialTarget::vertical: return {1080, 1920};
    case StudioSocialTarget::square: return {1080, 1080};
    case StudioSocialTarget::portrait: return {1080, 1350};
    case StudioSocialTarget::wide: return {1920, 1080};
    }
    return {1080, 1920};
}

// Brings the picture to the target's exact size in one of three ways and copies the sound. The
// filters set the size themselves, so the config's resolution stays untouched.
ConversionConfig studioResizeConfig(const StudioSource& source, const StudioSettings& s)
{
    const auto [format, codec, crf] = studioVideoOut(source.path);
    const auto [x, y] = studioResizeDims(s.resizeTarget);
    ConversionConfig config;
    config.outputFormat = format;
    config.videoCodec = codec;
    config.crf = crf;
    config.encoderPreset = QStringLiteral("medium");
    config.audioCodec = AudioCodecOption::copy;
    const QString X = QString::number(x);
    const QString Y = QString::number(y);
    switch (s.resizeFill) {
    // Scales until the target is covered and cuts off the overhang: a 1920x1080 source for the
    // square target stays 1920x1080 and is cropped to 1080x1080.
    case StudioResizeFill::crop:
        config.extraArgs = QStringList{QStringLiteral("-vf"),
                                       QStringLiteral("scale=%1:%2:force_original_aspect_ratio=increase,crop=%1:%2,setsar=1").arg(X, Y)};
        break;
    // Scales until the picture fits inside the target and centres it on black. The final setsar
    // marks the pixels as square, so players do not stretch the result.
    case StudioResizeFill::bars:
        config.extraArgs = QStringList{
            QStringLiteral("-vf"),
            QStringLiteral("scale=%1:%2:force_original_aspect_ratio=decrease,pad=%1:%2:(ow-iw)/2:(oh-ih)/2:black,setsar=1").arg(X, Y)};
        break;
    // Uses the picture twice: one copy covers the target and is blurred as the backdrop, the other
    // fits inside and is laid centred over it.
    case StudioResizeFill::blur:
        config.extraArgs = QStringList{
            QStringLiteral("-filter_complex"),
            QStringLiteral("[0:v]split[bg][fg];[bg]scale=%1:%2:force_original_aspect_ratio=increase,crop=%1:%2,"
                           "boxblur=luma_radius=40:luma_power=2[b];[fg]scale=%1:%2:force_original_aspect_ratio=decrease[f];"
                           "[b][f]overlay=(W-w)/2:(H-h)/2,setsar=1[v]")
                .arg(X, Y),
            QStringLiteral("-map"), QStringLiteral("[v]"), QStringLiteral("-map"), QStringLiteral("0:a?")};
        break;
    }
    return config;
}

ConversionConfig studioLoopReverseConfig(const StudioSource& source, const StudioSettings& s)
{
    ConversionConfig config;
    if (s.loopMode == StudioLoopMode::loop) {
        config = studioStreamCopy(source);
        // The config is given one less than the setting: a loop count of 3 is passed on as 2.
        config.loopCount = s.loopCount - 1;
        return config;
    }
    // Playing backwards needs decoded frames and samples, so unlike looping it cannot copy the
    // streams.
    if (source.audioOnly()) {
        config = studioAudioReencode(source);
    } else {
        config = studioVideoReencode(source, QStringLiteral("medium"));
        if (!source.hasAudio())
            config.audioCodec = AudioCodecOption::copy;
    }
    config.reverse = true;
    return config;
}

// ---- denoise and volume

namespace {

// The sound filtered, the picture copied where the container allows.
ConversionConfig studioAudioFilterOutput(const StudioSource& source, const QStringList& args,
                                         const QString& preset = QStringLiteral("medium"))
{
    const std::optional<OutputFormat> own = source.sourceFormat();
    ConversionConfig config;
    // The sound is encoded in each of the three branches, because a filtered stream cannot be
    // copied.
    if (source.audioOnly()) {
        config = studioAudioReencode(source);
    } else if (isVideoFormat(own)) {
        config.outputFormat = *own;
        config.videoCodec = VideoCodecOption::copy;
        config.audioCodec = *own == OutputFormat::webm ? AudioCodecOption::opus : AudioCodecOption::aac;
        config.audioBitrate = 192;
    } else {
        config.outputFormat = OutputFormat::mp4;
        config.videoCodec = VideoCodecOption::h264;
        config.crf = 20;
        // The preset matters in this branch alone; elsewhere the picture is copied or absent.
        config.encoderPreset = preset;
        config.audioCodec = AudioCodecOption::aac;
        config.audioBitrate = 192;
    }
    // Set last, because the sound branch above replaces the whole config.
    config.extraArgs = args;
    return config;
}

} // namespace

// Prepares a path for use inside an ffmpeg filter, where a colon separates options and a backslash
// escapes. C:\m\a.rnnn becomes C\:/m/a.rnnn.
QString studioEscapeForFilter(const QString& path)
{
    QString escaped = path;
    // Must come before the colon step; the other way round, the backslash added for the escape
    // would itself be turned into a slash.
    escaped.replace(QLatin1Char('\\'), QLatin1Char('/'));
    escaped.replace(QLatin1Char(':'), QStringLiteral("\\:"));
    return escaped;
}

// Three ways to reduce noise: an external engine, ffmpeg's neural filter with a model file, and
// its plain frequency filter. The voice method without a model path falls through to the plain
// filter, and that is what studioRecipe gets, as it passes no path.
ConversionConfig studioNoiseConfig(const StudioSource& source, const StudioSettings& s, const std::optional<QString>& modelPath)
{
    // Used as an index into the three tables below, so their entries must follow the order of the
    // strength enum.
    const int strength = int(s.noiseStrength);
    if (s.noiseMethod == StudioNoiseMethod::max) {
        static constexpr double mixes[] = {0.6, 0.85, 1.0};
        ConversionConfig config;
        const std::optional<OutputFormat> own = source.sourceFormat();
        // The source's container is kept for video other than WebM; the rest goes to mp4, and a
        // sound file to m4a.
        config.outputFormat = source.audioOnly()                                ? OutputFormat::m4a
                              : isVideoFormat(own) && *own != OutputFormat::webm ? *own
                                                                                 : OutputFormat::mp4;
        config.deepFilterPath = s.dfEnginePath;
        config.deepFilterMix = mixes[strength];
        return config;
    }
    if (s.noiseMethod == StudioNoiseMethod::voice && modelPath) {
        static const char* mixes[] = {"0.6", "0.85", "1.0"};
        // apad lengthens the sound by a second so that the filter's delay does not swallow the
        // end. Path and mix are filled in by a single arg call, so a percent sign followed by a
        // digit in the path is not taken for a marker.
        QStringList args{QStringLiteral("-af"), QStringLiteral("apad=pad_dur=1,highpass=f=80,arnndn=m='%1':mix=%2")
                                                    .arg(studioEscapeForFilter(*modelPath), QLatin1String(mixes[strength]))};
        // Cuts the added second off again by fixing the output at the source's length. When that
        // is unknown, ffmpeg is told to stop with the shortest stream.
        if (source.durationMs() > 0)
            args << QStringLiteral("-t") << QString::number(double(source.durationMs()) / 1000.0, 'f', 3);
        else
            args << QStringLiteral("-shortest");
        return studioAudioFilterOutput(source, args);
    }
    // The strength sets the reduction in decibels, from 6 to 24, while the assumed noise floor
    // stays at -25.
    static constexpr int reductions[] = {6, 12, 24};
    return studioAudioFilterOutput(source, {QStringLiteral("-af"), QStringLiteral("afftdn=nr=%1:nf=-25").arg(reductions[strength])});
}

// Muting drops the sound track and can leave the picture as it is. Adjusting and normalising pass
// the sound through a filter and so encode it anew.
ConversionConfig studioVolumeConfig(const StudioSource& source, const StudioSettings& s)
{
    if (s.volumeMode == StudioVolumeMode::mute) {
        const std::optional<OutputFormat> own = source.sourceFormat();
        ConversionConfig config;
        // A source that is not a video container is turned into an mp4. A probed sound file does
        // not get this far, since studioRefusal turns muting down for it.
        if (isVideoFormat(own)) {
            config.outputFormat = *own;
            config.videoCodec = VideoCodecOption::copy;
        } else {
            config.outputFormat = OutputFormat::mp4;
            config.videoCodec = VideoCodecOption::h264;
            config.crf = 20;
            config.encoderPreset = QStringLiteral("veryfast");
        }
        config.removeAudio = true;
        return config;
    }
    const QString filter = s.volumeMode == StudioVolumeMode::normalize
                               ? QStringLiteral("loudnorm=I=%1:TP=-1.5:LRA=11").arg(s.volumeNormTarget)
                               : QStringLiteral("volume=%1dB").arg(QString::number(s.volumeDb, 'f', 1));
    ConversionConfig config = studioAudioFilterOutput(source, {QStringLiteral("-af"), filter});
    // The loudness filter hands on its sound at 192 kHz: Vorbis cannot be written at that rate, and
    // a WAV or FLAC would be four times its size, so the sound is brought back to 48 kHz.
    if (s.volumeMode == StudioVolumeMode::normalize)
        config.audioSampleRate = 48000;
    return config;
}

// ---- silence removal, vocals, background music

QString studioSilenceFilter(StudioSilenceLevel level)
{
    switch (level) {
    case StudioSilenceLevel::gentle: return QStringLiteral("silencedetect=noise=-40.0dB:d=1.0");
    case StudioSilenceLevel::balanced: return QStringLiteral("silencedetect=noise=-35.0dB:d=0.6");
    case StudioSilenceLevel::aggressive: return QStringLiteral("silencedetect=noise=-30.0dB:d=0.35");
    }
    return {};
}

// Reads the start and end lines that silencedetect writes to ffmpeg's log and pairs them in order.
// The results are clamped to the file, so a length of 0 gives an empty list.
QList<StudioMsRange> studioParseSilences(const QString& report, qint64 durationMs)
{
    // The minus sign is allowed because the filter can report a start slightly before zero; such a
    // start is clamped to 0.
    static const QRegularExpression startAt(QStringLiteral("silence_start:\\s*(-?[0-9.]+)"));
    static const QRegularExpression endAt(QStringLiteral("silence_end:\\s*(-?[0-9.]+)"));
    const qint64 total = std::max<qint64>(durationMs, 0);
    const auto ms = [total](const QString& seconds) {
        return std::clamp<qint64>(qint64(std::llround(seconds.toDouble() * 1000.0)), 0, total);
    };
    QList<StudioMsRange> silences;
    std::optional<qint64> pending;
    for (const QString& line : report.split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch m = startAt.match(line); m.hasMatch()) {
            pending = ms(m.captured(1));
        } else if (const QRegularExpressionMatch e = endAt.match(line); e.hasMatch() && pending) {
            const qint64 end = ms(e.captured(1));
            if (*pending < end)
                silences << StudioMsRange{*pending, end};
            pending.reset();
        }
    }
    // Silence that lasts to the end may have a start line without an end line; the file's length
    // closes it.
    if (pending && *pending < total)
        silences << StudioMsRange{*pending, total};
    return silences;
}

// Gives the parts with sound, each widened by 60 ms so that words are not clipped at their edges.
// The list is empty when silence covers the whole file.
QList<StudioMsRange> studioKeptFromSilences(const QList<StudioMsRange>& silences, qint64 durationMs)
{
    QList<StudioMsRange> kept;
    qint64 cursor = 0;
    for (const StudioMsRange& silence : studioNormalizeCuts(silences)) {
        if (silence.first > cursor)
            kept << StudioMsRange{cursor, silence.first};
        cursor = silence.second;
    }
    if (cursor < durationMs)
        kept << StudioMsRange{cursor, durationMs};
    // The bounds keep the widened ranges inside the file.
    for (StudioMsRange& range : kept)
        range = {std::max<qint64>(0, range.first - 60), std::min(durationMs, range.second + 60)};
    // Widened neighbours can overlap and must be joined, or the overlap would play twice. In a
    // 5000 ms file, a silence from 1000 to 1100 leaves 0-1060 and 1040-5000, which merge into
    // 0-5000.
    return studioNormalizeCuts(kept);
}

// Takes the ranges from studioKeptFromSilences, which need an analysis run first; that is why
// studioRecipe has no entry for this tool. The graph always includes sound, so the source must
// have some.
ConversionConfig studioDesilenceConfig(const StudioSource& source, const QList<StudioMsRange>& kept)
{
    const bool video = source.hasVideo();
    QStringList args{QStringLiteral("-filter_complex"), studioCutFilter(kept, true, video)};
    if (video)
        args << QStringLiteral("-map") << QStringLiteral("[outv]");
    args << QStringLiteral("-map") << QStringLiteral("[outa]");
    ConversionConfig config;
    if (!video) {
        config = studioAudioReencode(source);
    } else {
        const std::optional<OutputFormat> own = source.sourceFormat();
        config.outputFormat = isVideoFormat(own) ? *own : OutputFormat::mp4;
        const bool webm = config.outputFormat == OutputFormat::webm;
        config.videoCodec = webm ? VideoCodecOption::vp9 : VideoCodecOption::h264;
        config.crf = webm ? 31 : 20;
        config.audioCodec = webm ? AudioCodecOption::opus : AudioCodecOption::aac;
        config.encoderPreset = QStringLiteral("veryfast");
        config.audioBitrate = 192;
    }
    // Has to follow the branches, because studioAudioReencode replaces the whole config.
    config.extraArgs = args;
    return config;
}

// Subtraction needs two differing channels: equal ones cancel to silence, and studioRefusal turns
// down a probed mono file. Bass is usually mixed in the centre too, so the option splits off what
// lies below 200 Hz, leaves it uncancelled and adds it back. Switching normalize off stops amix
// from lowering both parts.
ConversionConfig studioVocalConfig(const StudioSource& source, const StudioSettings& s)
{
    // Each channel minus the other cancels what both share: the voice mixed in the centre.
    const QString filter =
        s.vocalsKeepBass
            ? QStringLiteral("[0:a]asplit=2[a][b];[a]lowpass=f=200[lo];[b]highpass=f=200,pan=stereo|c0=c0-c1|c1=c1-c0[hi];"
                             "[lo][hi]amix=inputs=2:normalize=0[out]")
            : QStringLiteral("[0:a]pan=stereo|c0=c0-c1|c1=c1-c0[out]");
    QStringList args{QStringLiteral("-filter_complex"), filter};
    // The picture is mapped by hand because mapping the filtered sound turns off ffmpeg's
    // automatic choice of streams.
    if (!source.audioOnly())
        args << QStringLiteral("-map") << QStringLiteral("0:v");
    args << QStringLiteral("-map") << QStringLiteral("[out]");
    return studioAudioFilterOutput(source, args, QStringLiteral("veryfast"));
}

// Like studioVideoReencode but without any sound settings, for callers that decide about the sound
// themselves.
ConversionConfig studioPictureReencode(const StudioSource& source)
{
    const auto [format, codec, crf] = studioVideoOut(source.path);
    ConversionConfig config;
    config.outputFormat = format;
    config.videoCodec = codec;
    config.crf = crf;
    config.encoderPreset = QStringLiteral("medium");
    return config;
}

// Hands the music to the converter as config fields and not as filter arguments. The picture is
// encoded anew in any case, so a video fade can be applied to it.
ConversionConfig studioMusicConfig(const StudioSource& source, const StudioSettings& s)
{
    ConversionConfig config = studioPictureReencode(source);
    config.audioBitrate = 192;
    config.musicPath = s.musicPath;
    config.musicVolume = s.musicLevel;
    // A source without sound always takes the music as its sound.
    config.musicReplace = s.musicReplace || !source.hasAudio();
    config.fadeSeconds = s.musicFadeSec;
    config.fadeVideo = s.musicFadeVideo;
    return config;
}

QStringList studioMusicExtensions()
{
    return {QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"), QStringLiteral("wav"),
            QStringLiteral("flac"), QStringLiteral("ogg"), QStringLiteral("opus"), QStringLiteral("wma")};
}

// ---- merge

bool studioMergeIsAudio(const QStringList& files)
{
    if (files.isEmpty())
        return false;
    for (const QString& file : files) {
        const std::optional<OutputFormat> format = outputFormatFromExtension(QFileInfo(file).suffix());
        if (!format || outputFormatCategory(*format) != OutputFormatCategory::audio)
            return false;
    }
    return true;
}

// Sound files can be joined without probes. For video there must be at least as many probes as
// files, and each probe must be present and have a picture.
bool studioMergeJoinable(const QStringList& files, const QList<std::optional<MediaInfo>>& probes)
{
    if (studioMergeIsAudio(files))
        return true;
    if (probes.size() < files.size())
        return false;
    return std::all_of(probes.begin(), probes.end(), [](const std::optional<MediaInfo>& p) { return p && p->hasVideo; });
}

namespace {

// Stream copy needs two or more probes, none missing, all alike in what the key reads.
template <class Key>
bool studioMergeAllAlike(const QList<std::optional<MediaInfo>>& probes, Key key)
{
    if (probes.size() < 2)
        return false;
    // The first probe is checked for presence in the first round, before later rounds rely on it
    // for the comparison.
    for (const std::optional<MediaInfo>& probe : probes)
        if (!probe || key(*probe) != key(*probes.first()))
            return false;
    return true;
}

std::optional<OutputFormat> studioMergeFirstFormat(const QStringList& files)
{
    return files.isEmpty() ? std::nullopt : outputFormatFromExtension(QFileInfo(files.first()).suffix());
}

} // namespace

// Joins files in list order, the first being the main input and the rest going into concatFiles.
// Streams are copied when all probes agree and no crossfade is wanted; otherwise everything is
// encoded to one common format.
ConversionConfig studioMergeConfig(const QStringList& files, const QList<std::optional<MediaInfo>>& probes,
                                   bool crossfade, double transitionSec)
{
    ConversionConfig config;
    if (files.size() > 1)
        config.concatFiles = files.mid(1);
    if (studioMergeIsAudio(files)) {
        config.outputFormat = studioMergeFirstFormat(files).value_or(OutputFormat::m4a);
        if (studioMergeAllAlike(probes, [](const MediaInfo& p) { return p.audioCodec; })) {
            config.videoCodec = VideoCodecOption::copy;
            config.audioCodec = AudioCodecOption::copy;
        } else {
            // AAC only where the container carries it; mp3, flac, ogg and the rest get their own codec.
            config.audioCodec = studioAudioCodecFor(config.outputFormat);
            config.audioBitrate = lossyBitrate(config.outputFormat, 192);
            config.removeVideo = true;
        }
        return config;
    }
    int width = 0;
    int height = 0;
    // Joining needs a sound track in every piece, so a single silent or unprobed file drops the
    // sound of the whole result.
    bool allSound = !probes.isEmpty() && probes.size() >= files.size();
    for (const std::optional<MediaInfo>& probe : probes) {
        // The largest width and height are taken separately, so the frame may match none of the
        // files: 1920x1080 and 1080x1920 give 1920x1920.
        width = std::max(width, probe ? probe->width.value_or(0) : 0);
        height = std::max(height, probe ? probe->height.value_or(0) : 0);
        allSound = allSound && probe && probe->hasAudio;
    }
    // No usable probe leaves a side at 0, which cannot be encoded.
    if (width < 1 || height < 1) {
        width = 1280;
        height = 720;
    }
    // H.264 with the usual 4:2:0 format needs even sides. Rounding up keeps the largest picture
    // whole: 1281 becomes 1282.
    width += width % 2;
    height += height % 2;
    // A crossfade blends frames of two files and so rules copying out. The probes must agree in
    // codecs, size and presence of sound, since joined copied streams share one set of stream
    // parameters.
    const bool copy = !crossfade && studioMergeAllAlike(probes, [](const MediaInfo& p) {
        return std::make_tuple(p.videoCodec, p.width, p.height, p.audioCodec, p.hasAudio);
    });
    if (copy) {
        // A copied stream needs a container that holds it: GIFs stay GIF, animated WebPs WebP.
        config.outputFormat = studioMergeFirstFormat(files).value_or(OutputFormat::mp4);
        config.videoCodec = VideoCodecOption::copy;
        config.audioCodec = AudioCodecOption::copy;
        return config;
    }
    config.outputFormat = OutputFormat::mp4;
    config.videoCodec = VideoCodecOption::h264;
    config.crf = 20;
    config.encoderPreset = QStringLiteral("medium");
    config.customWidth = width;
    config.customHeight = height;
    config.audioCodec = AudioCodecOption::aac;
    config.audioBitrate = 192;
    config.removeAudio = !allSound;
    if (crossfade) {
        config.concatWithTransition = true;
        config.transitionDuration = transitionSec;
    }
    return config;
}

// ---- subtitle tracks

OutputFormat studioSubtitleContainer(const QString& path)
{
    const std::optional<OutputFormat> own = outputFormatFromExtension(QFileInfo(path).suffix());
    return isVideoFormat(own) && own != OutputFormat::webm ? *own : OutputFormat::mp4;
}

// Draws the text into the picture, so the video is encoded anew while the sound is copied. The
// viewer cannot switch such subtitles off, unlike those from studioSubtitleTracksConfig.
ConversionConfig studioBurnSubtitleConfig(const QString& path, const QString& srtPath)
{
    ConversionConfig config;
    config.outputFormat = studioSubtitleContainer(path);
    config.videoCodec = VideoCodecOption::h264;
    config.crf = 20;
    config.encoderPreset = QStringLiteral("medium");
    config.audioCodec = AudioCodecOption::copy;
    config.subtitlePath = srtPath;
    return config;
}

ConversionConfig studioSubtitleTracksConfig(const QString& path, const QList<SubtitleTrackSpec>& tracks)
{
    ConversionConfig config;
    config.outputFormat = studioSubtitleContainer(path);
    config.subtitleTracks = tracks;
    return config;
}

// Keeps lower-case ASCII letters, digits and hyphens and drops the rest: "pt_BR" becomes "ptbr"
// and "zh-Hans" becomes "zh-hans". If nothing remains, the standard code for an undetermined
// language is used.
QString studioSafeLangTag(const QString& key)
{
    QString safe;
    for (const QChar c : key.toLower())
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || c == QLatin1Char('-'))
            safe += c;
    return safe.isEmpty() ? QStringLiteral("und") : safe;
}

// ---- refusals and recipes

std::optional<QString> studioRefusal(StudioToolId tool, const StudioSource& source, const StudioSettings& s)
{
    const auto key = [](const char* name) { return QStringLiteral("converter.studio.error.") + QLatin1String(name); };
    const bool known = source.info.has_value();
    const bool noVideo = known && !source.info->hasVideo;
    const bool noAudio = known && !source.info->hasAudio;
    switch (tool) {
    case StudioToolId::convert:
        // Checks the format that would really be used, not the stored choice, which may not be on
        // offer for this source.
        if (outputFormatCategory(studioEffectiveConvertFormat(source, s)) == OutputFormatCategory::audio && noAudio)
            return key("noAudioToExtract");
        return std::nullopt;
    case StudioToolId::trim:
        if (s.trimMode == StudioTrimMode::cut) {
            if (s.cuts.isEmpty())
                return key("needCut");
            // Without any kept range, studioTrimConfig would build a graph that joins nothing.
            if (studioKeptIntervals(s.cuts, studioTrimTotal(source, s)).isEmpty())
                return key("cutsCoverAll");
            return std::nullopt;
        }
        if (s.trimEndMs - s.trimStartMs < kStudioMinRangeMs)
            return key("needRange");
        return std::nullopt;
    case StudioToolId::speed:
        if (s.speed == 1.0)
            return key("needSpeedChange");
        return std::nullopt;
    case StudioToolId::transform:
        if (noVideo)
            return key("transformVideoOnly");
        // A crop alone on a file whose picture size is unknown leaves nothing to apply, and an empty
        // picture filter fails in ffmpeg.
        if (!studioHasCropRotate(s) || studioTransformFilter(source, s).isEmpty())
            return key("needTransform");
        return std::nullopt;
    case StudioToolId::resize:
        if (noVideo)
            return key("resizeVideoOnly");
        return std::nullopt;
    case StudioToolId::denoise:
        if (noAudio)
            return key("noAudioToClean");
        // The engine's path is needed only for this method; the other two run on ffmpeg's own
        // filters.
        if (s.noiseMethod == StudioNoiseMethod::max && !s.dfEnginePath)
            return key("needMaxEngine");
        return std::nullopt;
    case StudioToolId::desilence:
        if (noAudio)
            return key("noAudioForSilence");
        return std::nullopt;
    case StudioToolId::vocals:
        if (noAudio)
            return key("noAudioToProcess");
        if (known && source.info->audioChannels == 1)
            return key("needStereo");
        return std::nullopt;
    case StudioToolId::music:
        if (noVideo)
            return key("musicVideoOnly");
        if (!s.musicPath)
            return key("needMusic");
        return std::nullopt;
    case StudioToolId::volume:
        // Muting a file without a picture would leave no stream at all. It is tested apart from
        // the sound check below, since muting a silent video is allowed.
        if (noVideo && s.volumeMode == StudioVolumeMode::mute)
            return key("muteVideoOnly");
        if (s.volumeMode != StudioVolumeMode::mute && noAudio)
            return key("noAudioToAdjust");
        return std::nullopt;
    case StudioToolId::overlay:
        if (noVideo)
            return key("overlayVideoOnly");
        if (s.overlayMode == StudioOverlayMode::text && !studioHasCaptionText(s))
            return key("needCaption");
        if (s.overlayMode == StudioOverlayMode::logo && !s.logoPath)
            return key("needLogo");
        return std::nullopt;
    case StudioToolId::blur:
        if (noVideo)
            return key("blurVideoOnly");
        // Tracking follows points the user has set, so it needs at least one; a fixed blur does
        // not.
        if (s.blurTracking && s.blurKeys.isEmpty())
            return key("needTrackingPoint");
        return std::nullopt;
    case StudioToolId::frames:
        if (noVideo)
            return key("framesVideoOnly");
        return std::nullopt;
    case StudioToolId::tovideo:
        // The one tool that needs a probed file: a sound without a picture.
        if (!known || source.info->hasVideo)
            return key("toVideoAudioOnly");
        // The file is looked up on disk at each call, so a cover deleted after it was chosen is
        // noticed here.
        if (s.audioVidMode == StudioAudioVidMode::cover && (!s.coverPath || !QFileInfo(*s.coverPath).isFile()))
            return key("needCover");
        return std::nullopt;
    default: return std::nullopt;
    }
}

// Builds the config for tools that need nothing beyond source and settings. An empty result means
// that the tool has no recipe here, not that the settings are wrong; desilence is one of these.
std::optional<ConversionConfig> studioRecipe(StudioToolId tool, const StudioSource& source, const StudioSettings& s)
{
    switch (tool) {
    case StudioToolId::compress: return studioCompressConfig(source, s);
    // The effective format is passed on, so config and refusal agree about the target.
    case StudioToolId::convert: return studioConvertConfig(source, s, studioEffectiveConvertFormat(source, s));
    case StudioToolId::trim: return studioTrimConfig(source, s);
    case StudioToolId::speed: return studioSpeedConfig(source, s);
    case StudioToolId::transform: return studioCropRotateConfig(source, s);
    case StudioToolId::resize: return studioResizeConfig(source, s);
    case StudioToolId::loop: return studioLoopReverseConfig(source, s);
    case StudioToolId::volume: return studioVolumeConfig(source, s);
    case StudioToolId::denoise: return studioNoiseConfig(source, s, std::nullopt);
    case StudioToolId::vocals: return studioVocalConfig(source, s);
    case StudioToolId::music: return studioMusicConfig(source, s);
    case StudioToolId::overlay: return studioOverlayConfig(source, s);
    case StudioToolId::blur: return studioBlurConfig(source, s);
    case StudioToolId::frames: return studioFramesConfig(s);
    case StudioToolId::tovideo: return studioAudioVidConfig(s);
    default: return std::nullopt;
    }
}

// Reads the measured input loudness from the JSON that ffmpeg's loudnorm filter prints, where
// numbers stand in quotes: "input_i" : "-23.54" gives -23.54. Complete silence is reported as
// -inf, which the pattern does not match, so there is no result.
std::optional<double> studioLoudnessFromReport(const QString& report)
{
    static const QRegularExpression inputI(QStringLiteral("\"input_i\"\\s*:\\s*\"(-?[0-9.]+)\""));
    const QRegularExpressionMatch match = inputI.match(report);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double lufs = match.captured(1).toDouble(&ok);
    // The pattern also accepts malformed numbers such as 1.2.3; the conversion flag sorts those
    // out.
    return ok ? std::optional<double>(lufs) : std::nullopt;
}

} // namespace tarvo
