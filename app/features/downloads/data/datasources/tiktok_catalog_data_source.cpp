/*
 * Resolves a TikTok post through the TikWM client, answering from a short-lived cache or from a
 * request already in flight when it can. The extract methods go through resolvePost and
 * refreshInfo goes through refreshPost; both of those end in resolveKey, which joins or starts a
 * fetch. The fetch updates m_cache and m_pending first and only then finishes the promise its
 * waiters share. Neither hash has a lock, so calls and resumptions must stay on one thread.
 */
#include "features/downloads/data/datasources/tiktok_catalog_data_source.h"

#include <QCoroFuture>
#include <QPromise>

namespace tarvo {

TikTokCatalogDataSource::TikTokCatalogDataSource(std::shared_ptr<TikwmDataSource> source, TimeSource clock)
    : m_source(std::move(source)), m_clock(std::move(clock))
{
}

QString TikTokCatalogDataSource::keyOf(const QString& url, const std::optional<QString>& proxyUrl)
{
    const QString proxy = proxyUrl.value_or(QString()).trimmed();
    // "-" marks an absent proxy, so that no proxy text can look like another key.
    return (proxy.isEmpty() ? QStringLiteral("-") : QStringLiteral("+") + proxy) + QChar(u'\0') + url.trimmed();
}

QCoro::Task<TikTokResolvedPost> TikTokCatalogDataSource::resolvePost(QString url, std::optional<QString> proxyUrl)
{
    const QString key = keyOf(url, proxyUrl);
    const auto cached = m_cache.constFind(key);
    if (cached != m_cache.constEnd()) {
        // The entry is stale at the very moment of expiry: stored at second 0, it is served up to
        // second 29 and fetched anew at second 30.
        if (cached->expiresAt > m_clock())
            co_return cached->post;
        m_cache.remove(key);
    }
    TikTokResolvedPost post = co_await resolveKey(key, url, proxyUrl);
    co_return post;
}

QCoro::Task<TikTokResolvedPost> TikTokCatalogDataSource::refreshPost(QString url, std::optional<QString> proxyUrl)
{
    const QString key = keyOf(url, proxyUrl);
    // If the new fetch fails, the older post is gone as well; nothing falls back to it.
    m_cache.remove(key);
    TikTokResolvedPost post = co_await resolveKey(key, url, proxyUrl);
    co_return post;
}

QCoro::Task<TikTokResolvedPost> TikTokCatalogDataSource::resolveKey(QString key, QString url, std::optional<QString> proxyUrl)
{
    QFuture<TikTokResolvedPost> pending;
    if (m_pending.contains(key)) {
        pending = m_pending.value(key).future;
    } else {
        auto promise = std::make_shared<QPromise<TikTokResolvedPost>>();
        promise->start();
        const QFuture<TikTokResolvedPost> future = promise->future();
        pending = future;
        auto token = std::make_shared<int>(0);
        // Entered before the fetch starts, because a QCoro task runs at once and may reach its end
        // inside the call. The fetch removes this entry itself, so one added afterwards would stay
        // for good.
        m_pending.insert(key, Pending{future, token});
        const QString sourceUrl = url.trimmed();
        const std::optional<QString> proxy =
            proxyUrl && !proxyUrl->trimmed().isEmpty() ? std::optional<QString>(proxyUrl->trimmed()) : std::nullopt;
        // Captures nothing: parameters are copied into the coroutine frame, while captures would
        // die with the lambda object when resolveKey ends.
        const auto fetch = [](TikTokCatalogDataSource* self, std::shared_ptr<bool> alive, std::shared_ptr<TikwmDataSource> source,
                              QString key, QString sourceUrl, std::optional<QString> proxy,
                              std::shared_ptr<QPromise<TikTokResolvedPost>> promise, std::shared_ptr<int> mine,
                              TimeSource clock) -> QCoro::Task<void> {
            std::exception_ptr failure;
            std::optional<TikTokResolvedPost> post;
            try {
                post = co_await source->resolvePost(sourceUrl, proxy);
            } catch (const TikwmException& e) {
                failure = std::make_exception_ptr(TikTokCatalogException(e.message()));
            } catch (const Exception& e) {
                failure = std::make_exception_ptr(TikTokCatalogException(QStringLiteral("TikTok extraction failed: ") + e.toString()));
            } catch (const std::exception& e) {
                failure = std::make_exception_ptr(
                    TikTokCatalogException(QStringLiteral("TikTok extraction failed: ") + QString::fromUtf8(e.what())));
            }
            // The destructor clears this flag, so a fetch that outlives the object leaves the
            // hashes alone but still answers its waiters.
            if (*alive) {
                if (post)
                    self->m_cache.insert(key, Cached{*post, clock().addSecs(30)});
                if (self->m_pending.value(key).token == mine)
                    self->m_pending.remove(key);
            }
            if (post)
                promise->addResult(*post);
            else
                promise->setException(failure);
            promise->finish();
        };
        fetch(this, m_alive, m_source, key, sourceUrl, proxy, promise, token, m_clock);
    }
    // Uses the local future, as the entry in m_pending may be gone by now. Reading the result
    // rethrows a stored failure.
    if (pending.isFinished()) {
        // The fetch ended before this caller got to wait on it.
        TikTokResolvedPost post = pending.result();
        co_return post;
    }
    TikTokResolvedPost post = co_await pending;
    co_return post;
}

QCoro::Task<TikTokPostCatalog> TikTokCatalogDataSource::extractCatalog(QString url, std::optional<QString> proxyUrl)
{
    const TikTokResolvedPost post = co_await resolvePost(url, proxyUrl);
    co_return post.catalog;
}

QCoro::Task<GalleryDlInfo> TikTokCatalogDataSource::extractInfo(QString url, std::optional<QString> proxyUrl)
{
    const TikTokResolvedPost post = co_await resolvePost(url, proxyUrl);
    co_return toGalleryDlInfo(post);
}

QCoro::Task<GalleryDlInfo> TikTokCatalogDataSource::refreshInfo(QString url, std::optional<QString> proxyUrl)
{
    const TikTokResolvedPost post = co_await refreshPost(url, proxyUrl);
    co_return toGalleryDlInfo(post);
}

} // namespace tarvo
