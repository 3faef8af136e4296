/*
 * Decides from a source's platform and kind whether a player playlist is offered, and picks the
 * JSON shape of its download options.
 */
#include "features/source_analysis/domain/entities/source_browse_submission.h"

namespace tarvo {

bool SourceBrowseDownloadSubmission::offersPlayerPlaylist(const SourceBrowseSummary& browse)
{
    const bool author = browse.kind == SourceKind::author;
    // Both conditions must hold: a TikTok source of another kind still offers one.
    return !(author && (browse.platform == VideoPlatform::tiktok || browse.platform == VideoPlatform::instagram));
}

QJsonObject SourceBrowseDownloadSubmission::downloadOptionsJson() const
{
    if (browse.platform != VideoPlatform::tiktok)
        return preset.toJson();
    return tiktokOptions.toJson(preset.toJson());
}

} // namespace tarvo
