#pragma once

#include "features/settings/domain/entities/format_preset_extended.h"
#include "features/settings/domain/entities/settings_state.h"

#include <QString>

namespace tarvo {

// The two settings that stand in when a configuration leaves its container on automatic.
struct PresetDisplayDefaults {
    QString containerFormat;
    int maxResolution = 0;

    bool operator==(const PresetDisplayDefaults&) const = default;
    static PresetDisplayDefaults fromSettings(const SettingsState& settings);
};

// The short texts of a download configuration: the chip's summary, the popover's format and
// quality values and the save folder's name. Pure; the caller supplies the localized words.
class PresetDisplay {
public:
    static QString chipLabel(const FormatPresetExtended& config, const QString& automaticText, const QString& bestText,
                             const PresetDisplayDefaults& defaults);
    static QString popoverFormat(const FormatPresetExtended& config, const QString& autoText,
                                 const PresetDisplayDefaults& defaults);
    static QString popoverQuality(const FormatPresetExtended& config, const QString& automaticText,
                                  const QString& bestText, const PresetDisplayDefaults& defaults);
    static QString popoverSaveLocation(const QString& path);
    static QString targetName(PlaybackPlatformTarget target);

private:
    static QString resolvedFormat(const FormatPresetExtended& config, const PresetDisplayDefaults& defaults);
    static int resolvedMaxResolution(const FormatPresetExtended& config, const PresetDisplayDefaults& defaults);
};

} // namespace tarvo
