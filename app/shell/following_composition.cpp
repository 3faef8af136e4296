/*
 * Supplies following with its services and its workspace, and links it to whichever home screen is
 * current. bindFollowing registers the first two. publishFollowingAdmission places a manual and an
 * automatic road in a holder shared through the container, and withdrawFollowingAdmission clears
 * them again when called with the same owner. Code that admits a followed download goes through
 * that holder, so it needs no knowledge of the shell.
 */
#include "shell/following_composition.h"
#include "features/settings/presentation/providers/proxy_route_providers.h"

#include "core/auth/presentation/platform_login_dialog.h"
#include "core/desktop/desktop_service_providers.h"
#include "core/desktop/window_service.h"
#include "core/navigation/following_admission.h"
#include "features/floating_capture/presentation/providers/home_destination_interface.h"
#include "core/navigation/navigation_notifier.h"
#include "core/network/proxy_configuration.h"
#include "core/providers/provider_container.h"
#include "core/services/notification_center_service.h"
#include "core/services/web_view_environment_providers.h"
#include "core/utils/clock_provider.h"
#include "features/downloads/domain/repositories/cookie_files_for_urls.h"
#include "features/downloads/presentation/providers/download_engine_access.h"
#include "features/settings/presentation/providers/browser_cookie_arguments.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "features/youtube_channel/presentation/following_workspace/following_workspace.h"
#include "features/youtube_channel/presentation/providers/youtube_channel_providers.h"

#include <QPointer>
#include <QTimer>

namespace tarvo {

namespace {

// Either flag is enough, because the explore screen has a following tab too: with explore on and
// following off this is still true.
bool followingInThisBuild()
{
    return NavigationConstants::followingEnabled() || NavigationConstants::exploreEnabled();
}

} // namespace

void bindFollowing(ProviderContainer& container)
{
    container.overrideWith(followingServicesProvider, [](ProviderRef& ref) {
        auto services = std::make_shared<FollowingServices>();
        // Closures that capture root look their providers up when called, so they see the current
        // preset and windows, but they must not run after the container is destroyed.
        ProviderContainer* root = &ref.container();
        services->clock = ref.readShared(clockProvider);
        std::shared_ptr<CookieFilesForUrls> cookieFiles = ref.readShared(cookiesFileForUrlProvider);
        services->cookies.fileForUrl = [cookieFiles](QString url) { return cookieFiles->read(url); };
        services->cookies.browser = [root] { return keptBrowserCookieArgumentOf(*root); };
        services->dropCookieFile = [cookieFiles](QString url) { cookieFiles->invalidate(url); };
        services->galleryDl = galleryDlDataSourceOf(ref);
        // The notifier is captured rather than its values, so a changed download path or switch
        // counts from the next call without building the services again.
        std::shared_ptr<SettingsNotifier> settings = ref.readShared(settingsProvider);
        services->proxyUrl = sharedProxyResolverOf(ref);
        services->desktopNotificationsEnabled = [settings] { return settings->state().notificationsEnabled; };
        services->downloadPath = [settings] { return settings->state().downloadPath; };
        services->autoStartDownloads = [settings] { return settings->state().autoStartDownloads; };
        services->activePreset = [root] {
            const ActivePresetState& state = root->read(activePresetProvider).state();
            return FollowingServices::PresetChoice{state.presetId, state.config, state.useManualMode};
        };
        services->showDesktopNotice = [root](QString title, QString body, std::function<void()> onOpen) {
            return root->read(notificationServiceProvider)
                .showIdentified(QStringLiteral("following-new-uploads"), title, body, std::move(onOpen));
        };
        services->openFollowing = [root](std::optional<qint64> sourceRowId) {
            // The selection is set before the tab is shown, so the following screen already finds
            // the wanted source when it opens. A nullopt is passed on as well and replaces an
            // earlier selection.
            root->read(selectedSubscriptionIdProvider).set(sourceRowId);
            root->read(navigationProvider).navigateToTab(destination::following);
            if (QWidget* window = WindowService::window()) {
                window->showNormal();
                QPointer<QWidget> shown(window);
                // Raising waits for the next turn of the event loop, after showNormal has been
                // processed. The window may be deleted in between, hence the guarded pointer.
                QTimer::singleShot(0, window, [shown] {
                    if (shown) {
                        shown->raise();
                        shown->activateWindow();
                    }
                });
            }
        };
        services->notificationCenter = ref.readShared(notificationCenterServiceProvider);
        services->signIn = [environments = &ref.read(webViewEnvironmentServiceProvider),
                            refresh = remoteConfigRefresh(ref.readShared(remoteConfigCacheServiceProvider),
                                                          ref.readShared(remoteConfigProvider))](QWidget* context, QString platform,
                                                                                                 QString loginUrl) {
            // The explanation step is fixed to off here, whereas the search sheet lets its caller
            // decide.
            return showPlatformLoginDialog(*environments, context, platform, loginUrl, false, refresh);
        };
        return services;
    });
    container.overrideWith(followingWorkspaceFactoryProvider, [](ProviderRef& ref) {
        ProviderContainer* root = &ref.container();
        return std::make_shared<FollowingWorkspaceFactory>([root](FollowingWorkspaceHost host, QWidget* parent) -> QWidget* {
            // Checked when a workspace is asked for, not at binding: the factory exists in each
            // build, and its callers must accept nullptr.
            if (!followingInThisBuild())
                return nullptr;
            return new FollowingWorkspace(*root, std::move(host), parent);
        });
    });
}

namespace {

// The roads a shell published, each naming the shell it belongs to: a shell that goes takes only
// its own roads away, never those a newer shell published meanwhile.
struct ShellFollowingManualRoad {
    // Identifies the publishing shell for withdrawFollowingAdmission; the road itself does not
    // consult it.
    QPointer<QObject> owner;
    std::function<HomeDestination*()> home;
    QCoro::Task<std::optional<qint64>> operator()(QString url) const
    {
        // Members are read only before the wait. Withdrawing the road destroys this object,
        // possibly while an admission is still running, so nothing after the co_await may use
        // them.
        HomeDestination* screen = home();
        if (!screen)
            co_return std::nullopt;
        QCoro::Task<std::optional<qint64>> admitting = screen->admitFollowingDownload(url);
        co_return co_await admitting;
    }
};

// The same contract as the manual road, including nullopt without a home screen, but it takes a
// whole request and uses the home screen's automatic admission.
struct ShellFollowingAutomaticRoad {
    QPointer<QObject> owner;
    std::function<HomeDestination*()> home;
    QCoro::Task<std::optional<qint64>> operator()(FollowingAdmissionRequest request) const
    {
        HomeDestination* screen = home();
        if (!screen)
            co_return std::nullopt;
        QCoro::Task<std::optional<qint64>> admitting = screen->admitFollowingDownloadAutomatically(request);
        co_return co_await admitting;
    }
};

} // namespace

// The roads are not yet in place when this returns; they appear on the next turn of the event
// loop. The owner is the timer's context, so if it is destroyed first, nothing is published. A
// later shell simply overwrites the roads of an earlier one.
void publishFollowingAdmission(ProviderContainer& container, QObject* owner, std::function<HomeDestination*()> home)
{
    if (!followingInThisBuild())
        return;
    std::shared_ptr<FollowingAdmissionRoads> roads = container.readShared(followingAutoAdmissionProvider);
    // Only a shell that still stands publishes.
    QTimer::singleShot(0, owner, [roads, owner, home] {
        // The structs are stored directly because std::function::target finds only the exact
        // stored type. Wrapped in a lambda, a road could no longer be recognised and withdrawn.
        roads->manual = ShellFollowingManualRoad{owner, home};
        roads->automatic = ShellFollowingAutomaticRoad{owner, home};
    });
}

// Must run while the owner is still a live QObject: its destructor clears the guarded pointers,
// after which the comparison no longer matches.
void withdrawFollowingAdmission(ProviderContainer& container, const QObject* owner)
{
    // Reading the provider would create the holder just to empty it.
    if (!container.exists(followingAutoAdmissionProvider))
        return;
    // Without roads the followed-channel scan leaves its items waiting for the next shell; roads
    // that answer "none" would fail each of them.
    FollowingAdmissionRoads& roads = container.read(followingAutoAdmissionProvider);
    // If shell A publishes, then shell B, and A withdraws, the stored owner is B, so the road
    // stays. The two roads are tested separately.
    if (const auto* manual = roads.manual.target<ShellFollowingManualRoad>(); manual && manual->owner.data() == owner)
        roads.manual = {};
    if (const auto* automatic = roads.automatic.target<ShellFollowingAutomaticRoad>(); automatic && automatic->owner.data() == owner)
        roads.automatic = {};
}

} // namespace tarvo
