/*
 * Talks to the OpenSubtitles REST API in three steps that a caller chains: a search yields file
 * ids, a file id is exchanged for a link, and the link is fetched as text. The steps share one
 * request routine, which caps the body size and turns a missing HTTP answer into an exception.
 * Each step judges the status itself, and anything but 200 throws. No result is kept between
 * calls, so the caller carries the id and the link along.
 */
#include "core/services/open_subtitles_service.h"

#include "core/config/brand_config.h"
#include "core/errors/app_exception.h"
#include "core/network/bounded_reply_reader.h"
#include "core/network/network_errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QUrlQuery>

namespace tarvo {

OpenSubtitlesService::OpenSubtitlesService(QString apiKey, OpenSubtitlesConfig config)
    : m_apiKey(std::move(apiKey)), m_config(std::move(config)), m_network(std::make_unique<QNetworkAccessManager>())
{
}

// Defined here because the header only forward-declares QNetworkAccessManager, and the unique_ptr
// needs the complete type to delete it.
OpenSubtitlesService::~OpenSubtitlesService() = default;

QString OpenSubtitlesService::userAgent()
{
    return BrandConfig::current().displayName() + QStringLiteral(" v1.0");
}

// Hands back whatever HTTP status the peer gave, 404 and 500 included, so callers must check it.
// It throws by itself when the body exceeds the cap or when no status arrived.
QCoro::Task<OpenSubtitlesService::Reply> OpenSubtitlesService::send(QUrl url, QByteArray verb, QByteArray body, bool withApiHeaders)
{
    QNetworkRequest request(url);
    if (withApiHeaders) {
        request.setRawHeader("Api-Key", m_apiKey.toUtf8());
        request.setRawHeader("User-Agent", userAgent().toUtf8());
        request.setRawHeader("Content-Type", "application/json");
    }
    if (!m_config.extraCaCertificates.isEmpty()) {
        // Starts from the default configuration so that the extra authorities add to the ones
        // already trusted instead of replacing them.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(m_config.extraCaCertificates);
        request.setSslConfiguration(ssl);
    }
    QNetworkReply* reply = verb == "GET" ? m_network->get(request) : m_network->sendCustomRequest(request, verb, body);
    // Frees the reply on every way out, the throws below included. deleteLater is used because the
    // coroutine may be resumed from one of the reply's own signals, where an immediate delete
    // would destroy the object while it is still emitting.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* r) { r->deleteLater(); });
    // A peer that sends more than any subtitle or answer needs is cut off, not read into memory.
    BoundedReadRules rules;
    rules.maxBytes = kMaxBodyBytes;
    QCoro::Task<BoundedRead> reading = readBoundedReply(reply, std::move(rules));
    BoundedRead read = co_await reading;
    if (read.ending == BoundedRead::Ending::tooLarge)
        throw Exception(QStringLiteral("OpenSubtitles: the answer is larger than 5 MiB"));
    // Status 0 is taken as no HTTP answer, so it becomes a network error here rather than a Reply
    // that callers would report as a rejected request.
    if (read.status == 0)
        throw NetworkException(AppException::network(read.errorText));
    co_return Reply{read.status, std::move(read.body)};
}

namespace {
// Accepts a top-level object only: an empty body or cut-off JSON fails in the parser, and a valid
// array such as [] fails the second check. Both end as FormatException.
QJsonObject decodeObject(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw FormatException(error.errorString());
    if (!doc.isObject())
        throw FormatException(QStringLiteral("Expected a JSON object"));
    return doc.object();
}
} // namespace

QCoro::Task<QList<SubtitleResult>> OpenSubtitlesService::searchSubtitles(QString query, QString languages)
{
    QUrl url = m_config.apiBase;
    // Appends to the configured path instead of replacing it: a base path of /proxy gives
    // /proxy/api/v1/subtitles.
    url.setPath(url.path() + QStringLiteral("/api/v1/subtitles"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("query"), query);
    q.addQueryItem(QStringLiteral("languages"), languages);
    q.addQueryItem(QStringLiteral("type"), QStringLiteral("movie"));
    url.setQuery(q);
    const QByteArray noBody;
    const Reply reply = co_await send(url, "GET", noBody, true);
    if (reply.status != 200)
        throw Exception(QStringLiteral("OpenSubtitles search failed (%1): %2").arg(reply.status).arg(QString::fromUtf8(reply.body)));
    const QJsonObject root = decodeObject(reply.body);
    QList<SubtitleResult> results;
    // A missing or non-array "data" converts to an empty array, so such an answer gives an empty
    // list, not an error. Hits without an attributes object, files or a numeric file_id are
    // skipped one by one, and the rest are kept.
    for (const QJsonValue& hit : root.value(QStringLiteral("data")).toArray()) {
        const QJsonValue attributes = hit.toObject().value(QStringLiteral("attributes"));
        if (!attributes.isObject())
            continue;
        const QJsonObject attrs = attributes.toObject();
        const QJsonArray files = attrs.value(QStringLiteral("files")).toArray();
        if (files.isEmpty())
            continue;
        // Only the first file of a hit is offered: a hit with three files still gives one result.
        const QJsonObject first = files.first().toObject();
        const QJsonValue fileId = first.value(QStringLiteral("file_id"));
        if (!fileId.isDouble())
            continue;
        SubtitleResult r;
        r.fileId = fileId.toInteger();
        const QJsonValue language = attrs.value(QStringLiteral("language"));
        // Falls back to the whole requested string: a search for "en,fr" labels a hit without a
        // language "en,fr".
        r.language = language.isString() ? language.toString() : languages;
        const QJsonValue fileName = first.value(QStringLiteral("file_name"));
        r.fileName = fileName.isString() ? fileName.toString() : QStringLiteral("subtitle");
        // Stays unset when the count is missing, which keeps unknown apart from a real 0.
        const QJsonValue count = attrs.value(QStringLiteral("download_count"));
        if (count.isDouble())
            r.downloadCount = count.toInteger();
        results.append(r);
    }
    co_return results;
}

QCoro::Task<QString> OpenSubtitlesService::getDownloadLink(qint64 fileId)
{
    QUrl url = m_config.apiBase;
    url.setPath(url.path() + QStringLiteral("/api/v1/download"));
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("file_id"), fileId}}).toJson(QJsonDocument::Compact);
    const Reply reply = co_await send(url, "POST", body, true);
    if (reply.status != 200)
        throw Exception(QStringLiteral("OpenSubtitles download failed (%1): %2").arg(reply.status).arg(QString::fromUtf8(reply.body)));
    const QJsonValue link = decodeObject(reply.body).value(QStringLiteral("link"));
    if (!link.isString())
        throw Exception(QStringLiteral("OpenSubtitles: no download link in response"));
    co_return link.toString();
}

QCoro::Task<QString> OpenSubtitlesService::downloadSubtitleContent(QString link)
{
    const QUrl url(link, QUrl::StrictMode);
    // Strict parsing makes a malformed link invalid instead of repairing it. A relative link has
    // an empty scheme and is refused just like an http one, before a request is made.
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty())
        throw Exception(QStringLiteral("OpenSubtitles: refusing a download link that is not https"));
    const QByteArray noBody;
    const Reply reply = co_await send(url, "GET", noBody, false);
    if (reply.status != 200)
        throw Exception(QStringLiteral("Failed to download subtitle content (%1)").arg(reply.status));
    co_return QString::fromUtf8(reply.body);
}

} // namespace tarvo
