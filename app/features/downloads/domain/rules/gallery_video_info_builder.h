#pragma once

#include "core/errors/result.h"
#include "features/downloads/domain/entities/gallery_dl_info.h"
#include "features/downloads/domain/entities/video_info.h"

#include <QString>

#include <optional>

namespace tarvo {

// Turns a gallery-like result (gallery-dl, TikWM) into a VideoInfo whose qualities name the
// items by "gallerydl:" ids: all images, each image, all videos, each video and audio item.
class GalleryVideoInfoBuilder {
public:
    // Failure "No downloadable content found" when no item is an image, video or audio file.
    static Result<VideoInfo> build(const QString& url, const GalleryDlInfo& info);
};

// The preselected choice of an all-image gallery result.
class GalleryDefaultQualitySelector {
public:
    static std::optional<Quality> allImagesQuality(const VideoInfo& info);
};

} // namespace tarvo
