#pragma once

namespace tarvo {

// Preference enumerations of the settings feature that download options carry. They are declared
// here without their values so that the download records can hold them; the settings feature
// defines them (values in the settings' order, default underlying type).
enum class VideoCodecPreference;
enum class AudioCodecPreference;
enum class ContainerFormatPreference;
enum class FpsPreference;
enum class LanguagePreferencePolicy;
enum class AudioTrackFallback;
enum class SubtitleTrackFallback;
enum class ConversionFallback;
enum class FormatPresetFallback;
// Has the single value `all`, so its zero value is that value.
enum class ImageSelectionMode;

} // namespace tarvo
