#pragma once

#include "features/settings/domain/entities/format_preset_extended.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QObject;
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

struct SaveLocationEditServices;

// The save-location edit of the application's active preset: the folder chooser (guided where the
// brand prepares missing folders), one open at a time.
SaveLocationEditServices activeSaveLocationEditOf(ProviderContainer& container);

// The save-location editor a brand that keeps a library puts in place of the folder choice, given
// the folder choice it falls back on.
using SaveLocationEditorHook = std::function<std::function<void(QWidget* anchor)>(
    std::function<QCoro::Task<>(QWidget*)> pickComputerFolder, QObject* context)>;

// The command bar's preset chip over the application's active preset and the settings, made under
// the parent it is given; its folder row opens the library's editor when one is given, else the
// folder choice, and its advanced row the advanced download defaults on the active preset.
std::function<QWidget*(QWidget* parent)> activePresetChipFactory(ProviderContainer& container,
                                                                 SaveLocationEditorHook libraryEditor = {});

} // namespace tarvo
