#pragma once

#include "features/converter/domain/entities/studio_settings.h"
#include "features/converter/domain/entities/studio_tool.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <tuple>
#include <utility>

namespace tarvo {

// The shortest range a trim keeps or cuts.
inline constexpr qint64 kStudioMinRangeMs = 200;
// The longest animated clip.
inline constexpr qint64 kStudioMaxClipMs = 15000;

// ---- rules every tool shares
// The format, codec and quality of a re-encoded picture: the source's video container, else mp4;
// VP9 at 31 for webm, H.264 at 20 otherwise.
std::tuple<OutputFormat, VideoCodecOption, int> studioVideoOut(const QString& path);
AudioCodecOption studioAudioCodecFor(OutputFormat format);
// The re-encoded picture of the tools that draw on it (overlay, blur, music): the studio's
// video output with the medium preset; the sound is the caller's.
ConversionConfig studioPictureReencode(const StudioSource& source);
// What the queue appends to the output name; none for the tools that name their outputs themselves.
std::optional<QString> studioSuffixForTool(StudioToolId tool, const StudioSettings& settings);

// ---- compress and convert
double studioEffectiveTargetMB(const StudioSource& source, const StudioSettings& settings);
bool studioCanTargetSize(const StudioSource& source);
int studioTargetVideoKbps(const StudioSource& source, const StudioSettings& settings);
std::optional<qint64> studioCompressEstBytes(const StudioSource& source, const StudioSettings& settings);
// The settings after the compress mode changed.
StudioSettings studioWithCompressMode(StudioSettings settings, const StudioSource& source, StudioCompressMode mode);
ConversionConfig studioCompressConfig(const StudioSource& source, const StudioSettings& settings);

QList<OutputFormat> studioConvertTargets(const StudioSource& source);
OutputFormat studioEffectiveConvertFormat(const StudioSource& source, const StudioSettings& settings);
ConversionConfig studioConvertConfig(const StudioSource& source, const StudioSettings& settings, OutputFormat format);
StudioSettings studioWithClipLength(StudioSettings settings, const StudioSource& source, qint64 lengthMs);
StudioSettings studioWithClipStart(StudioSettings settings, const StudioSource& source, qint64 startMs);

// ---- trim
StudioSettings studioWithTrimEnd(StudioSettings settings, qint64 durationMs, qint64 endMs);
StudioSettings studioWithTrimStart(StudioSettings settings, qint64 durationMs, qint64 startMs);
StudioSettings studioWithTrimSelection(StudioSettings settings, qint64 startMs, qint64 endMs);
StudioSettings studioWithCutAdded(StudioSettings settings);
StudioSettings studioWithCutRemoved(StudioSettings settings, int index);
QList<StudioMsRange> studioNormalizeCuts(const QList<StudioMsRange>& cuts);
QList<StudioMsRange> studioKeptIntervals(const QList<StudioMsRange>& cuts, qint64 totalMs);
QString studioCutFilter(const QList<StudioMsRange>& intervals, bool withAudio, bool withVideo);
ConversionConfig studioTrimConfig(const StudioSource& source, const StudioSettings& settings);

// ---- speed, transform, resize, loop
ConversionConfig studioSpeedConfig(const StudioSource& source, const StudioSettings& settings);
bool studioCropActive(const StudioSettings& settings);
bool studioHasCropRotate(const StudioSettings& settings);
StudioRelRect studioCenteredCropRect(const StudioSource& source, const StudioSettings& settings,
                                     std::optional<double> ratio);
QString studioTransformFilter(const StudioSource& source, const StudioSettings& settings);
ConversionConfig studioCropRotateConfig(const StudioSource& source, const StudioSettings& settings);
std::pair<int, int> studioResizeDims(StudioSocialTarget target);
ConversionConfig studioResizeConfig(const StudioSource& source, const StudioSettings& settings);
ConversionConfig studioLoopReverseConfig(const StudioSource& source, const StudioSettings& settings);

// ---- denoise and volume
// A path usable inside an ffmpeg filter argument.
QString studioEscapeForFilter(const QString& path);
ConversionConfig studioNoiseConfig(const StudioSource& source, const StudioSettings& settings,
                                   const std::optional<QString>& modelPath);
ConversionConfig studioVolumeConfig(const StudioSource& source, const StudioSettings& settings);

// ---- silence removal, vocals, background music
// The silencedetect filter of a level, e.g. "silencedetect=noise=-35.0dB:d=0.6".
QString studioSilenceFilter(StudioSilenceLevel level);
// The silent ranges in ffmpeg's silencedetect report, clamped to the file's length; a silence
// still open at the end runs to it.
QList<StudioMsRange> studioParseSilences(const QString& report, qint64 durationMs);
// The integrated loudness in a loudness pass's report ("input_i": "-18.42"); none without it.
std::optional<double> studioLoudnessFromReport(const QString& report);
// What is left once the silences go, each piece widened by 60 ms so that words keep their edges.
QList<StudioMsRange> studioKeptFromSilences(const QList<StudioMsRange>& silences, qint64 durationMs);
ConversionConfig studioDesilenceConfig(const StudioSource& source, const QList<StudioMsRange>& kept);
ConversionConfig studioVocalConfig(const StudioSource& source, const StudioSettings& settings);
ConversionConfig studioMusicConfig(const StudioSource& source, const StudioSettings& settings);
// The files the music picker offers.
QStringList studioMusicExtensions();

// ---- merge
// Every path's extension is that of a sound format; decided before any probe.
bool studioMergeIsAudio(const QStringList& files);
// A merge the engine can join: sound files only, or files whose probes all found a picture.
bool studioMergeJoinable(const QStringList& files, const QList<std::optional<MediaInfo>>& probes);
// The first file is the job's input, the later ones its concat list; probes are in list order,
// none where a file could not be read.
ConversionConfig studioMergeConfig(const QStringList& files, const QList<std::optional<MediaInfo>>& probes,
                                   bool crossfade, double transitionSec);

// ---- subtitle tracks
// The container a burned or re-muxed copy keeps: the source's video container, except webm
// (no SRT-style text), else mp4.
OutputFormat studioSubtitleContainer(const QString& path);
ConversionConfig studioBurnSubtitleConfig(const QString& path, const QString& srtPath);
ConversionConfig studioSubtitleTracksConfig(const QString& path, const QList<SubtitleTrackSpec>& tracks);
// A language key as it may appear in a file name: only a-z, 0-9 and "-" are kept.
QString studioSafeLangTag(const QString& key);

// ---- caption and logo overlay
// The display colour (0xRRGGBB) of a colour name the panels offer; white for any other name.
unsigned studioNamedColor(const QString& name);
// Caption text made safe inside drawtext's quoted text.
QString studioEscapeDrawtext(const QString& text);
// The font file of a caption's font key on this system; the sans file for an unknown key.
// Empty when none of the files is installed (ffmpeg then asks fontconfig for the family).
QString studioCaptionFontFile(const QString& fontKey);
// The caption's drawtext filter.
QString studioCaptionFilter(const StudioCaption& caption);
// A new caption at the preview position (three seconds long), selected, its field empty.
StudioSettings studioWithCaptionAdded(StudioSettings settings, qint64 durationMs);
StudioSettings studioWithCaptionSelected(StudioSettings settings, int index);
StudioSettings studioWithCaptionRemoved(StudioSettings settings, int index);
// The change applied to the selected caption; nothing without a valid selection.
StudioSettings studioWithSelCaption(StudioSettings settings, const std::function<void(StudioCaption&)>& change);
// The field's text, copied into the selected caption.
StudioSettings studioWithCaptionText(StudioSettings settings, const QString& text);
// The selected caption moved; each coordinate clamped to [0, 1].
StudioSettings studioWithCaptionMoved(StudioSettings settings, double x, double y);
StudioSettings studioWithCaptionRange(StudioSettings settings, qint64 startMs, qint64 endMs);
StudioSettings studioWithLogoMoved(StudioSettings settings, double x, double y);
// Captions whose text is not blank, in list order.
bool studioHasCaptionText(const StudioSettings& settings);
ConversionConfig studioOverlayConfig(const StudioSource& source, const StudioSettings& settings);

// ---- blur with motion keys
// Rounds to the nearest even whole number, never below 0.
qint64 studioEvenDown(double value);
// The selected region, its index clamped into the list.
StudioRelRect studioBlurPrimary(const StudioSettings& settings);
// The tracked centre at a time: the keys' straight path, the primary region's centre without keys.
StudioRelPoint studioBlurCenterAt(const StudioSettings& settings, qint64 timeMs);
// The primary region's size placed at the tracked centre of that time, kept inside the frame.
StudioRelRect studioBlurRectAt(const StudioSettings& settings, qint64 timeMs);
// A key at the preview position: the key within 200 ms of it moves there, else one is added.
StudioSettings studioWithBlurKeyUpserted(StudioSettings settings, StudioRelPoint centre);
// Pins the tracked centre of the preview position.
StudioSettings studioWithBlurPinned(StudioSettings settings);
StudioSettings studioWithBlurKeyRemoved(StudioSettings settings, int index);
StudioSettings studioWithBlurRegionAdded(StudioSettings settings);
// Ignored for the only region.
StudioSettings studioWithBlurRegionRemoved(StudioSettings settings, int index);
// Fixed mode: the selected region becomes the rectangle.
StudioSettings studioWithBlurRegionEdited(StudioSettings settings, StudioRelRect rect);
// Tracking mode: the region takes the rectangle's size and a key its centre.
StudioSettings studioWithBlurBoxEdited(StudioSettings settings, StudioRelRect rect);
// An ffmpeg expression in t through the values at the times (seconds), within [0, bound].
QString studioBlurInterpExpr(const QList<double>& times, const QList<double>& values, double bound);
// The blur or pixelation of a box of w × h pixels.
QString studioBlurEffect(const StudioSettings& settings, qint64 width, qint64 height);
ConversionConfig studioBlurConfig(const StudioSource& source, const StudioSettings& settings);

// ---- frames and audio to video
ConversionConfig studioFramesConfig(const StudioSettings& settings);
ConversionConfig studioAudioVidConfig(const StudioSettings& settings);
// The files the logo and cover pickers offer.
QStringList studioImageExtensions();

// ---- refusals
// The warning key that refuses the tool's job on this source, none when the job may be queued.
// Covers the tools whose checks need no file reading.
std::optional<QString> studioRefusal(StudioToolId tool, const StudioSource& source, const StudioSettings& settings);
// The tool's recipe, none for the tools that are not queued through one.
std::optional<ConversionConfig> studioRecipe(StudioToolId tool, const StudioSource& source,
                                             const StudioSettings& settings);

} // namespace tarvo
