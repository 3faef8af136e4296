#pragma once

namespace tarvo {

// Preference enumerations of the settings feature that download options carry. They are declared
// here without their values so that the download records can hold them; the settings feature
// defines them (values in the settings' order, default underlying type).
// The format preferences are defined in full here: format selection reads their values.
enum class VideoCodecPreference { auto_, h264, h265, vp9, av1 };
enum class AudioCodecPreference { auto_, aac, opus, mp3 };
enum class ContainerFormatPreference { mp4, mkv, webm, avi, mov, m4v, flv };
enum class FpsPreference { auto_, prefer60, prefer30 };
// The first value is only ever shown: loading always yields ytdlpOnly.
enum class DownloadEngine { auto_, ytdlpOnly };
// What a download does when the media lacks the wanted audio language, subtitle language or
// container: defined in full here, because the start applies them (their stored names stay with
// the settings).
enum class LanguagePreferencePolicy { sourceDefault, preferredIfAvailable };
enum class AudioTrackFallback { original, any, block };
enum class SubtitleTrackFallback { skip, automatic, block };
enum class ConversionFallback { compatible, block };
enum class FormatPresetFallback;
// Has the single value `all`, so its zero value is that value.
enum class ImageSelectionMode;

} // namespace tarvo
