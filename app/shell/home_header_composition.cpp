#include "shell/home_header_composition.h"
#include "shell/mixed_batch_composition.h"

#include "core/config/brand_config.h"
#include "core/storage/preferences_providers.h"
#include "features/home/presentation/header/mixed_batch_import_dialog.h"
#include "features/home/presentation/home/home_screen.h"
#include "features/home/presentation/providers/home_header_composition.h"
#include "features/home/presentation/providers/home_preset_composition.h"
#include "features/library/presentation/providers/library_providers.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "features/source_analysis/presentation/providers/tiktok_download_profile_providers.h"
#include "features/home/presentation/providers/home_library_composition.h"
#include "features/library/presentation/providers/library_destination_roads.h"
#include "shell/tiktok_profile_composition.h"

#include <QDir>
#include <QPointer>

namespace tarvo {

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
    services.transientPreset = [preferences](FormatPresetExtended config) {
        return transientPresetAccess(std::move(config), preferences);
    };
    services.advancedOptions = advancedDefaultsDialogOf(container);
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


SaveLocationEditorHook librarySaveLocationHookOf(ProviderContainer& container)
{
    if (!BrandConfig::current().keepsLibrary())
        return {};
    ProviderContainer* root = &container;
    std::shared_ptr<ActivePresetController> preset = container.readShared(activePresetProvider);
    return [root, preset](std::function<QCoro::Task<>(QWidget*)> pickComputerFolder, QObject* context) {
        LibraryPresetLocation location;
        location.saveLocation = [preset] { return preset->state().config.saveLocation; };
        location.clearSaveLocation = [preset]() -> QCoro::Task<> {
            FormatPresetExtended config = preset->state().config;
            config.saveLocation.reset();
            config.saveToVault = false;
            QCoro::Task<bool> updating = preset->updateConfig(std::move(config));
            co_await updating;
        };
        return librarySaveLocationEditor(*root, std::move(pickComputerFolder), std::move(location), context);
    };
}

void composeHomeHeader(ProviderContainer& container, HomeScreen& screen)
{
    HomeHeaderHooks hooks;
    ProviderContainer* root = &container;
    hooks.saveLocationEditor = librarySaveLocationHookOf(container);
    if (BrandConfig::current().keepsLibrary()) {
        hooks.destinationLabel = [root](QObject* context, std::function<void()> onChange) {
            return libraryDestinationLabelSource(*root, context, std::move(onChange));
        };
    }
    hooks.openTikTokProfile = headerTikTokProfileOpener(container, QPointer<QWidget>(&screen));
    composeHomeHeaderControls(container, screen, std::move(hooks));
}

} // namespace tarvo
