#pragma once

#include "features/downloads/domain/entities/extract_video_info_options.h"
#include "features/downloads/presentation/providers/extraction_notifier.h"
#include "features/settings/domain/entities/settings_state.h"

#include <QString>

#include <functional>
#include <optional>

namespace tarvo {

struct ExtractionCookieSources;

// What a start or an analysis outside the home screen follows of home's own roads, so that a link
// taken there is saved and analysed as home takes it.

// The folder a start saves into: the override (never the vault's marker), the setting, the
// system's Downloads folder, the documents folder (the first that is set).
QString homeStartBaseFolder(const std::optional<QString>& basePathOverride, const QString& downloadPath);

// The engine, proxy and browser cookies an analysis of a link runs with.
void fillHomeAnalysisSources(ExtractionStartRequest& request, const SettingsState& settings,
                             const std::function<ExtractionCookieSources()>& cookieSources);

// Whether home's road takes the text as one web link that it analyses by itself.
bool homeTakesAsOneWebLink(const QString& text);

// The options home's road analyses that one link with, so that an analysis ahead of the road asks
// for the very same one.
void fillHomeSingleLinkAnalysis(ExtractVideoInfoOptions& options, const QString& url, const SettingsState& settings,
                                const std::function<ExtractionCookieSources()>& cookieSources);

} // namespace tarvo
