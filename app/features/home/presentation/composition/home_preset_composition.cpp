/*
 * Builds what the header and the preset chip need to show and edit a download preset: the services
 * of the advanced dialog, the save location editor and the chip itself. The callbacks read the
 * preset and the settings from shared notifiers at each call, so they follow later changes.
 * Whether ffmpeg is present arrives asynchronously in a shared optional, which is empty until the
 * check has answered. The callbacks made here do not hold the container; it is used only while
 * composing.
 */
#include "features/home/presentation/providers/home_preset_composition.h"

#include "core/binaries/binary_providers.h"
#include "core/config/brand_config.h"
#include "core/providers/provider_container.h"
#include "core/storage/preferences_providers.h"
#include "features/home/presentation/header/active_save_location_edit.h"
#include "features/home/presentation/header/advanced_download_defaults_dialog.h"
#include "features/home/presentation/header/command_bar_preset_chip.h"
#include "features/home/presentation/header/controller_preset_access.h"
#include "features/settings/presentation/providers/active_preset_controller.h"
#include "features/settings/presentation/providers/settings_providers.h"
#include "features/vault/domain/repositories/vault_gate.h"

#include <QCoreApplication>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <utility>
#include <vector>

namespace tarvo {

namespace {

// Who waits to hear what the binary check answered: each called once, while its context lives.
using FfmpegListeners = std::vector<std::pair<QPointer<QObject>, std::function<void()>>>;

// What the binary check answers, once known; a failed check leaves it unknown.
QCoro::Task<> readPresetFfmpeg(std::shared_ptr<AsyncValue<bool>> check, std::shared_ptr<std::optional<bool>> known)
{
    // Nothing escapes from here, so the task also completes after a failed check and whoever waits
    // on it goes on.
    try {
        QCoro::Task<bool> answer = check->get();
        *known = co_await answer;
    } catch (...) {
    }
}

} // namespace

// Starts the ffmpeg check as a side effect, so each call asks the shared check again and has its
// own cell and list of listeners. Copies of the returned services share that cell and list.
AdvancedDefaultsServices advancedDefaultsServicesOf(ProviderContainer& container)
{
    std::shared_ptr<ActivePresetController> preset = container.readShared(activePresetProvider);
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    AdvancedDefaultsServices advanced;
    std::shared_ptr<PreferencesStore> preferences = container.readShared(sharedPreferencesProvider);
    auto appPreset = std::make_shared<ControllerPresetAccess>(preset);
    advanced.presetFor = [appPreset, preset, preferences](std::optional<FormatPresetExtended> initial)
        -> std::shared_ptr<ActivePresetAccess> {
        // Without an initial configuration the dialog works on the active preset. With one it gets
        // a separate controller that starts from that configuration and the present manual mode,
        // so its edits do not go to the active preset.
        if (!initial)
            return appPreset;
        std::shared_ptr<ActivePresetController> copy =
            ActivePresetController::transient(*initial, preferences, preset->state().useManualMode);
        return std::make_shared<ControllerPresetAccess>(copy);
    };
    advanced.settings = [settings] { return settings->state(); };
    // Without a vault both callbacks stay unset, so the dialog has to test them before calling.
    if (std::shared_ptr<VaultGate> vault = container.readShared(vaultGateProvider)) {
        advanced.vaultConfigured = [vault] { return vault->isConfigured(); };
        advanced.setUpVault = [vault](QWidget* context) { return vault->ensureSetUp(context); };
    }
    // Whether ffmpeg is installed, as the binary check answers it (none until it has); asked now,
    // so that a dialog opened a moment later already knows.
    auto ffmpeg = std::make_shared<std::optional<bool>>();
    advanced.ffmpegAvailable = [ffmpeg] { return *ffmpeg; };
    auto listeners = std::make_shared<FfmpegListeners>();
    advanced.watch = [settings, ffmpeg, listeners](QObject* context, std::function<void()> onChange) {
        // The callback is copied here because it may be moved into the waiting list just below.
        // This connection serves every settings change, while the list serves the single ffmpeg
        // answer.
        QObject::connect(settings.get(), &SettingsNotifier::stateChanged, context, onChange);
        // Once the answer is known there is nothing left to wait for, and the context is not
        // queued.
        if (!ffmpeg->has_value())
            listeners->emplace_back(QPointer<QObject>(context), std::move(onChange));
    };
    // The application object is the context, so the listeners are told whichever widget has closed
    // meanwhile. They are also told after a failed check, and then still read an empty value.
    QCoro::connect(readPresetFfmpeg(container.readShared(binaryAvailableProvider(BinaryType::ffmpeg)), ffmpeg),
                   QCoreApplication::instance(), [listeners] {
                       // The list is emptied before the calls. A callback that calls watch again
                       // therefore cannot change the vector being walked, and none is called
                       // twice.
                       const FfmpegListeners waiting = std::exchange(*listeners, {});
                       for (const auto& [context, onChange] : waiting)
                           if (context)
                               onChange();
                   });
    return advanced;
}

// The returned function waits for the check before it opens the dialog, unlike the services alone,
// which answer with what is known so far. Its captures live in the function object and not in the
// coroutine frame, so the caller must keep that object until the task is done.
AdvancedDefaultsDialog advancedDefaultsDialogOf(ProviderContainer& container)
{
    AdvancedDefaultsServices advanced = advancedDefaultsServicesOf(container);
    std::shared_ptr<AsyncValue<bool>> check = container.readShared(binaryAvailableProvider(BinaryType::ffmpeg));
    auto ffmpeg = std::make_shared<std::optional<bool>>();
    // Points the dialog at the cell that the returned function fills and waits for, in place of
    // the one set by advancedDefaultsServicesOf.
    advanced.ffmpegAvailable = [ffmpeg] { return *ffmpeg; };
    return [advanced, check, ffmpeg](QWidget* context,
                                     FormatPresetExtended config) -> QCoro::Task<std::optional<FormatPresetExtended>> {
        // The dialog opens knowing whether ffmpeg is there: the embedding switches and the
        // conversion warning depend on it. The check is answered once and then kept.
        QPointer<QWidget> anchor(context);
        QCoro::Task<> reading = readPresetFfmpeg(check, ffmpeg);
        co_await reading;
        // The widget may be destroyed during the wait; then no dialog opens and the result is
        // empty.
        if (!anchor)
            co_return std::nullopt;
        QCoro::Task<std::optional<FormatPresetExtended>> showing = showAdvancedDownloadDefaults(anchor, advanced, std::move(config));
        co_return co_await showing;
    };
}

// Wraps a separate controller, so edits do not reach the active preset. Unlike presetFor above, it
// passes no manual mode, and the default of transient applies.
std::shared_ptr<ActivePresetAccess> transientPresetAccess(FormatPresetExtended config,
                                                          std::shared_ptr<PreferencesStore> preferences)
{
    return std::make_shared<ControllerPresetAccess>(
        std::shared_ptr<ActivePresetController>(ActivePresetController::transient(config, preferences)));
}

// The preset id, configuration and folder are read when the editor asks, so one set of services
// serves repeated edits; the gate and the guided flag are fixed here.
SaveLocationEditServices activeSaveLocationEditOf(ProviderContainer& container)
{
    std::shared_ptr<ActivePresetController> preset = container.readShared(activePresetProvider);
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    SaveLocationEditServices edit;
    edit.gate = container.readShared(saveLocationGateProvider);
    edit.activePresetId = [preset] { return preset->state().presetId; };
    edit.workingConfig = [preset] { return preset->state().config; };
    edit.updateConfig = [preset](FormatPresetExtended config) { return preset->updateConfig(std::move(config)); };
    edit.downloadPath = [settings] { return settings->state().downloadPath; };
    edit.guided = BrandConfig::current().retriesInterruptedAppUpdates();
    return edit;
}

// The returned factory can be called more than once. Each call makes a new chip with its own
// services, all over the same preset controller and settings, so the chips show the same preset.
std::function<QWidget*(QWidget* parent)> activePresetChipFactory(ProviderContainer& container,
                                                                 SaveLocationEditorHook libraryEditor)
{
    std::shared_ptr<ActivePresetController> preset = container.readShared(activePresetProvider);
    std::shared_ptr<SettingsNotifier> settings = container.readShared(settingsProvider);
    const SaveLocationEditServices edit = activeSaveLocationEditOf(container);
    const AdvancedDefaultsServices advanced = advancedDefaultsServicesOf(container);
    return [preset, settings, edit, advanced, libraryEditor](QWidget* chipParent) -> QWidget* {
        PresetChipServices services;
        services.preset = std::make_shared<ControllerPresetAccess>(preset);
        services.settings = [settings] { return settings->state(); };
        services.downloadPath = [settings] { return settings->state().downloadPath; };
        services.watchSettings = [settings](QObject* context, std::function<void()> onChange) {
            // The connection ends with the given context, so a chip that has gone is no longer
            // called.
            QObject::connect(settings.get(), &SettingsNotifier::stateChanged, context, std::move(onChange));
        };
        services.editSaveLocation = [edit, libraryEditor](QWidget* context, FormatPresetExtended config) -> QCoro::Task<> {
            // Without the library's editor the passed configuration is edited and the task lasts
            // until that is done. With it the passed configuration is not used: the editor is only
            // opened, and the task ends without waiting for a choice.
            if (!libraryEditor) {
                QCoro::Task<> choosing = editSaveLocation(context, edit, std::move(config));
                co_await choosing;
                co_return;
            }
            // The library's editor runs on its own, owned by the chip.
            const std::function<void(QWidget*)> open = libraryEditor(
                [edit](QWidget* anchor) { return editActiveDownloadLocation(anchor, edit); }, context);
            open(context);
        };
        // No initial configuration: the dialog edits the active preset itself.
        services.openAdvanced = [advanced](QWidget* context) -> QCoro::Task<> {
            // The result is dropped, as the edits have already gone to the active preset.
            QCoro::Task<std::optional<FormatPresetExtended>> showing = showAdvancedDownloadDefaults(context, advanced);
            co_await showing;
        };
        return new CommandBarPresetChip(std::move(services), chipParent);
    };
}

} // namespace tarvo
