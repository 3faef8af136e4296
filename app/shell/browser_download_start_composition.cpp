#include "shell/browser_download_start_composition.h"

#include "core/config/brand_config.h"
#include "core/errors/app_exception.h"
#include "core/widgets/app_snack_bar.h"
#include "features/browser/domain/rules/browser_save_folder.h"
#include "features/downloads/presentation/providers/download_start_providers.h"
#include "features/library/presentation/providers/library_destination_roads.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "shell/home_screen_composition.h"

namespace tarvo {

namespace {

struct BrowserQualityStartParts {
    std::shared_ptr<DownloadStarts> starts;
    std::shared_ptr<SettingsNotifier> settings;
    std::shared_ptr<ActivePresetController> preset;
    // The library brand asks for its root's confirmation first; none for the other brands.
    bool keepsLibrary = false;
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
                                                     std::optional<DownloadConfig> config, ProxyRouteSnapshot route,
                                                     DownloadCallContext callContext)
{
    const QPointer<QWidget> context = parts.context;
    if (parts.keepsLibrary) {
        // The library takes the download only into its confirmed root; a cancelled confirmation
        // or a closed browser ends the start without a word.
        QCoro::Task<bool> confirming = confirmLibraryRoot(*parts.root, context);
        if (!co_await confirming || !context)
            co_return browserStartSilent();
    }
    DownloadStartChoices choices;
    choices.settings = parts.settings->state();
    // A TikTok post's outputs start in the post's scope, filed into its collection.
    choices.context = std::move(callContext);
    choices.entryPoint = QStringLiteral("browser");
    // The library files the download by collection; elsewhere the sheet's, the preset's or the
    // settings' folder.
    if (!parts.keepsLibrary)
        choices.basePathOverride = browserBaseFolder(config, parts.preset->state().config, choices.settings);
    if (config)
        config->selectedQualities = {quality};
    choices.info = std::move(info);
    choices.quality = std::move(quality);
    choices.config = std::move(config);
    // The route the analysis took; none: the start takes the next of the rotation.
    if (route.proxyUrl)
        choices.route = route;
    QCoro::Task<DownloadStartOutcome> starting = parts.starts->start(std::move(choices));
    const DownloadStartOutcome started = co_await starting;
    if (!context)
        co_return browserStartSilent();
    const auto* refusal = dynamic_cast<const AppException*>(started.failure.get());
    if (started.result.errorMessage && refusal && refusal->data().toString() == QLatin1String("language_container_rule_blocked")) {
        // The media lacks the chosen language or container: a warning, as the check before a start gives it.
        AppSnackBar::warning(context, *started.result.errorMessage);
        BrowserStartOutcome outcome;
        outcome.message = *started.result.errorMessage;
        co_return outcome;
    }
    if (started.result.errorMessage)
        co_return browserStartFailed(context, *started.result.errorMessage);
    if (started.notice == DownloadStartOutcome::Notice::info)
        AppSnackBar::info(context, started.noticeText);
    else if (started.notice == DownloadStartOutcome::Notice::warning)
        AppSnackBar::warning(context, started.noticeText);
    if (!started.result.started)
        co_return browserStartSilent();
    BrowserStartOutcome outcome;
    outcome.started = true;
    outcome.downloadId = started.result.downloadId;
    co_return outcome;
}

BrowserQualityStartParts browserQualityStartParts(ProviderContainer& container, QPointer<QWidget> context)
{
    BrowserQualityStartParts parts;
    parts.starts = container.readShared(downloadStartsProvider);
    parts.settings = container.readShared(settingsProvider);
    parts.preset = container.readShared(activePresetProvider);
    parts.keepsLibrary = BrandConfig::current().keepsLibrary();
    parts.root = &container;
    parts.context = context;
    return parts;
}

} // namespace

BrowserQualityStart browserQualityStartOf(ProviderContainer& container, QPointer<QWidget> context)
{
    const BrowserQualityStartParts parts = browserQualityStartParts(container, context);
    return [parts](VideoInfo info, Quality quality, std::optional<DownloadConfig> config, ProxyRouteSnapshot route) {
        return startBrowserQuality(parts, std::move(info), std::move(quality), std::move(config), std::move(route), {});
    };
}

BrowserQualityStartInContext browserQualityStartInContextOf(ProviderContainer& container, QPointer<QWidget> context)
{
    const BrowserQualityStartParts parts = browserQualityStartParts(container, context);
    return [parts](VideoInfo info, Quality quality, std::optional<DownloadConfig> config, ProxyRouteSnapshot route,
                   DownloadCallContext callContext) {
        return startBrowserQuality(parts, std::move(info), std::move(quality), std::move(config), std::move(route),
                                   std::move(callContext));
    };
}

} // namespace tarvo
