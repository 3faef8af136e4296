#pragma once

#include "features/downloads/domain/entities/format_selection_warning.h"
#include "features/settings/domain/entities/quality.h"
#include "features/downloads/domain/entities/video_info.h"
#include "features/settings/domain/entities/platform_quality_preference.h"

#include <QList>

#include <optional>

namespace tarvo {

// Which offered quality a platform's remembered choice stands for in a new analysis. A resolution
// with a warning is still resolved: the caller applies the quality and reports the substitution.
struct PlatformPreferenceResolution {
    std::optional<Quality> quality;
    bool resolved = false;
    std::optional<FormatSelectionWarning> warning;

    bool operator==(const PlatformPreferenceResolution&) const = default;

    static const PlatformPreferenceResolution& unresolved();
};

// Whether a remembered choice may be applied to this analysis at all: never to a carousel, nor to
// a result that offers images and videos side by side.
bool canApplySavedChoice(const VideoInfo& info);

// Never changes the preference or the qualities.
PlatformPreferenceResolution resolveQualityForPlatformPreference(const PlatformQualityPreference& preference,
                                                                 const QList<Quality>& qualities);

// The quality a remembered choice stands for in this analysis; none without a choice, when it may
// not be applied, or when it resolves to none of the offered qualities.
std::optional<Quality> savedChoiceQuality(const std::optional<PlatformQualityPreference>& preference,
                                          const VideoInfo& info);

// The pixel height a quality's text or identifier names ("1080p", "4k"); none when it names none.
std::optional<int> preferenceQualityHeight(const Quality& quality);

} // namespace tarvo
