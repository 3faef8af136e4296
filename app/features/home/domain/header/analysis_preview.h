#pragma once

#include "features/downloads/domain/entities/video_info.h"
#include "features/downloads/domain/entities/video_preview.h"

#include <QString>

#include <optional>

namespace tarvo {

// The preview card's view of a link the program has analysed before: its title, uploader and
// thumbnail. None unless the analysis has both a title and a thumbnail address (a card without
// them is not shown).
std::optional<VideoPreview> richPreviewFromAnalysis(const QString& url, const VideoInfo& info);

} // namespace tarvo
