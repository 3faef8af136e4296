#include "features/browser/domain/rules/browser_save_folder.h"

#include "features/browser/domain/entities/browser_download_decision.h"
#include "features/browser/domain/entities/browser_preset_download_defaults.h"
#include "features/downloads/domain/entities/download_config.h"
#include "features/downloads/domain/rules/download_path_suggestion_service.h"

#include <QDir>

namespace tarvo {

QString browserSaveBaseFolder(const std::optional<QString>& sheetFolder, const std::optional<QString>& presetLocation,
                              const QString& downloadPath)
{
    const std::optional<QString> override = BrowserDownloadDecision::saveLocationOverride(sheetFolder, presetLocation);
    return DownloadPathSuggestionService::baseFolder(override, downloadPath);
}

QString browserBaseFolder(const std::optional<DownloadConfig>& config, const FormatPresetExtended& preset,
                          const SettingsState& settings)
{
    const BrowserPresetDownloadDefaults defaults = BrowserPresetDownloadDefaults::resolve(preset, settings);
    return QDir::cleanPath(browserSaveBaseFolder(config ? config->savePathOverride : std::nullopt, defaults.saveLocation,
                                                 settings.downloadPath));
}

} // namespace tarvo
