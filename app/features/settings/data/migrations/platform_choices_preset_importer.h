#pragma once

#include "core/storage/preferences_store.h"
#include "core/utils/video_platform.h"
#include "features/settings/domain/entities/format_preset_extended.h"
#include "features/settings/domain/entities/platform_quality_preference.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace tarvo {

// Turns the per-platform download choices of an older build ("settings_platform_preferences")
// into user presets, once per installation (marker "imported_savedprefs_v1").
class PlatformChoicesPresetImporter {
public:
    // The imported preset's name for a platform (the localized "home.importedPresetName").
    using PresetName = std::function<QString(VideoPlatform)>;

    PlatformChoicesPresetImporter(std::shared_ptr<PreferencesStore> preferences, PresetName presetName = {});

    // The number of presets added.
    QCoro::Task<int> run();

    FormatPresetExtended convert(VideoPlatform platform, const PlatformQualityPreference& preference) const;

private:
    void setMarker();

    std::shared_ptr<PreferencesStore> m_preferences;
    PresetName m_presetName;
};

} // namespace tarvo
