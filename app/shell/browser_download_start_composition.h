#pragma once

#include "core/network/proxy_configuration.h"
#include "core/providers/provider_container.h"
#include "features/browser/presentation/providers/browser_download_providers.h"
#include "features/downloads/domain/entities/download_list.h"
#include "features/downloads/domain/entities/start_download_request.h"
#include "features/settings/domain/entities/format_preset_extended.h"
#include "features/settings/domain/entities/settings_state.h"

#include <QPointer>

class QWidget;

namespace tarvo {

using BrowserQualityStart =
    std::function<QCoro::Task<BrowserStartOutcome>(VideoInfo, Quality, std::optional<DownloadConfig>, ProxyRouteSnapshot)>;

// The folder a browser download goes under before its platform's subfolder: the sheet's folder,
// else the active preset's location, else the settings' download folder, else the system's
// Downloads or documents folder. The vault marker names no folder here.
QString browserBaseFolder(const std::optional<DownloadConfig>& config, const FormatPresetExtended& preset,
                          const SettingsState& settings);

// What the start use case is asked for one quality saved in savePath, before the browser's
// cookies and the analysis' route are added: the settings under the chosen options, the
// segments for what the queue carries now, and the archive file when archiving is on.
StartDownloadRequest browserStartRequest(const VideoInfo& info, const Quality& quality, const QString& savePath,
                                         const SettingsState& settings, const std::optional<DownloadConfig>& config,
                                         const DownloadList& downloads, std::optional<qint64> speedLimitBytes);

// The browser's start of one chosen quality: the folder (the sheet's override, the active
// preset's location, the download folder, under the platform's subfolder; for the library brand
// the confirmed Library Root's chosen collection, the record filed into it), the browser's cookies,
// the segments and the start use case. A failure is shown over context.
BrowserQualityStart browserQualityStartOf(ProviderContainer& container, QPointer<QWidget> context);

} // namespace tarvo
