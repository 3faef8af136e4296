#pragma once

#include "core/utils/lru_cache.h"
#include "features/downloads/domain/entities/video_preview.h"
#include "features/home/domain/history/clipboard_radar_ports.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QNetworkRequest>

#include <functional>
#include <memory>

class QNetworkReply;

namespace tarvo {

// A quick look at a link without analysing it: the page's own title, picture and author as it
// announces them to link previews. Never fails: a page that cannot be read gives the fallback
// preview (the link and its platform only, no fetched metadata).
class LightweightPreviewService {
public:
    using Get = std::function<QNetworkReply*(const QNetworkRequest&)>;
    static constexpr int kTimeoutMs = 8000;
    // The announcements sit in the page's head; nothing past this much is read.
    static constexpr qint64 kMaxPageBytes = 1024 * 1024;

    // Whether a link's page may be asked at all; by default only pages of known media sites, so
    // that a copied file link is never downloaded for its preview.
    using Previewable = std::function<bool(const QString& url)>;

    // The shared HTTP client by default.
    explicit LightweightPreviewService(Get get = {}, Previewable previewable = {});

    QFuture<VideoPreview> fetchPreview(const QString& url);

    static VideoPreview fallbackPreview(const QString& url);
    // The preview a page's head announces; the fallback when it names neither title nor picture.
    static VideoPreview previewFromPage(const QString& url, const QByteArray& html);

private:
    Get m_get;
    Previewable m_previewable;
};

// The previews of copied links: one lookup per link at a time, remembered once it came back.
class ClipboardPreviewCoordinator : public ClipboardPreviewResolver {
public:
    using Fetch = std::function<QFuture<VideoPreview>(const QString& url)>;
    static constexpr int kMaxRemembered = 64;

    explicit ClipboardPreviewCoordinator(Fetch fetch);

    QFuture<VideoPreview> resolve(const QString& url) override;

private:
    struct Memory {
        QHash<QString, QFuture<VideoPreview>> inFlight;
        LruCache<QString, VideoPreview> cache{kMaxRemembered};
    };
    Fetch m_fetch;
    // Shared with the lookups' continuations, which may outlive the coordinator.
    std::shared_ptr<Memory> m_memory = std::make_shared<Memory>();
};

} // namespace tarvo
