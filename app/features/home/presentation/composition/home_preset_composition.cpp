#include "features/home/presentation/providers/home_preset_composition.h"

#include "core/providers/provider_container.h"
#include "core/storage/preferences_providers.h"
#include "features/home/presentation/header/advanced_download_defaults_dialog.h"
#include "features/home/presentation/header/command_bar_preset_chip.h"
#include "features/home/presentation/header/controller_preset_access.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "features/vault/domain/repositories/vault_gate.h"

namespace tarvo {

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

AdvancedDefaultsDialog advancedDefaultsDialogOf(ProviderContainer& container)
{
    AdvancedDefaultsServices advanced = advancedDefaultsServicesOf(container);
    return [advanced](QWidget* context, FormatPresetExtended config) {
        return showAdvancedDownloadDefaults(context, advanced, std::move(config));
    };
}

std::shared_ptr<ActivePresetAccess> transientPresetAccess(FormatPresetExtended config,
                                                          std::shared_ptr<PreferencesStore> preferences)
{
    return std::make_shared<ControllerPresetAccess>(
        std::shared_ptr<ActivePresetController>(ActivePresetController::transient(config, preferences)));
}

std::function<QWidget*(QWidget* parent)> activePresetChipFactory(ProviderContainer& container)
{
    std::shared_ptr<ActivePresetController> preset = container.readShared(activePresetProvider);
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    return [preset, settings](QWidget* chipParent) -> QWidget* {
        PresetChipServices services;
        services.preset = std::make_shared<ControllerPresetAccess>(preset);
        services.settings = [settings] { return settings->state(); };
        services.downloadPath = [settings] { return settings->state().downloadPath; };
        return new CommandBarPresetChip(std::move(services), chipParent);
    };
}

} // namespace tarvo
