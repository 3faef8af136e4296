#pragma once

#include "core/errors/result.h"
#include "features/downloads/domain/entities/download_call_context.h"
#include "features/downloads/domain/entities/extract_video_info_options.h"
#include "features/downloads/domain/entities/tiktok_variant.h"
#include "features/downloads/domain/entities/video_info.h"

#include <QCoroTask>
#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class GalleryDlDataSource;
class ProviderContainer;
class ProviderRef;

// A link's analysis by the one extraction use case of the container: identical requests still
// running share one run, and every outcome feeds the platform's circuit.
using LinkAnalysis = std::function<QFuture<Result<VideoInfo>>(QString url, std::optional<QString> cookiesFile,
                                                              ExtractVideoInfoOptions options)>;
LinkAnalysis linkAnalysisOf(ProviderContainer& container);
// The same analysis inside a call context (a hand-off's scope, which its outputs are filed under).
using LinkAnalysisInContext = std::function<QFuture<Result<VideoInfo>>(QString url, std::optional<QString> cookiesFile,
                                                                       ExtractVideoInfoOptions options,
                                                                       DownloadCallContext context)>;
LinkAnalysisInContext linkAnalysisInContextOf(ProviderContainer& container);

// The gallery-dl engine, read by a provider that is rebuilt with it.
std::shared_ptr<GalleryDlDataSource> galleryDlDataSourceOf(ProviderRef& ref);

// A TikTok post's catalog of variants, read through the given proxy.
using TikTokCatalogReader = std::function<QCoro::Task<TikTokPostCatalog>(QString url, std::optional<QString> proxyUrl)>;
TikTokCatalogReader tiktokCatalogReaderOf(ProviderContainer& container);

} // namespace tarvo
