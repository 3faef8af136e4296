/*
 * Connects YouTube search and explore to the rest of the program and builds the two ways into
 * them, the explore screen and the search sheet. bindExplore registers the service bundles;
 * makeExploreDestination and searchSheetOpener read some of those same providers, so the binding
 * has to come first. Both collect what they need from the container up front and hand it on as
 * closures, which later run without looking anything up there. Following goes through one
 * subscription notifier in the screen and the sheets, while downloads started from explore results
 * go to the home screen.
 */
#include "shell/explore_composition.h"
#include "features/settings/presentation/providers/proxy_route_providers.h"
#include "shell/author_search_composition.h"
#include "shell/home_header_composition.h"

#include "core/navigation/following_admission.h"
#include "features/floating_capture/presentation/providers/home_destination_interface.h"
#include "core/navigation/navigation_notifier.h"
#include "core/network/proxy_configuration.h"
#include "core/network/youtube_suggest_service.h"
#include "core/providers/provider_container.h"
#include "core/services/analytics_service.h"
#include "core/services/backend_providers.h"
#include "core/services/recent_searches_service.h"
#include "core/storage/preferences_providers.h"
#include "features/downloads/domain/repositories/yt_dlp_data_source.h"
#include "features/downloads/domain/repositories/cookie_files_for_urls.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/downloads/presentation/providers/downloads_notifier.h"
#include "features/downloads/presentation/providers/extraction_providers.h"
#include "features/home/presentation/providers/download_row_actions.h"
#include "features/home/presentation/providers/home_preset_composition.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "features/youtube_channel/presentation/providers/youtube_channel_providers.h"
#include "features/youtube_search/presentation/providers/youtube_autocomplete_notifier.h"
#include "features/youtube_search/presentation/providers/youtube_explore_feeds.h"
#include "features/youtube_search/presentation/youtube_explore_screen.h"
#include "features/youtube_search/presentation/providers/youtube_search_providers.h"
#include "features/youtube_search/presentation/providers/youtube_search_sheet_providers.h"
#include "features/youtube_search/presentation/youtube_search_sheet.h"
#include "core/auth/presentation/platform_login_dialog.h"
#include "core/services/web_view_environment_providers.h"

#include <QLineEdit>
#include <QPointer>

namespace tarvo {

namespace {

// Waiting for the repository and asking it are both inside the try, so an Exception from either
// comes back as a failed Result and callers have one form of failure to handle. Another exception
// type still leaves through the task. The arguments are taken by value because the coroutine can
// suspend after the caller's own strings are gone.
QCoro::Task<Result<ChannelInfo>> exploreChannelMetadata(
    std::shared_ptr<AsyncValue<std::shared_ptr<YouTubeChannelRepository>>> repositories, QString url,
    std::optional<QString> proxy)
{
    try {
        QCoro::Task<std::shared_ptr<YouTubeChannelRepository>> waiting = repositories->get();
        const std::shared_ptr<YouTubeChannelRepository> repository = co_await waiting;
        QCoro::Task<Result<ChannelInfo>> asking = repository->getChannelMetadata(url, proxy);
        co_return co_await asking;
    } catch (const Exception& e) {
        co_return Result<ChannelInfo>::failure(e);
    }
}

// The engine is weak only until the call starts. The locked pointer then lives in the coroutine
// frame and keeps the engine alive until the extraction ends, even if its other owners let go
// meanwhile.
QCoro::Task<YtDlpVideoInfo> exploreExtractInfo(std::weak_ptr<YtDlpDataSource> engine, QString url, YtDlpExtractOptions options)
{
    const std::shared_ptr<YtDlpDataSource> source = engine.lock();
    // Thrown inside a coroutine, this reaches the caller when it awaits the task, not at the call
    // itself.
    if (!source)
        throw Exception(QStringLiteral("The yt-dlp engine is gone"));
    QCoro::Task<YtDlpVideoInfo> extracting = source->extractInfo(url, options);
    co_return co_await extracting;
}

// The closures share one weak pointer to the downloads notifier, so a bundle kept by a screen does
// not prolong the queue's life. Once the notifier is gone, the list reads as empty, watching
// connects nothing and a retry does nothing.
std::shared_ptr<YouTubeResultDownloads> exploreResultDownloads(ProviderRef& ref)
{
    auto rows = std::make_shared<YouTubeResultDownloads>();
    std::shared_ptr<DownloadsNotifier> downloads = ref.readShared(downloadsNotifierProvider);
    std::weak_ptr<DownloadsNotifier> weak = downloads;
    rows->downloads = [weak]() -> DownloadList {
        const auto holder = weak.lock();
        return holder ? holder->state().downloads : DownloadList();
    };
    // The new state is dropped on purpose: the callback carries no data, and the receiver reads
    // the list again through downloads. The connection ends with the receiver or with the
    // notifier, whichever goes first.
    rows->watchDownloads = [weak](QObject* receiver, std::function<void()> callback) {
        if (const auto holder = weak.lock())
            QObject::connect(holder.get(), &DownloadsNotifier::stateChanged, receiver,
                             [callback](const DownloadsState&) { callback(); });
    };
    // Unlike the weak queue, progress and extraction are plain addresses of objects held
    // elsewhere, so the bundle must not be used after those objects are destroyed.
    rows->progress = &ref.read(downloadProgressRegistryProvider);
    rows->extraction = &ref.read(extractionProvider);
    // Started and left to run: the empty callback means no one here waits for the retry or learns
    // its outcome.
    rows->retry = [weak](qint64 id) {
        if (const auto holder = weak.lock())
            QCoro::connect(holder->retries().retryDownload(id), holder.get(), [] {});
    };
    // A result row's download takes the download list's own open, reveal, copy and delete.
    rows->openPlayer = downloadRowAction(weak, DownloadRowAction::open, DownloadRowQueueReach::wholeQueue);
    rows->openFolder = downloadRowAction(weak, DownloadRowAction::reveal, DownloadRowQueueReach::wholeQueue);
    rows->copyUrl = downloadRowAction(weak, DownloadRowAction::copyUrl, DownloadRowQueueReach::wholeQueue);
    rows->remove = downloadRowAction(weak, DownloadRowAction::remove, DownloadRowQueueReach::wholeQueue);
    return rows;
}

// A free coroutine, not a coroutine lambda, because parameters are copied into the coroutine frame
// whereas a lambda's captures stay in the closure. The notifier therefore survives the wait even
// if the std::function that started the follow is destroyed meanwhile.
QCoro::Task<Result<void>> exploreFollow(std::shared_ptr<ChannelSubscriptionNotifier> notifier, ChannelInfo info)
{
    QCoro::Task<Result<void>> following = notifier->subscribe(std::move(info));
    co_return co_await following;
}

// The followed sources and following's busy state as the channel results read them.
void exploreBindFollowing(ProviderContainer& container, YouTubeResultActions& actions)
{
    std::shared_ptr<SubscriptionWatch> sources = container.readShared(subscribedChannelsStreamProvider);
    std::shared_ptr<ChannelSubscriptionNotifier> notifier = container.readShared(channelSubscriptionNotifierProvider);
    // Two states are kept apart here: nullopt means the stream has no value yet, while an empty
    // list means that nothing is followed.
    actions.followedSources = [sources]() -> std::optional<QList<SubscribedChannel>> {
        if (!sources->current().isValid())
            return std::nullopt;
        return sources->current().value<QList<SubscribedChannel>>();
    };
    actions.isFollowBusy = [notifier] { return notifier->state().status == ChannelSubscriptionNotifier::Status::loading; };
    // Two signals feed the one callback, since a result's follow button depends on both the
    // followed list and the busy state. With only the first, a follow in progress would not be
    // announced.
    actions.watchFollowing = [sources, notifier](QObject* receiver, std::function<void()> callback) {
        QObject::connect(sources.get(), &SubscriptionWatch::changed, receiver, [callback] { callback(); });
        QObject::connect(notifier.get(), &ChannelSubscriptionNotifier::stateChanged, receiver, [callback] { callback(); });
    };
    std::shared_ptr<YouTubeSearchServices> services = container.readShared(youtubeSearchServicesProvider);
    // The captured services are read only before the co_await. Captures belong to the closure and
    // not to the coroutine frame, so code added after the wait must not touch them unless it first
    // copies the pointer into a local.
    actions.channelMetadata = [services](QString url) -> QCoro::Task<Result<ChannelInfo>> {
        // Calling an empty std::function would throw std::bad_function_call, so a bundle without
        // this lookup answers with an ordinary failed Result instead.
        if (!services->channelMetadata)
            co_return Result<ChannelInfo>::failure(Exception(QStringLiteral("No channel details here")));
        // The resolver is asked at each lookup and its answer is not stored, so a changed proxy
        // applies from the next lookup on. Without a resolver the request is passed nullopt.
        const std::optional<QString> proxy = services->proxyUrl ? services->proxyUrl() : std::nullopt;
        QCoro::Task<Result<ChannelInfo>> asking = services->channelMetadata(url, proxy);
        co_return co_await asking;
    };
}

// Following from the search sheet: the followed sources, the app's sign-in and the cookie files.
std::shared_ptr<SheetFollowServices> exploreSheetFollowing(ProviderContainer& container)
{
    auto services = std::make_shared<SheetFollowServices>();
    std::shared_ptr<ChannelSubscriptionNotifier> notifier = container.readShared(channelSubscriptionNotifierProvider);
    services->follow = [notifier](ChannelInfo info) { return exploreFollow(notifier, std::move(info)); };
    std::shared_ptr<SubscriptionWatch> sources = container.readShared(subscribedChannelsStreamProvider);
    // There is no check for a missing value here, unlike in exploreBindFollowing: before the
    // stream's first value the sheet sees an empty list.
    services->followedSources = [sources] { return sources->current().value<QList<SubscribedChannel>>(); };
    services->watchFollowedSources = [sources](QObject* receiver, std::function<void()> callback) {
        QObject::connect(sources.get(), &SubscriptionWatch::changed, receiver, [callback] { callback(); });
    };
    // The web view environments are kept as an address and must outlive this closure. The refresh
    // is built once, here, and handed to each dialog the closure opens.
    services->signIn = [environments = &container.read(webViewEnvironmentServiceProvider),
                        refresh = remoteConfigRefresh(container.readShared(remoteConfigCacheServiceProvider),
                                                      container.readShared(remoteConfigProvider))](
                           QWidget* context, QString platform, QString loginUrl, bool explainFirst) {
        return showPlatformLoginDialog(*environments, context, platform, loginUrl, explainFirst, refresh);
    };
    std::shared_ptr<CookieFilesForUrls> cookieFiles = container.readShared(cookiesFileForUrlProvider);
    services->dropCookieFile = [cookieFiles](QString url) { cookieFiles->invalidate(url); };
    return services;
}

} // namespace

// Each override is a builder that takes its dependencies from the ref it is handed, and captures
// nothing of the container passed in here.
void bindExplore(ProviderContainer& container)
{
    container.overrideWith(youtubeResultDownloadsProvider, [](ProviderRef& ref) { return exploreResultDownloads(ref); });
    // Suggestions go through the user's proxy as searches do.
    container.overrideWith(youtubeSuggestServiceProvider, [](ProviderRef& ref) {
        SharedHttpClient& client = ref.read(sharedHttpClientProvider);
        return std::make_shared<YouTubeSuggestService>(client, QUrl(QStringLiteral("https://suggestqueries.google.com")),
                                                       YouTubeSuggestService::viaProxy(client, sharedProxyResolverOf(ref)));
    });
    container.overrideWith(youtubeExploreDetailServicesProvider, [](ProviderRef& ref) {
        auto services = std::make_shared<YouTubeExploreDetailServices>();
        // Weak again, so the detail services do not hold the engine; after it is gone, extractInfo
        // fails through the exception in exploreExtractInfo.
        std::weak_ptr<YtDlpDataSource> engine = ref.readShared(ytdlpDataSourceProvider);
        services->extractInfo = [engine](QString url, YtDlpExtractOptions options) {
            return exploreExtractInfo(engine, url, options);
        };
        services->proxyUrl = sharedProxyResolverOf(ref);
        const DownloadCookieSources& cookies = ref.read(downloadCookieSourcesProvider);
        services->cookiesFromBrowser = cookies.browser;
        services->cookiesFromBrowserFallbackChain = cookies.browserFallbackChain;
        return services;
    });
    container.overrideWith(youtubeSearchServicesProvider, [](ProviderRef& ref) {
        auto services = std::make_shared<YouTubeSearchServices>();
        services->proxyUrl = sharedProxyResolverOf(ref);
        // This is the repository's pending value, not the repository. The bundle can be built
        // before the repository is ready, and each lookup waits for it inside
        // exploreChannelMetadata.
        auto channels = ref.readShared(youtubeChannelRepositoryProvider);
        services->channelMetadata = [channels](QString url, std::optional<QString> proxy) {
            return exploreChannelMetadata(channels, url, proxy);
        };
        return services;
    });
}

// The following page needs either flag, the explore page only its own. With explore off and
// following on, the explore page gives nullptr while the following page gives a screen opened on
// subscriptions. The caller has to cope with nullptr.
QWidget* makeExploreDestination(ProviderContainer& container, int page, std::function<HomeDestination*()> home,
                                QWidget* parent)
{
    const bool explore = NavigationConstants::exploreEnabled();
    if (page == destination::explore && !explore)
        return nullptr;
    if (page == destination::following && !explore && !NavigationConstants::followingEnabled())
        return nullptr;

    YouTubeExploreInputs inputs;
    // Discovery is chosen for the explore page alone; another page value that gets past the checks
    // above opens on subscriptions.
    inputs.initialSection = page == destination::explore ? ExploreSection::discovery : ExploreSection::subscriptions;
    inputs.exploreEnabled = explore;
    inputs.followingOnly = NavigationConstants::followingStandalone();
    // The home screen is looked up at each click, not now, because it may not exist yet or may
    // have been replaced. While there is none, the click has no effect.
    inputs.results.download = [home](QString url) {
        if (HomeDestination* screen = home())
            screen->setUrlAndStart(url);
    };
    inputs.results.downloads = container.readShared(youtubeResultDownloadsProvider);
    const auto previews = searchPreviewWebViews(container.read(webViewEnvironmentServiceProvider));
    inputs.results.previewWebViews = previews;
    std::shared_ptr<ChannelSubscriptionNotifier> notifier = container.readShared(channelSubscriptionNotifierProvider);
    inputs.results.follow = [notifier](ChannelInfo info) { return exploreFollow(notifier, std::move(info)); };
    inputs.results.isFollowed = container.read(isChannelSubscribedProvider);
    exploreBindFollowing(container, inputs.results);
    // The holder is captured, not the road in it: a shell publishes and withdraws roads while this
    // screen lives, so the road is tested at each call. Without one the answer is nullopt, meaning
    // nothing was admitted.
    std::shared_ptr<FollowingAdmissionRoads> roads = container.readShared(followingAutoAdmissionProvider);
    inputs.onAdmitFollowingDownload = [roads](QString url) -> QCoro::Task<std::optional<qint64>> {
        if (!roads->manual)
            co_return std::nullopt;
        QCoro::Task<std::optional<qint64>> admitting = roads->manual(url);
        co_return co_await admitting;
    };
    inputs.followingWorkspace = container.read(followingWorkspaceFactoryProvider);
    const YouTubeSearchNotifierFactory searches = container.read(youtubeSearchDialogProvider);
    std::shared_ptr<SheetFollowServices> sheetFollowing = exploreSheetFollowing(container);
    const QList<YouTubeSearchSheet::PlatformPane> authors = authorSearchPanes(container);
    std::shared_ptr<RecentSearchesNotifier> sheetRecent = container.readShared(recentSearchesProvider);
    // The lookup is copied out of inputs.results because inputs itself is moved into the screen at
    // the end. The other captures are shared by each sheet opened from here.
    inputs.findChannel = [searches, notifier, sheetFollowing, authors, previews, sheetRecent,
                          isFollowed = inputs.results.isFollowed](QWidget* context, QString query) {
        YouTubeSearchSheet::Inputs sheet;
        sheet.recentSearches = sheetRecent;
        sheet.previewWebViews = previews;
        sheet.following = sheetFollowing;
        sheet.platforms = authors;
        // The factory runs at each opening, so a sheet does not start with the search of the one
        // before.
        sheet.search = searches();
        sheet.follow = [notifier](ChannelInfo info) { return exploreFollow(notifier, std::move(info)); };
        sheet.isFollowed = isFollowed;
        // This sheet is for finding channels to follow, so it is given no chosen callback and no
        // download rows, unlike the one from searchSheetOpener.
        sheet.channelsOnly = true;
        YouTubeSearchSheet* shown = YouTubeSearchSheet::show(context, query, std::move(sheet));
        shown->searchField()->setFocus(Qt::OtherFocusReason);
    };
    inputs.recentSearches = sheetRecent;
    inputs.feeds = container.readShared(youtubeExploreFeedsProvider);
    inputs.autocomplete = container.readShared(youtubeAutocompleteProvider);
    inputs.presetChip = activePresetChipFactory(container, librarySaveLocationHookOf(container));
    // A plain address, so the screen must be gone before the analytics service is.
    AnalyticsService* analytics = &container.read(analyticsServiceProvider);
    inputs.track = [analytics](QString event, QVariantMap data) { analytics->track(event, data); };
    return new YouTubeExploreScreen(container.readShared(youtubeExploreProvider), std::move(inputs), parent);
}

// The returned opener owns copies of all it uses and can be kept after this call. The lookups
// happen once, here; per opening only the search is made anew and the caller's chosen callback is
// passed in.
std::function<void(QWidget* context, QString words, std::function<void(QString url)> chosen)>
searchSheetOpener(ProviderContainer& container)
{
    const YouTubeSearchNotifierFactory searches = container.read(youtubeSearchDialogProvider);
    std::shared_ptr<ChannelSubscriptionNotifier> notifier = container.readShared(channelSubscriptionNotifierProvider);
    const ChannelSubscribedLookup isFollowed = container.read(isChannelSubscribedProvider);
    const QList<YouTubeSearchSheet::PlatformPane> authors = authorSearchPanes(container);
    std::shared_ptr<const YouTubeResultDownloads> rows = container.readShared(youtubeResultDownloadsProvider);
    const auto previews = searchPreviewWebViews(container.read(webViewEnvironmentServiceProvider));
    std::shared_ptr<RecentSearchesNotifier> recent = container.readShared(recentSearchesProvider);
    std::shared_ptr<YouTubeAutocompleteNotifier> autocomplete = container.readShared(youtubeAutocompleteProvider);
    return [searches, notifier, isFollowed, authors, rows, previews, recent, autocomplete](
               QWidget* context, QString words, std::function<void(QString url)> chosen) {
        YouTubeSearchSheet::Inputs inputs;
        inputs.recentSearches = recent;
        inputs.autocomplete = autocomplete;
        inputs.previewWebViews = previews;
        inputs.platforms = authors;
        inputs.downloads = rows;
        inputs.search = searches();
        inputs.onChosen = std::move(chosen);
        inputs.follow = [notifier](ChannelInfo info) { return exploreFollow(notifier, std::move(info)); };
        inputs.isFollowed = isFollowed;
        YouTubeSearchSheet::show(context, std::move(words), std::move(inputs));
    };
}

} // namespace tarvo
