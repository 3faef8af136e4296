#include "shell/home_source_composition.h"

#include "core/config/brand_config.h"
#include "core/logging/app_logger.h"
#include "core/utils/direct_media_url.h"
#include "core/utils/url_classifier_service.h"
#include "core/widgets/app_snack_bar.h"
#include "features/home/presentation/providers/home_source_sign_in.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/settings/presentation/providers/browser_cookie_arguments.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "features/source_analysis/presentation/dialogs/source_search_download_dialog.h"
#include "features/source_analysis/presentation/providers/tiktok_download_profile_providers.h"
#include "features/source_execution/domain/rules/source_browse_acceptance.h"
#include "shell/home_header_composition.h"
#include "features/source_analysis/presentation/providers/source_probe_providers.h"
#include "features/source_execution/presentation/providers/source_execution_commands.h"
#include "shell/tiktok_profile_composition.h"


namespace tarvo {

namespace {

struct HomeSourceServices {
    std::shared_ptr<SourceExecutionCommandService> commands;
    std::shared_ptr<ActivePresetController> preset;
    std::shared_ptr<SettingsNotifier> settings;
    std::shared_ptr<TikTokDownloadProfileNotifier> tiktok;
    std::shared_ptr<HomeSourceRoad> road;
    SourcePickerServices picker;
};

QCoro::Task<bool> hsAccept(HomeSourceServices services, QPointer<QWidget> context, SourceBrowseDownloadSubmission submission)
{
    try {
        const SourceExecutionAcceptance acceptance =
            sourceBrowseAcceptanceOf(submission, services.settings->state().downloadPath, false);
        QCoro::Task<SourceExecutionAcceptanceResult> accepting = services.commands->accept(acceptance);
        co_await std::move(accepting);
        co_return true;
    } catch (const std::exception& error) {
        appLogger().warning(QStringLiteral("[Source analysis] The source was not accepted: %1")
                                          .arg(QString::fromUtf8(error.what())));
        if (context)
            AppSnackBar::error(context, QString::fromUtf8(error.what()));
        co_return false;
    }
}

QCoro::Task<bool> hsBrowse(HomeSourceServices services, QPointer<QWidget> context, QString link)
{
    const SourceInputHint hint = UrlClassifierService::classifySource(link);
    const bool profile = hint.inputKind == SourceInputKind::channel;
    const bool page = hint.inputKind == SourceInputKind::unsupported && hint.isProbeable && !looksLikeDirectMediaUrl(link);
    if (!profile && !page)
        co_return false;
    std::shared_ptr<SourceProbeCoordinatorFactory> factory;
    try {
        QCoro::Task<std::shared_ptr<SourceProbeCoordinatorFactory>> building = services.picker.factory();
        factory = co_await std::move(building);
    } catch (...) {
        co_return false;
    }
    if (!context || !factory->supportsHint(hint))
        co_return false;
    SourcePickerConfig config;
    config.input = link;
    if (profile) {
        config.surface = hint.sourceKind == SourceKind::author ? SourcePickerSurface::author : SourcePickerSurface::channel;
    } else {
        QCoro::Task<SourceProbeOutcome> probing = factory->create()->probe(link);
        const SourceProbeOutcome outcome = co_await std::move(probing);
        if (!context || outcome.state() != SourceProbeState::resolved)
            co_return false;
        const SourceBrowseResult& result = *outcome.result();
        const int entries = result.totalCount.value_or(int(result.page.entries.size()));
        if (result.kind != SourceKind::fixedCollection || entries < 2)
            co_return false;
        config.surface = SourcePickerSurface::search;
        config.initialResult = result;
    }
    config.tiktokOptions = services.tiktok->state();
    config.onSubmit = [services, context](SourceBrowseDownloadSubmission submission) {
        return hsAccept(services, context, std::move(submission));
    };
    SourcePickerServices picker = services.picker;
    picker.activePreset = services.preset->state().config;
    QCoro::Task<> showing = SourceSearchDownloadDialog::showDialog(context, config, picker);
    co_await std::move(showing);
    co_return true;
}

} // namespace

SourcePickerServices homeSourcePickerServices(ProviderContainer& container)
{
    SourcePickerServices picker;
    // Read anew each time: a sign-in recovery builds the adapters again.
    ProviderContainer* root = &container;
    picker.factory = [root]() -> QCoro::Task<std::shared_ptr<SourceProbeCoordinatorFactory>> {
        const auto factoryValue = root->readShared(sourceProbeCoordinatorFactoryProvider);
        std::shared_ptr<SourceProbeCoordinatorFactory> built = co_await factoryValue->get();
        co_return built;
    };
    picker.invalidateFactory = [root] { root->invalidate(sourceProbeCoordinatorFactoryProvider); };
    picker.detectedBrowsers = [root] { return installedCookieBrowsersOf(*root); };
    picker.selectBrowser = [root](QString value) { return chooseCookieBrowser(*root, std::move(value)); };
    picker.signInAndRetry = sourceSignInAndRetryOf(container);
    picker.libraryAvailable = BrandConfig::current().keepsLibrary();
    picker.advancedOptions = advancedDefaultsDialogOf(container);
    std::shared_ptr<AvailableExtendedPresets> presets = container.readShared(availableExtendedPresetsProvider);
    picker.availablePresets = [presets] { return presets->presets(); };
    const TikTokProfileDialogServices tiktokDialog = tiktokProfileDialogServicesOf(container);
    picker.tiktokProfile = [tiktokDialog](QWidget* over, QString url, TikTokDownloadOptions initial) {
        return showTikTokDownloadProfileDialog(over, tiktokDialog, std::move(url), std::move(initial));
    };
    return picker;
}

std::function<QCoro::Task<bool>(QWidget* context, QString link)> homeSourceBrowsing(ProviderContainer& container,
                                                                                  std::shared_ptr<HomeSourceRoad> road)
{
    HomeSourceServices services;
    services.commands = sourceExecutionCommandServiceOf(container, [road](QString executionId) { road->wake(executionId); });
    services.preset = container.readShared(activePresetProvider);
    services.settings = container.readShared(settingsProvider);
    services.tiktok = container.readShared(tiktokDownloadProfileProvider);
    services.road = std::move(road);
    services.picker = homeSourcePickerServices(container);
    return [services](QWidget* context, QString link) { return hsBrowse(services, QPointer<QWidget>(context), std::move(link)); };
}

} // namespace tarvo
