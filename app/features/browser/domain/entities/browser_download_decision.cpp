/*
 * Picks the route of a browser download and the folder it is saved under. Both methods are ordered
 * lists of rules in which the first that applies wins, so moving a rule changes the outcome.
 */
#include "features/browser/domain/entities/browser_download_decision.h"

#include "features/downloads/domain/rules/gallery_video_info_builder.h"
#include "features/vault/domain/entities/vault_download_destination.h"

namespace tarvo {

BrowserDownloadDecision BrowserDownloadDecision::decide(const VideoInfo& info, VideoPlatform platform,
                                                        const std::optional<Quality>& rememberedQuality)
{
    if (platform == VideoPlatform::tiktok)
        return {BrowserDownloadRoute::tiktokProfile, std::nullopt, false};
    // A lone quality is taken before the remembered choice is looked at, so fromRememberedChoice
    // stays false even when the two are the same.
    if (info.availableQualities.size() == 1)
        return {BrowserDownloadRoute::startAtOnce, info.availableQualities.first(), false};
    if (std::optional<Quality> images = GalleryDefaultQualitySelector::allImagesQuality(info))
        return {BrowserDownloadRoute::startAtOnce, std::move(images), false};
    if (rememberedQuality && !info.isCarousel())
        return {BrowserDownloadRoute::startAtOnce, rememberedQuality, true};
    return {BrowserDownloadRoute::askSheet, std::nullopt, false};
}

std::optional<QString> BrowserDownloadDecision::saveLocationOverride(const std::optional<QString>& configOverride,
                                                                    const std::optional<QString>& presetLocation)
{
    // Each candidate is normalised and tested on its own, so a blank override does not stop the
    // preset's location from being used.
    for (const std::optional<QString>& candidate : {configOverride, presetLocation}) {
        const std::optional<QString> folder = VaultDownloadDestination::normalizeRuntimeOverride(candidate);
        if (folder && !folder->trimmed().isEmpty())
            return folder->trimmed();
    }
    return std::nullopt;
}

} // namespace tarvo
