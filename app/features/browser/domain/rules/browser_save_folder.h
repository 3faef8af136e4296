#pragma once

#include <QString>

#include <optional>

namespace tarvo {

struct DownloadConfig;
struct FormatPresetExtended;
struct SettingsState;

// The folder a download from the browser goes under before its platform's subfolder, whichever
// road it came by: the sheet's folder (a hand-off has no sheet), else the active preset's location,
// else the settings' download folder, else the system's Downloads or documents folder. The vault
// marker names no folder here.
QString browserSaveBaseFolder(const std::optional<QString>& sheetFolder, const std::optional<QString>& presetLocation,
                              const QString& downloadPath);

// The in-app browser's: the same folder for the sheet's choices and the active preset, cleaned.
QString browserBaseFolder(const std::optional<DownloadConfig>& config, const FormatPresetExtended& preset,
                          const SettingsState& settings);

} // namespace tarvo
