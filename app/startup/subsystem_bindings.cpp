#include "startup/subsystem_bindings.h"

#include "features/downloads/presentation/providers/download_start_providers.h"
#include "features/downloads/domain/repositories/lan_transfer_service.h"
#include "features/downloads/presentation/providers/download_dialogs.h"
#include "features/library/presentation/providers/library_providers.h"
#include "core/auth/presentation/cookie_management_screen.h"
#include "core/auth/presentation/platform_login_dialog.h"
#include "core/services/web_view_environment_providers.h"
#include "core/navigation/browser_navigation_request.h"
#include "core/widgets/image_cache_providers.h"
#include "core/navigation/browser_open_coordinator.h"
#include "core/navigation/full_page_navigator.h"
#include "core/config/brand_config.h"
#include "core/providers/provider_container.h"
#include "features/browser/data/browser_data_providers.h"
#include "features/browser/data/handoff/browser_vault_providers.h"
#include "features/home/presentation/header/download_login_providers.h"
#include "core/desktop/window_service.h"
#include "core/navigation/navigation_notifier.h"
#include "features/floating_capture/data/clipboard_monitor_service.h"
#include "features/floating_capture/presentation/capture_download_coordinator.h"
#include "features/floating_capture/presentation/providers/floating_capture_providers.h"
#include "features/home/presentation/providers/home_header_providers.h"
#include "features/downloads/data/cache/extraction_cache_service.h"
#include "core/database/app_database.h"
#include "features/settings/data/browser_cookie_import_service.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/player/data/watch_progress_service.h"
#include "features/library/presentation/providers/library_providers.h"
#include "features/player/presentation/providers/player_providers.h"
#include "core/navigation/studio_launch_request.h"
#include "features/converter/presentation/providers/conversion_queue_provider.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "features/settings/presentation/providers/settings_hooks.h"
#include "features/vault/presentation/vault_gate_impl.h"
#include "features/vault/presentation/vault_providers.h"
#include "features/downloads/data/datasources/yt_dlp_workspace.h"
#include "features/youtube_playlist/presentation/providers/youtube_playlist_providers.h"
#include "shell/explore_composition.h"
#include "shell/following_composition.h"
#include "shell/library_composition.h"
#include "startup/player_screens_composition.h"
#include "shell/subsystem_slots.h"
#include "shell/support_composition.h"
#include "features/support/presentation/providers/support_providers.h"
#include "startup/app_update_checks.h"
#include "startup/browser_companion_composition.h"
#include "startup/source_execution_composition.h"
#include "startup/converter_bindings.h"
#include "startup/capture_download_composition.h"
#include "startup/link_preview_composition.h"
#include "startup/startup_providers.h"
#include "startup/startup_subsystems.h"
#include "startup/youtube_browser_recovery_composition.h"
#include "features/browser/presentation/providers/youtube_browser_recovery_launcher.h"

#include <QWidget>
#include <QFileInfo>

namespace tarvo {

namespace {

// An interface no subsystem of this build fills yet.
template <class Interface>
std::shared_ptr<Interface> nullBinding()
{
    return nullptr;
}

// A menu entry no subsystem of this build offers yet.
template <class Entry>
Entry nullEntry()
{
    return {};
}

// Sending to another device, offered only while a transfer service is bound; choosing it asks for
// the service again, so that one gone meanwhile opens nothing.
std::function<QCoro::Task<>(QWidget*, QList<qint64>)> sendToDeviceEntry(ProviderContainer& root)
{
    if (!root.readShared(lanTransferServiceProvider))
        return nullEntry<std::function<QCoro::Task<>(QWidget*, QList<qint64>)>>();
    ProviderContainer* container = &root;
    return [container](QWidget* context, QList<qint64> ids) -> QCoro::Task<> {
        std::shared_ptr<LanTransferService> service = container->readShared(lanTransferServiceProvider);
        QCoro::Task<> sending = showLanTransferDialog(context, std::move(ids), std::move(service));
        co_await sending;
    };
}

// The settings screen's view of the link-analysis file cache; the service is read when used, so a
// cleared cache is read anew.
class AnalysisCacheSettings : public SettingsCacheBinding {
public:
    explicit AnalysisCacheSettings(ProviderContainer& container) : m_container(container) {}
    QCoro::Task<void> load() override
    {
        // Reading the service creates it; a failure to create it is the card's failed state.
        auto service = m_container.readShared(extractionCacheServiceProvider);
        Q_UNUSED(service);
        co_return;
    }
    QCoro::Task<qint64> size() override
    {
        auto service = m_container.readShared(extractionCacheServiceProvider);
        QCoro::Task<qint64> sizing = service->getCacheSize();
        co_return co_await sizing;
    }
    QCoro::Task<int> entryCount() override
    {
        auto service = m_container.readShared(extractionCacheServiceProvider);
        QCoro::Task<int> counting = service->getEntryCount();
        co_return co_await counting;
    }
    QString formatSize(qint64 bytes) const override { return ExtractionCacheService::formatSize(bytes); }
    QCoro::Task<void> clear() override
    {
        auto service = m_container.readShared(extractionCacheServiceProvider);
        QCoro::Task<void> clearing = service->clear();
        co_await clearing;
        m_container.invalidate(extractionCacheServiceProvider);
    }

private:
    ProviderContainer& m_container;
};

// Straight to the platform's page: the user asked to sign in from the failed download, so no
// explanation comes first. An engine that cannot open (no display, a broken profile) throws to the
// flow, which tells the user why.
QCoro::Task<bool> signInForDownload(WebViewEnvironmentService* environments, QWidget* context, QString loginUrl,
                                    VideoPlatform platform, RemoteConfigRefresh refreshRemoteConfig)
{
    QCoro::Task<bool> dialog = showPlatformLoginDialog(*environments, context, videoPlatformName(platform).toLower(),
                                                       std::move(loginUrl), false, std::move(refreshRemoteConfig));
    co_return co_await dialog;
}

// The player's hardware-decoding switch as the settings screen's player row shows it.
class HardwareDecodeSettings : public SettingsToggleBinding {
public:
    explicit HardwareDecodeSettings(std::shared_ptr<HardwareDecodeNotifier> notifier) : m_notifier(std::move(notifier)) {}
    bool value() const override { return m_notifier->state(); }
    QCoro::Task<void> setValue(bool value) override
    {
        QCoro::Task<> setting = m_notifier->set(value);
        co_await setting;
    }

private:
    std::shared_ptr<HardwareDecodeNotifier> m_notifier;
};

// The player's watch fractions, read from its service when first asked, so that binding them does
// not open the download repository the service marks watched downloads in.
class LazyWatchFractions : public WatchProgressSource {
public:
    explicit LazyWatchFractions(ProviderContainer& container) : m_container(container) {}
    double watchFraction(qint64 downloadId) const override
    {
        return m_container.read(watchProgressServiceProvider).watchFraction(downloadId);
    }

private:
    ProviderContainer& m_container;
};

// The vault as the home start and the download queue reach it.
void bindVaultAccess(ProviderContainer& container)
{
    container.overrideWith(vaultGateProvider, [](ProviderRef& ref) { return std::make_shared<VaultGateImpl>(ref.container()); });
    // The engines' workspaces the vault may clear, the cancel its reset stops downloads with, and
    // the browser hand-off's stored request details and session cookies its reset deletes.
    container.overrideWith(vaultEnvironmentProvider, [](ProviderRef& ref) {
        ProviderContainer* root = &ref.container();
        auto environment = std::make_shared<VaultEnvironment>();
        environment->engineTempRoot = YtDlpWorkspace::root();
        environment->stopDownload = [root](qint64 downloadId) -> QCoro::Task<bool> {
            QCoro::Task<Result<void>> cancelling = root->read(downloadEngineControlProvider).cancelDownload(downloadId);
            const Result<void> cancelled = co_await cancelling;
            co_return cancelled.isSuccess();
        };
        environment->deleteDirectRequestSecrets = [root](qint64 downloadId) -> QCoro::Task<bool> {
            std::shared_ptr<BrowserDirectRequestVault> vault = root->readShared(browserDirectRequestVaultProvider);
            QCoro::Task<bool> deleting = vault->deleteForVaultReset(downloadId);
            co_return co_await deleting;
        };
        environment->deleteIntentSecrets = [root](QString intentId) -> QCoro::Task<bool> {
            std::shared_ptr<BrowserSessionCookieVault> vault = root->readShared(browserSessionCookieVaultProvider);
            QCoro::Task<bool> deleting = vault->deleteForVaultReset(intentId);
            co_return co_await deleting;
        };
        // A moved download's picture leaves the image cache that the download rows load it through.
        environment->evictCachedImage = [images = &ref.read(imageCacheProvider)](const QString& address) { images->remove(address); };
        return environment;
    });
}

// The floating capture: the runner's clipboard watcher for every consumer (the home screen's
// radar too), the home screen's link previews for the popup, and the main window's answers to
// the popup's actions (parked for the shell and the home screen to take).
void bindFloatingCapture(ProviderContainer& container)
{
    container.overrideWith(clipboardMonitorServiceProvider, [](ProviderRef& ref) -> std::shared_ptr<ClipboardMonitor> {
        return ref.readShared(nativeClipboardMonitorProvider);
    });
    bindLinkPreviews(container);
    bindCaptureSideEffects(container);
    // The popup's downloads, watched through every change of the download list for their outcome.
    container.overrideWith(captureDownloadCoordinatorProvider, [](ProviderRef& ref) {
        auto coordinator = std::make_shared<CaptureDownloadCoordinator>(captureDownloadServicesOf(ref.container()));
        std::shared_ptr<DownloadsNotifier> queue = ref.readShared(downloadsNotifierProvider);
        auto previous = std::make_shared<std::optional<DownloadList>>(queue->state().downloads);
        CaptureDownloadCoordinator* raw = coordinator.get();
        QObject::connect(queue.get(), &DownloadsNotifier::stateChanged, raw, [raw, previous](const DownloadsState& state) {
            if (*previous && (*previous)->sharesSpineWith(state.downloads))
                return;
            raw->handleDownloadsStateChange(*previous, state.downloads);
            *previous = state.downloads;
        });
        return coordinator;
    });
}

// The conversion queue asks for the notification switch each time a job ends.
void bindConversionSettings(ProviderContainer& container)
{
    container.overrideWith(conversionQueueSettingsProvider, [](ProviderRef& ref) {
        auto settings = std::make_shared<ConversionQueueSettings>();
        const std::shared_ptr<SettingsNotifier> notifier = ref.readShared(settingsProvider);
        settings->notificationsEnabled = [notifier] { return notifier->state().notificationsEnabled; };
        return settings;
    });

    bindConversionAccess(container);
}

// Settings rows of other subsystems; a row shows once its binding is set.
void bindSettingsRows(ProviderContainer& container)
{
    container.overrideWith(settingsExtensionsProvider, [](ProviderRef& ref) {
        auto rows = std::make_shared<SettingsExtensions>();
        rows->hardwareDecode = std::make_shared<HardwareDecodeSettings>(ref.readShared(hardwareDecodeEnabledProvider));
        rows->floatingCaptureCard = [root = &ref.container()] { return makeFloatingCaptureSettingsCard(*root); };
        if (BrandConfig::current().keepsLibrary()) {
            rows->playlistSuggestions = playlistSuggestionsSetting(ref.container());
            rows->confirmDownloadFolder = libraryDownloadFolderConfirmation(ref.container());
        }
        rows->qualityFallback = nullBinding<SettingsToggleBinding>();     // the settings screen keeps its own row
        rows->studioOutput = studioOutputSetting(ref);
        rows->analysisCache = std::make_shared<AnalysisCacheSettings>(ref.container());
        std::weak_ptr<BrowserHistoryService> history = ref.readShared(browserHistoryServiceProvider);
        std::weak_ptr<BrowserBookmarkService> bookmarks = ref.readShared(browserBookmarkServiceProvider);
        rows->browsingData = std::make_shared<SettingsBrowsingData>(SettingsBrowsingData{
            [history] {
                if (const auto list = history.lock())
                    list->clearAll();
            },
            [bookmarks] {
                if (const auto list = bookmarks.lock())
                    list->clearAll();
            },
            [pages = ref.readShared(fullPageNavigatorProvider), environments = &ref.read(webViewEnvironmentServiceProvider),
             refresh = remoteConfigRefresh(ref.readShared(remoteConfigCacheServiceProvider), ref.readShared(remoteConfigProvider))] {
                pages->push(new CookieManagementScreen(*environments, nullptr, refresh));
            }});
        return rows;
    });
}

// The library brand files every start of the program into its confirmed root.
void bindLibraryFiling(ProviderContainer& container)
{
    if (BrandConfig::current().keepsLibrary())
        container.overrideWith(downloadStartDestinationsProvider, [](ProviderRef& ref) -> std::shared_ptr<DownloadStartDestinations> {
            return ref.readShared(libraryDownloadDestinationsProvider);
        });
}

// A sign-in for a download opens the platform's login dialog in the shared web-view profile.
void bindDownloadSignIn(ProviderContainer& container)
{
    container.overrideWith(downloadLoginDialogProvider, [](ProviderRef& ref) {
        WebViewEnvironmentService* environments = &ref.read(webViewEnvironmentServiceProvider);
        RemoteConfigRefresh refresh = remoteConfigRefresh(ref.readShared(remoteConfigCacheServiceProvider), ref.readShared(remoteConfigProvider));
        return std::make_shared<DownloadLoginDialog>([environments, refresh](QWidget* context, QString loginUrl, VideoPlatform platform) {
            return signInForDownload(environments, context, std::move(loginUrl), platform, refresh);
        });
    });
}

// The about screen's manual update check runs the application's own check.
void bindManualUpdateCheck(ProviderContainer& container)
{
    ProviderContainer* root = &container;
    container.overrideWithValue(settingsUpdateCheckProvider,
                                std::make_shared<SettingsUpdateCheck>(
                                    SettingsUpdateCheck{[root] { return AppUpdateChecks::checkForUpdatesNow(*root); }}));
}

// Row menus of the download list and grid: the entries of other subsystems. (The home
// feature's own dialogs, note, schedule and playlist, are added where the menus are composed.)
void bindDownloadMenuEntries(ProviderContainer& container)
{
    ProviderContainer* root = &container;
    container.overrideWith(downloadMenuEntriesProvider, [root](ProviderRef& ref) {
        auto entries = std::make_shared<DownloadItemMenuServices>();
        std::shared_ptr<PlaybackQueueNotifier> queue = ref.readShared(playbackQueueProvider);
        entries->playNext = [queue](DownloadEntity download) { queue->playNext(download); };
        entries->addToQueue = [queue](DownloadEntity download) { queue->addToQueue(download); };
        entries->openPlayer = [root](DownloadEntity download, QList<DownloadEntity> siblings) -> QCoro::Task<> {
            const std::shared_ptr<PlayerScreens> screens = root->readShared(playerScreensProvider);
            OpenPlayerOptions options;
            options.siblings = std::move(siblings);
            QCoro::Task<> opening = screens->openPlayerForDownload(std::move(download), std::move(options));
            co_await opening;
        };
        entries->replacePlayQueue = [queue](QList<DownloadEntity> downloads) { queue->setQueue(std::move(downloads)); };
        entries->seedPlayQueue = [queue](QList<DownloadEntity> downloads, int startIndex) {
            queue->setQueue(std::move(downloads), startIndex);
        };
        entries->routeToActiveOverlay = [root](DownloadEntity download) -> QCoro::Task<bool> {
            const std::shared_ptr<PlaybackCore> core = root->readShared(playbackCoreProvider);
            QCoro::Task<PlaybackSurfaceRouteOutcome> routing = core->routeToActiveOverlay(std::move(download), false);
            const PlaybackSurfaceRouteOutcome outcome = co_await routing;
            co_return outcome == PlaybackSurfaceRouteOutcome::routed || outcome == PlaybackSurfaceRouteOutcome::superseded;
        };
        entries->openPlayerScreen = [root](DownloadEntity download, bool video) -> QCoro::Task<> {
            const std::shared_ptr<PlayerScreens> screens = root->readShared(playerScreensProvider);
            PlayerScreenLaunch launch;
            launch.download = std::move(download);
            launch.autoPlay = true;
            QCoro::Task<std::optional<PlayerHandoffResult>> opening =
                video ? screens->openVideoPlayerScreen(std::move(launch)) : screens->openAudioPlayerScreen(std::move(launch));
            co_await opening;
        };
        entries->openImageViewer = [root](DownloadEntity start, QList<DownloadEntity> images) {
            root->read(playerScreensProvider).openImageViewerScreen(std::move(start), std::move(images));
        };
        bindStudioLaunchEntries(*root, *entries);
        entries->reportError = supportReportErrorEntry(*root);
        entries->openInBrowser = [root](QString url) { root->read(browserOpenCoordinatorProvider).openLater(url); };
        entries->openSourcePage = [root](QString url) -> QCoro::Task<> {
            const std::shared_ptr<BrowserOpenCoordinator> browser = root->readShared(browserOpenCoordinatorProvider);
            QCoro::Task<BrowserOpenResult> opening = browser->open(std::move(url));
            co_await opening;
        };
        entries->youtubeBrowserRecovery = [root](DownloadEntity download) {
            if (const auto& launch = root->read(youtubeBrowserRecoveryLauncherProvider).launch)
                launch(std::move(download));
        };
        entries->sendToDevice = sendToDeviceEntry(*root);
        return entries;
    });
}

// The player's full screens, raised over the shell as pages.
void bindPlayerScreens(ProviderContainer& container)
{
    container.overrideWith(playerScreensProvider, [](ProviderRef& ref) { return composePlayerScreens(ref.container()); });

    // The download list and history: the watch filter's progress comes from the player.
    container.overrideWith(playerDownloadRepositoryProvider,
                           [](ProviderRef& ref) { return ref.readShared(downloadRecordUpdatesProvider); });
    container.overrideWith(watchProgressProvider, [](ProviderRef& ref) {
        auto progress = std::make_shared<WatchProgressBinding>();
        ProviderContainer* root = &ref.container();
        progress->idsWithProgress = [root] { return root->read(watchProgressServiceProvider).downloadIdsWithProgress(); };
        progress->fractions = std::make_shared<LazyWatchFractions>(*root);
        return progress;
    });
}

// Playlist listings read the browser cookies the settings name.
void bindPlaylistListingCookies(ProviderContainer& container)
{
    container.overrideWith(playlistListingCookiesFromBrowserProvider, [](ProviderRef& ref) {
        return std::make_shared<std::optional<QString>>(ref.read(cookiesFromBrowserProvider));
    });
}

// A library move leaves alone the file the player has open.
void bindLibraryCurrentMedia(ProviderContainer& container)
{
    container.overrideWith(libraryCurrentMediaProvider, [](ProviderRef& ref) {
        ProviderContainer* root = &ref.container();
        return std::make_shared<std::function<std::optional<QString>()>>(
            [root] { return root->read(currentMediaProvider).value(); });
    });
}

} // namespace

void bindSubsystems(ProviderContainer& container, std::shared_ptr<StartupSubsystems> subsystems)
{
    // Start-up: the program's own steps (media engine, secondary windows, vault maintenance,
    // browser inbox, library recovery, floating capture, followed-channel poll).
    container.overrideWithValue(startupSubsystemsProvider, std::move(subsystems));

    bindVaultAccess(container);
    bindFloatingCapture(container);
    bindConversionSettings(container);
    bindSettingsRows(container);
    bindLibraryFiling(container);
    bindDownloadSignIn(container);
    bindManualUpdateCheck(container);
    // The support, companion and recovery roads the row menus offer.
    bindSupport(container);
    bindBrowserCompanion(container);
    bindYouTubeBrowserRecovery(container);
    bindDownloadMenuEntries(container);
    bindPlayerScreens(container);
    // The updater and the window's install consent read the executions through their repository.
    bindSourceExecutions(container);
    bindPlaylistListingCookies(container);
    // Followed channels: cookies, gallery-dl, proxy, notices and sign-in of the other subsystems.
    bindFollowing(container);
    bindExplore(container);
    bindLibraryCurrentMedia(container);

    // Bound where their screens are composed, and null there until their owners arrive: the
    // header's TikTok download profile (home_header_composition.cpp opens the advanced defaults
    // instead), the rating prompt
    // (home_screen_composition.cpp lowers the flag).
}

} // namespace tarvo
