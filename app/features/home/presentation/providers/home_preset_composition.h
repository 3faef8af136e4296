#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace tarvo {

class ActivePresetAccess;
struct AdvancedDefaultsServices;
struct FormatPresetExtended;
class PreferencesStore;
class ProviderContainer;

// The advanced download defaults over the application's active preset, or a private copy of a
// configuration.
AdvancedDefaultsServices advancedDefaultsServicesOf(ProviderContainer& container);

// A preset holder of its own over a configuration, which never reaches the application's preset
// or the preferences.
std::shared_ptr<ActivePresetAccess> transientPresetAccess(FormatPresetExtended config,
                                                          std::shared_ptr<PreferencesStore> preferences);

// The command bar's preset chip over the application's active preset and the settings, made under
// the parent it is given.
std::function<QWidget*(QWidget* parent)> activePresetChipFactory(ProviderContainer& container);

} // namespace tarvo
