/*
 * Wires the browser page to the download queue, the settings, the extraction history and the
 * sign-in dialog. A pick in the sniff panel goes through a shared slot to the download flow, which
 * works through a bundle of callbacks: analysis, choice of quality, start and remembering. The
 * panel has to exist before the page and the page before the flow, so the slot is filled last.
 * Callbacks hold their services either shared, to keep them alive, or weak, to fall silent once
 * they are gone. Several also keep a plain pointer to the container, which must therefore outlive
 * the page.
 */
#include "shell/browser_composition.h"
#include "core/auth/presentation/platform_login_dialog.h"
#include "core/services/web_view_environment_providers.h"

#include <QApplication>
#include "features/settings/presentation/providers/proxy_route_providers.h"

#include "features/browser/presentation/browser_screen/browser_screen.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/downloads/presentation/providers/download_referer_providers.h"
#include "shell/browser_companion_destination.h"
#include "shell/browser_download_start_composition.h"
#include "features/downloads/presentation/providers/downloads_notifier.h"
#include "features/downloads/presentation/providers/extraction_providers.h"
#include "features/home/presentation/providers/download_row_actions.h"

#include "core/logging/app_logger.h"
#include "core/services/browser_preferences.h"
#include "features/browser/presentation/providers/browser_media_providers.h"
#include "core/utils/platform_detector.h"
#include "core/widgets/app_snack_bar.h"
#include "features/browser/domain/entities/browser_download_decision.h"
#include "core/navigation/navigation_notifier.h"
#include "features/browser/presentation/providers/browser_download_providers.h"
#include "features/downloads/domain/rules/adaptive_segment_service.h"
#include "features/downloads/domain/rules/download_path_suggestion_service.h"
#include "features/downloads/domain/entities/download_config_request.h"
#include "features/downloads/presentation/providers/download_start_providers.h"
#include "features/downloads/presentation/providers/extraction_history_notifier.h"
#include "features/downloads/domain/rules/platform_preference_resolution.h"
#include "features/downloads/presentation/widgets/quick_download_sheet.h"
#include "features/downloads/domain/entities/preset_download_config.h"
#include "features/home/presentation/providers/home_start_roads.h"
#include "features/settings/domain/entities/settings_enums.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/settings/presentation/providers/platform_preferences_notifier.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "features/settings/presentation/providers/speed_limit_resolver.h"
#include "shell/home_screen_composition.h"
#include "shell/tiktok_profile_composition.h"
#include "features/source_analysis/domain/entities/tiktok_profile_qualities.h"
#include "core/network/proxy_configuration.h"
#include "core/binaries/binary_providers.h"
#include "core/services/backend_providers.h"

#include <QDir>
#include <QPointer>

namespace tarvo {

namespace {

// The queue's list now, and its changes, for as long as the queue lives.
std::function<DownloadList()> browserDownloadsOf(std::weak_ptr<DownloadsNotifier> weak)
{
    return [weak]() -> DownloadList {
        // The queue is locked anew at each call, so the caller gets the list of that moment, or an
        // empty one after the queue has gone.
        const auto holder = weak.lock();
        return holder ? holder->state().downloads : DownloadList();
    };
}

std::function<void(QObject*, std::function<void()>)> browserDownloadWatchOf(std::weak_ptr<DownloadsNotifier> weak)
{
    return [weak](QObject* receiver, std::function<void()> callback) {
        // The connection ends with the receiver or the queue, whichever goes first. If the queue
        // is already gone, nothing is connected and the callback never runs.
        if (const auto holder = weak.lock())
            QObject::connect(holder.get(), &DownloadsNotifier::stateChanged, receiver, [callback](const DownloadsState&) { callback(); });
    };
}

// The sniff panel's card actions on the queue and the download list's own open and reveal.
MediaSniffPanelServices browserPanelServices(ProviderContainer& container)
{
    MediaSniffPanelServices services;
    std::shared_ptr<DownloadsNotifier> downloads = container.readShared(downloadsNotifierProvider);
    // The panel's callbacks get only this weak pointer, so an open panel does not prolong the
    // queue's life; the shared pointer above ends with this function.
    std::weak_ptr<DownloadsNotifier> weak = downloads;
    services.extraction = &container.read(extractionProvider);
    services.progress = &container.read(downloadProgressRegistryProvider);
    services.downloads = browserDownloadsOf(weak);
    services.watchDownloads = browserDownloadWatchOf(weak);
    services.retry = [weak](qint64 id) {
        // The retry runs on its own and its result is ignored. With the queue as context, the
        // empty continuation is not called after the queue is destroyed.
        if (const auto holder = weak.lock())
            QCoro::connect(holder->retries().retryDownload(id), holder.get(), [] {});
    };
    services.openPlayer = downloadRowAction(weak, DownloadRowAction::open, DownloadRowQueueReach::listOnly);
    services.openFolder = downloadRowAction(weak, DownloadRowAction::reveal, DownloadRowQueueReach::listOnly);
    return services;
}


// Free coroutines, so that they own what they read.
QCoro::Task<std::optional<VideoInfo>> browserCachedAnalysis(std::shared_ptr<ExtractionHistoryNotifier> history, QString url)
{
    QCoro::Task<std::optional<VideoInfo>> lookup = history->getCachedAsync(url);
    co_return co_await lookup;
}

// The sheet's "remember for this platform" as the platform's choice; its "save as default" is
// the sheet's own business.
PlatformQualityPreference browserRememberedChoice(const DownloadConfig& config)
{
    PlatformQualityPreference choice = platformChoiceOfSheet(config);
    // These three fields come straight from the sheet's config and replace whatever the base
    // choice holds for them, including with an unset file type.
    choice.fileType = config.fileType;
    choice.qualityIntent = config.qualityIntent;
    choice.qualityTarget = config.qualityTarget;
    return choice;
}

// A TikTok post's outputs as the TikTok download profile picks them: asked for in the post dialog
// in manual mode, else the saved profile.
QCoro::Task<std::optional<BrowserTikTokOutputs>> browserTikTokOutputs(
    std::function<QCoro::Task<std::optional<TikTokDownloadOptions>>(QWidget*, QString, bool)> chooser,
    std::function<QCoro::Task<bool>(VideoInfo, TikTokDownloadOptions, int, DownloadCallContext,
                                    std::function<QCoro::Task<bool>(DownloadCallContext)>)>
        organizer,
    std::shared_ptr<ActivePresetController> preset, QPointer<QWidget> context, VideoInfo info)
{
    // Manual mode is read once, as the choice begins; switching it while the chooser is waiting
    // does not change this post.
    QCoro::Task<std::optional<TikTokDownloadOptions>> choosing = chooser(context, info.url, preset->state().useManualMode);
    const std::optional<TikTokDownloadOptions> profile = co_await choosing;
    // No profile means no outputs at all, so the caller can tell this from a result that carries a
    // list of qualities.
    if (!profile)
        co_return std::nullopt;
    BrowserTikTokOutputs outputs;
    outputs.qualities = selectTikTokProfileQualities(info, *profile);
    // Every output starts alike, with nothing remembered or saved and no format options of its own.
    outputs.config.selectedQualities = outputs.qualities;
    outputs.config.qualityIntent = DownloadQualityIntent::recommended;
    outputs.config.savePathOverride = profile->saveLocation;
    const int count = int(outputs.qualities.size());
    // The profile, the post's info and the count are captured by value because the flow may call
    // this long after the coroutine has ended. Three selected qualities, for example, make the
    // count 3, and the organizer still gets 3 when it runs later.
    outputs.organize = [organizer, profile = *profile, info, count](DownloadCallContext post,
                                                                   std::function<QCoro::Task<bool>(DownloadCallContext)> start) {
        return organizer(info, profile, count, std::move(post), std::move(start));
    };
    co_return outputs;
}

QCoro::Task<bool> browserFfmpegPresent(std::shared_ptr<AsyncValue<bool>> check)
{
    // The check is a parameter taken by value, so the coroutine's frame shares ownership of it
    // until the answer arrives.
    QCoro::Task<bool> answer = check->get();
    co_return co_await answer;
}

// The download flow of picked items: the shared analysis slot, the extraction history, the quick
// download sheet, the platforms' remembered choices and the start use case.
BrowserDownloadServices browserDownloadServices(ProviderContainer& container, BrowserDestination* destination)
{
    BrowserDownloadServices services;
    ProviderContainer* root = &container;
    // A guarded pointer, since the callbacks below can run after the page has been closed.
    QPointer<QWidget> context(destination);
    services.extraction = &container.read(extractionProvider);
    services.referers = container.readShared(downloadRefererMemoryProvider);
    std::shared_ptr<ExtractionHistoryNotifier> history = container.readShared(extractionHistoryProvider);
    services.cachedAnalysis = [history](QString url) { return browserCachedAnalysis(history, std::move(url)); };
    services.rememberAnalysis = [history](VideoInfo info) {
        // The address is copied out first: moving the info in the same call could empty its url
        // before the other argument is read.
        const QString url = info.url;
        QCoro::connect(history->addExtraction(url, std::move(info)), history.get(), [] {});
    };
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    services.analysisRequest = [settings, root](QString url) -> QCoro::Task<ExtractionStartRequest> {
        ExtractionStartRequest request;
        request.url = std::move(url);
        fillHomeAnalysisSources(request, settings->state(), [root] { return extractionCookieSourcesOf(*root); });
        // The outer lambda is deliberately no coroutine. A coroutine lambda finds its captures in
        // the closure object, which may be gone by the time it resumes; here the captures are used
        // up before the task exists, and the inner lambda captures nothing and owns the request as
        // its parameter.
        return [](ExtractionStartRequest ready) -> QCoro::Task<ExtractionStartRequest> { co_return ready; }(std::move(request));
    };
    std::shared_ptr<PlatformPreferencesNotifier> saved = container.readShared(platformPreferencesProvider);
    services.rememberedQuality = [saved](const VideoInfo& info) {
        // The platform is detected from the address of the analysed video, so each platform's
        // remembered choice applies only to its own videos.
        return savedChoiceQuality(saved->getPreference(PlatformDetector::detectPlatform(info.url)), info);
    };
    services.rememberedConfig = [saved](const VideoInfo& info, const Quality& quality) -> std::optional<DownloadConfig> {
        const std::optional<PlatformQualityPreference> preference =
            saved->getPreference(PlatformDetector::detectPlatform(info.url));
        // Without a saved preference there is no config either, which is different from a config
        // with default values.
        return preference ? buildConfigFromPreference(*preference, quality) : std::nullopt;
    };
    const QuickSheetServices sheetServices = quickSheetServicesOf(container);
    services.chooseConfig = [sheetServices](QWidget* parent, VideoInfo info) {
        // Platform and address are both read before the info is moved into the sheet; after the
        // move its url can no longer be relied on.
        const VideoPlatform platform = PlatformDetector::detectPlatform(info.url);
        const QString source = info.url;
        return QuickDownloadSheet::show(parent, std::move(info), platform, sheetServices(), std::nullopt, 0, source);
    };
    std::shared_ptr<DownloadsNotifier> queue = container.readShared(downloadsNotifierProvider);
    services.start = browserQualityStartOf(container, context);
    services.startInContext = browserQualityStartInContextOf(container, context);
    services.rememberChoice = [saved, settings](const DownloadConfig& config, VideoPlatform platform, const Quality& quality) {
        // The two choices are independent, so one confirmation can store the platform's
        // preference, the global defaults, both or neither. Both saves run on their own and this
        // callback returns without waiting for them.
        if (config.rememberForPlatform)
            QCoro::connect(saved->savePreference(platform, quality.qualityText, quality.mediaType, browserRememberedChoice(config)),
                           saved.get(), [] {});
        // Saving as default needs at least one override: a config with the box ticked but nothing
        // overridden leaves the settings alone.
        if (config.saveAsDefault && config.hasOverrides())
            QCoro::connect(saveBrowserChoiceAsDefault(settings, config), settings.get(), [] {});
    };
    services.downloads = browserDownloadsOf(queue);
    services.watchDownloads = browserDownloadWatchOf(queue);
    const HomeRecoveryServices recovery = homeRecoveryServicesOf(container);
    services.freshCookiesFile = recovery.freshCookiesFileForUrl;
    services.showLoginDialog = explainedLoginDialogOf(container, context);
    services.openMediaDetection = [root] {
        // The setting is switched on in a task of its own, and the panel is opened right after the
        // call without waiting for that task's end.
        QCoro::connect(root->read(mediaSniffingEnabledProvider).setValue(true), &root->read(mediaSniffingEnabledProvider), [] {});
        root->read(sniffPanelOpenProvider).set(true);
    };
    std::shared_ptr<SettingsNotifier> routeSettings = settings;
    // The resolver is obtained once, but the route is captured at each call.
    services.captureRoute = [proxies = sharedProxyResolverOf(container)] { return captureProxyRoute(proxies); };
    services.landing = browserTargetLandingOf(container);
    std::weak_ptr<AnalyticsService> analytics = container.readShared(analyticsServiceProvider);
    services.track = [analytics](const QString& event, const QVariantMap& properties) {
        // The service is held weakly, so an event that comes after its end is dropped.
        if (const auto service = analytics.lock())
            service->track(event, properties);
    };
    services.policySettings = [routeSettings] {
        // The settings are read at each call rather than copied here, so a change made while the
        // browser is open counts from the next call on.
        const SettingsState& s = routeSettings->state();
        return std::make_pair(s.subtitlesEnabled, s.containerFormatPreference);
    };
    // The check object is shared with the container, and its answer is asked for only when the
    // flow needs it.
    std::shared_ptr<AsyncValue<bool>> ffmpegCheck = container.readShared(binaryAvailableProvider(BinaryType::ffmpeg));
    services.ffmpegAvailable = [ffmpegCheck] { return browserFfmpegPresent(ffmpegCheck); };
    auto chooser = homeTikTokProfileChooser(container);
    auto organizer = homeTikTokPostOrganizer(container);
    std::shared_ptr<ActivePresetController> preset = container.readShared(activePresetProvider);
    services.tiktokOutputs = [chooser, organizer, preset](QWidget* parent, VideoInfo info) {
        return browserTikTokOutputs(chooser, organizer, preset, QPointer<QWidget>(parent), std::move(info));
    };
    QPointer<BrowserDestination> shown(destination);
    services.setShowingDialog = [shown](bool showing) {
        // Both the page and its screen can be missing when a dialog opens or closes; the notice is
        // then dropped.
        if (shown && shown->screen())
            shown->screen()->setShowingDialog(showing);
    };
    return services;
}

// The answer to a pick while the flow's slot is still empty: a finished task with false, so the
// panel can await it like any other.
QCoro::Task<bool> browserFlowAbsent()
{
    co_return false;
}

} // namespace

QWidget* makeBrowserDestination(ProviderContainer& container, QWidget* parent)
{
    // When there is a launcher it is the whole destination: no panel, flow or download overlay is
    // built for it.
    if (QWidget* launcher = makeBrowserCompanionLauncher(container, parent))
        return launcher;
    // The panel's picks reach the flow, which needs the destination as its window.
    auto flow = std::make_shared<BrowserDownloadRoad>();
    MediaSniffPanelServices panel = browserPanelServices(container);
    // The lambda shares the slot, not its present content, which is still empty. It looks into the
    // slot at each pick and so finds the flow that is put there once the page exists. Capturing
    // the flow itself at this point would leave the panel with an empty function for good.
    panel.onDownloadTarget = [flow](BrowserDownloadTarget target) {
        return *flow ? (*flow)(std::move(target)) : browserFlowAbsent();
    };
    // The panel is moved into the page, so its callbacks have to be complete before this line.
    auto* destination = new BrowserDestination(container, std::move(panel), parent);
    *flow = makeBrowserDownloadFlow(browserDownloadServices(container, destination), destination);
    ProviderContainer* root = &container;
    addBrowserDownloadOverlay(container, *destination, [root] { root->read(navigationProvider).navigateToHome(); });
    return destination;
}

// The user picked an item, not a sign-in: the dialog first says what signing in does and keeps.
// An engine that cannot open throws to the flow.
std::function<QCoro::Task<bool>(VideoPlatform, QString)> explainedLoginDialogOf(ProviderContainer& container,
                                                                           QPointer<QWidget> context)
{
    WebViewEnvironmentService* environments = &container.read(webViewEnvironmentServiceProvider);
    // The refresh is put together once and copied into the returned function, which therefore does
    // not need the container reference later.
    const RemoteConfigRefresh refresh =
        remoteConfigRefresh(container.readShared(remoteConfigCacheServiceProvider), container.readShared(remoteConfigProvider));
    return [environments, refresh, context](VideoPlatform platform, QString loginUrl) {
        // The parent is chosen when the dialog opens: the given widget if it still lives, else the
        // window active at that moment, which can be null.
        return showPlatformLoginDialog(*environments, context ? context.data() : QApplication::activeWindow(),
                                       videoPlatformName(platform).toLower(), std::move(loginUrl), true, refresh);
    };
}

// Writes the sheet's overrides into the global settings one after another, each awaited before the
// next begins. Settings and config are taken by value, so they survive the suspensions even if the
// caller has gone. The guard repeats the caller's test, so a direct call with nothing to save also
// ends at once.
QCoro::Task<> saveBrowserChoiceAsDefault(std::shared_ptr<SettingsNotifier> settings, DownloadConfig config)
{
    if (!config.saveAsDefault || !config.hasOverrides())
        co_return;
    try {
        // A technical stream is not stored as the default selection, nor is a config without a
        // file type. The overrides below are still saved in both cases.
        if (config.fileType && config.qualityIntent != DownloadQualityIntent::technicalStream) {
            QCoro::Task<void> selecting =
                settings->updateDefaultDownloadSelection(*config.fileType, config.qualityIntent, config.qualityTarget);
            co_await selecting;
        }
        // From here on only the options that are set get written; an unset one leaves the user's
        // present default as it is.
        if (config.videoCodecPreference) {
            QCoro::Task<void> updating = settings->updateVideoCodecPreference(*config.videoCodecPreference);
            co_await updating;
        }
        if (config.audioCodecPreference) {
            QCoro::Task<void> updating = settings->updateAudioCodecPreference(*config.audioCodecPreference);
            co_await updating;
        }
        if (config.containerFormatOverride) {
            QCoro::Task<void> updating = settings->updateContainerFormatPreference(*config.containerFormatOverride);
            co_await updating;
        }
        if (config.fpsPreference) {
            QCoro::Task<void> updating = settings->updateFpsPreference(*config.fpsPreference);
            co_await updating;
        }
        if (config.maxResolution) {
            QCoro::Task<void> updating = settings->updateMaxResolution(*config.maxResolution);
            co_await updating;
        }
        // Reached only when none of the updates threw.
        appLogger().info(QStringLiteral("💾 [Browser] Saved format overrides as global defaults"));
    } catch (const std::exception& e) {
        // The first failure ends the sequence without undoing anything. If the audio codec update
        // throws, the selection and video codec saved before it stay, while container, frame rate
        // and resolution are skipped. The error is logged and not passed on, so a download is not
        // stopped by it.
        appLogger().error(QStringLiteral("Failed to save default download selection from browser: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace tarvo
