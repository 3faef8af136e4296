#include "shell/home_header_composition.h"

#include "core/config/brand_config.h"
#include "features/home/presentation/screens/home_screen.h"
#include "features/home/presentation/widgets/active_save_location_edit.h"
#include "features/home/presentation/widgets/command_bar_automation_row.h"
#include "features/home/presentation/widgets/glassmorphism_header.h"
#include "features/settings/presentation/active_preset_controller.h"
#include "features/settings/presentation/settings_providers.h"

#include <QLineEdit>
#include <QPointer>

namespace tarvo {

namespace {

// A change the row asked for runs as a task of its own; the holder's new state comes back as inputs.
void run(QCoro::Task<bool> change, QObject* context) { QCoro::connect(std::move(change), context, [](bool) {}); }

} // namespace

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

    QPointer<QLineEdit> field = screen.urlField();
    auto* row = new CommandBarAutomationRow(brand.brand(), std::move(callbacks),
                                            [field] { return field ? field->text() : QString(); });
    header->setAutomationSection(row);
    const auto push = [row, preset, settings] {
        AutomationRowInputs inputs;
        inputs.config = preset->state().config;
        inputs.useManualMode = preset->state().useManualMode;
        inputs.downloadPath = settings->state().downloadPath;
        row->setInputs(inputs);
    };
    QObject::connect(preset.get(), &ActivePresetController::stateChanged, row, push);
    QObject::connect(settings.get(), &SettingsNotifier::stateChanged, row, push);
    push();
}

} // namespace tarvo
