#pragma once

#include "core/providers/provider_container.h"
#include "features/downloads/domain/engines/native_youtube_engine.h"
#include "features/downloads/domain/engines/yt_dlp_data_source.h"
#include "core/network/backend_records.h"

namespace tarvo {

// The native YouTube engine the yt-dlp engine forwards its commands to.
extern const Provider<NativeYouTubeEngine> nativeYouTubeEngineProvider;
// The application's one yt-dlp engine.
extern const Provider<YtDlpDataSource> ytdlpDataSourceProvider;

// The backend's YouTube policy from the cached remote configuration: only when exactly one entry
// carries "youtube_download_policy_v1" and it is valid; fresh or stale as the cache is.
std::optional<YouTubeAttemptPolicy> youTubePolicyFromRemoteConfig(const QList<RemoteConfigResponse>& entries,
                                                                  bool fresh, const QString& ytDlpVersion);

} // namespace tarvo
