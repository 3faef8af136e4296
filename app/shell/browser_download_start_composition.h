#pragma once

#include "core/network/proxy_configuration.h"
#include "core/providers/provider_container.h"
#include "features/browser/presentation/providers/browser_download_providers.h"
#include "features/settings/domain/entities/format_preset_extended.h"
#include "features/settings/domain/entities/settings_state.h"

#include <QPointer>

class QWidget;

namespace tarvo {

using BrowserQualityStart =
    std::function<QCoro::Task<BrowserStartOutcome>(VideoInfo, Quality, std::optional<DownloadConfig>, ProxyRouteSnapshot)>;
using BrowserQualityStartInContext = std::function<QCoro::Task<BrowserStartOutcome>(
    VideoInfo, Quality, std::optional<DownloadConfig>, ProxyRouteSnapshot, DownloadCallContext)>;

// The browser's start of one chosen quality through the program's one start: the folder is the
// sheet's override, the active preset's location or the download folder (for the library brand,
// once the Library Root is confirmed, the collection the library chooses). A failure is shown
// over context.
BrowserQualityStart browserQualityStartOf(ProviderContainer& container, QPointer<QWidget> context);
// The same inside a call context (a TikTok post's scope, which marks its outputs as one post's).
BrowserQualityStartInContext browserQualityStartInContextOf(ProviderContainer& container, QPointer<QWidget> context);

} // namespace tarvo
