#pragma once

#include "features/settings/domain/entities/quality.h"
#include "features/downloads/domain/entities/video_info.h"
#include "features/source_analysis/domain/entities/tiktok_download_options.h"

#include <QList>

namespace tarvo {

// The formats of a resolved TikTok post that the profile asks for, in the post's own order, each
// selector once. Outputs the post does not offer are skipped; an empty answer means none of the
// chosen outputs exists for this post.
QList<Quality> selectTikTokProfileQualities(const VideoInfo& info, const TikTokDownloadOptions& options);

} // namespace tarvo
