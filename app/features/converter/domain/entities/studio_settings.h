#pragma once

#include "core/conversion/conversion_config.h"
#include "features/converter/domain/entities/media_info.h"
#include "core/conversion/output_format.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tarvo {

enum class StudioCompressLevel { light, balanced, strong };
enum class StudioCompressMode { quality, targetSize };
enum class StudioQuality { high, balanced, small };
enum class StudioTrimMode { keep, cut };
enum class StudioSocialTarget { vertical, square, portrait, wide };
enum class StudioResizeFill { blur, bars, crop };
enum class StudioLoopMode { loop, reverse };
enum class StudioNoiseMethod { balanced, voice, max };
enum class StudioNoiseStrength { light, medium, strong };
enum class StudioVolumeMode { normalize, adjust, mute };
enum class StudioSilenceLevel { gentle, balanced, aggressive };
enum class StudioOverlayMode { text, logo };
enum class StudioBlurType { blur, pixelate };
enum class StudioAudioVidMode { waveform, cover };

// A range in milliseconds from the start of the file.
using StudioMsRange = std::pair<qint64, qint64>;

// A rectangle in fractions of the (turned) frame.
struct StudioRelRect {
    double left = 0;
    double top = 0;
    double right = 1;
    double bottom = 1;
    bool operator==(const StudioRelRect&) const = default;
};

// A point in fractions of the frame.
struct StudioRelPoint {
    double x = 0;
    double y = 0;
    bool operator==(const StudioRelPoint&) const = default;
};

// One caption burnt into the picture; its centre in fractions of the frame.
struct StudioCaption {
    QString text;
    double x = 0.5;
    double y = 0.85;
    int fontSize = 40;
    // A colour name: white, black, yellow, red or cyan.
    QString color = QStringLiteral("white");
    bool outline = true;
    bool bgBar = false;
    // sans, bold, serif, mono or impact.
    QString font = QStringLiteral("sans");
    // Shown only between startMs and endMs.
    bool timed = true;
    qint64 startMs = 0;
    qint64 endMs = 0;
    bool operator==(const StudioCaption&) const = default;
};

// A pinned place of the tracked blur box: its centre at a time of the video.
struct StudioBlurKey {
    qint64 timeMs = 0;
    double x = 0;
    double y = 0;
    bool operator==(const StudioBlurKey&) const = default;
};

// The source a recipe works on: the selected file, its size and its probe.
struct StudioSource {
    QString path;
    qint64 size = 0;
    std::optional<MediaInfo> info;

    // A probe is present and found no picture.
    bool audioOnly() const { return info && !info->hasVideo; }
    bool hasVideo() const { return !audioOnly(); }
    // The probe's audio flag, true without probe.
    bool hasAudio() const { return !info || info->hasAudio; }
    qint64 durationMs() const { return info && info->duration ? info->duration->count() : 0; }
    double durationSec() const { return double(durationMs()) / 1000.0; }
    double sizeMB() const { return double(size) / 1024.0 / 1024.0; }
    // The lower-cased extension without its dot.
    QString extension() const;
    // The output format the extension names, if any.
    std::optional<OutputFormat> sourceFormat() const;
    // Probe width ÷ height; 16/9 when either is unknown.
    double frameAspect() const;
};

// Every tool's settings as the studio edits them, with the defaults a new studio opens with.
struct StudioSettings {
    StudioCompressLevel compressLevel = StudioCompressLevel::balanced;
    ResolutionOption compressRes = ResolutionOption::original;
    bool compressH265 = false;
    StudioCompressMode compressMode = StudioCompressMode::quality;
    double compressTargetMB = 20.0;

    std::optional<OutputFormat> convertFormat;
    StudioQuality convertQuality = StudioQuality::balanced;
    int convertAudioKbps = 192;
    qint64 gifStartMs = 0;
    qint64 gifLengthMs = 5000;
    int gifFps = 12;
    int gifWidth = 480;
    int gifSeekGen = 0;
    qint64 gifSeekMs = 0;

    qint64 trimStartMs = 0;
    qint64 trimEndMs = 0;
    StudioTrimMode trimMode = StudioTrimMode::keep;
    QList<StudioMsRange> cuts;
    int trimSeekGen = 0;
    qint64 trimSeekMs = 0;

    double speed = 1.5;

    int rotateQuarters = 0;
    bool flipH = false;
    bool flipV = false;
    StudioRelRect cropRect;

    StudioSocialTarget resizeTarget = StudioSocialTarget::vertical;
    StudioResizeFill resizeFill = StudioResizeFill::blur;

    StudioLoopMode loopMode = StudioLoopMode::loop;
    int loopCount = 2;

    StudioNoiseMethod noiseMethod = StudioNoiseMethod::balanced;
    StudioNoiseStrength noiseStrength = StudioNoiseStrength::medium;
    // The AI engine found installed; none when there is none.
    std::optional<QString> dfEnginePath;

    StudioVolumeMode volumeMode = StudioVolumeMode::normalize;
    int volumeNormTarget = -16;
    double volumeDb = 6.0;

    StudioSilenceLevel desilenceLevel = StudioSilenceLevel::balanced;
    bool vocalsKeepBass = true;
    // The music file; cleared when another file is chosen.
    std::optional<QString> musicPath;
    double musicLevel = 0.3;
    bool musicReplace = false;
    double musicFadeSec = 1.5;
    bool musicFadeVideo = false;

    // Overlay. Captions, their selection, the text field and the preview position start over
    // with a new file; the mode and the logo stay.
    StudioOverlayMode overlayMode = StudioOverlayMode::text;
    QList<StudioCaption> captions;
    int selCaption = -1;
    // The selected caption's text as its field shows it.
    QString captionText;
    // The preview's position, where the next caption starts; kept without a new state.
    qint64 overlayPosMs = 0;
    std::optional<QString> logoPath;
    double logoX = 0.92;
    double logoY = 0.9;
    double logoScale = 0.2;

    // Blur. Never fewer than one region; the keys are kept in time order and start over with a
    // new file, as does the preview position.
    StudioBlurType blurType = StudioBlurType::blur;
    int blurStrength = 12;
    QList<StudioRelRect> blurRegions{StudioRelRect{0.3, 0.3, 0.7, 0.7}};
    int selBlurRegion = 0;
    bool blurTracking = false;
    QList<StudioBlurKey> blurKeys;
    qint64 blurPosMs = 0;

    // Frames: the single frame is taken at the preview position.
    qint64 framesPosMs = 0;
    bool framesInterval = false;
    int framesEverySec = 2;
    QString framesFormat = QStringLiteral("jpg");

    // Audio to video.
    StudioAudioVidMode audioVidMode = StudioAudioVidMode::waveform;
    QString waveColor = QStringLiteral("cyan");
    std::optional<QString> coverPath;

    bool operator==(const StudioSettings&) const = default;
};

QString studioCompressLevelName(StudioCompressLevel level);
QString studioCompressModeName(StudioCompressMode mode);
QString studioQualityName(StudioQuality quality);
QString studioSocialTargetName(StudioSocialTarget target);

} // namespace tarvo
