#pragma once

#include "core/utils/video_platform.h"
#include "features/settings/domain/entities/quality.h"
#include "features/downloads/domain/entities/video_info.h"

#include <QString>

#include <optional>

namespace tarvo {

// How a picked item's analysis becomes downloads.
enum class BrowserDownloadRoute {
    // A TikTok post: its outputs follow the TikTok download profile.
    tiktokProfile,
    // One quality starts without asking: the only one offered, an all-images gallery, or the
    // platform's remembered choice.
    startAtOnce,
    // The user chooses in the quick download sheet.
    askSheet,
};

struct BrowserDownloadDecision {
    BrowserDownloadRoute route = BrowserDownloadRoute::askSheet;
    std::optional<Quality> quality;
    // The quality is the platform's remembered choice: it starts with that choice's options.
    bool fromRememberedChoice = false;

    bool operator==(const BrowserDownloadDecision&) const = default;

    // rememberedQuality: the platform's remembered choice resolved against the offered qualities,
    // none when there is none or it may not be applied (a carousel never takes it).
    static BrowserDownloadDecision decide(const VideoInfo& info, VideoPlatform platform,
                                          const std::optional<Quality>& rememberedQuality);
    // The folder a browser download is saved under before the platform subfolder: the chosen
    // override, else the preset's location; the vault marker and blank text count as none, as a
    // browser download never goes to the vault. None: the settings' download path applies.
    static std::optional<QString> saveLocationOverride(const std::optional<QString>& configOverride,
                                                      const std::optional<QString>& presetLocation);
};

} // namespace tarvo
