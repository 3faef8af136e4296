#pragma once

#include "features/downloads/domain/entities/download_config.h"
#include "features/downloads/domain/entities/video_info.h"

#include <QString>

#include <optional>

namespace tarvo {

// Why a start was refused: the media lacks what the configuration insists on.
enum class LanguageAndContainerBlock { preferredAudio, preferredSubtitle, conversion };

struct LanguageAndContainerResolution {
    DownloadConfig config; // adjusted up to the rule that blocked, when one did
    std::optional<LanguageAndContainerBlock> blockReason;
};

// Fits a download's wanted audio language, subtitle language and container to what the analysed
// media offers, following the configuration's fallback for each one that is missing: audio first,
// then subtitles, then the container; the first rule that blocks ends it.
class LanguageAndContainerPolicy {
public:
    // Pure: reads no files. The two setting values stand in where the configuration sets none;
    // `ffmpegAvailable` none means not known, which skips the container rule.
    static LanguageAndContainerResolution resolve(const VideoInfo& videoInfo, const DownloadConfig& config,
                                                  bool subtitlesEnabledSetting,
                                                  ContainerFormatPreference containerSetting,
                                                  std::optional<bool> ffmpegAvailable);
    // The user's text for a refused start.
    static QString blockMessage(LanguageAndContainerBlock reason);
    // Whether the container can only be had by converting with FFmpeg.
    static bool needsConversion(ContainerFormatPreference container);
};

} // namespace tarvo
