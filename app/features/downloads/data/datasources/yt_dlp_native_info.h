#pragma once

#include "bridge/ytdlp_dto.h"
#include "features/downloads/domain/entities/yt_dlp_video_info.h"

namespace tarvo {

// The native library's analysis of one link as the engine's own analysis reads yt-dlp's JSON:
// field by field, what the record does not carry left absent.
class YtDlpNativeInfo {
public:
    static YtDlpVideoInfo fromDto(const YtDlpVideoInfoDto& dto);
};

} // namespace tarvo
