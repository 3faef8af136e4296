/*
 * Supplies the capture popup with what it calls: analysis, the preset and saved choices, the
 * download start, and side effects on the main window, the file manager and notifications. A link
 * is analysed, a selection is made for it, and the start step turns the shared start's outcome
 * into a result with an optional notice. The lambdas hold shared pointers to notifiers and use
 * cases, or plain pointers into the container, which must therefore outlive them. Settings are
 * read at each call, not when the services are built.
 */
#include "startup/capture_download_composition.h"
#include "features/library/domain/repositories/library_start_gate.h"

#include "core/config/brand_config.h"
#include "core/desktop/desktop_service_providers.h"
#include "core/errors/app_exception.h"
#include "core/services/disk_space_service.h"
#include "core/desktop/window_service.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/navigation/navigation_notifier.h"
#include "features/floating_capture/presentation/providers/pending_capture_requests.h"
#include "core/process/process_helper.h"
#include "core/utils/platform_detector.h"
#include "features/downloads/data/link_analysis_providers.h"
#include "features/downloads/domain/rules/adaptive_segment_service.h"
#include "features/downloads/domain/rules/download_path_suggestion_service.h"
#include "features/downloads/domain/entities/download_config_request.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/downloads/presentation/providers/download_start_providers.h"
#include "features/downloads/presentation/providers/extraction_history_notifier.h"
#include "features/downloads/domain/rules/platform_preference_resolution.h"
#include "features/floating_capture/presentation/capture_lifecycle.h"
#include "features/floating_capture/presentation/providers/floating_capture_providers.h"
#include "features/downloads/domain/entities/preset_download_config.h"
#include "features/home/presentation/home/home_start_controller.h"
#include "features/library/presentation/providers/library_providers.h"
#include "features/settings/data/browser_cookie_import_service.h"
#include "features/settings/presentation/providers/browser_cookie_arguments.h"
#include "features/downloads/domain/repositories/cookie_files_for_urls.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/settings/presentation/providers/platform_preferences_notifier.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "features/settings/presentation/providers/speed_limit_resolver.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace tarvo {

namespace {

// A free coroutine, so that it owns what it reads.
QCoro::Task<Result<VideoInfo>> analyseForCapture(std::shared_ptr<ExtractVideoInfoUseCase> analysis,
                                                 std::shared_ptr<ExtractionHistoryNotifier> history,
                                                 std::shared_ptr<CookieFilesForUrls> cookieFiles, QString url,
                                                 ExtractVideoInfoOptions options, BrowserCookieArguments browsers)
{
    // A cached extraction ends the call here, before any cookie file is leased or the engine is
    // asked.
    QCoro::Task<std::optional<VideoInfo>> cached = history->getCachedAsync(url);
    if (std::optional<VideoInfo> info = co_await cached) {
        appLogger().info(QStringLiteral("[Capture] using cached extraction for: ") + info->title);
        co_return Result<VideoInfo>::success(*info);
    }
    // The signed-in session of the link, as home's analysis takes it; held until the analysis ends.
    std::shared_ptr<const CookieFileLease> lease;
    // Cookies are optional: without a reader, with an empty lease or after a failed read, the
    // analysis goes on without a cookie file. A read failure is logged at debug level and does not
    // reach the popup.
    if (cookieFiles) {
        try {
            QCoro::Task<std::shared_ptr<const CookieFileLease>> reading = cookieFiles->read(url);
            lease = co_await reading;
            if (lease)
                appLogger().info(QStringLiteral("[Capture] cookies found for background extraction"));
        } catch (const std::exception& e) {
            appLogger().debug(QStringLiteral("[Capture] no cookies for background extraction: ") + QString::fromUtf8(e.what()));
        }
    }
    // The path is valid for as long as the lease is held, so the lease stays a local of this
    // coroutine and outlives the analysis below.
    const std::optional<QString> cookiesFile = lease ? std::optional<QString>(lease->path()) : std::nullopt;
    // A cookie file takes the place of the chosen browser. With a lease the chosen browser is left
    // out and the fallback browsers are still passed on; without one all of them are.
    if (!cookiesFile)
        options.cookiesFromBrowser = std::move(browsers.chosen);
    options.cookiesFromBrowserFallback = std::move(browsers.fallback);
    // An empty chain leaves the option as the caller set it.
    if (!browsers.fallbackChain.isEmpty())
        options.cookiesFromBrowserFallbackChain = std::move(browsers.fallbackChain);
    const Result<VideoInfo> result = co_await analysis->call(url, cookiesFile, options);
    // Only a success enters the history. A failure is returned without being stored, so it cannot
    // be served as a cached result later.
    if (const VideoInfo* info = result.dataOrNull()) {
        QCoro::Task<void> storing = history->addExtraction(info->url, *info);
        co_await storing;
    }
    co_return result;
}

// The library brand's popup downloads land only in its confirmed root, filed where the library says.
using CaptureLibraryDestination = std::function<QCoro::Task<Result<LibraryStartDestination>>(QString)>;

// Widens the library's answer to the optional destination that the start use case expects. A
// success carries a filled destination; a failure keeps its original exception, so the start can
// report the library's own reason.
QCoro::Task<Result<std::optional<DownloadStartDestination>>> captureLibraryFiling(CaptureLibraryDestination library,
                                                                                  QString libraryRoot)
{
    QCoro::Task<Result<LibraryStartDestination>> resolving = library(std::move(libraryRoot));
    const Result<LibraryStartDestination> resolved = co_await resolving;
    if (resolved.isFailure())
        co_return Result<std::optional<DownloadStartDestination>>::failure(resolved.exceptionPtr());
    co_return Result<std::optional<DownloadStartDestination>>::success(resolved.dataOrThrow());
}

// Starts the popup's selection through the shared start use case and reduces the outcome to a
// download or a failure. Everything comes in by value, so the coroutine does not depend on the
// popup still being there when it resumes.
QCoro::Task<CaptureStartOutcome> startSelectionForCapture(std::shared_ptr<DownloadStarts> starts,
                                                          CaptureLibraryDestination library, SettingsState state,
                                                          std::optional<QString> proxyUrl, VideoInfo info,
                                                          CaptureSelection selection)
{
    DownloadStartChoices choices;
    choices.settings = std::move(state);
    choices.basePathOverride = selection.saveLocation;
    // The popup's operation took its route when it began: its analysis went the same way.
    choices.route = ProxyRouteSnapshot{std::move(proxyUrl)};
    // Never started paused: the popup promised a download now, whatever the automatic start says.
    choices.forceStartNow = true;
    // A file of known size needs room for itself and the reserve.
    choices.expectedSizeBytes = selection.quality.filesizeBytes;
    // The popup has its own wording for a full disk, so the text is passed along with the size
    // that the check needs.
    choices.insufficientSpaceText = l10n(QStringLiteral("floatingCapture.errorInsufficientDiskSpace"));
    // Without a library the function is empty and the destination stays unset. With one, the
    // download path is passed as the library root, and the two other arguments are not used.
    if (library)
        choices.destination = [library](QString downloadPath, std::optional<QString>, DownloadCallContext) {
            // The library function is copied into the called coroutine's frame, so a suspended
            // filing does not rely on this lambda still existing.
            return captureLibraryFiling(library, std::move(downloadPath));
        };
    choices.info = std::move(info);
    // The quality is copied and the config is moved out, so the selection must not be read for its
    // config after this point.
    choices.quality = selection.quality;
    choices.config = std::move(selection.config);
    QCoro::Task<DownloadStartOutcome> starting = starts->start(std::move(choices));
    const DownloadStartOutcome started = co_await starting;
    std::optional<QString> notice;
    // A warning does not stop the start: it is logged and travels beside the download as the
    // notice. The failure results below carry no notice.
    if (started.notice == DownloadStartOutcome::Notice::warning) {
        notice = started.noticeText;
        appLogger().warning(QStringLiteral("[Capture] ") + started.noticeText);
    }
    // The order decides the result. A created download wins, then a failure with its exception,
    // and what is left has neither. For example, an outcome with no download, no failure and an
    // empty notice text becomes a download exception with the generic start message.
    if (started.download)
        co_return CaptureStartOutcome{Result<DownloadEntity>::success(*started.download), notice};
    if (started.failure)
        co_return CaptureStartOutcome{Result<DownloadEntity>::failure(started.failure), std::nullopt};
    // A running copy of the same output, or a start withdrawn: nothing was created.
    const QString why = started.noticeText.isEmpty() ? l10n(QStringLiteral("downloads.startFailedGeneric")) : started.noticeText;
    co_return CaptureStartOutcome{Result<DownloadEntity>::failure(AppException::download(why)), std::nullopt};
}

} // namespace

// Collects the popup's services as closures over the container's shared objects. Calls that need
// the popup window, the capture service or the browser cookie arguments look them up through the
// container when they run.
CaptureDownloadServices captureDownloadServicesOf(ProviderContainer& container)
{
    CaptureDownloadServices services;
    ProviderContainer* root = &container;
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);

    std::shared_ptr<ExtractVideoInfoUseCase> analysis = container.readShared(extractVideoInfoUseCaseProvider);
    std::shared_ptr<ExtractionHistoryNotifier> history = container.readShared(extractionHistoryProvider);
    std::shared_ptr<CookieFilesForUrls> cookieFiles = container.readShared(cookiesFileForUrlProvider);
    // The engine is taken from the settings at the time of the call, while the proxy comes from
    // the caller, so that analysis and start can use the same route.
    services.analyse = [analysis, history, cookieFiles, settings, root](QString url, std::optional<QString> proxyUrl) {
        ExtractVideoInfoOptions options;
        options.engine = settings->state().downloadEngine;
        options.proxyUrl = std::move(proxyUrl);
        return analyseForCapture(analysis, history, cookieFiles, std::move(url), std::move(options),
                                 browserCookieArgumentsOf(*root));
    };

    std::shared_ptr<ActivePresetController> preset = container.readShared(activePresetProvider);
    // The config and the manual mode flag are copied into a snapshot, so a preset switched later
    // does not change a selection already being made.
    services.activePreset = [preset] {
        return CapturePresetSnapshot{preset->state().config, preset->state().useManualMode};
    };
    services.configFromPreset = [](const FormatPresetExtended& config, const Quality& quality) {
        return buildConfigFromPreset(config, quality);
    };
    std::shared_ptr<PlatformPreferencesNotifier> saved = container.readShared(platformPreferencesProvider);
    // The saved choice starts with its own overrides, built as home builds them.
    services.savedChoice = [saved](const VideoInfo& info) -> std::optional<CaptureSelection> {
        // The preference is looked up by the platform detected from the link, and may be absent.
        const std::optional<PlatformQualityPreference> preference =
            saved->getPreference(PlatformDetector::detectPlatform(info.url));
        // The preference is dereferenced below once a quality has been found, so this call must
        // give no quality when there is no preference.
        const std::optional<Quality> quality = savedChoiceQuality(preference, info);
        if (!quality)
            return std::nullopt;
        return CaptureSelection{*quality, buildConfigFromPreference(*preference, *quality), std::nullopt};
    };

    std::shared_ptr<DownloadStarts> starts = container.readShared(downloadStartsProvider);
    std::shared_ptr<DownloadsNotifier> queue = container.readShared(downloadsNotifierProvider);
    // Stays empty when the gate provider holds null; the start then files the download without
    // asking a library.
    CaptureLibraryDestination library;
    if (std::shared_ptr<LibraryStartGate> gate = container.readShared(libraryStartGateProvider))
        library = [gate](QString libraryRoot) { return gate->confirmedDestination(std::move(libraryRoot), DownloadCallContext{}); };
    // The settings state is copied at the moment of the start, so a change made while the start is
    // suspended does not reach it.
    services.start = [starts, settings, library](VideoInfo info, CaptureSelection selection, std::optional<QString> proxyUrl) {
        return startSelectionForCapture(starts, library, settings->state(), std::move(proxyUrl), std::move(info),
                                        std::move(selection));
    };

    services.sendToPopup = [root](PopupActionResult result) {
        return root->read(floatingWindowProvider).setActionResult(std::move(result));
    };
    services.releaseRetry = [root](QString url) { root->read(captureServiceProvider).allowDownloadRetry(url); };
    // The answer comes from the download queue's retries by download id, so the popup can tell a
    // failure that still has an automatic recovery pending.
    services.pendingRecovery = [queue](qint64 id) { return queue->retries().hasPendingAutomaticFailureRecovery(id); };
    return services;
}

namespace {

// The setting is checked when the notice is due, not when the handler was made, so switching
// notifications off takes effect at once. With them off the task completes without showing
// anything.
QCoro::Task<> notifyIfEnabled(NotificationService* notifications, std::shared_ptr<SettingsNotifier> settings, QString title,
                              QString body)
{
    if (!settings->state().notificationsEnabled)
        co_return;
    QCoro::Task<> showing = notifications->show(std::move(title), std::move(body));
    co_await showing;
}

// Runs a side effect; a failure is logged under its own line and goes no further.
QCoro::Task<> logFailure(QCoro::Task<> effect, QString line, bool asError)
{
    // The effect is held by value in this frame and starts before this function is entered. Its
    // exception is kept in the task and surfaces at the await, which is why the await stands
    // inside the try.
    try {
        co_await effect;
    } catch (const std::exception& e) {
        if (asError)
            appLogger().error(line, QString::fromUtf8(e.what()));
        else
            appLogger().warning(line, QString::fromUtf8(e.what()));
    }
}

// The title of the capture notices: the brand's name, then what happened.
QString captureNoticeTitle()
{
    // The snoozed and the deduplicated notice share this title and differ in their body.
    return BrandConfig::current().displayName() + QStringLiteral(" — ") + l10n(QStringLiteral("capture.notifySnoozedTitle"));
}

// Shows the file in the file manager, or its folder when the file is gone: for a missing
// /videos/clip.mp4 it opens /videos. The path is taken by value because the caller's copy ends
// before the file manager answers.
QCoro::Task<> openSavedFolder(QString path)
{
    // A file gone since it was saved: its folder still opens.
    QCoro::Task<ProcessResult> opening = QFileInfo::exists(path)
                                             ? ProcessHelper::revealInFileManager(path)
                                             : ProcessHelper::openDirectoryInFileManager(QFileInfo(path).absolutePath());
    co_await opening;
}

} // namespace

// Replaces the router's provider with one whose handlers act on the real window, navigation and
// notifications. The handlers are built when the container creates the router, so the override
// must be in place before the router is first read.
void bindCaptureSideEffects(ProviderContainer& container)
{
    container.overrideWith(captureSideEffectRouterProvider, [](ProviderRef& ref) {
        ProviderContainer* root = &ref.container();
        std::shared_ptr<SettingsNotifier> settings = ref.readShared(settingsProvider);
        CaptureSideEffectRouter::Handlers handlers;
        // Brings the window forward, switches to the settings tab and then hides the popup. A
        // failure in a step skips the ones after it, so a window that cannot be presented leaves
        // the popup visible.
        handlers.onOpenSettings = [root]() -> QCoro::Task<> {
            try {
                WindowService::presentWindow();
                NavigationNotifier& navigation = root->read(navigationProvider);
                // Navigates only from another tab, so settings already on screen are left as they
                // are.
                if (navigation.state() != destination::settings)
                    navigation.navigateToTab(destination::settings);
                QCoro::Task<> hiding = root->read(floatingWindowProvider).hide();
                co_await hiding;
            } catch (const std::exception& e) {
                appLogger().error(QStringLiteral("[Capture] OpenSettings focus failed"), QString::fromUtf8(e.what()));
                // Logged here and passed on, so the router's caller learns of it too; the
                // open-in-app handler below swallows its focus failure instead.
                throw;
            }
        };
        handlers.onOpenInApp = [root](QString url) -> QCoro::Task<> {
            // The link is handed over even when the window could not be brought forward.
            try {
                WindowService::presentWindow();
            } catch (const std::exception& e) {
                appLogger().error(QStringLiteral("[Capture] OpenInApp focus failed"), QString::fromUtf8(e.what()));
            }
            // Published after the attempt to present the window, whatever came of it.
            root->read(pendingCaptureOpenInAppProvider).publish(std::move(url));
            co_return;
        };
        // The request is handed to a pending provider and the task completes at once; its end
        // means that the request was published, not that a download has started.
        handlers.onDownload = [root](CaptureDownloadRequest request) -> QCoro::Task<> {
            root->read(pendingCaptureDownloadProvider).publish(std::move(request));
            co_return;
        };
        handlers.onPlaySavedFile = [root](QString path) -> QCoro::Task<> {
            root->read(pendingCapturePlaySavedFileProvider).publish(std::move(path));
            co_return;
        };
        handlers.onOpenSavedFolder = [](QString path) {
            // The line is built first because the path is moved away in the next statement.
            const QString line = QStringLiteral("[Capture] OpenSavedFolder failed for ") + path;
            return logFailure(openSavedFolder(std::move(path)), line, false);
        };
        // A plain pointer to a service owned by the container; the handlers that capture it must
        // not be called after the container is gone.
        NotificationService* notifications = &ref.read(notificationServiceProvider);
        // The title and body are looked up at each call, so they follow the language in use at
        // that moment.
        handlers.onShowSnoozeToast = [notifications, settings] {
            return logFailure(notifyIfEnabled(notifications, settings, captureNoticeTitle(),
                                              l10n(QStringLiteral("capture.notifySnoozedBody"))),
                              QStringLiteral("[Capture] snooze toast notification failed"), false);
        };
        // The link is ignored: the notice says that a duplicate was skipped without naming it. A
        // notification that fails is logged as a warning and does not disturb the capture.
        handlers.onNotifyDeduplicated = [notifications, settings](QString) {
            return logFailure(notifyIfEnabled(notifications, settings, captureNoticeTitle(),
                                              l10n(QStringLiteral("capture.notifyDeduplicatedBody"))),
                              QStringLiteral("[Capture] NotifyUrlDeduplicated notification failed"), false);
        };
        return std::make_shared<CaptureSideEffectRouter>(handlers);
    });
}

} // namespace tarvo
