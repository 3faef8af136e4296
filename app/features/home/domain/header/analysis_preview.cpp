/*
 * Copies a finished analysis into a VideoPreview, with text that is only whitespace counting as
 * missing. The url is trimmed first because platform detection and the id lookup both read the
 * stored rawUrl.
 */
#include "features/home/domain/header/analysis_preview.h"

#include "core/utils/platform_detector.h"

namespace tarvo {

std::optional<VideoPreview> richPreviewFromAnalysis(const QString& url, const VideoInfo& info)
{
    const QString title = info.title.trimmed();
    const QString thumbnail = info.thumbnail.value_or(QString()).trimmed();
    if (title.isEmpty() || thumbnail.isEmpty())
        return std::nullopt;
    VideoPreview preview;
    preview.rawUrl = url.trimmed();
    preview.platform = PlatformDetector::detectPlatform(preview.rawUrl);
    // For other platforms itemId keeps the default that VideoPreview gives it.
    if (preview.platform == VideoPlatform::youtube)
        preview.itemId = PlatformDetector::extractYouTubeVideoId(preview.rawUrl);
    preview.title = title;
    preview.uploader = info.uploader;
    preview.thumbnailUrl = thumbnail;
    preview.hasFetchedMetadata = true;
    return preview;
}

} // namespace tarvo
