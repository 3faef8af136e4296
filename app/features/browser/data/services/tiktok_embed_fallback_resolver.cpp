/*
 * Finds a playable video address for a TikTok post by loading the post's embed page and searching
 * its text. A call to resolvePost either joins the fetch already listed in m_inFlight or starts a
 * detached coroutine that runs fetchPost and settles a shared promise. fetchPost takes the post id
 * from the address before sending anything, reads the page within size and time limits, and passes
 * the decoded text to extractPlayUrl. Failures derived from std::exception reach the waiting
 * callers as TikTokEmbedFallbackException.
 */
#include "features/browser/data/services/tiktok_embed_fallback_resolver.h"

#include "core/network/bounded_reply_reader.h"
#include "core/network/shared_http_client.h"
#include "core/utils/url_parsing.h"

#include <QCoroFuture>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

namespace tarvo {

namespace {

const QString kEmbedSiteDomain = QStringLiteral("tiktok.com");
const QString kEmbedCdnDomain = QStringLiteral("tiktokcdn.com");
const QString kEmbedUsCdnDomain = QStringLiteral("tiktokcdn-us.com");

QString embedBodyText(const QString& type, const QByteArray& body)
{
    // The name may be quoted or bare and ends at a quote, semicolon or space, so text/html;
    // charset="utf-8" gives utf-8.
    static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = charset.match(type);
    if (match.hasMatch()) {
        QStringDecoder decoder(match.captured(1).toUtf8().constData());
        // A charset name that Qt does not know gives an invalid decoder, and the body is then read
        // as UTF-8, as it is when no charset is named.
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

} // namespace

const QString TikTokEmbedFallbackResolver::kBrowserIdentity = QStringLiteral(
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/136.0.0.0 Safari/537.36");

TikTokEmbedFallbackResolver::TikTokEmbedFallbackResolver(SharedHttpClient& client, QString embedOrigin)
    : m_client(client), m_embedOrigin(std::move(embedOrigin))
{
}

// A running fetch shares this flag and may outlive the resolver. It checks the flag before
// touching m_inFlight, while fetchPost reads members only before its first co_await.
TikTokEmbedFallbackResolver::~TikTokEmbedFallbackResolver() { *m_alive = false; }

QCoro::Task<GalleryDlInfo> TikTokEmbedFallbackResolver::resolvePost(QString url)
{
    // Trimmed so that the same address with stray spaces around it joins the same fetch.
    const QString key = url.trimmed();
    QFuture<GalleryDlInfo> pending;
    if (m_inFlight.contains(key)) {
        pending = m_inFlight.value(key).future;
    } else {
        auto promise = std::make_shared<QPromise<GalleryDlInfo>>();
        promise->start();
        pending = promise->future();
        auto token = std::make_shared<int>(0);
        // The entry goes in before the fetch starts, because a QCoro task runs at once up to its
        // first suspension. An address refused without any waiting would otherwise try to remove
        // its entry first and then leave a finished failure in the map.
        m_inFlight.insert(key, Pending{pending, token});
        // Everything comes in as a parameter, since parameters are copied into the coroutine's
        // frame. Captures would live in this local lambda, which can be gone while the fetch still
        // waits.
        const auto fetch = [](TikTokEmbedFallbackResolver* self, std::shared_ptr<bool> alive, QString key,
                              std::shared_ptr<QPromise<GalleryDlInfo>> promise, std::shared_ptr<int> mine) -> QCoro::Task<void> {
            std::exception_ptr failure;
            std::optional<GalleryDlInfo> info;
            try {
                QCoro::Task<GalleryDlInfo> fetching = self->fetchPost(key);
                info = co_await fetching;
            } catch (const TikTokEmbedFallbackException&) {
                failure = std::current_exception();
            } catch (const std::exception&) {
                failure = std::make_exception_ptr(
                    TikTokEmbedFallbackException(QStringLiteral("TikTok embed request failed: Exception")));
            }
            // The flag has to be tested first, as self may no longer exist. A missing entry yields
            // a null token, which never equals this one.
            if (*alive && self->m_inFlight.value(key).token == mine)
                self->m_inFlight.remove(key);
            if (info)
                promise->addResult(*info);
            else
                promise->setException(failure);
            promise->finish();
        };
        // Dropping the returned task does not cancel the coroutine; it runs on and settles the
        // promise for everyone waiting.
        fetch(this, m_alive, key, promise, token);
    }
    // The fetch can be over already, for instance when the address is not a video post. result()
    // then gives the value or rethrows the stored exception.
    if (pending.isFinished()) {
        GalleryDlInfo done = pending.result();
        co_return done;
    }
    GalleryDlInfo info = co_await pending;
    co_return info;
}

QCoro::Task<GalleryDlInfo> TikTokEmbedFallbackResolver::fetchPost(QString url)
{
    // Only the digits of the id go into the request address, so /@user/video/12345 asks for
    // /embed/v2/12345.
    const std::optional<QString> postId = videoPostId(url);
    if (!postId)
        throw TikTokEmbedFallbackException(QStringLiteral("TikTok embed fallback only supports video posts"));
    QNetworkRequest request(QUrl(m_embedOrigin + QStringLiteral("/embed/v2/") + *postId));
    request.setRawHeader("User-Agent", kBrowserIdentity.toUtf8());
    // The reply may be destroyed during the wait, so it is held by a guarded pointer and tested
    // again before use.
    const QPointer<QNetworkReply> reply = m_client.get(request);
    BoundedReadRules rules;
    rules.maxBytes = kMaxBodyBytes;
    rules.totalLimit = kRequestLimit;
    rules.acceptStatus = [](int status) { return status == 200; };
    QCoro::Task<BoundedRead> reading = readBoundedReply(reply, std::move(rules));
    const BoundedRead read = co_await reading;
    const QString type = reply ? reply->header(QNetworkRequest::ContentTypeHeader).toString() : QString();
    // Released before the switch, so none of the throws below can leave the reply behind.
    if (reply)
        reply->deleteLater();
    switch (read.ending) {
    case BoundedRead::Ending::complete: break;
    case BoundedRead::Ending::dropped:
        throw TikTokEmbedFallbackException(QStringLiteral("TikTok embed request failed: QNetworkReply"));
    case BoundedRead::Ending::timedOut: throw TikTokEmbedFallbackException(QStringLiteral("TikTok embed request timed out"));
    case BoundedRead::Ending::transportError:
        // A cancelled request is reported with the same text as one that ran into the time limit.
        if (read.error == QNetworkReply::TimeoutError || read.error == QNetworkReply::OperationCanceledError)
            throw TikTokEmbedFallbackException(QStringLiteral("TikTok embed request timed out"));
        throw TikTokEmbedFallbackException(QStringLiteral("TikTok embed request failed: NetworkError"));
    case BoundedRead::Ending::refusedStatus:
        throw TikTokEmbedFallbackException(QStringLiteral("TikTok embed returned HTTP ") + QString::number(read.status));
    case BoundedRead::Ending::tooLarge:
        throw TikTokEmbedFallbackException(QStringLiteral("TikTok embed response was too large"));
    }
    // A complete ending can still carry a network error, which also counts as failure.
    if (read.error != QNetworkReply::NoError)
        throw TikTokEmbedFallbackException(QStringLiteral("TikTok embed request failed: NetworkError"));
    const std::optional<QString> playUrl = extractPlayUrl(embedBodyText(type, read.body));
    if (!playUrl)
        throw TikTokEmbedFallbackException(QStringLiteral("TikTok embed returned no portable video URL"));

    GalleryDlInfo info;
    info.url = url;
    info.extractor = QStringLiteral("tiktok");
    GalleryDlItem item;
    item.index = 1;
    item.url = *playUrl;
    item.filename = *postId + QStringLiteral("_embed.mp4");
    item.extension = QStringLiteral("mp4");
    item.label = QStringLiteral("Standard video");
    // The item takes along the User-Agent that the page was fetched with.
    item.httpHeaders = {{QStringLiteral("User-Agent"), kBrowserIdentity}};
    info.items = {item};
    co_return info;
}

std::optional<QString> TikTokEmbedFallbackResolver::extractPlayUrl(const QString& pageText)
{
    static const QRegularExpression run(QStringLiteral("https://[^\"'\\s<>]+"), QRegularExpression::CaseInsensitiveOption);
    // This gives "tiktokcdn", which is part of both CDN domains, so one plain text test drops
    // unrelated addresses before the costlier parsing.
    const QString cdnName = kEmbedCdnDomain.section(QLatin1Char('.'), 0, 0);
    QRegularExpressionMatchIterator runs = run.globalMatch(pageText);
    while (runs.hasNext()) {
        const QString text = runs.next().captured(0);
        if (!text.contains(cdnName, Qt::CaseInsensitive))
            continue;
        const QUrl parsed(QString(text).replace(QStringLiteral("&amp;"), QStringLiteral("&")), QUrl::TolerantMode);
        if (!parsed.isValid() || parsed.scheme() != u"https" || !parsed.userInfo().isEmpty())
            continue;
        const QString formatted = parsed.toString();
        if (!isPortableMediaUrl(formatted))
            continue;
        // Lowercased for the test alone; the address is returned in its own case, since paths and
        // query values can depend on it. CDN addresses without either mark are passed over.
        const QString lower = formatted.toLower();
        if (lower.contains(u"/video/tos/") || lower.contains(u"mime_type=video"))
            return formatted;
    }
    return std::nullopt;
}

// Holds for an https address without user info whose host matches one of the two CDN domains; the
// page's own domain does not count.
bool TikTokEmbedFallbackResolver::isPortableMediaUrl(const QString& url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid() || parsed.scheme() != u"https" || !parsed.userInfo().isEmpty())
        return false;
    const QString host = parsed.host().toLower();
    return url::hostMatchesDomain(host, kEmbedCdnDomain) || url::hostMatchesDomain(host, kEmbedUsCdnDomain);
}

std::optional<QString> TikTokEmbedFallbackResolver::videoPostId(const QString& url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid() || parsed.scheme() != u"https" || !parsed.userInfo().isEmpty() ||
        !url::hostMatchesDomain(parsed.host().toLower(), kEmbedSiteDomain))
        return std::nullopt;
    // With this, /@user/video/12345/ gives 12345, while a photo path or an id of four digits gives
    // nothing.
    static const QRegularExpression path(QStringLiteral("^/@[^/]+/video/(\\d{5,32})/?$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = path.match(parsed.path());
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

} // namespace tarvo
