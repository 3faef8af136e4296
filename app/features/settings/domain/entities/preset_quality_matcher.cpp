/*
 * Picks the one quality on offer that best fits a preset, or says why none does. match narrows the
 * list by platform scope, media type and container, then hands it to pickVideo or pickAudio. Both
 * take the front of the list, so they must get at least one candidate; match ensures this. Sorting
 * is stable throughout, so ties go to the quality listed first.
 */
#include "features/settings/domain/entities/preset_quality_matcher.h"

#include "features/settings/domain/entities/quality_resolution_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tarvo {

namespace {

// An unknown height counts as 0, which puts it last when the tallest is wanted.
int heightOrZero(const Quality& quality) { return QualityResolutionParser::heightForQuality(quality).value_or(0); }

} // namespace

PresetMatchOutcome PresetQualityMatcher::match(const std::vector<Quality>& qualities,
                                               const FormatPresetExtended& preset, VideoPlatform platform)
{
    // Checked before the list is looked at, so a preset for another platform reports a mismatch
    // even when there are no qualities.
    if (preset.platformScope && !preset.platformScope->isEmpty() && *preset.platformScope != videoPlatformName(platform))
        return PresetScopeMismatch{};
    if (qualities.empty())
        return PresetNoCandidate{};
    const MediaType wanted = preset.audioOnly ? MediaType::audio : MediaType::video;
    std::vector<Quality> candidates;
    std::copy_if(qualities.begin(), qualities.end(), std::back_inserter(candidates),
                 [wanted](const Quality& q) { return q.mediaType == wanted; });
    if (candidates.empty())
        return PresetNoCandidate{};
    candidates = filterByContainer(std::move(candidates), preset.containerFormat);
    if (!preset.audioOnly)
        return pickVideo(std::move(candidates), preset.maxResolution, preset.fallbackBehavior);
    return PresetMatched{pickAudio(std::move(candidates), preset.audioQualityIntent, preset.audioBitrate)};
}

std::vector<Quality> PresetQualityMatcher::filterByContainer(std::vector<Quality> candidates, const QString& container)
{
    if (container.isEmpty() || container == QLatin1String("auto"))
        return candidates;
    const QString wanted = container.toLower();
    std::vector<Quality> kept;
    // Searches the display text without regard to case: "mp4" keeps a quality labelled "1080p
    // MP4".
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(kept),
                 [&wanted](const Quality& q) { return q.qualityText.toLower().contains(wanted); });
    // The container is a preference, never a reason to fail.
    return kept.empty() ? candidates : kept;
}

PresetMatchOutcome PresetQualityMatcher::pickVideo(std::vector<Quality> candidates, int target,
                                                   FormatPresetFallback fallback)
{
    // 0 means no limit, so the tallest wins and the fallback plays no part.
    if (target == 0) {
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Quality& a, const Quality& b) { return heightOrZero(a) > heightOrZero(b); });
        return PresetMatched{candidates.front()};
    }
    for (const Quality& q : candidates) {
        // An exact height wins under every fallback. A quality without a height never equals the
        // target.
        if (QualityResolutionParser::heightForQuality(q) == target)
            return PresetMatched{q};
    }
    switch (fallback) {
    case FormatPresetFallback::block: return PresetBlocked{};
    // Takes the lowest height above the target: for 720 with 480, 1080 and 1440 on offer, 1080.
    // With nothing above, it gives no candidate rather than going lower.
    case FormatPresetFallback::higher: {
        std::vector<Quality> above;
        std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(above),
                     [target](const Quality& q) { return heightOrZero(q) >= target; });
        if (above.empty())
            return PresetNoCandidate{};
        std::stable_sort(above.begin(), above.end(),
                         [](const Quality& a, const Quality& b) { return heightOrZero(a) < heightOrZero(b); });
        return PresetMatched{above.front()};
    }
    case FormatPresetFallback::nearest: break;
    }
    // Nearest prefers not to exceed the target: for 1000 with 480 and 1080 on offer, 480 wins
    // although 1080 is closer.
    std::vector<Quality> pool;
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(pool), [target](const Quality& q) {
        const auto height = QualityResolutionParser::heightForQuality(q);
        return height && *height <= target;
    });
    // With no known height at or below the target, all candidates compete by distance: for 720
    // with 1080 and 1440, 1080 wins.
    if (pool.empty())
        pool = candidates;
    std::stable_sort(pool.begin(), pool.end(), [target](const Quality& a, const Quality& b) {
        return std::abs(heightOrZero(a) - target) < std::abs(heightOrZero(b) - target);
    });
    return PresetMatched{pool.front()};
}

Quality PresetQualityMatcher::pickAudio(std::vector<Quality> candidates, AudioQualityIntent intent,
                                        std::optional<int> bitrate)
{
    // A missing tbr counts as 0, so qualities with a known rate come first.
    if (intent == AudioQualityIntent::bestAvailable) {
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Quality& a, const Quality& b) { return a.tbr.value_or(0) > b.tbr.value_or(0); });
        return candidates.front();
    }
    // boundedAutomatic aims at 128 whatever bitrate is passed in. An explicit intent without a
    // bitrate has nothing to compare and takes the first candidate.
    const std::optional<int> wanted = intent == AudioQualityIntent::boundedAutomatic ? std::optional<int>(128) : bitrate;
    if (!wanted)
        return candidates.front();
    // The rate is rounded before comparing: with 128 wanted, 129.6 becomes 130 and lies 2 away,
    // while 96 and 160 both lie 32 away and keep their listed order.
    auto distance = [&wanted](const Quality& q) {
        return std::abs(static_cast<long>(std::lround(q.tbr.value_or(0))) - *wanted);
    };
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&distance](const Quality& a, const Quality& b) { return distance(a) < distance(b); });
    return candidates.front();
}

} // namespace tarvo
