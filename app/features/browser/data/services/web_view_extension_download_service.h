#pragma once

#include "features/downloads/domain/entities/gallery_dl_info.h"
#include "features/downloads/domain/entities/yt_dlp_video_info.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

namespace tarvo {

// Where the platform catalogs come from; each may throw.
struct WebViewCatalogSources {
    // The TikTok catalogue service's gallery result of a post.
    std::function<QCoro::Task<GalleryDlInfo>(QString url)> tiktokCatalog;
    // The one-item catalog of the post's embed page, asked when the catalogue fails.
    std::function<QCoro::Task<GalleryDlInfo>(QString url)> tiktokEmbedFallback;
    // yt-dlp's analysis of a page.
    std::function<QCoro::Task<YtDlpVideoInfo>(QString url)> ytDlpInfo;
};

// Answers the in-page media agent's catalog requests: it checks that the request came through the
// program's own host script of this controller, for the page on screen, and resolves the streams
// and images of the TikTok post or Facebook video shown. Every call stands alone and always
// completes with one reply.
class WebViewExtensionDownloadService {
public:
    explicit WebViewExtensionDownloadService(WebViewCatalogSources sources);

    // message: the JSON text (or object) the page posted; the reply: {"requestId", "ok", "value"}
    // or {"requestId", "ok": false, "error": code}. The proof-of-origin token is not used by
    // catalogs.
    QCoro::Task<QJsonObject> handle(QJsonValue message, std::optional<QString> activePageUrl, std::optional<QString> bridgeToken,
                                    std::optional<QString> proofOfOriginToken);

    // The script that hands a reply to the page as a "__tarvo_inapp_download_result" event whose
    // detail is the reply's JSON text.
    static QString resultScript(const QJsonObject& reply);

    // A TikTok post's address without its "image_index" parameter (and fragment); any other
    // address as it is; none when it does not parse.
    static std::optional<QUrl> canonicalBoundPageUri(const QString& url);
    // One page, counting the pictures of one TikTok photo post as one page.
    static bool sameBoundPage(const QString& a, const QString& b);
    // A failure as a short text for logs: the message of a format or catalog failure, else the
    // kind of failure only; at most 240 characters.
    static QString safeErrorDetail(std::exception_ptr failure);

    static constexpr int kMaxCatalogItems = 96;

private:
    QCoro::Task<QJsonObject> platformCatalog(QString requestId, QJsonObject payload, std::optional<QString> activePageUrl);
    QCoro::Task<GalleryDlInfo> resolveTikTokCatalog(QString url);
    QCoro::Task<QJsonObject> resolveFacebookCatalog(QUrl page, QString requestId);

    WebViewCatalogSources m_sources;
};

} // namespace tarvo
