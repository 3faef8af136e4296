#pragma once

#include "features/downloads/domain/entities/quality.h"

#include <QString>

#include <optional>

namespace tarvo {

// The pixel height a quality label names.
class QualityResolutionParser {
public:
    // "NNNp" (with an optional frame rate), else "W x H" as the smaller side, else the tokens 8k,
    // 4k, uhd, 2k and qhd; none for a blank label or one that names no height.
    static std::optional<int> parseHeight(const QString& label);
    // The label's height for a video quality; none for every other media kind.
    static std::optional<int> heightForQuality(const Quality& quality);
};

} // namespace tarvo
