/*
 * Turns a typed query into completions: getSuggestions builds the URL, sends it through m_get and
 * settles a future once the reply finishes. The body goes through parseSuggestions, whose
 * exceptions become the future's exception, as do time-outs and HTTP errors. viaProxy makes a
 * replacement for m_get that picks its client at each request. awaitAnswer is for coroutines that
 * want the outcome as a plain value instead of an exception.
 */
#include "core/network/youtube_suggest_service.h"

#include "core/errors/app_exception.h"
#include "core/logging/app_logger.h"
#include "core/network/proxy_configuration.h"
#include "core/network/shared_http_client.h"

#include <QJsonArray>
#include <qcoro/qcorofuture.h>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace tarvo {

namespace {

QFuture<QStringList> failedWith(const QString& error)
{
    // The future returned is already finished, so a caller meets this failure the same way as one
    // that comes from the network.
    appLogger().warning(QStringLiteral("[YouTube Suggest] Failed to fetch suggestions: ") + error);
    QPromise<QStringList> promise;
    QFuture<QStringList> future = promise.future();
    promise.start();
    promise.setException(std::make_exception_ptr(Exception(QStringLiteral("Failed to fetch suggestions: ") + error)));
    promise.finish();
    return future;
}

} // namespace

YouTubeSuggestService::YouTubeSuggestService(SharedHttpClient& client, QUrl origin, Get get)
    : m_origin(std::move(origin)), m_get(std::move(get))
{
    // The client is held by address and has to outlive the service.
    if (!m_get)
        m_get = [shared = &client](const QNetworkRequest& request) { return shared->get(request); };
}

YouTubeSuggestService::Get YouTubeSuggestService::viaProxy(SharedHttpClient& client, std::function<std::optional<QString>()> proxyUrl)
{
    struct ProxiedClient {
        std::unique_ptr<QNetworkAccessManager> client;
        QString proxy;
    };
    // Copies of the returned function share this state, so they use one manager and its kept-alive
    // connections while the proxy text stays the same.
    auto held = std::make_shared<ProxiedClient>();
    return [shared = &client, proxyUrl, held](const QNetworkRequest& request) -> QNetworkReply* {
        const std::optional<QString> proxy = proxyUrl ? proxyUrl() : std::nullopt;
        if (!proxy || proxy->trimmed().isEmpty())
            return shared->get(request);
        // A new text replaces the manager, which also deletes the replies it still owns. A blank
        // text does not come this far, so the held manager stays for when the same proxy returns.
        if (!held->client || held->proxy != *proxy) {
            held->client = std::make_unique<QNetworkAccessManager>();
            // Noted before configuring, so a text that throws there is not configured and logged
            // again at the next request.
            held->proxy = *proxy;
            try {
                configureHttpClientProxy(*held->client, *proxy);
            } catch (const std::exception& e) {
                appLogger().warning(QStringLiteral("[YouTube Suggest] Proxy not usable: ") + QString::fromUtf8(e.what()));
            }
        }
        return held->client->get(request);
    };
}

QStringList YouTubeSuggestService::parseSuggestions(const QByteArray& body, const QByteArray& contentType)
{
    static const QRegularExpression charsetPattern(QStringLiteral("charset=\"?([^\";\\s]+)"),
                                                   QRegularExpression::CaseInsensitiveOption);
    // For example, "text/javascript; charset=ISO-8859-1" captures "ISO-8859-1"; quotes around the
    // name are left out.
    const QRegularExpressionMatch charset = charsetPattern.match(QString::fromLatin1(contentType));
    QByteArray utf8 = body;
    if (charset.hasMatch()) {
        QStringDecoder decoder(charset.captured(1).toLatin1().constData());
        // QJsonDocument reads UTF-8, so other encodings are converted first. With a charset the
        // decoder does not know, the body is tried as it came.
        if (decoder.isValid() && decoder.name() != QByteArrayLiteral("UTF-8"))
            utf8 = QString(decoder(body)).toUtf8();
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError)
        throw Exception(error.errorString());
    if (!document.isArray())
        throw Exception(QStringLiteral("The answer is not a list"));
    const QJsonArray answer = document.array();
    QStringList texts;
    // For example, ["cat",["cat food","cat videos"]] gives two texts. A list without an array in
    // second place gives an empty result, not an error.
    if (answer.size() > 1 && answer.at(1).isArray()) {
        for (const QJsonValue& value : answer.at(1).toArray()) {
            // Through QVariant a number becomes its digits, while null and nested arrays become
            // empty and are dropped.
            const QString text = value.toVariant().toString();
            if (!text.isEmpty())
                texts.append(text);
        }
    }
    return texts;
}

// The future is taken by value so that the coroutine's frame keeps it across the wait.
QCoro::Task<YouTubeSuggestService::Answer> YouTubeSuggestService::awaitAnswer(QFuture<QStringList> lookup)
{
    Answer answer;
    try {
        // A cancelled future has no result to await, so an empty list stands in for it; an
        // exception passes through to the handlers below.
        QFuture<QStringList> ending = lookup.onCanceled([] { return QStringList(); });
        answer.suggestions = co_await ending;
    } catch (const std::exception& e) {
        answer.error = QString::fromUtf8(e.what());
        answer.suggestions.clear();
    } catch (...) {
        answer.error = QStringLiteral("unknown error");
        answer.suggestions.clear();
    }
    co_return answer;
}

QFuture<QStringList> YouTubeSuggestService::getSuggestions(const QString& query)
{
    const QString q = query.trimmed();
    if (q.isEmpty()) {
        QPromise<QStringList> promise;
        QFuture<QStringList> future = promise.future();
        promise.start();
        promise.addResult(QStringList());
        promise.finish();
        return future;
    }
    appLogger().debug(QStringLiteral("[YouTube Suggest] Fetching suggestions for: \"%1\"").arg(query));
    QUrl url = m_origin;
    url.setPath(QStringLiteral("/complete/search"));
    QUrlQuery parameters;
    parameters.addQueryItem(QStringLiteral("client"), QStringLiteral("firefox"));
    parameters.addQueryItem(QStringLiteral("ds"), QStringLiteral("yt"));
    // Encoded beforehand because QUrlQuery leaves a plus sign as it is, and servers commonly read
    // that as a space: "c++" is sent as "c%2B%2B".
    parameters.addQueryItem(QStringLiteral("q"), QString::fromLatin1(QUrl::toPercentEncoding(q)));
    url.setQuery(parameters);
    QNetworkReply* reply = m_get(QNetworkRequest(url));
    if (!reply)
        return failedWith(QStringLiteral("No HTTP client"));

    auto promise = std::make_shared<QPromise<QStringList>>();
    QFuture<QStringList> future = promise->future();
    promise->start();
    auto timedOut = std::make_shared<bool>(false);
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        // abort() emits finished before it returns, so the flag has to be set first for the
        // handler below to see it.
        reply->abort();
    });
    // Covers the whole exchange, connecting included; at 3 seconds it ends well before the shared
    // client's default 15-second connection limit.
    timer->start(kTimeoutMs);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise, timedOut] {
        // Deferred, since this runs inside the reply's own signal.
        reply->deleteLater();
        QString error;
        QStringList texts;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Asked before the status: a reply aborted halfway through its body may already carry a
        // 200.
        if (*timedOut) {
            error = QStringLiteral("Suggestion request timeout");
        } else if (status == 200) {
            try {
                texts = parseSuggestions(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
        } else if (status != 0) {
            error = QStringLiteral("HTTP %1: %2")
                        .arg(status)
                        .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        } else {
            error = reply->errorString();
        }
        if (!error.isEmpty()) {
            appLogger().warning(QStringLiteral("[YouTube Suggest] Failed to fetch suggestions: ") + error);
            promise->setException(std::make_exception_ptr(Exception(QStringLiteral("Failed to fetch suggestions: ") + error)));
        } else {
            appLogger().debug(QStringLiteral("[YouTube Suggest] Found %1 suggestions").arg(texts.size()));
            promise->addResult(texts);
        }
        promise->finish();
    });
    return future;
}

} // namespace tarvo
