#include "shell/home_header_composition.h"
#include "shell/mixed_batch_composition.h"

#include "features/vault/domain/repositories/vault_gate.h"

#include "features/library/presentation/providers/library_providers.h"
#include "shell/controller_preset_access.h"
#include "shell/library_composition.h"

#include "core/binaries/binary_providers.h"
#include "core/config/brand_config.h"
#include "core/utils/url_classifier_service.h"
#include "features/source_analysis/presentation/providers/tiktok_download_profile_providers.h"
#include "shell/tiktok_profile_composition.h"
#include "features/downloads/presentation/providers/extraction_history_notifier.h"
#include "features/home/domain/header/analysis_preview.h"
#include "features/home/presentation/providers/home_header_providers.h"
#include "features/home/presentation/providers/home_search_suggestions_notifier.h"
#include "core/services/backend_providers.h"
#include "core/services/recent_searches_service.h"
#include "core/update/auto_update_providers.h"
#include "core/widgets/update_dialog.h"
#include "features/home/presentation/header/home_banners.h"
#include "features/home/presentation/header/active_preset_access.h"
#include "features/home/presentation/header/advanced_download_defaults_dialog.h"
#include "features/home/presentation/home/home_screen.h"
#include "features/home/presentation/header/active_save_location_edit.h"
#include "features/home/presentation/header/command_bar_automation_row.h"
#include "features/home/presentation/header/glassmorphism_header.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/settings/presentation/providers/settings_providers.h"

#include <QDesktopServices>
#include <QDir>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QPointer>

namespace tarvo {

namespace {

// A change the row asked for runs as a task of its own; the holder's new state comes back as inputs.
void run(QCoro::Task<bool> change, QObject* context) { QCoro::connect(std::move(change), context, [](bool) {}); }

QCoro::Task<> readFfmpeg(std::shared_ptr<AsyncValue<bool>> check, std::shared_ptr<std::optional<bool>> known)
{
    try {
        QCoro::Task<bool> answer = check->get();
        *known = co_await answer;
    } catch (...) {
        // Not determined: the dialog keeps what it read at opening.
    }
}

// The update and announcement banners, right under the header (above the download list).
void mountHomeBanners(ProviderContainer& container, HomeScreen& screen)
{
    auto* column = qobject_cast<QVBoxLayout*>(screen.layout());
    GlassmorphismHeader* header = screen.header();
    if (!column || !header)
        return;
    HomeBannerServices services;
    std::weak_ptr<AnalyticsService> analytics = container.readShared(analyticsServiceProvider);
    services.track = [analytics](const QString& event, const QVariantMap& properties) {
        if (const auto service = analytics.lock())
            service->track(event, properties);
    };
    ProviderContainer* root = &container;
    QPointer<QWidget> screenView(&screen);
    services.showUpdateDialog = [root, screenView] {
        if (screenView)
            QCoro::connect(UpdateDialog::showFromProvider(screenView, *root), screenView.data(), [] {});
    };
    services.openExternal = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    // Each placed in the column itself, so that a hidden banner takes no space.
    const int at = column->indexOf(header) + 1;
    column->insertWidget(at, new UpdateBanner(container.readShared(appUpdateProvider),
                                              container.readShared(autoUpdateProvider), services, &screen));
    column->insertWidget(at + 1, new AnnouncementBanner(container.readShared(announcementsProvider),
                                                        container.readShared(dismissedAnnouncementIdsProvider),
                                                        container.readShared(sharedPreferencesProvider), services, &screen));
}

// The search suggestions under the field: online completions, else the recent searches.
void mountSearchSuggestions(ProviderContainer& container, GlassmorphismHeader& header)
{
    UrlSuggestionsOverlay::Sources sources;
    sources.suggestions = container.readShared(homeSearchSuggestionsProvider);
    sources.isSearchKeyword = [](const QString& text) {
        return UrlClassifierService::classify(text) == SmartInputType::searchKeyword;
    };
    auto recent = std::make_shared<RecentSearchesService>(container.readShared(sharedPreferencesProvider));
    sources.recentSearches = [recent] { return recent->getRecentSearches(); };
    header.setSuggestionSources(std::move(sources));
}

QCoro::Task<std::optional<VideoPreview>> previewFromHistory(std::shared_ptr<ExtractionHistoryNotifier> history, QString url)
{
    QCoro::Task<std::optional<VideoInfo>> lookup = history->getCachedAsync(url);
    const std::optional<VideoInfo> info = co_await lookup;
    if (!info)
        co_return std::nullopt;
    co_return richPreviewFromAnalysis(url, *info);
}

// A link the program has analysed before stands in the field as a preview card (title, platform,
// thumbnail) until the field changes.
void mountAnalysisPreviews(ProviderContainer& container, GlassmorphismHeader& header)
{
    QPointer<QLineEdit> field = header.urlField();
    if (!field)
        return;
    std::shared_ptr<ExtractionHistoryNotifier> history = container.readShared(extractionHistoryProvider);
    QPointer<GlassmorphismHeader> view(&header);
    QObject::connect(field, &QLineEdit::textChanged, &header, [history, field, view] {
        const QString url = field->text().trimmed();
        if (UrlClassifierService::classify(url) != SmartInputType::singleVideo)
            return;
        QCoro::connect(previewFromHistory(history, url), view.data(), [field, view, url](const std::optional<VideoPreview>& preview) {
            // Only for the link still in the field.
            if (!preview || !view || !field || field->text().trimmed() != url)
                return;
            GlassmorphismHeaderInputs inputs = view->inputs();
            inputs.clipboardPreview = preview;
            view->setInputs(inputs);
        });
    });
}

} // namespace

AdvancedDefaultsServices advancedDefaultsServicesOf(ProviderContainer& container)
{
    std::shared_ptr<ActivePresetController> preset = container.readShared(activePresetProvider);
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    AdvancedDefaultsServices advanced;
    std::shared_ptr<PreferencesStore> preferences = container.readShared(sharedPreferencesProvider);
    auto appPreset = std::make_shared<ControllerPresetAccess>(preset);
    advanced.presetFor = [appPreset, preset, preferences](std::optional<FormatPresetExtended> initial)
        -> std::shared_ptr<ActivePresetAccess> {
        if (!initial)
            return appPreset;
        std::shared_ptr<ActivePresetController> copy =
            ActivePresetController::transient(*initial, preferences, preset->state().useManualMode);
        return std::make_shared<ControllerPresetAccess>(copy);
    };
    advanced.settings = [settings] { return settings->state(); };
    if (std::shared_ptr<VaultGate> vault = container.readShared(vaultGateProvider)) {
        advanced.vaultConfigured = [vault] { return vault->isConfigured(); };
        advanced.setUpVault = [vault](QWidget* context) { return vault->ensureSetUp(context); };
    }
    return advanced;
}

// A collection's folder for a batch; the repository's failure is thrown as it is.
QCoro::Task<QString> resolvedCollectionFolder(std::shared_ptr<LibraryRepository> library, QString collectionId,
                                              QString root)
{
    QCoro::Task<Result<QString>> resolving = library->resolveCollectionPath(collectionId, root);
    const Result<QString> folder = co_await resolving;
    co_return QString(folder.dataOrThrow());
}

MixedBatchServices mixedBatchServicesOf(ProviderContainer& container)
{
    std::shared_ptr<ActivePresetController> preset = container.readShared(activePresetProvider);
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    std::shared_ptr<PreferencesStore> preferences = container.readShared(sharedPreferencesProvider);
    MixedBatchServices services;
    services.activeConfig = [preset] { return preset->state().config; };
    // A batch's own options never reach the application's preset or the preferences.
    services.transientPreset = [preferences](FormatPresetExtended config) -> std::shared_ptr<ActivePresetAccess> {
        return std::make_shared<ControllerPresetAccess>(
            std::shared_ptr<ActivePresetController>(ActivePresetController::transient(config, preferences)));
    };
    AdvancedDefaultsServices advanced = advancedDefaultsServicesOf(container);
    services.advancedOptions = [advanced](QWidget* context, FormatPresetExtended config) {
        return showAdvancedDownloadDefaults(context, advanced, std::move(config));
    };
    services.libraryRoot = [settings] { return settings->state().downloadPath; };
    if (BrandConfig::current().keepsLibrary()) {
        std::shared_ptr<LibraryRepository> library = container.readShared(libraryRepositoryProvider);
        services.resolveCollectionPath = [library](QString collectionId, QString root) {
            return resolvedCollectionFolder(library, std::move(collectionId), std::move(root));
        };
        bindLibraryBatchDestination(container, services);
    }
    if (!services.collectionDestinationLabel)
        services.collectionDestinationLabel = [settings] {
            const QString root = QDir::cleanPath(settings->state().downloadPath);
            const QString segment = root.section(QLatin1Char('/'), -1);
            return segment.isEmpty() ? root : segment;
        };
    // A TikTok source of the batch starts from the saved default profile.
    std::shared_ptr<TikTokDownloadProfileNotifier> tiktok = container.readShared(tiktokDownloadProfileProvider);
    services.tiktokProfile = [tiktok] { return std::optional<TikTokDownloadOptions>(tiktok->state()); };
    services.appName = BrandConfig::current().displayName();
    bindMixedBatchDrafts(container, services);
    return services;
}

void composeHomeHeaderControls(ProviderContainer& container, HomeScreen& screen)
{
    GlassmorphismHeader* header = screen.header();
    if (!header)
        return;
    std::shared_ptr<ActivePresetController> preset = container.readShared(activePresetProvider);
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    std::shared_ptr<SaveLocationGate> gate = container.readShared(saveLocationGateProvider);
    const BrandConfig& brand = BrandConfig::current();

    SaveLocationEditServices edit;
    edit.gate = gate;
    edit.activePresetId = [preset] { return preset->state().presetId; };
    edit.workingConfig = [preset] { return preset->state().config; };
    edit.updateConfig = [preset](FormatPresetExtended config) { return preset->updateConfig(std::move(config)); };
    edit.downloadPath = [settings] { return settings->state().downloadPath; };
    edit.guided = brand.retriesInterruptedAppUpdates();

    AutomationRowCallbacks callbacks;
    QObject* context = &screen;
    callbacks.setManualMode = [preset, context](bool manual) { run(preset->setManualMode(manual), context); };
    callbacks.setMediaType = [preset, context](bool audio) { run(preset->setMediaType(audio), context); };
    callbacks.setContainerFormat = [preset, context](QString format) {
        run(preset->setContainerFormat(std::move(format)), context);
    };
    callbacks.setPlaybackTarget = [preset, context](PlaybackPlatformTarget target) {
        run(preset->setPlaybackTarget(target), context);
    };
    // Each edit starts from the working configuration as it is at that moment.
    callbacks.setVideoQuality = [preset, context](int height) {
        FormatPresetExtended config = preset->state().config;
        config.maxResolution = height;
        run(preset->updateConfig(std::move(config)), context);
    };
    callbacks.setAudioQuality = [preset, context](AudioQualityChoice choice) {
        run(preset->updateConfig(preset->state().config.copyWithAudioQuality(choice)), context);
    };
    callbacks.editSaveLocation = [edit, context](QWidget* anchor) {
        QCoro::connect(editActiveDownloadLocation(anchor, edit), context, [] {});
    };
    if (brand.keepsLibrary())
        callbacks.editSaveLocation = librarySaveLocationEditor(
            container, [edit](QWidget* anchor) { return editActiveDownloadLocation(anchor, edit); }, context);

    AdvancedDefaultsServices advanced = advancedDefaultsServicesOf(container);
    auto ffmpeg = std::make_shared<std::optional<bool>>();
    std::shared_ptr<AsyncValue<bool>> ffmpegCheck = container.readShared(binaryAvailableProvider(BinaryType::ffmpeg));
    advanced.ffmpegAvailable = [ffmpeg] { return *ffmpeg; };
    QPointer<QWidget> screenView(&screen);
    callbacks.openAdvanced = [advanced, context, screenView, ffmpeg, ffmpegCheck](QString fieldText) {
        QCoro::connect(readFfmpeg(ffmpegCheck, ffmpeg), context, [] {});
        if (!screenView)
            return;
        Q_UNUSED(fieldText);
        QCoro::connect(showAdvancedDownloadDefaults(screenView, advanced), context,
                       [](const std::optional<FormatPresetExtended>&) {});
    };

    callbacks.openTikTokProfile = headerTikTokProfileOpener(container, screenView);

    QPointer<QLineEdit> field = screen.urlField();
    auto* row = new CommandBarAutomationRow(brand.brand(), std::move(callbacks),
                                            [field] { return field ? field->text() : QString(); });
    header->setAutomationSection(row);
    auto collectionLabel = std::make_shared<std::function<QString()>>();
    const auto push = [row, preset, settings, collectionLabel] {
        AutomationRowInputs inputs;
        inputs.config = preset->state().config;
        inputs.useManualMode = preset->state().useManualMode;
        inputs.downloadPath = settings->state().downloadPath;
        if (*collectionLabel)
            inputs.collectionDestinationLabel = (*collectionLabel)();
        row->setInputs(inputs);
    };
    if (brand.keepsLibrary())
        *collectionLabel = libraryDestinationLabelSource(container, row, push);
    mountHomeBanners(container, screen);
    mountSearchSuggestions(container, *header);
    mountAnalysisPreviews(container, *header);
    QObject::connect(preset.get(), &ActivePresetController::stateChanged, row, push);
    QObject::connect(settings.get(), &SettingsNotifier::stateChanged, row, push);
    push();
}

} // namespace tarvo
