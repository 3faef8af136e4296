#pragma once

#include "features/downloads/domain/entities/gallery_dl_info.h"
#include "features/downloads/domain/entities/gallery_dl_progress_event.h"
#include "features/downloads/domain/entities/instagram_profile_page.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tarvo {

// The gallery-dl engine: analysis of galleries and photo posts, Instagram profile pages, and
// downloads (gallery-dl runs, direct fetches of remembered items, audio extraction). Analysis
// failures are GalleryDlException; an unusable proxy is FormatException "invalid_proxy_url".
class GalleryDlDataSource {
public:
    virtual ~GalleryDlDataSource() = default;

    virtual QCoro::Task<bool> isAvailable() = 0;
    virtual QCoro::Task<GalleryDlInfo> extractInfo(QString url, std::optional<QString> cookiesFile,
                                                   std::optional<QString> cookiesFromBrowser,
                                                   std::optional<QString> proxyUrl = std::nullopt) = 0;
    // Remembers a result (for 15 minutes) under the request address and the result's own address.
    virtual void rememberResolvedInfo(const QString& url, const GalleryDlInfo& info,
                                      const std::optional<QString>& proxyUrl = std::nullopt) = 0;
    // Resolves a TikTok post anew through the catalogue and remembers it.
    virtual QCoro::Task<GalleryDlInfo> resolveTikTokInfo(QString url, std::optional<QString> proxyUrl = std::nullopt) = 0;
    virtual QCoro::Task<InstagramProfilePage> extractInstagramProfilePage(QString url, std::optional<QString> cookiesFile,
                                                                          std::optional<QString> cookiesFromBrowser,
                                                                          int startIndex, int endIndex,
                                                                          std::optional<QString> proxyUrl = std::nullopt) = 0;
    // Answers the download's one final event; progress goes to the sink. Fails only outside the
    // handled cases (an unusable proxy on the gallery-dl road, ffmpeg that cannot start, a
    // file-system failure while preparing an audio output).
    virtual QCoro::Task<GalleryDlFinalEvent> downloadWithProgress(GalleryDlDownloadRequest request,
                                                                  GalleryDlProgressSink onProgress = {}) = 0;

    // Kills the gallery-dl process (or the direct item fetches) started for that plan.
    virtual QCoro::Task<void> cancelDownloadForPlan(QString outputFilename, std::optional<QString> range,
                                                    QString url) = 0;
};

} // namespace tarvo
