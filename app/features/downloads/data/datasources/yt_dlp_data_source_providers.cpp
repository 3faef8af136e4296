/*
 * Connects the yt-dlp engine to the application's services and holds the helper functions its
 * callbacks rely on. The data source provider fills one dependency struct: some services are
 * resolved while it is built, whereas analytics, the remote policy and notices are looked up
 * through the container when their callback runs. Cookie collection, policy selection and the
 * subtitle notice take their inputs as parameters, so they work without a container. The rollout
 * seed is put in place before the engine is constructed.
 */
#include "features/downloads/data/datasources/yt_dlp_data_source_providers.h"

#include "core/binaries/binary_providers.h"
#include "core/services/backend_providers.h"
#include "core/services/circuit_breaker_service.h"
#include "core/services/remote_config_service.h"
#include "features/downloads/data/datasources/download_recovery_providers.h"
#include "core/services/user_agent_service.h"
#include "core/services/youtube_web_view_snapshot_service.h"
#include "features/downloads/data/datasources/native_youtube_data_source.h"
#include "features/downloads/data/datasources/yt_dlp_data_source_impl.h"
#include "core/storage/preferences_providers.h"
#include "core/utils/platform_detector.h"
#include "core/auth/data/cookie_snapshot_providers.h"
#include "features/downloads/domain/services/download_referer_holder.h"

#include <QUuid>

namespace tarvo {

std::function<QCoro::Task<std::optional<QString>>(QString url)>
webViewCookieSnapshotFunction(std::shared_ptr<WebViewCookieSnapshots> snapshots)
{
    return [snapshots](QString url) -> QCoro::Task<std::optional<QString>> {
        const std::optional<QString> page = DownloadRefererHolder::lookup(url);
        if (!page || PlatformDetector::detectPlatform(url) != VideoPlatform::unknown) {
            // The captured pointer is used before the co_await: a lambda's captures live in the
            // function object, not in the coroutine frame, while the by-value url is kept in the
            // frame.
            QCoro::Task<std::optional<QString>> own = snapshots->netscapeForDownloadUrl(url);
            co_return co_await own;
        }
        // The order is page, link, remembered referer, then request origins. A page P, link U,
        // referer R and one origin O give P, U, R, O; repeated addresses are not filtered here.
        QStringList urls{*page, url};
        if (const std::optional<HeaderMap> headers = DownloadRefererHolder::lookupHeaders(url))
            for (auto it = headers->cbegin(); it != headers->cend(); ++it)
                if (it.key().compare(QLatin1String("referer"), Qt::CaseInsensitive) == 0) {
                    // Header names are case-insensitive in HTTP, so "Referer" and "referer" both
                    // match; the first match ends the search.
                    urls << it.value();
                    break;
                }
        if (const std::optional<QMap<QString, HeaderMap>> origins = DownloadRefererHolder::lookupRequestHeadersByOrigin(url))
            urls << origins->keys();
        QCoro::Task<std::optional<QString>> together = snapshots->netscapeForRequestUrls(urls);
        co_return co_await together;
    };
}

void noteSubtitleFailure(NotificationCenterService& center, const QStringList& languages)
{
    center.add(AppNotificationType::qualityFallbackApplied, QStringLiteral("Some subtitles were not downloaded"),
               QStringLiteral("The video downloaded fine, but ") + languages.join(QStringLiteral(", "))
                   + QStringLiteral(" could not be fetched — the site refused the request. Downloading again later "
                                    "usually works."));
}

void ensureNativeYouTubeRolloutSeed(PreferencesStore& preferences)
{
    const QString key = QStringLiteral("native_youtube_rollout_seed_v1");
    // A missing seed reads as an empty string of size 0 and is replaced. The new UUID without
    // braces has 36 characters, so later calls leave it alone and the seed stays stable.
    if (preferences.getString(key).value_or(QString()).size() < 16)
        preferences.setString(key, QUuid::createUuid().toString(QUuid::WithoutBraces));
}

std::optional<YouTubeAttemptPolicy> youTubePolicyFromRemoteConfig(const QList<RemoteConfigResponse>& entries,
                                                                  bool fresh, const QString& ytDlpVersion)
{
    const RemoteConfigResponse* found = nullptr;
    // The loop goes on after a match, because stopping there would hide a second entry with the
    // same key. The pointer refers into the caller's list and needs no copy, as it is not kept
    // beyond this call.
    for (const RemoteConfigResponse& entry : entries) {
        if (entry.key != QLatin1String(YouTubeAttemptPolicy::kRemoteConfigKey))
            continue;
        if (found)
            return std::nullopt; // two answers: neither is trusted
        found = &entry;
    }
    if (!found)
        return std::nullopt;
    // A stale cache still yields a policy; just its source is marked differently.
    return YouTubeAttemptPolicy::tryFromRemoteJson(fresh ? YouTubePolicySource::remoteFresh : YouTubePolicySource::remoteStale,
                                                   found->value, ytDlpVersion);
}

const Provider<NativeYouTubeEngine> nativeYouTubeEngineProvider{
    [](ProviderRef&) -> std::shared_ptr<NativeYouTubeEngine> { return std::make_shared<NativeYouTubeDataSource>(); },
    "nativeYouTubeEngineProvider"};

const Provider<YtDlpDataSource> ytdlpDataSourceProvider{
    [](ProviderRef& ref) -> std::shared_ptr<YtDlpDataSource> {
        // The process gateway and the auth folder stay unset here, which selects the defaults
        // described at their declarations.
        YtDlpDataSourceDependencies deps;
        deps.tools = YtDlpTools::fromBinaryManager(ref.readShared(binaryManagerProvider));
        deps.circuitBreaker = ref.readShared(circuitBreakerProvider);
        deps.nativeYouTube = ref.readShared(nativeYouTubeEngineProvider);
        deps.userAgents = ref.readShared(userAgentServiceProvider);
        // The callbacks below keep this raw pointer, so the container must outlive any call the
        // engine makes to them.
        ProviderContainer* container = &ref.container();
        // The analytics service is created at the first event, not with the engine.
        deps.analytics = [container](QString event, QVariantMap properties) {
            container->read(analyticsServiceProvider).track(event, properties);
        };
        deps.remotePolicyLoader = [container](QString version) -> QCoro::Task<std::optional<YouTubeAttemptPolicy>> {
            // Nothing is awaited here, so the policy is chosen from the entries this call returns,
            // without suspending.
            const RemoteConfigCacheRead cached = container->read(remoteConfigCacheServiceProvider).loadCachedAndRefreshIfStale();
            co_return youTubePolicyFromRemoteConfig(cached.entries, cached.fresh, version);
        };
        deps.httpRecovery = ref.readShared(youTubeHttpRecoveryProvider);
        deps.cookieSnapshot = webViewCookieSnapshotFunction(ref.readShared(webViewCookieSnapshotServiceProvider));
        // The page data the in-app browser read from a YouTube watch page in the last 15 minutes.
        deps.webViewSnapshot = [snapshots = ref.readShared(youTubeWebViewSnapshotServiceProvider)](QString url) {
            return snapshots->forUrl(url);
        };
        // The notification centre, like the analytics service, is created at the first notice.
        deps.onSubtitleFailure = [container](QStringList languages) {
            noteSubtitleFailure(container->read(notificationCenterServiceProvider), languages);
        };
        ensureNativeYouTubeRolloutSeed(ref.read(sharedPreferencesProvider));
        return std::make_shared<YtDlpDataSourceImpl>(std::move(deps));
    },
    "ytdlpDataSourceProvider"};

} // namespace tarvo
