#pragma once

#include "features/settings/domain/entities/format_preset_extended.h"
#include "features/source_analysis/domain/entities/tiktok_download_options.h"

#include <QString>

#include <optional>

namespace tarvo {

struct TikTokExecutionOptionsResolution {
    TikTokDownloadOptions options;
    std::optional<FormatPresetExtended> advancedPreset;
    bool operator==(const TikTokExecutionOptionsResolution&) const = default;
};

// Reads back the TikTok outputs stored with an execution: a TikTok profile with its preset, or a
// plain format preset under the default outputs; none for anything else.
class TikTokExecutionOptionsResolver {
public:
    static std::optional<TikTokExecutionOptionsResolution> tryResolve(const QString& optionsJson);
};

} // namespace tarvo
