#pragma once

#include "core/errors/app_exception.h"
#include "features/downloads/domain/entities/gallery_dl_info.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvo {

class SharedHttpClient;

// Why the embed page gave no catalog for a post.
class TikTokEmbedFallbackException : public Exception {
public:
    explicit TikTokEmbedFallbackException(QString message) : Exception(std::move(message)) {}
    QString toString() const override { return QStringLiteral("TikTokEmbedFallbackException: ") + message(); }
    std::shared_ptr<const Exception> clone() const override { return std::make_shared<TikTokEmbedFallbackException>(*this); }
    [[noreturn]] void raise() const override { throw *this; }
};

// A one-item catalog of a TikTok video post read from the site's public embed page, for when the
// catalogue service cannot resolve the post. Callers of one post share the fetch in flight; a
// failure is never kept, so the next call fetches again.
class TikTokEmbedFallbackResolver {
public:
    static constexpr qint64 kMaxBodyBytes = 1'048'576;
    static constexpr std::chrono::milliseconds kRequestLimit{12'000};
    static const QString kBrowserIdentity;

    // embedOrigin: where the embed pages are asked for (the site itself unless a test serves them).
    // client: the HTTP client the embed pages are fetched through.
    explicit TikTokEmbedFallbackResolver(SharedHttpClient& client, QString embedOrigin = QStringLiteral("https://www.tiktok.com"));
    ~TikTokEmbedFallbackResolver();

    QCoro::Task<GalleryDlInfo> resolvePost(QString url);

    // The first video address on the media CDN in an embed page, "&amp;" decoded.
    static std::optional<QString> extractPlayUrl(const QString& pageText);
    static bool isPortableMediaUrl(const QString& url);
    static std::optional<QString> videoPostId(const QString& url);

private:
    QCoro::Task<GalleryDlInfo> fetchPost(QString url);

    struct Pending {
        QFuture<GalleryDlInfo> future;
        std::shared_ptr<int> token; // tells this fetch's entry from a later one of the same post
    };
    SharedHttpClient& m_client;
    QString m_embedOrigin;
    QHash<QString, Pending> m_inFlight;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tarvo
