#pragma once

#include "features/settings/domain/entities/quality.h"

#include <QString>

#include <optional>

namespace tarvo {

// The pixel height a quality label names ("1080p60", "1920 × 1080", "4K").
class QualityResolutionParser {
public:
    // None for an empty label or one that names no height.
    static std::optional<int> parseHeight(const QString& label);
    // The label's height for a video quality; none for every other kind.
    static std::optional<int> heightForQuality(const Quality& quality);
};

} // namespace tarvo
