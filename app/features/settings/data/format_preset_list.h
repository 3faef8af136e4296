#pragma once

#include "core/storage/preferences_store.h"
#include "features/settings/domain/entities/format_preset_extended.h"

#include <QJsonObject>

#include <vector>

namespace tarvo {

// The presets the user picks from, as stored under "format_presets": the built-ins when nothing
// usable is stored; one unreadable record hides the whole stored list (logged) but the stored
// text is never changed here.
std::vector<FormatPresetExtended> readAvailablePresets(const PreferencesStore& preferences);

// One stored record: the current form (it has a "schemaVersion") or the older form with only a
// name, the format words and a creation time, which is raised to the current schema.
// Throws std::invalid_argument for a value of the wrong type.
FormatPresetExtended presetFromPrefsRecord(const QJsonObject& record);
// The stable id given to a record of the older form, made from its name and format words.
QString legacyPresetId(const QJsonObject& record);

} // namespace tarvo
