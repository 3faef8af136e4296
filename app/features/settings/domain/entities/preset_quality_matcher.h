/*
 * Declares a stateless matcher that takes the offered qualities, a preset and a platform, and
 * answers with one of four outcomes held in a variant. Only the matched outcome carries a quality;
 * the other three are empty types, so a caller learns why nothing was picked from the type alone.
 */
#pragma once

#include "core/utils/video_platform.h"
#include "features/settings/domain/entities/quality.h"
#include "features/settings/domain/entities/format_preset_extended.h"

#include <variant>
#include <vector>

namespace tarvo {

struct PresetMatched {
    Quality quality;
    bool operator==(const PresetMatched&) const = default;
};
struct PresetNoCandidate {
    bool operator==(const PresetNoCandidate&) const = default;
};
struct PresetScopeMismatch {
    bool operator==(const PresetScopeMismatch&) const = default;
};
struct PresetBlocked {
    bool operator==(const PresetBlocked&) const = default;
};
using PresetMatchOutcome = std::variant<PresetMatched, PresetNoCandidate, PresetScopeMismatch, PresetBlocked>;

// Chooses, without asking, the offered quality that a preset asks for. Pure; ties keep the
// offered order.
class PresetQualityMatcher {
public:
    static PresetMatchOutcome match(const std::vector<Quality>& qualities, const FormatPresetExtended& preset,
                                    VideoPlatform platform);

private:
    static std::vector<Quality> filterByContainer(std::vector<Quality> candidates, const QString& container);
    // Returns an outcome, not a quality, because the fallback may leave a video request without a
    // pick.
    static PresetMatchOutcome pickVideo(std::vector<Quality> candidates, int target, FormatPresetFallback fallback);
    // A plain Quality cannot express "nothing found", so the list must hold at least one candidate
    // before this is called.
    static Quality pickAudio(std::vector<Quality> candidates, AudioQualityIntent intent, std::optional<int> bitrate);
};

} // namespace tarvo
