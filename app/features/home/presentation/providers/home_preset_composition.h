#pragma once

#include "features/settings/domain/entities/format_preset_extended.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tarvo {

class ActivePresetAccess;
struct AdvancedDefaultsServices;
class PreferencesStore;
class ProviderContainer;

// The advanced download defaults over the application's active preset, or a private copy of a
// configuration.
AdvancedDefaultsServices advancedDefaultsServicesOf(ProviderContainer& container);

// The advanced download defaults dialog over those services, on a private copy of the
// configuration: the edited configuration on Done, none otherwise.
using AdvancedDefaultsDialog =
    std::function<QCoro::Task<std::optional<FormatPresetExtended>>(QWidget* context, FormatPresetExtended config)>;
AdvancedDefaultsDialog advancedDefaultsDialogOf(ProviderContainer& container);

// A preset holder of its own over a configuration, which never reaches the application's preset
// or the preferences.
std::shared_ptr<ActivePresetAccess> transientPresetAccess(FormatPresetExtended config,
                                                          std::shared_ptr<PreferencesStore> preferences);

// The command bar's preset chip over the application's active preset and the settings, made under
// the parent it is given.
std::function<QWidget*(QWidget* parent)> activePresetChipFactory(ProviderContainer& container);

} // namespace tarvo
