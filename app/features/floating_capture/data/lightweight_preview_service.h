#pragma once

#include "core/utils/lru_cache.h"
#include "features/downloads/domain/entities/video_preview.h"
#include "features/floating_capture/domain/repositories/clipboard_preview_resolver.h"
#include "features/floating_capture/domain/url_pattern_service.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace tarvo {

// Where the quick previews are asked: the platforms' link-preview endpoints, the thumbnail hosts
// and the short-link hosts. Origins carry scheme and host (and port), no trailing slash. Stored
// whole as one preferences value; anything it leaves out keeps its default.
struct LinkPreviewHosts {
    QString youtubeWeb = QStringLiteral("https://www.youtube.com");
    QString youtubeThumbnails = QStringLiteral("https://i.ytimg.com");
    QString tiktokWeb = QStringLiteral("https://www.tiktok.com");
    QString twitterPublish = QStringLiteral("https://publish.twitter.com");
    QString redditWeb = QStringLiteral("https://www.reddit.com");
    QString vimeoWeb = QStringLiteral("https://vimeo.com");
    QString vimeoThumbnails = QStringLiteral("https://vumbnail.com");
    QString dailymotionWeb = QStringLiteral("https://www.dailymotion.com");
    QString soundcloudWeb = QStringLiteral("https://soundcloud.com");
    QStringList tiktokShortHosts{QStringLiteral("vm.tiktok.com"), QStringLiteral("vt.tiktok.com")};

    static inline const QString settingKey = QStringLiteral("settings_link_preview_hosts");
    // Unknown members, members that are not text, and origins that are not http(s) are ignored.
    static LinkPreviewHosts fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
    bool operator==(const LinkPreviewHosts&) const = default;
};

// A quick look at a link without analysing it: title, uploader and thumbnail from the platform's
// link-preview endpoint, the page's og:image, or addresses derived from the item id. It never
// fails: every network or parse problem ends in a simpler preview.
class LightweightPreviewService {
public:
    static constexpr std::chrono::milliseconds kWait{5000};
    static constexpr qint64 kMaxOgPageBytes = 524288;
    // Gives the preview of a TikTok photo post, or fails.
    using TikTokPhotoPreview = std::function<QCoro::Task<VideoPreview>(QString url)>;

    // The network is the service's own client unless one is given.
    explicit LightweightPreviewService(LinkPreviewHosts hosts = {}, TikTokPhotoPreview tikTokPhoto = {},
                                       std::shared_ptr<QNetworkAccessManager> network = nullptr);
    ~LightweightPreviewService();

    QFuture<VideoPreview> fetchPreview(const QString& link);
    QCoro::Task<VideoPreview> preview(QString link);
    void dispose();

    // The agent text the platforms' endpoints see: "<display name>/<version> (<web site>)".
    static QString apiUserAgent();
    static VideoPreview fallbackPreview(const UrlClassification& c, const LinkPreviewHosts& hosts = {});
    static std::optional<QString> parseOgImageFromHtml(const QString& html);

private:
    std::optional<QString> tierAThumbnail(const UrlClassification& c) const;
    std::optional<QUrl> oEmbedEndpoint(VideoPlatform platform, const QString& link) const;
    bool isTikTokShortUrl(const QString& link) const;
    QCoro::Task<std::optional<VideoPreview>> fetchTikTokPhotoPreview(QString link);
    QCoro::Task<std::optional<VideoPreview>> fetchOEmbed(UrlClassification c);
    QCoro::Task<std::optional<QString>> resolveTikTokShortUrl(QString link);
    QCoro::Task<std::optional<QString>> fetchOgImage(QString link);

    LinkPreviewHosts m_hosts;
    TikTokPhotoPreview m_tikTokPhoto;
    std::shared_ptr<QNetworkAccessManager> m_network;
    // Completes the futures handed out; gone with the service, which ends what is still running.
    std::unique_ptr<QObject> m_context;
};

// The previews of copied links: rich ones remembered, one fetch per link in flight, and every
// copied link (then its rich preview) recorded in the extraction history.
class ClipboardPreviewCoordinator : public ClipboardPreviewResolver {
public:
    using Fetch = std::function<QFuture<VideoPreview>(const QString& url)>;
    using RememberUrl = std::function<QCoro::Task<void>(QString url)>;
    using RememberPreview = std::function<QCoro::Task<void>(VideoPreview preview)>;
    static constexpr int kCapacity = 32;

    explicit ClipboardPreviewCoordinator(Fetch fetch, RememberUrl rememberUrl = {}, RememberPreview rememberPreview = {});
    ~ClipboardPreviewCoordinator() override;

    QFuture<VideoPreview> resolve(const QString& url) override;

    static QString keyFor(const QString& link);
    static bool hasRichMetadata(const VideoPreview& preview);

private:
    struct Memory {
        QHash<QString, QFuture<VideoPreview>> inFlight;
        LruCache<QString, VideoPreview> cache{kCapacity};
    };
    Fetch m_fetch;
    RememberUrl m_rememberUrl;
    RememberPreview m_rememberPreview;
    // Shared with the lookups' continuations, which may outlive the coordinator.
    std::shared_ptr<Memory> m_memory = std::make_shared<Memory>();
    std::unique_ptr<QObject> m_context;
};

} // namespace tarvo
