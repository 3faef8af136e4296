#include "features/browser/data/services/media_head_probe_service.h"

#include "core/logging/app_logger.h"
#include "core/network/shared_http_client.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QHostAddress>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace tarvo {

namespace {

const char* const kProbeUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.2 Safari/605.1.15";

bool isLocalNetworkHost(const QString& rawHost)
{
    const QString host = rawHost.toLower();
    if (host == u"localhost" || host.endsWith(u".localhost"))
        return true;
    QHostAddress address;
    if (!address.setAddress(host.startsWith(u'[') ? host.mid(1).chopped(1) : host))
        return false;
    if (address.isLoopback() || address.isLinkLocal() || address.isSiteLocal() || address.isUniqueLocalUnicast() ||
        address.isNull())
        return true;
    const bool ipv4 = address.protocol() == QAbstractSocket::IPv4Protocol;
    const quint32 v4 = ipv4 ? address.toIPv4Address() : 0;
    return ipv4 && ((v4 >> 24) == 10 || (v4 >> 20) == (172u << 4 | 1u) || (v4 >> 16) == (192u << 8 | 168u) ||
                    (v4 >> 24) == 0 || v4 == 0xFFFFFFFFu);
}

} // namespace

MediaHeadProbeService::MediaHeadProbeService(QObject* parent) : QObject(parent) {}

bool MediaHeadProbeService::isSkippedCdnHost(const QString& host)
{
    static const QStringList suffixes{QStringLiteral("fbcdn.net"),       QStringLiteral("cdninstagram.com"),
                                      QStringLiteral("video.twimg.com"), QStringLiteral("tiktokcdn.com"),
                                      QStringLiteral("tiktokcdn-us.com"), QStringLiteral("tiktokv.com"),
                                      QStringLiteral("googlevideo.com"), QStringLiteral("googleusercontent.com")};
    for (const QString& suffix : suffixes)
        if (host.endsWith(suffix))
            return true;
    return false;
}

bool MediaHeadProbeService::mayProbe(const QString& url, const std::optional<QString>& pageUrl)
{
    const QUrl target(url, QUrl::StrictMode);
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || (scheme != u"http" && scheme != u"https") || target.host().isEmpty())
        return false;
    if (!isLocalNetworkHost(target.host()))
        return true;
    const QUrl page(pageUrl.value_or(QString()));
    return page.isValid() && !page.host().isEmpty() && isLocalNetworkHost(page.host());
}

QCoro::Task<std::optional<HeadProbeResult>> MediaHeadProbeService::probe(QString url, QMap<QString, QString> headers,
                                                                        std::optional<QString> pageUrl)
{
    const QString host = QUrl(url, QUrl::TolerantMode).host();
    if (isSkippedCdnHost(host)) {
        appLogger().debug(QStringLiteral("[HeadProbe] Skipped: ") + host + QStringLiteral(" (CDN skip list)"));
        co_return std::nullopt;
    }
    if (!mayProbe(url, pageUrl)) {
        appLogger().debug(QStringLiteral("[HeadProbe] Failed"));
        co_return std::nullopt;
    }
    // A freed slot is handed to the waiter before it resumes, so the count already holds it.
    if (m_running >= kMaxConcurrentProbes) {
        SlotAwaiter slot{this};
        co_await slot;
    } else {
        ++m_running;
    }
    QPointer<MediaHeadProbeService> self(this);
    QNetworkRequest request{QUrl(url, QUrl::StrictMode)};
    bool hasAgent = false;
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
        hasAgent = hasAgent || it.key().compare(u"User-Agent", Qt::CaseInsensitive) == 0;
    }
    if (!hasAgent)
        request.setRawHeader("User-Agent", kProbeUserAgent);
    request.setTransferTimeout(kProbeTimeoutMs);
    QNetworkReply* reply = SharedHttpClient::instance().head(request);
    QTimer::singleShot(kProbeTimeoutMs, reply, &QNetworkReply::abort);
    if (!reply->isFinished()) {
        auto finished = qCoro(reply, &QNetworkReply::finished);
        co_await finished;
    }
    reply->readAll();
    reply->deleteLater();
    if (self)
        self->releaseSlot();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError && status < 400) {
        appLogger().debug(QStringLiteral("[HeadProbe] Failed"));
        co_return std::nullopt;
    }
    if (status >= 400 || status == 0)
        co_return std::nullopt;
    HeadProbeResult result;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid())
        result.contentLength = length.toLongLong();
    if (reply->hasRawHeader("content-type"))
        result.contentType = QString::fromUtf8(reply->rawHeader("content-type"));
    result.acceptsRanges = reply->hasRawHeader("accept-ranges") && QString::fromUtf8(reply->rawHeader("accept-ranges")).toLower() != u"none";
    co_return result;
}

void MediaHeadProbeService::releaseSlot()
{
    if (m_waiting.empty()) {
        --m_running;
        return;
    }
    const std::coroutine_handle<> next = m_waiting.front();
    m_waiting.pop_front();
    QTimer::singleShot(0, this, [next] { next.resume(); });
}

QCoro::Task<InterceptedMedia> MediaHeadProbeService::enrich(InterceptedMedia media)
{
    // The page the media was found on is what its host saw as referer; without one, the media's
    // own origin (its scheme and port too: a guessed https:// fails a plain-HTTP host).
    QMap<QString, QString> headers;
    const QUrl page(media.pageUrl.value_or(QString()), QUrl::StrictMode);
    const bool webPage = page.isValid() && (page.scheme() == u"http" || page.scheme() == u"https") && !page.host().isEmpty();
    const QUrl origin = webPage ? page : QUrl(media.url, QUrl::StrictMode);
    if (!media.domain.isEmpty() && origin.isValid() && !origin.host().isEmpty()) {
        const QString originText = origin.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                                   QUrl::RemoveUserInfo)
                                       .toString(QUrl::FullyEncoded);
        headers.insert(QStringLiteral("Referer"),
                       webPage ? page.adjusted(QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded)
                               : originText + u'/');
        headers.insert(QStringLiteral("Origin"), originText);
    }
    auto asked = probe(media.url, headers, media.pageUrl);
    const std::optional<HeadProbeResult> answer = co_await asked;
    if (!answer)
        co_return media;
    co_return enrichedWithProbe(media, *answer);
}

} // namespace tarvo
