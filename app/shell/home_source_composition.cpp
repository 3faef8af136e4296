/*
 * Takes a link from the home field and decides whether it opens the source picker, then turns the
 * user's picks into one source execution. homeSourceBrowsing collects the services once and
 * returns a callable; hsBrowse classifies the link and sends it down the profile road or the
 * generic page road, which meet again in hsOpenPicker, and what the dialog submits goes to
 * hsAccept. A false answer leaves the link to the caller, a true one means it has been dealt with
 * here. The widget travels as a QPointer, since it can be deleted while a coroutine is suspended.
 */
#include "shell/home_source_composition.h"

#include "core/config/brand_config.h"
#include "core/logging/app_logger.h"
#include "core/utils/direct_media_url.h"
#include "core/utils/url_classifier_service.h"
#include "core/l10n/l10n.h"
#include "core/widgets/app_snack_bar.h"
#include "features/home/presentation/home/home_screen.h"
#include "features/library/presentation/providers/library_destination_roads.h"
#include "features/library/presentation/providers/library_download_collection_choice.h"
#include "features/library/presentation/providers/library_providers.h"
#include "features/home/presentation/providers/home_source_sign_in.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/settings/presentation/providers/browser_cookie_arguments.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "features/source_analysis/presentation/dialogs/source_search_download_dialog/source_search_download_dialog.h"
#include "features/source_analysis/presentation/providers/tiktok_download_profile_providers.h"
#include "features/source_execution/domain/rules/source_browse_acceptance.h"
#include "shell/home_header_composition.h"
#include "features/source_analysis/presentation/providers/source_probe_providers.h"
#include "features/source_execution/presentation/providers/source_execution_commands.h"
#include "shell/tiktok_profile_composition.h"

#include <QLineEdit>


namespace tarvo {

namespace {

// Passed by value, so each coroutine frame holds its own references to the services while it is
// suspended. The copies still share one probing flag because it sits behind a shared_ptr; a plain
// bool would be copied and could not hold back a second probe.
struct HomeSourceServices {
    std::shared_ptr<SourceExecutionCommandService> commands;
    std::shared_ptr<ActivePresetController> preset;
    std::shared_ptr<SettingsNotifier> settings;
    std::shared_ptr<TikTokDownloadProfileNotifier> tiktok;
    std::shared_ptr<HomeSourceRoad> road;
    SourcePickerServices picker;
    HomeLibraryFiling library;
    LiveWatchStartup startup;
    // Set for the length of one generic page's probe and the dialog it opens.
    std::shared_ptr<bool> probingGenericSource = std::make_shared<bool>(false);
};

// Gives the trimmed download path when no collection is chosen, else the folder the library
// resolves for that collection under the path. The arguments are shared pointers by value, so they
// live as long as the suspended frame.
QCoro::Task<QString> hsLibraryDestination(std::shared_ptr<SettingsNotifier> settings,
                                          std::shared_ptr<LibraryDownloadCollectionChoice> chosen,
                                          std::shared_ptr<LibraryRepository> library)
{
    const QString root = settings->state().downloadPath.trimmed();
    const std::optional<QString> collection = chosen->collectionId();
    if (!collection)
        co_return root;
    QCoro::Task<Result<QString>> resolving = library->resolveCollectionPath(*collection, root);
    const Result<QString> folder = co_await resolving;
    // A failed result throws here; the exception travels in the task and surfaces at the co_await
    // in hsAccept, inside its try.
    co_return QString(folder.dataOrThrow());
}

// Runs in a fixed order: confirm the root, resolve the folder, accept, check the startup need,
// then touch the screen. False means an empty selection, a vanished widget, a declined
// confirmation or a caught exception.
QCoro::Task<bool> hsAccept(HomeSourceServices services, QPointer<QWidget> context, SourceBrowseDownloadSubmission submission)
{
    if (!context || submission.selection.isEmpty())
        co_return false;
    const qsizetype count = submission.selection.size();
    // A folder of its own is made in the library, whose root the user confirms first.
    std::optional<QString> libraryDestination;
    // Declared outside the try because the notice after it reads the value.
    bool needsStartup = false;
    // Both functions of the filing are empty on a brand without a library, and calling an empty
    // std::function throws, so each is tested before its call.
    if (submission.createFolder && services.library.confirmRoot) {
        QCoro::Task<bool> confirming = services.library.confirmRoot(context);
        const bool confirmed = co_await confirming;
        // Asked again after the await: the widget may have gone while the confirmation was open.
        if (!confirmed || !context)
            co_return false;
    }
    try {
        // Without a folder of its own the optional stays empty, and the acceptance has only the
        // settings' download path to go by.
        if (submission.createFolder && services.library.destination) {
            QCoro::Task<QString> resolving = services.library.destination();
            libraryDestination = co_await resolving;
        }
        const SourceExecutionAcceptance acceptance =
            sourceBrowseAcceptanceOf(submission, services.settings->state().downloadPath, false, libraryDestination);
        QCoro::Task<SourceExecutionAcceptanceResult> accepting = services.commands->accept(acceptance);
        co_await std::move(accepting);
        QCoro::Task<bool> checking = liveWatchNeedsStartup(services.startup, acceptsLiveWatch({acceptance}));
        needsStartup = co_await std::move(checking);
    } catch (const std::exception& error) {
        appLogger().error(QStringLiteral("[Source picker] Acceptance failed"), QString::fromUtf8(error.what()));
        // The log entry is written in any case; the message needs a widget to appear over.
        if (context)
            AppSnackBar::error(context, l10n(QStringLiteral("mixedBatch.startSelectedFailed")));
        co_return false;
    }
    // From here on the execution is accepted, so a vanished widget only skips the screen updates
    // and the answer is still true.
    if (context) {
        // The link became an execution: the field is free for the next one.
        for (QWidget* widget = context; widget; widget = widget->parentWidget())
            if (auto* home = qobject_cast<HomeScreen*>(widget)) {
                // The walk starts at the context itself and climbs its parents to the nearest
                // HomeScreen; with none in the chain no field is cleared.
                home->urlField()->clear();
                break;
            }
        showAcceptedExecutionsNotice(services.startup, context, needsStartup,
                                     l10n(QStringLiteral("mixedBatch.addedToHistory"),
                                          {{QStringLiteral("count"), QString::number(count)}}));
    }
    co_return true;
}

// Reads the TikTok options and the active preset at the moment of opening, so a change in settings
// shows in the next dialog. Answers true once the dialog has closed, whether or not anything was
// submitted, so a cancelled dialog does not send the link on to be analysed as one media.
QCoro::Task<bool> hsOpenPicker(HomeSourceServices services, QPointer<QWidget> context, SourcePickerConfig config)
{
    config.tiktokOptions = services.tiktok->state();
    // Captures copies, and hsAccept takes its arguments by value, so an acceptance still under way
    // does not depend on this lambda.
    config.onSubmit = [services, context](SourceBrowseDownloadSubmission submission) {
        return hsAccept(services, context, std::move(submission));
    };
    // A copy, so that setting the preset leaves the shared services unchanged.
    SourcePickerServices picker = services.picker;
    picker.activePreset = services.preset->state().config;
    QCoro::Task<> showing = SourceSearchDownloadDialog::showDialog(context, config, picker);
    co_await std::move(showing);
    co_return true;
}

// Handles links classified as a channel or an author. A factory that cannot be built is logged and
// answered with false, as is a hint the adapters do not support, so the link still reaches the
// caller's own analysis.
QCoro::Task<bool> hsBrowseProfile(HomeSourceServices services, QPointer<QWidget> context, QString link, SourceInputHint hint)
{
    std::shared_ptr<SourceProbeCoordinatorFactory> factory;
    try {
        QCoro::Task<std::shared_ptr<SourceProbeCoordinatorFactory>> building = services.picker.factory();
        factory = co_await std::move(building);
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("[Source picker] Capability lookup failed; using extractor fallback: ")
                            + QString::fromUtf8(e.what()));
        co_return false;
    }
    if (!context || !factory->supportsHint(hint))
        co_return false;
    SourcePickerConfig config;
    config.input = link;
    // Only an author gets the author surface; any other kind that comes this way is shown as a
    // channel.
    config.surface = hint.sourceKind == SourceKind::author ? SourcePickerSurface::author : SourcePickerSurface::channel;
    QCoro::Task<bool> opening = hsOpenPicker(services, context, std::move(config));
    co_return co_await std::move(opening);
}

// A page of a site no adapter names may still list several media; one probe at a time, since
// each can take a while and a second would only race the first for the same dialog.
QCoro::Task<bool> hsProbeGenericPage(HomeSourceServices services, QPointer<QWidget> context, QString link,
                                     SourceInputHint hint)
{
    std::shared_ptr<bool> probing = services.probingGenericSource;
    // A second link during a probe gets a notice and true, which keeps the caller from analysing
    // it as well. No co_await lies between this test and setting the flag, so on one thread two
    // calls cannot both pass.
    if (*probing) {
        if (context)
            AppSnackBar::info(context, l10n(QStringLiteral("home.extractionInProgress")));
        co_return true;
    }
    *probing = true;
    bool handled = false;
    // Paths in this block set handled and fall through to the reset below. A co_return added here
    // would leave the flag set and turn away later generic links.
    try {
        QCoro::Task<std::shared_ptr<SourceProbeCoordinatorFactory>> building = services.picker.factory();
        const std::shared_ptr<SourceProbeCoordinatorFactory> factory = co_await std::move(building);
        if (context && factory->supportsHint(hint)) {
            QCoro::Task<SourceProbeOutcome> probingPage = factory->create()->probe(link);
            const SourceProbeOutcome outcome = co_await std::move(probingPage);
            // With the widget gone there is nobody to show a result to; true stops the caller from
            // starting its fallback.
            if (!context) {
                handled = true;
            } else if (outcome.state() == SourceProbeState::failed && outcome.error()) {
                appLogger().warning(QStringLiteral("[Source picker] Generic shape probe failed; using extractor fallback"),
                                    outcome.error()->message());
            } else if (outcome.state() == SourceProbeState::resolved) {
                const SourceBrowseResult& result = *outcome.result();
                // The reported total wins over the length of the first page: a total of 40 with 20
                // entries loaded counts as 40, while no total and one entry counts as 1 and opens
                // no dialog.
                const int entries = result.totalCount.value_or(int(result.page.entries.size()));
                if (result.kind == SourceKind::fixedCollection && entries >= 2) {
                    SourcePickerConfig config;
                    config.input = link;
                    config.surface = SourcePickerSurface::search;
                    config.initialResult = result;
                    QCoro::Task<bool> opening = hsOpenPicker(services, context, std::move(config));
                    handled = co_await std::move(opening);
                }
            }
        }
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("[Source picker] Generic shape probe failed; using extractor fallback"),
                            QString::fromUtf8(e.what()));
        handled = false;
    }
    *probing = false;
    co_return handled;
}

// Anything that matches neither branch answers false at the end. The hint is computed first
// because both branches move the link away.
QCoro::Task<bool> hsBrowse(HomeSourceServices services, QPointer<QWidget> context, QString link)
{
    const SourceInputHint hint = UrlClassifierService::classifySource(link);
    if (hint.inputKind == SourceInputKind::channel) {
        QCoro::Task<bool> browsing = hsBrowseProfile(std::move(services), context, std::move(link), hint);
        co_return co_await std::move(browsing);
    }
    // A link that points straight at a media file has no list to probe, so it is left out even
    // when the classifier calls it probeable.
    if (hint.inputKind == SourceInputKind::unsupported && hint.isProbeable && !looksLikeDirectMediaUrl(link)) {
        QCoro::Task<bool> probing = hsProbeGenericPage(std::move(services), context, std::move(link), hint);
        co_return co_await std::move(probing);
    }
    co_return false;
}

} // namespace

// The callbacks keep a bare pointer to the container, which therefore has to outlive the returned
// services and every copy of them.
SourcePickerServices homeSourcePickerServices(ProviderContainer& container)
{
    SourcePickerServices picker;
    // Read anew each time: a sign-in recovery builds the adapters again.
    ProviderContainer* root = &container;
    // A lambda's captures stay in the lambda object, not in the coroutine frame. The captured
    // pointer is used before the await only, and the value awaited is held in a local.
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
    // Asks the shared object at each call, so the list is not frozen at composition time.
    picker.availablePresets = [presets] { return presets->presets(); };
    const TikTokProfileDialogServices tiktokDialog = tiktokProfileDialogServicesOf(container);
    picker.tiktokProfile = [tiktokDialog](QWidget* over, QString url, TikTokDownloadOptions initial) {
        return showTikTokDownloadProfileDialog(over, tiktokDialog, std::move(url), std::move(initial));
    };
    return picker;
}

HomeLibraryFiling homeLibraryFilingOf(ProviderContainer& container)
{
    HomeLibraryFiling filing;
    if (!BrandConfig::current().keepsLibrary())
        return filing;
    ProviderContainer* root = &container;
    filing.confirmRoot = [root](QWidget* context) { return confirmLibraryRoot(*root, context); };
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    std::shared_ptr<LibraryDownloadCollectionChoice> chosen = container.readShared(downloadCollectionDestinationProvider);
    std::shared_ptr<LibraryRepository> library = container.readShared(libraryRepositoryProvider);
    // The captured pointers are copied into the coroutine's parameters, so a running task does not
    // need this lambda to stay alive.
    filing.destination = [settings, chosen, library] { return hsLibraryDestination(settings, chosen, library); };
    return filing;
}

std::function<QCoro::Task<bool>(QWidget* context, QString link)> homeSourceBrowsing(ProviderContainer& container,
                                                                                  std::shared_ptr<HomeSourceRoad> road)
{
    HomeSourceServices services;
    // Captures its own copy of the road before the pointer is moved into the services below; the
    // other order would capture null. The road's wake function is looked up at call time, so it
    // can be filled in after this composition.
    services.commands = sourceExecutionCommandServiceOf(container, [road](QString executionId) { road->wake(executionId); });
    services.preset = container.readShared(activePresetProvider);
    services.settings = container.readShared(settingsProvider);
    services.tiktok = container.readShared(tiktokDownloadProfileProvider);
    services.road = std::move(road);
    services.picker = homeSourcePickerServices(container);
    services.library = homeLibraryFilingOf(container);
    services.startup = liveWatchStartupOf(container);
    // The raw widget is wrapped before the first suspension, and each call works on its own copy
    // of the services.
    return [services](QWidget* context, QString link) { return hsBrowse(services, QPointer<QWidget>(context), std::move(link)); };
}

} // namespace tarvo
