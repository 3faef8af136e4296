/*
 * Maps each media variant of a post to its fixed texts: an enum name, a label to show and the
 * selector text that is stored. The switches have no default branch, and the return after each one
 * gives a null string for a value outside the enum.
 */
#include "features/downloads/domain/entities/tiktok_variant.h"

namespace tarvo {

QString toString(TikTokMediaSelector selector)
{
    switch (selector) {
    case TikTokMediaSelector::hdVideoNoWatermark: return QStringLiteral("TikTokMediaSelector.hdVideoNoWatermark");
    case TikTokMediaSelector::sdVideoNoWatermark: return QStringLiteral("TikTokMediaSelector.sdVideoNoWatermark");
    case TikTokMediaSelector::videoWithWatermark: return QStringLiteral("TikTokMediaSelector.videoWithWatermark");
    case TikTokMediaSelector::originalAudio: return QStringLiteral("TikTokMediaSelector.originalAudio");
    case TikTokMediaSelector::photo: return QStringLiteral("TikTokMediaSelector.photo");
    }
    return {};
}

// These labels differ from TikTokPostOutput::stableLabel for audio and the watermarked video, so
// the two are not interchangeable.
QString TikTokVariantIdentity::displayLabel() const
{
    switch (selector) {
    case TikTokMediaSelector::hdVideoNoWatermark: return QStringLiteral("HD video");
    case TikTokMediaSelector::sdVideoNoWatermark: return QStringLiteral("SD video");
    case TikTokMediaSelector::videoWithWatermark: return QStringLiteral("Video with watermark");
    case TikTokMediaSelector::originalAudio: return QStringLiteral("MP3 audio");
    case TikTokMediaSelector::photo: return QStringLiteral("Photo %1").arg(photoIndex.value_or(0));
    }
    return {};
}

// TikTokPostOutput::fromReplaySelector reads these exact texts back, so both sides must change
// together. A photo needs its index from 1: index 3 gives "tiktok:photo:3", while a missing one
// gives number 0, which the reader does not accept.
QString TikTokVariantIdentity::replaySelector() const
{
    switch (selector) {
    case TikTokMediaSelector::hdVideoNoWatermark: return QStringLiteral("tiktok:video:hd");
    case TikTokMediaSelector::sdVideoNoWatermark: return QStringLiteral("tiktok:video:sd");
    case TikTokMediaSelector::videoWithWatermark: return QStringLiteral("tiktok:video:watermark");
    case TikTokMediaSelector::originalAudio: return QStringLiteral("tiktok:audio");
    case TikTokMediaSelector::photo: return QStringLiteral("tiktok:photo:%1").arg(photoIndex.value_or(0));
    }
    return {};
}

} // namespace tarvo
