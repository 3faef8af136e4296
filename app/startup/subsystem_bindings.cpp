#include "startup/subsystem_bindings.h"

#include "core/navigation/navigation_notifier.h"
#include "core/navigation/studio_launch_request.h"
#include "core/providers/provider_container.h"
#include "features/converter/presentation/providers/conversion_queue_provider.h"
#include "features/downloads/data/cache/extraction_cache_service.h"
#include "features/settings/presentation/settings_providers.h"
#include "features/settings/presentation/settings_hooks.h"
#include "shell/subsystem_slots.h"
#include "startup/app_update_checks.h"
#include "startup/startup_providers.h"
#include "startup/startup_subsystems.h"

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

} // namespace

void bindSubsystems(ProviderContainer& container, std::shared_ptr<StartupSubsystems> subsystems)
{
    // Start-up: the program's own steps (media engine, secondary windows, vault maintenance,
    // browser inbox, library recovery, floating capture, followed-channel poll).
    container.overrideWithValue(startupSubsystemsProvider, std::move(subsystems));

    // The conversion queue asks for the notification switch each time a job ends.
    container.overrideWith(conversionQueueSettingsProvider, [](ProviderRef& ref) {
        auto settings = std::make_shared<ConversionQueueSettings>();
        const std::shared_ptr<SettingsNotifier> notifier = ref.readShared(settingsProvider);
        settings->notificationsEnabled = [notifier] { return notifier->state().notificationsEnabled; };
        return settings;
    });

    // Settings rows of other subsystems; a row shows once its binding is set.
    container.overrideWith(settingsExtensionsProvider, [](ProviderRef& ref) {
        auto rows = std::make_shared<SettingsExtensions>();
        rows->hardwareDecode = nullBinding<SettingsToggleBinding>();      // the player
        rows->floatingCapture = nullBinding<SettingsToggleBinding>();     // the floating capture
        rows->playlistSuggestions = nullBinding<SettingsToggleBinding>(); // the playlists
        rows->qualityFallback = nullBinding<SettingsToggleBinding>();     // the settings screen keeps its own row
        rows->studioOutput = nullBinding<SettingsFolderBinding>();        // the studio
        rows->analysisCache = std::make_shared<AnalysisCacheSettings>(ref.container());
        return rows;
    });
    // The about screen's manual update check runs the application's own check.
    ProviderContainer* root = &container;
    container.overrideWithValue(settingsUpdateCheckProvider,
                                std::make_shared<SettingsUpdateCheck>(
                                    SettingsUpdateCheck{[root] { return AppUpdateChecks::checkForUpdatesNow(*root); }}));

    // Row menus of the download list and grid: the entries of other subsystems. (The home
    // feature's own dialogs, note, schedule and playlist, are added where the menus are composed.)
    container.overrideWith(downloadMenuEntriesProvider, [root](ProviderRef&) {
        auto entries = std::make_shared<DownloadItemMenuServices>();
        entries->playNext = nullEntry<std::function<void(DownloadEntity)>>();               // the player's queue
        entries->addToQueue = nullEntry<std::function<void(DownloadEntity)>>();             // the player's queue
        // A finished download opens in the converter: the request first, then the destination.
        entries->convert = [root](QString path) {
            if (!QFileInfo(path).isFile())
                return;
            root->read(studioLaunchRequestProvider).set(StudioLaunchRequest{path});
            root->read(navigationProvider).navigateToTab(destination::converter);
        };
        entries->reportError = nullEntry<std::function<void(DownloadEntity)>>();            // support
        entries->openInBrowser = nullEntry<std::function<void(QString)>>();                 // the in-app browser
        entries->youtubeBrowserRecovery = nullEntry<std::function<void(DownloadEntity)>>(); // the in-app browser
        entries->sendToDevice = nullEntry<std::function<void(QList<qint64>)>>();            // the transfer service
        return entries;
    });

    // The download list and history: the watch filter's progress comes from the player.
    container.overrideWith(watchProgressProvider, [](ProviderRef&) {
        auto progress = std::make_shared<WatchProgressBinding>();
        progress->idsWithProgress = nullEntry<DownloadHistoryQuerySource::DownloadIdsWithProgress>(); // the player
        return progress;
    });

    // Bound where their screens are composed, and null there until their owners arrive: the
    // header's TikTok download profile (home_header_composition.cpp opens the advanced defaults
    // instead), the header's mixed batch draft (mixedBatchServicesOf), the rating prompt
    // (home_screen_composition.cpp lowers the flag) and the playback core with its picture-in-picture
    // window (AppScaffold::mountPlayback, which nothing calls while no playback core exists).
}

} // namespace tarvo
