#pragma once

#include "core/providers/provider_container.h"
#include "features/downloads/domain/engines/native_youtube_engine.h"
#include "features/downloads/domain/repositories/yt_dlp_data_source.h"
#include "core/network/backend_records.h"
#include "core/services/notification_center_service.h"
#include "core/storage/preferences_store.h"
#include "core/auth/domain/web_view_cookie_snapshots.h"

#include <functional>
#include <memory>

namespace tarvo {

// The native YouTube engine the yt-dlp engine forwards its commands to.
extern const Provider<NativeYouTubeEngine> nativeYouTubeEngineProvider;

// The backend's YouTube policy from the cached remote configuration: only when exactly one entry
// carries "youtube_download_policy_v1" and it is valid; fresh or stale as the cache is.
// The cookies yt-dlp gets for a download link from the in-app browser's sessions: those of the
// link itself, unless the link came from a page no platform claims, whose cookies, the link's,
// its remembered referer's and those of the origins its requests went to are taken together.
std::function<QCoro::Task<std::optional<QString>>(QString url)>
webViewCookieSnapshotFunction(std::shared_ptr<WebViewCookieSnapshots> snapshots);

// Tells the user which subtitle languages the site refused while the video itself downloaded.
void noteSubtitleFailure(NotificationCenterService& center, const QStringList& languages);

// Keeps a stable seed of at least 16 characters under "native_youtube_rollout_seed_v1": a missing
// or shorter one is replaced by a new random UUID.
void ensureNativeYouTubeRolloutSeed(PreferencesStore& preferences);

std::optional<YouTubeAttemptPolicy> youTubePolicyFromRemoteConfig(const QList<RemoteConfigResponse>& entries,
                                                                  bool fresh, const QString& ytDlpVersion);

} // namespace tarvo
