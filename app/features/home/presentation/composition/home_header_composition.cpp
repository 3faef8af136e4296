/*
 * Connects the home header to the container's services: the automation row, the banners, the
 * search suggestions and the preview cards. composeHomeHeaderControls is the entry point and calls
 * the mount helpers. A choice in the row goes through a callback to the active preset controller,
 * whose stateChanged signal runs push, and push hands the row a fresh set of inputs. Callbacks
 * share ownership of the controllers, while the screen and the field are watched through QPointer
 * or serve as connection contexts. The container is kept as a plain pointer for the update dialog,
 * so it must outlive the screen.
 */
#include "features/home/presentation/providers/home_header_composition.h"

#include "core/binaries/binary_providers.h"
#include "core/config/brand_config.h"
#include "core/providers/provider_container.h"
#include "core/services/backend_providers.h"
#include "core/services/recent_searches_service.h"
#include "core/update/auto_update_providers.h"
#include "core/utils/url_classifier_service.h"
#include "core/widgets/update_dialog.h"
#include "features/downloads/presentation/providers/extraction_history_notifier.h"
#include "features/home/domain/header/analysis_preview.h"
#include "features/home/presentation/header/active_save_location_edit.h"
#include "features/home/presentation/header/advanced_download_defaults_dialog.h"
#include "features/home/presentation/providers/home_preset_composition.h"
#include "features/home/presentation/header/command_bar_automation_row.h"
#include "features/home/presentation/header/glassmorphism_header.h"
#include "features/home/presentation/header/home_banners.h"
#include "features/home/presentation/home/home_screen.h"
#include "features/home/presentation/providers/home_header_providers.h"
#include "features/home/presentation/providers/home_search_suggestions_notifier.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/settings/presentation/providers/settings_providers.h"

#include <QDesktopServices>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// A change the row asked for runs as a task of its own; the holder's new state comes back as inputs.
void runPresetChange(QCoro::Task<bool> change, QObject* context) { QCoro::connect(std::move(change), context, [](bool) {}); }

// Writes the answer into a cell shared with the dialog's services. Both pointers are taken by
// value, so the coroutine frame keeps them alive across the wait. An empty cell means "not known
// yet", which differs from false.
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
    // The cast gives null for a missing layout or one that is not a QVBoxLayout; without a column
    // or a header no banner is mounted.
    auto* column = qobject_cast<QVBoxLayout*>(screen.columnLayout());
    GlassmorphismHeader* header = screen.header();
    if (!column || !header)
        return;
    HomeBannerServices services;
    // Held weakly, so the banners do not keep the analytics service alive; once it is gone, events
    // are dropped.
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

    // Each placed in the column in a room that eases to its size, so that a hidden banner takes no space.
    const int at = column->indexOf(header) + 1;
    auto* updateRoom = new BannerSizeHost(&screen);
    updateRoom->hold(new UpdateBanner(container.readShared(appUpdateProvider), container.readShared(autoUpdateProvider),
                                      services, updateRoom));
    // With the header at index 0, the update room goes to 1 and the announcement room to 2, and
    // whatever stood below moves down. Were the header not in this layout, indexOf would give -1
    // and the two rooms would start at the top.
    column->insertWidget(at, updateRoom);
    auto* announcementRoom = new BannerSizeHost(&screen);
    announcementRoom->hold(new AnnouncementBanner(container.readShared(announcementsProvider),
                                                  container.readShared(dismissedAnnouncementIdsProvider),
                                                  container.readShared(sharedPreferencesProvider), services, announcementRoom));
    column->insertWidget(at + 1, announcementRoom);
}

// The search suggestions under the field: online completions, else the recent searches.
void mountSearchSuggestions(ProviderContainer& container, GlassmorphismHeader& header)
{
    UrlSuggestionsOverlay::Sources sources;
    sources.suggestions = container.readShared(homeSearchSuggestionsProvider);
    sources.isSearchKeyword = [](const QString& text) {
        return UrlClassifierService::classify(text) == SmartInputType::searchKeyword;
    };
    sources.recentSearches = container.readShared(recentSearchesProvider);
    header.setSuggestionSources(std::move(sources));
}

// Gives no preview when the history has nothing for the link. The history and the link are taken
// by value because the lookup may outlast the text change that started it.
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
    // The header is the connection's context, so the handler goes with it. The lambda's share of
    // the history keeps that notifier alive as long as the connection.
    QObject::connect(field, &QLineEdit::textChanged, &header, [history, field, view] {
        const QString url = field->text().trimmed();
        // Search words, empty text and other kinds of link stop here without a lookup.
        if (UrlClassifierService::classify(url) != SmartInputType::singleVideo)
            return;
        // Each change starts its own lookup and none is cancelled, so answers can arrive late. If
        // link A is replaced by link B before A's answer comes, the field no longer equals the
        // captured A and that answer is dropped.
        QCoro::connect(previewFromHistory(history, url), view.data(), [field, view, url](const std::optional<VideoPreview>& preview) {
            // Only for the link still in the field.
            if (!preview || !view || !field || field->text().trimmed() != url)
                return;
            // The present inputs are copied and only the preview is replaced, so the header's
            // other inputs stay as they are.
            GlassmorphismHeaderInputs inputs = view->inputs();
            inputs.clipboardPreview = preview;
            view->setInputs(inputs);
        });
    });
}

} // namespace

// Builds the row's callbacks first, then the row, then the connections that refresh it. The order
// matters: the callbacks are moved into the row, and the destination label has to be in place
// before the first push. A screen without a header gets none of the controls.
void composeHomeHeaderControls(ProviderContainer& container, HomeScreen& screen, HomeHeaderHooks hooks)
{
    AdvancedDefaultsServices advanced = advancedDefaultsServicesOf(container);
    GlassmorphismHeader* header = screen.header();
    if (!header)
        return;
    std::shared_ptr<ActivePresetController> preset = container.readShared(activePresetProvider);
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    const BrandConfig& brand = BrandConfig::current();

    const SaveLocationEditServices edit = activeSaveLocationEditOf(container);

    AutomationRowCallbacks callbacks;
    QObject* context = &screen;
    callbacks.setManualMode = [preset, context](bool manual) { runPresetChange(preset->setManualMode(manual), context); };
    callbacks.setMediaType = [preset, context](bool audio) { runPresetChange(preset->setMediaType(audio), context); };
    callbacks.setContainerFormat = [preset, context](QString format) {
        runPresetChange(preset->setContainerFormat(std::move(format)), context);
    };
    callbacks.setPlaybackTarget = [preset, context](PlaybackPlatformTarget target) {
        runPresetChange(preset->setPlaybackTarget(target), context);
    };
    // Each edit starts from the working configuration as it is at that moment.
    callbacks.setVideoQuality = [preset, context](int height) {
        FormatPresetExtended config = preset->state().config;
        // Works on a copy, so the controller's state changes only through updateConfig. A height
        // of 1080 replaces maxResolution and leaves the other fields as they were.
        config.maxResolution = height;
        runPresetChange(preset->updateConfig(std::move(config)), context);
    };
    callbacks.setAudioQuality = [preset, context](AudioQualityChoice choice) {
        runPresetChange(preset->updateConfig(preset->state().config.copyWithAudioQuality(choice)), context);
    };
    callbacks.editSaveLocation = [edit, context](QWidget* anchor) {
        QCoro::connect(editActiveDownloadLocation(anchor, edit), context, [] {});
    };
    // The hook replaces the plain editor set above, but receives it as its first argument and so
    // can still open it. Without a hook the plain editor stays.
    if (hooks.saveLocationEditor)
        callbacks.editSaveLocation = hooks.saveLocationEditor(
            [edit](QWidget* anchor) { return editActiveDownloadLocation(anchor, edit); }, context);

    auto ffmpeg = std::make_shared<std::optional<bool>>();
    std::shared_ptr<AsyncValue<bool>> ffmpegCheck = container.readShared(binaryAvailableProvider(BinaryType::ffmpeg));
    // Replaces the reader that advancedDefaultsServicesOf set, so the dialog reads the cell that
    // openAdvanced refreshes at each opening.
    advanced.ffmpegAvailable = [ffmpeg] { return *ffmpeg; };
    QPointer<QWidget> screenView(&screen);
    callbacks.openAdvanced = [advanced, context, screenView, ffmpeg, ffmpegCheck](QString fieldText) {
        // Started but not awaited, so the dialog does not wait for it. An answer that takes time
        // lands in the cell after the dialog has opened.
        QCoro::connect(readFfmpeg(ffmpegCheck, ffmpeg), context, [] {});
        if (!screenView)
            return;
        Q_UNUSED(fieldText);
        // The returned configuration is ignored because no initial one is passed: the dialog then
        // edits the active preset directly, and the row hears of it through stateChanged.
        QCoro::connect(showAdvancedDownloadDefaults(screenView, advanced), context,
                       [](const std::optional<FormatPresetExtended>&) {});
    };

    // Moves out this one hook only; destinationLabel is still read further down.
    callbacks.openTikTokProfile = std::move(hooks.openTikTokProfile);

    QPointer<QLineEdit> field = screen.urlField();
    // The callbacks are moved here, so each must be assigned before this point. The field is
    // looked up at each call and gives an empty text once it is gone.
    auto* row = new CommandBarAutomationRow(brand.brand(), std::move(callbacks),
                                            [field] { return field ? field->text() : QString(); });
    header->setAutomationSection(row);
    // A shared cell breaks a circle: push needs the label reader, and the hook that makes the
    // reader needs push. It starts empty and is filled once push exists.
    auto collectionLabel = std::make_shared<std::function<QString()>>();
    const auto push = [row, preset, settings, collectionLabel] {
        AutomationRowInputs inputs;
        inputs.config = preset->state().config;
        inputs.useManualMode = preset->state().useManualMode;
        inputs.downloadPath = settings->state().downloadPath;
        // Without a reader the label keeps the default value of the inputs.
        if (*collectionLabel)
            inputs.collectionDestinationLabel = (*collectionLabel)();
        row->setInputs(inputs);
    };
    if (hooks.destinationLabel)
        *collectionLabel = hooks.destinationLabel(row, push);
    mountHomeBanners(container, screen);
    mountSearchSuggestions(container, *header);
    mountAnalysisPreviews(container, *header);
    // The row is the context of both connections, so push, which holds it as a plain pointer, is
    // no longer called by them after the row is destroyed.
    QObject::connect(preset.get(), &ActivePresetController::stateChanged, row, push);
    QObject::connect(settings.get(), &SettingsNotifier::stateChanged, row, push);
    // The signals report later changes only, so the present state is pushed once by hand.
    push();
}

} // namespace tarvo
