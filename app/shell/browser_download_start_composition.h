#pragma once

#include "core/network/proxy_configuration.h"
#include "core/providers/provider_container.h"
#include "features/browser/presentation/screens/browser_download_controller.h"

#include <QPointer>

class QWidget;

namespace tarvo {

using BrowserQualityStart =
    std::function<QCoro::Task<BrowserStartOutcome>(VideoInfo, Quality, std::optional<DownloadConfig>, ProxyRouteSnapshot)>;

// The browser's start of one chosen quality: the folder (the sheet's override, the active
// preset's location, the download folder, under the platform's subfolder; for the library brand
// the confirmed Library Root's chosen collection, the record filed into it), the browser's cookies,
// the segments and the start use case. A failure is shown over context.
BrowserQualityStart browserQualityStartOf(ProviderContainer& container, QPointer<QWidget> context);

} // namespace tarvo
