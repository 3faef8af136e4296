#pragma once

#include "core/providers/provider_container.h"
#include "features/downloads/domain/engines/native_youtube_engine.h"
#include "features/downloads/domain/engines/yt_dlp_data_source.h"

namespace tarvo {

// The native YouTube engine the yt-dlp engine forwards its commands to.
extern const Provider<NativeYouTubeEngine> nativeYouTubeEngineProvider;
// The application's one yt-dlp engine.
extern const Provider<YtDlpDataSource> ytdlpDataSourceProvider;

} // namespace tarvo
