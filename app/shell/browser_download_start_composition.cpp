#include "shell/browser_download_start_composition.h"

#include "core/config/brand_config.h"
#include "core/utils/platform_detector.h"
#include "core/widgets/app_snack_bar.h"
#include "features/downloads/domain/rules/adaptive_segment_service.h"
#include "features/downloads/domain/rules/download_path_suggestion_service.h"
#include "features/downloads/domain/entities/download_config_request.h"
#include "features/browser/domain/entities/browser_download_decision.h"
#include "features/browser/domain/entities/browser_preset_download_defaults.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "features/downloads/presentation/providers/download_start_providers.h"
#include "features/downloads/presentation/providers/downloads_notifier.h"
#include "features/home/presentation/providers/home_start_roads.h"
#include "features/library/presentation/providers/library_providers.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "features/settings/presentation/providers/speed_limit_resolver.h"
#include "shell/home_screen_composition.h"
#include "features/library/presentation/providers/library_destination_roads.h"

#include <QDir>

namespace tarvo {

namespace {

struct BrowserQualityStartParts {
    std::shared_ptr<AnalysedDownloadStarts> useCase;
    std::shared_ptr<SettingsNotifier> settings;
    std::shared_ptr<DownloadsNotifier> queue;
    std::shared_ptr<ActivePresetController> preset;
    // The library brand's confirmed root and chosen collection; none for the other brands.
    std::shared_ptr<LibraryDownloadDestinations> library;
    ProviderContainer* root = nullptr;
    QPointer<QWidget> context;
};

BrowserStartOutcome browserStartFailed(const QPointer<QWidget>& context, const QString& message)
{
    if (context)
        AppSnackBar::error(context, message);
    BrowserStartOutcome outcome;
    outcome.message = message;
    return outcome;
}

BrowserStartOutcome browserStartSilent()
{
    BrowserStartOutcome outcome;
    outcome.silent = true;
    return outcome;
}

// Free, so that it owns what it reads while it waits.
QCoro::Task<BrowserStartOutcome> startBrowserQuality(BrowserQualityStartParts parts, VideoInfo info, Quality quality,
                                                     std::optional<DownloadConfig> config, ProxyRouteSnapshot route)
{
    const QPointer<QWidget> context = parts.context;
    QString savePath;
    DownloadCallContext filing;
    if (parts.library) {
        // The library takes the download only into its confirmed root; a cancelled confirmation
        // or a closed browser ends the start without a word.
        QCoro::Task<bool> confirming = confirmLibraryRoot(*parts.root, context);
        if (!co_await confirming || !context)
            co_return browserStartSilent();
        QCoro::Task<Result<std::optional<LibraryStartDestination>>> resolving =
            parts.library->forStart(parts.settings->state().downloadPath, std::nullopt, DownloadCallContext{});
        const Result<std::optional<LibraryStartDestination>> resolved = co_await resolving;
        if (!context)
            co_return browserStartSilent();
        if (const Exception* failure = resolved.exceptionOrNull())
            co_return browserStartFailed(context, failure->message());
        if (!resolved.dataOrThrow())
            co_return browserStartSilent();
        savePath = resolved.dataOrThrow()->folder;
        filing = resolved.dataOrThrow()->context;
    }
    const SettingsState state = parts.settings->state();
    if (!parts.library) {
        const QString base = browserBaseFolder(config, parts.preset->state().config, state);
        try {
            savePath = QDir::cleanPath(DownloadPathSuggestionService::createOutputFolder(
                base, DownloadPathSuggestionService::suggestSubdirectory(PlatformDetector::detectPlatform(info.url), quality.mediaType),
                state.usePlatformSubfolders));
        } catch (const Exception& e) {
            co_return browserStartFailed(context, e.message());
        }
    }
    StartDownloadRequest request = browserStartRequest(info, quality, savePath, state, config, parts.queue->state().downloads,
                                                       resolveSpeedLimitBytesFor(*parts.root));
    if (route.proxyUrl)
        request.route.proxyUrl = route.proxyUrl;
    const ExtractionCookieSources cookies = extractionCookieSourcesOf(*parts.root);
    request.cookiesFromBrowser = cookies.browser;
    request.cookiesFromBrowserFallbackChain = cookies.fallbackChain.value_or(QStringList());
    if (parts.library)
        request.callContext = filing;
    request.onContainerChangeWarning = [context](QString text) {
        if (context)
            AppSnackBar::warning(context, text);
    };
    QCoro::Task<Result<DownloadEntity>> starting = parts.useCase->call(std::move(request));
    const Result<DownloadEntity> result = co_await starting;
    if (const Exception* failure = result.exceptionOrNull())
        co_return browserStartFailed(context, failure->message());
    BrowserStartOutcome outcome;
    outcome.started = true;
    outcome.downloadId = result.dataOrThrow().id;
    co_return outcome;
}

} // namespace

QString browserBaseFolder(const std::optional<DownloadConfig>& config, const FormatPresetExtended& preset,
                          const SettingsState& settings)
{
    const BrowserPresetDownloadDefaults defaults = BrowserPresetDownloadDefaults::resolve(preset, settings);
    const std::optional<QString> override =
        BrowserDownloadDecision::saveLocationOverride(config ? config->savePathOverride : std::nullopt, defaults.saveLocation);
    return QDir::cleanPath(homeStartBaseFolder(override, settings.downloadPath));
}

StartDownloadRequest browserStartRequest(const VideoInfo& info, const Quality& quality, const QString& savePath,
                                         const SettingsState& settings, const std::optional<DownloadConfig>& config,
                                         const DownloadList& downloads, std::optional<qint64> speedLimitBytes)
{
    StartRequestRun run;
    run.savePath = savePath;
    run.startPaused = !settings.autoStartDownloads;
    run.speedLimitBytes = speedLimitBytes;
    run.numSegments = AdaptiveSegmentService::recommendedSegmentCount(settings.adaptiveSegments, settings.maxSegments, downloads);
    std::optional<DownloadConfig> one = config;
    if (one)
        one->selectedQualities = {quality};
    return buildStartDownloadRequest(info, quality, one, settings, run);
}

BrowserQualityStart browserQualityStartOf(ProviderContainer& container, QPointer<QWidget> context)
{
    BrowserQualityStartParts parts;
    parts.useCase = container.readShared(startDownloadUseCaseProvider);
    parts.settings = container.readShared(settingsProvider);
    parts.queue = container.readShared(downloadsNotifierProvider);
    parts.preset = container.readShared(activePresetProvider);
    if (BrandConfig::current().keepsLibrary())
        parts.library = container.readShared(libraryDownloadDestinationsProvider);
    parts.root = &container;
    parts.context = context;
    return [parts](VideoInfo info, Quality quality, std::optional<DownloadConfig> config, ProxyRouteSnapshot route) {
        return startBrowserQuality(parts, std::move(info), std::move(quality), std::move(config), std::move(route));
    };
}

} // namespace tarvo
