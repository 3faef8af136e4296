#include "features/browser/data/services/media_head_probe_service.h"

#include "core/logging/app_logger.h"
#include "core/network/network_target_policy.h"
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

constexpr int kMaxProbeRedirects = 5;

// The Host header of the address as written: the name a server (and its certificate) answers to.
QByteArray hostHeaderOf(const QUrl& url)
{
    QString host = url.host(QUrl::FullyEncoded);
    if (host.contains(u':'))
        host = u'[' + host + u']';
    if (url.port() != -1)
        host += u':' + QString::number(url.port());
    return host.toUtf8();
}

// The page the media was found on is what its host saw as referer; without one, the media's own
// origin (its scheme and port too: a guessed https:// fails a plain-HTTP host).
QMap<QString, QString> probeHeadersFor(const QString& url, const std::optional<QString>& pageUrl)
{
    QMap<QString, QString> headers;
    const QUrl page(pageUrl.value_or(QString()), QUrl::StrictMode);
    const bool webPage = page.isValid() && (page.scheme() == u"http" || page.scheme() == u"https") && !page.host().isEmpty();
    const QUrl origin = webPage ? page : QUrl(url, QUrl::StrictMode);
    if (origin.isValid() && !origin.host().isEmpty()) {
        const QString originText = origin.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                                   QUrl::RemoveUserInfo)
                                       .toString(QUrl::FullyEncoded);
        headers.insert(QStringLiteral("Referer"),
                       webPage ? page.adjusted(QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded)
                               : originText + u'/');
        headers.insert(QStringLiteral("Origin"), originText);
    }
    return headers;
}

} // namespace

MediaHeadProbeService::MediaHeadProbeService(SharedHttpClient& client, QObject* parent) : QObject(parent), m_client(client) {}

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
    const std::optional<AddressReach> written = NetworkTargetPolicy::writtenReach(target.host());
    if (written == AddressReach::never)
        return false;
    if (written != AddressReach::localNetwork)
        return true;
    const QUrl page(pageUrl.value_or(QString()));
    if (!page.isValid() || page.host().isEmpty())
        return false;
    // A page known by name is judged by its addresses when the probe runs.
    const std::optional<AddressReach> pageWritten = NetworkTargetPolicy::writtenReach(page.host());
    return !pageWritten || *pageWritten == AddressReach::localNetwork;
}

QCoro::Task<std::optional<HeadProbeResult>> MediaHeadProbeService::probe(QString url, QMap<QString, QString> headers,
                                                                        std::optional<QString> pageUrl)
{
    QCoro::Task<HeadProbeLanding> walking = walk(std::move(url), std::move(headers), std::move(pageUrl));
    const HeadProbeLanding landing = co_await walking;
    co_return landing.answer;
}

QCoro::Task<HeadProbeLanding> MediaHeadProbeService::walk(QString url, QMap<QString, QString> headers,
                                                          std::optional<QString> pageUrl)
{
    HeadProbeLanding landing{.url = url};
    const QString host = QUrl(url, QUrl::TolerantMode).host();
    if (isSkippedCdnHost(host)) {
        appLogger().debug(QStringLiteral("[HeadProbe] Skipped: ") + host + QStringLiteral(" (CDN skip list)"));
        co_return landing;
    }
    if (!mayProbe(url, pageUrl)) {
        appLogger().debug(QStringLiteral("[HeadProbe] Failed"));
        co_return landing;
    }
    // A freed slot is handed to the waiter before it resumes, so the count already holds it.
    if (m_running >= kMaxConcurrentProbes) {
        SlotAwaiter slot{this};
        co_await slot;
    } else {
        ++m_running;
    }
    QPointer<MediaHeadProbeService> self(this);
    // The client lives for the whole process; the service may not outlive the awaits below.
    SharedHttpClient& client = m_client;
    // The rule is judged on the addresses connected to, at every hop: a name can resolve to this
    // machine and a redirect can lead there, whatever the first address looked like.
    const std::optional<QUrl> page = pageUrl ? std::optional<QUrl>(QUrl(*pageUrl, QUrl::StrictMode)) : std::nullopt;
    QCoro::Task<std::optional<AddressReach>> judgingPage = NetworkTargetPolicy::pageReach(page);
    const std::optional<AddressReach> pageReach = co_await judgingPage;
    QUrl current(url, QUrl::StrictMode);
    for (int hop = 0; hop <= kMaxProbeRedirects; ++hop) {
        QCoro::Task<QList<QHostAddress>> resolving = NetworkTargetPolicy::resolve(current.host());
        const QList<QHostAddress> addresses = co_await resolving;
        const NetworkTargetPolicy::Verdict verdict = NetworkTargetPolicy::judgeAddresses(addresses, pageReach);
        if (addresses.isEmpty() || !verdict.allowed) {
            appLogger().debug(QStringLiteral("[HeadProbe] Refused: ") +
                              (addresses.isEmpty() ? QStringLiteral("host does not resolve") : verdict.reason));
            // A name that resolves nowhere is reached by nobody from here; an address refused is
            // refused to every fetch on the page's behalf.
            landing.refused = !addresses.isEmpty();
            break;
        }
        // Connect to the address judged, not to a second lookup of the name.
        QUrl connectTo = current;
        connectTo.setHost(addresses.first().toString());
        QNetworkRequest request{connectTo};
        bool hasAgent = false;
        for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
            request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
            hasAgent = hasAgent || it.key().compare(u"User-Agent", Qt::CaseInsensitive) == 0;
        }
        if (!hasAgent)
            request.setRawHeader("User-Agent", kProbeUserAgent);
        request.setRawHeader("Host", hostHeaderOf(current));
        request.setPeerVerifyName(current.host(QUrl::FullyEncoded));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setTransferTimeout(kProbeTimeoutMs);
        QNetworkReply* reply = client.head(request);
        QTimer::singleShot(kProbeTimeoutMs, reply, &QNetworkReply::abort);
        if (!reply->isFinished()) {
            auto finished = qCoro(reply, &QNetworkReply::finished);
            co_await finished;
        }
        reply->readAll();
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray location = reply->rawHeader("location");
        if (status >= 300 && status < 400 && status != 304 && !location.isEmpty()) {
            const QUrl next = current.resolved(QUrl::fromEncoded(location));
            const QString scheme = next.scheme().toLower();
            if (!next.isValid() || next.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
                landing.refused = true;
                break;
            }
            current = next;
            landing.url = current.toString(QUrl::FullyEncoded);
            continue;
        }
        if (reply->error() != QNetworkReply::NoError && status < 400) {
            appLogger().debug(QStringLiteral("[HeadProbe] Failed"));
            break;
        }
        if (status >= 400 || status == 0)
            break;
        HeadProbeResult answer;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            answer.contentLength = length.toLongLong();
        if (reply->hasRawHeader("content-type"))
            answer.contentType = QString::fromUtf8(reply->rawHeader("content-type"));
        answer.acceptsRanges = reply->hasRawHeader("accept-ranges") && QString::fromUtf8(reply->rawHeader("accept-ranges")).toLower() != u"none";
        landing.answer = answer;
        break;
    }
    if (self)
        self->releaseSlot();
    co_return landing;
}

QCoro::Task<HeadProbeLanding> MediaHeadProbeService::land(QString url, std::optional<QString> pageUrl)
{
    QCoro::Task<HeadProbeLanding> walking = walk(url, probeHeadersFor(url, pageUrl), pageUrl);
    co_return co_await walking;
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
    const QMap<QString, QString> headers =
        media.domain.isEmpty() ? QMap<QString, QString>() : probeHeadersFor(media.url, media.pageUrl);
    auto asked = probe(media.url, headers, media.pageUrl);
    const std::optional<HeadProbeResult> answer = co_await asked;
    if (!answer)
        co_return media;
    co_return enrichedWithProbe(media, *answer);
}

} // namespace tarvo
