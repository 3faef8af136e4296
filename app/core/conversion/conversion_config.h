#pragma once

#include "core/utils/ordered_json.h"
#include "core/conversion/output_format.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tarvo {

enum class VideoCodecOption { h264, h265, vp9, av1, copy, none };
enum class AudioCodecOption { aac, mp3, opus, flac, vorbis, pcm, copy, none };
enum class ResolutionOption { original, p2160, p1440, p1080, p720, p480, p360, custom };
enum class RotateOption { cw90, ccw90, rotate180, flipH, flipV };
enum class WatermarkPosition { topLeft, topRight, bottomLeft, bottomRight, center };

QString videoCodecName(VideoCodecOption codec);
std::optional<VideoCodecOption> videoCodecFromName(const QString& name);
// ffmpeg's encoder name ("libx264", ..., "copy", "none").
QString videoCodecEncoder(VideoCodecOption codec);
QString videoCodecLabel(VideoCodecOption codec);

QString audioCodecName(AudioCodecOption codec);
std::optional<AudioCodecOption> audioCodecFromName(const QString& name);
QString audioCodecEncoder(AudioCodecOption codec);
QString audioCodecLabel(AudioCodecOption codec);

QString resolutionName(ResolutionOption resolution);
std::optional<ResolutionOption> resolutionFromName(const QString& name);
// The output height of a preset: 0 for original, -1 for custom.
int resolutionHeight(ResolutionOption resolution);
QString resolutionLabel(ResolutionOption resolution);

QString rotateName(RotateOption rotate);
std::optional<RotateOption> rotateFromName(const QString& name);
QString rotateLabel(RotateOption rotate);

QString watermarkPositionName(WatermarkPosition position);
std::optional<WatermarkPosition> watermarkPositionFromName(const QString& name);
QString watermarkPositionLabel(WatermarkPosition position);

// The kept time range of an input, in milliseconds from its start.
struct TrimRange {
    qint64 startMs = 0;
    qint64 endMs = 0;
    bool operator==(const TrimRange&) const = default;
    OrderedJson toJson() const;
    static TrimRange fromJson(const OrderedJson& json);
};

// A crop rectangle in pixels of the input picture.
struct CropConfig {
    qint64 x = 0;
    qint64 y = 0;
    qint64 width = 0;
    qint64 height = 0;
    bool operator==(const CropConfig&) const = default;
    OrderedJson toJson() const;
    static CropConfig fromJson(const OrderedJson& json);
};

// A rectangle to pixelate ("pixelate") or box-blur (any other type).
struct BlurRegion {
    qint64 x = 0;
    qint64 y = 0;
    qint64 width = 0;
    qint64 height = 0;
    QString type = QStringLiteral("blur");
    qint64 strength = 10;
    bool operator==(const BlurRegion&) const = default;
    OrderedJson toJson() const;
    static BlurRegion fromJson(const OrderedJson& json);
};

// A second clip laid over a corner of the picture.
struct PipConfig {
    QString overlayPath;
    QString position = QStringLiteral("bottomRight");
    double scale = 0.25;
    bool operator==(const PipConfig&) const = default;
    OrderedJson toJson() const;
    static PipConfig fromJson(const OrderedJson& json);
};

// Several videos stacked side by side ("horizontal"), on top of each other ("vertical") or in a grid.
struct SplitScreenConfig {
    QStringList filePaths;
    QString layout = QStringLiteral("horizontal");
    bool operator==(const SplitScreenConfig&) const = default;
    OrderedJson toJson() const;
    static SplitScreenConfig fromJson(const OrderedJson& json);
};

// Placement and style of a caption.
struct TextOverlayConfig {
    QString position = QStringLiteral("bottom");
    qint64 fontSize = 24;
    QString fontColor = QStringLiteral("white");
    std::optional<QString> borderColor;
    qint64 borderWidth = 2;
    bool operator==(const TextOverlayConfig&) const = default;
    OrderedJson toJson() const;
    static TextOverlayConfig fromJson(const OrderedJson& json);
};

// One subtitle track of a mux: an embedded stream of the input or an external file.
struct SubtitleTrackSpec {
    std::optional<qint64> sourceIndex;
    std::optional<QString> filePath;
    QString language = QStringLiteral("und");
    std::optional<QString> title;
    bool operator==(const SubtitleTrackSpec&) const = default;
    OrderedJson toJson() const;
    static SubtitleTrackSpec fromJson(const OrderedJson& json);
};

// Metadata pairs in the order they were given; the order reaches ffmpeg and the stored text.
using MetadataPairs = QList<std::pair<QString, QString>>;

struct ConversionConfigChanges;

// Everything one conversion needs. Only outputFormat is required; booleans default to false and
// every other field to absent (the readers apply their own defaults). Two records are equal when
// their compact JSON texts are.
struct ConversionConfig {
    OutputFormat outputFormat = OutputFormat::mp4;
    std::optional<VideoCodecOption> videoCodec;
    std::optional<qint64> videoBitrate;
    std::optional<qint64> crf;
    std::optional<QString> encoderPreset;
    std::optional<ResolutionOption> resolution;
    std::optional<qint64> customWidth;
    std::optional<qint64> customHeight;
    std::optional<qint64> fps;
    std::optional<AudioCodecOption> audioCodec;
    std::optional<qint64> audioBitrate;
    std::optional<qint64> audioSampleRate;
    std::optional<qint64> audioChannels;
    bool hwAccel = false;
    bool twoPass = false;
    bool normalize = false;
    std::optional<TrimRange> trim;
    std::optional<double> speed;
    std::optional<QString> subtitlePath;
    std::optional<QString> watermarkPath;
    std::optional<WatermarkPosition> watermarkPosition;
    std::optional<double> watermarkX;
    std::optional<double> watermarkY;
    std::optional<double> watermarkScale;
    std::optional<MetadataPairs> metadata;
    std::optional<QStringList> extraArgs;
    std::optional<CropConfig> crop;
    std::optional<RotateOption> rotate;
    bool removeAudio = false;
    bool removeVideo = false;
    std::optional<QString> textOverlay;
    std::optional<TextOverlayConfig> textOverlayConfig;
    std::optional<QString> lutPath;
    std::optional<QString> colorEffect;
    bool denoise = false;
    std::optional<QString> denoiseStrength;
    bool stabilize = false;
    bool fadeIn = false;
    bool fadeOut = false;
    std::optional<double> fadeDuration;
    bool vignette = false;
    std::optional<double> vignetteAngle;
    bool filmGrain = false;
    std::optional<double> grainIntensity;
    bool interpolate = false;
    std::optional<qint64> targetFps;
    std::optional<QStringList> concatFiles;
    std::optional<BlurRegion> blurRegion;
    std::optional<PipConfig> pipConfig;
    std::optional<SplitScreenConfig> splitScreen;
    bool hdrToSdr = false;
    bool deinterlace = false;
    bool reverse = false;
    std::optional<double> volumeDb;
    std::optional<QString> audioEqPreset;
    std::optional<QString> channelLayout;
    std::optional<QString> letterbox;
    std::optional<qint64> loopCount;
    bool sharpen = false;
    std::optional<double> sharpenStrength;
    std::optional<double> brightness;
    std::optional<double> contrast;
    std::optional<double> saturation;
    std::optional<double> gamma;
    bool negate = false;
    bool audioCompressor = false;
    bool extractThumbnail = false;
    std::optional<double> thumbnailTimestamp;
    bool extractSubtitles = false;
    std::optional<qint64> subtitleTrackIndex;
    std::optional<qint64> splitInterval;
    bool splitAsFrames = false;
    std::optional<QString> framesImageExt;
    std::optional<QString> coverImagePath;
    std::optional<QString> musicPath;
    std::optional<double> musicVolume;
    bool musicReplace = false;
    std::optional<double> fadeSeconds;
    bool fadeVideo = false;
    std::optional<QString> deepFilterPath;
    std::optional<double> deepFilterMix;
    std::optional<QList<SubtitleTrackSpec>> subtitleTracks;
    bool concatWithTransition = false;
    std::optional<double> transitionDuration;

    // Output category audio, no video codec, or the picture dropped.
    bool isAudioOnly() const;
    bool isConcat() const { return concatFiles && !concatFiles->isEmpty(); }
    // Two passes only where something is encoded: a sound-only output or a copy of both streams has
    // no bitrate to aim for.
    bool needsTwoPass() const;

    // Members in field order: outputFormat, the booleans always, the optional fields when present.
    OrderedJson toJson() const;
    QString toJsonString() const;
    // Throws FormatException on a value of the wrong type (no partial record); unknown
    // enumeration names take their fallbacks and unknown keys are ignored.
    static ConversionConfig fromJson(const OrderedJson& json);
    static ConversionConfig fromJsonString(const QString& text);

    // A copy with the given fields replaced; a clear flag wins over a value for the same field.
    ConversionConfig copyWith(const ConversionConfigChanges& changes) const;

    bool operator==(const ConversionConfig& other) const { return toJsonString() == other.toJsonString(); }
};

struct ConversionConfigChanges {
    std::optional<VideoCodecOption> videoCodec;
    std::optional<qint64> crf;
    std::optional<TrimRange> trim;
    std::optional<CropConfig> crop;
    std::optional<double> volumeDb;
    std::optional<double> brightness;
    std::optional<double> contrast;
    std::optional<double> saturation;
    std::optional<double> gamma;
    bool clearTrim = false;
    bool clearCrop = false;
    bool clearVolumeDb = false;
    bool clearBrightness = false;
    bool clearContrast = false;
    bool clearSaturation = false;
    bool clearGamma = false;
};

size_t qHash(const ConversionConfig& config, size_t seed = 0);

} // namespace tarvo
