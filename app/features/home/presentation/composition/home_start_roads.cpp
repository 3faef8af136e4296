#include "features/home/presentation/providers/home_start_roads.h"

#include "features/home/presentation/home/home_road_support.h"
#include "features/home/presentation/home/home_start_controller.h"

namespace tarvo {

QString homeStartBaseFolder(const std::optional<QString>& basePathOverride, const QString& downloadPath)
{
    return HomeStartController::resolveBaseFolder(basePathOverride, downloadPath);
}

void fillHomeAnalysisSources(ExtractionStartRequest& request, const SettingsState& settings,
                             const std::function<ExtractionCookieSources()>& cookieSources)
{
    home_road::fillAnalysisSources(request, settings, cookieSources);
}

bool homeTakesAsOneWebLink(const QString& text)
{
    return home_road::isWebLink(text) && home_road::uniqueWebLinks(text).size() <= 1;
}

void fillHomeSingleLinkAnalysis(ExtractVideoInfoOptions& options, const QString& url, const SettingsState& settings,
                                const std::function<ExtractionCookieSources()>& cookieSources)
{
    home_road::fillSingleLinkAnalysis(options, url, settings, cookieSources);
}

} // namespace tarvo
