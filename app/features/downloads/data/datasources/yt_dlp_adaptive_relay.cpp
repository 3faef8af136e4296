#include "features/downloads/data/datasources/yt_dlp_adaptive_relay.h"

#include "core/network/bounded_reply_reader.h"
#include "core/network/proxy_configuration.h"
#include "features/downloads/domain/entities/yt_dlp_exception.h"
#include "features/downloads/domain/repositories/browser_direct_request_vault.h"
#include "features/downloads/domain/repositories/browser_session_cookie_vault.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QXmlStreamReader>


namespace tarvo {

namespace {

constexpr qsizetype kMaxRequestHeadBytes = 16 * 1024;

YtDlpException relayRefused(const QString& why)
{
    return YtDlpException(YtDlpErrorType::browserContextRequired,
                          QStringLiteral("The stream's one-time browser request ") + why +
                              QStringLiteral("; it cannot be sent again. Open the page in the browser and start the download there."));
}

bool relayHeaderAcceptable(const QString& name, const QString& value)
{
    static const QRegularExpression token(QStringLiteral("^[!#$%&'*+.^_`|~0-9A-Za-z-]+$"));
    // The connection's own framing belongs to the new connection.
    static const QStringList framing{QStringLiteral("host"), QStringLiteral("content-length"), QStringLiteral("range"),
                                     QStringLiteral("connection"), QStringLiteral("transfer-encoding"),
                                     QStringLiteral("expect"), QStringLiteral("upgrade")};
    if (!token.match(name).hasMatch() || framing.contains(name.toLower()))
        return false;
    return std::none_of(value.begin(), value.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

void setRelayHeader(QMap<QString, QString>& headers, const QString& name, const QString& value)
{
    for (auto it = headers.begin(); it != headers.end();) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            it = headers.erase(it);
        else
            ++it;
    }
    headers.insert(name, value);
}

bool hasRelayHeader(const QMap<QString, QString>& headers, const QString& name)
{
    return std::any_of(headers.keyBegin(), headers.keyEnd(),
                       [&](const QString& key) { return key.compare(name, Qt::CaseInsensitive) == 0; });
}

std::optional<QString> resolvedWebAddress(const QUrl& base, const QString& reference)
{
    const QUrl resolved = base.resolved(QUrl(reference.trimmed()));
    const QString scheme = resolved.scheme().toLower();
    if (!resolved.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return resolved.toString(QUrl::FullyEncoded);
}

QByteArray absolutizedPlaylist(const QByteArray& manifest, const QUrl& base)
{
    static const QRegularExpression uriAttribute(QStringLiteral("URI=\"([^\"]*)\""));
    QStringList lines = QString::fromUtf8(manifest).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        const bool carriage = line.endsWith(QLatin1Char('\r'));
        QString text = carriage ? line.chopped(1) : line;
        if (text.trimmed().isEmpty())
            continue;
        if (text.startsWith(QLatin1Char('#'))) {
            QString rewritten;
            qsizetype from = 0;
            for (auto it = uriAttribute.globalMatch(text); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                const std::optional<QString> absolute = resolvedWebAddress(base, m.captured(1));
                rewritten += text.mid(from, m.capturedStart(1) - from) + absolute.value_or(m.captured(1));
                from = m.capturedEnd(1);
            }
            text = rewritten + text.mid(from);
        } else if (const std::optional<QString> absolute = resolvedWebAddress(base, text)) {
            text = *absolute;
        }
        line = carriage ? text + QLatin1Char('\r') : text;
    }
    return lines.join(QLatin1Char('\n')).toUtf8();
}

// A manifest document gets a base address as the first child of its root (yt-dlp takes the
// first one): the document's own top-level base resolved, else the folder it came from.
QByteArray absolutizedDocument(const QByteArray& manifest, const QString& baseElement, const QUrl& base)
{
    const QString text = QString::fromUtf8(manifest);
    QXmlStreamReader reader(text);
    qsizetype rootEnd = -1;
    QString prefix;
    QString ownBase;
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 1) {
                rootEnd = reader.characterOffset();
                prefix = reader.prefix().toString();
            } else if (depth == 2 && reader.name() == baseElement) {
                ownBase = reader.readElementText();
                break;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (--depth == 0)
                break;
        }
    }
    if (rootEnd < 0 || rootEnd > text.size())
        return manifest;
    const std::optional<QString> absolute = resolvedWebAddress(base, ownBase.isEmpty() ? QStringLiteral("./") : ownBase);
    if (!absolute)
        return manifest;
    QString escaped = *absolute;
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;")).replace(QLatin1Char('<'), QLatin1String("&lt;"));
    const QString name = prefix.isEmpty() ? baseElement : prefix + QLatin1Char(':') + baseElement;
    return (text.left(rootEnd) + QLatin1Char('<') + name + QLatin1Char('>') + escaped + QLatin1String("</") + name +
            QLatin1Char('>') + text.mid(rootEnd))
        .toUtf8();
}

bool looksLike(const QByteArray& manifest, AdaptiveManifestHint hint)
{
    QByteArray head = manifest.left(4096);
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    head = head.trimmed();
    switch (hint) {
    case AdaptiveManifestHint::hls: return head.startsWith("#EXTM3U");
    case AdaptiveManifestHint::dash: return head.contains("<MPD") || head.contains(":MPD");
    case AdaptiveManifestHint::f4m: return head.contains("<manifest") || head.contains(":manifest");
    }
    return false;
}

QString relayFileName(const QString& url, AdaptiveManifestHint hint)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    QString name = QUrl(url).fileName();
    name.replace(unsafe, QStringLiteral("_"));
    const QString suffix = hint == AdaptiveManifestHint::hls    ? QStringLiteral(".m3u8")
                           : hint == AdaptiveManifestHint::dash ? QStringLiteral(".mpd")
                                                                : QStringLiteral(".f4m");
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name = QStringLiteral("manifest");
    if (!name.endsWith(suffix, Qt::CaseInsensitive))
        name += suffix;
    return name.left(120);
}

} // namespace

YtDlpAdaptiveRelay::~YtDlpAdaptiveRelay()
{
    m_manifest.fill('\0');
}

QString YtDlpAdaptiveRelay::url() const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->serverPort()).arg(m_path);
}

QMap<QString, QString> YtDlpAdaptiveRelay::postHeaders(const DownloadCallContext& context, const QString& url,
                                                       const std::optional<QString>& cookieJar, qint64 nowSeconds)
{
    QMap<QString, QString> headers;
    if (context.sniff && context.sniff->url == url) {
        const SniffContext& sniff = context.sniff->context;
        if (sniff.headers)
            for (auto it = sniff.headers->begin(); it != sniff.headers->end(); ++it)
                if (relayHeaderAcceptable(it.key(), it.value()))
                    setRelayHeader(headers, it.key(), it.value());
        // The origin's own headers (its authorisation among them) go to that origin only: the
        // relay follows no redirect.
        const std::optional<QString> origin = BrowserSessionCookieVault::originOf(url);
        if (origin && sniff.requestHeadersByOrigin && sniff.requestHeadersByOrigin->contains(*origin)) {
            const HeaderMap scoped = sniff.requestHeadersByOrigin->value(*origin);
            for (auto it = scoped.begin(); it != scoped.end(); ++it)
                if (relayHeaderAcceptable(it.key(), it.value()))
                    setRelayHeader(headers, it.key(), it.value());
        }
        if (!sniff.referer.isEmpty() && relayHeaderAcceptable(QStringLiteral("Referer"), sniff.referer))
            setRelayHeader(headers, QStringLiteral("Referer"), sniff.referer);
    }
    if (!hasRelayHeader(headers, QStringLiteral("Cookie")) && cookieJar)
        if (const std::optional<QString> cookie = BrowserDirectRequestVault::cookieHeaderForUrl(*cookieJar, url, nowSeconds))
            setRelayHeader(headers, QStringLiteral("Cookie"), *cookie);
    return headers;
}

QByteArray YtDlpAdaptiveRelay::absolutized(const QByteArray& manifest, AdaptiveManifestHint hint, const QUrl& base)
{
    switch (hint) {
    case AdaptiveManifestHint::hls: return absolutizedPlaylist(manifest, base);
    case AdaptiveManifestHint::dash: return absolutizedDocument(manifest, QStringLiteral("BaseURL"), base);
    case AdaptiveManifestHint::f4m: return absolutizedDocument(manifest, QStringLiteral("baseURL"), base);
    }
    return manifest;
}

QCoro::Task<std::shared_ptr<YtDlpAdaptiveRelay>> YtDlpAdaptiveRelay::open(AdaptiveOneShotRequest request,
                                                                          QMap<QString, QString> headers,
                                                                          std::optional<QString> proxyUrl)
{
    if (request.isDiscarded()) {
        const YtDlpException spent = relayRefused(QStringLiteral("was already sent"));
        throw spent;
    }
    const QUrl target(request.url());
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || target.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        request.discard();
        const YtDlpException invalid = relayRefused(QStringLiteral("has no web address"));
        throw invalid;
    }
    QNetworkAccessManager client;
    if (proxyUrl && !proxyUrl->trimmed().isEmpty()) {
        try {
            configureHttpClientProxy(client, *proxyUrl);
        } catch (...) {
            // Sent past the user's proxy it would show their own address: it is not sent.
            request.discard();
            const YtDlpException unproxied = relayRefused(QStringLiteral("cannot be sent through this proxy"));
            throw unproxied;
        }
    }
    QNetworkRequest post(target);
    post.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    post.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    for (auto it = headers.begin(); it != headers.end(); ++it)
        post.setRawHeader(it.key().toLatin1(), it.value().toUtf8());
    if (!hasRelayHeader(headers, QStringLiteral("Content-Type")))
        // What a form's POST carries; Qt would send the same with a warning.
        post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QByteArray body = request.body();
    request.discard();
    QNetworkReply* reply = client.post(post, body);
    BoundedReadRules rules;
    rules.maxBytes = kMaxManifestBytes;
    rules.totalLimit = std::chrono::milliseconds(kFetchBudgetMs);
    QCoro::Task<BoundedRead> reading = readBoundedReply(reply, std::move(rules));
    BoundedRead read = co_await reading;
    const int status = read.status;
    const QNetworkReply::NetworkError error = read.error;
    const QUrl answeredFrom = reply->url();
    reply->deleteLater();
    body.fill('\0');

    if (read.ending == BoundedRead::Ending::tooLarge) {
        const YtDlpException large = relayRefused(QStringLiteral("answered more than 8 MiB"));
        throw large;
    }
    if (read.ending == BoundedRead::Ending::timedOut) {
        const YtDlpException slow = relayRefused(QStringLiteral("was not answered in time"));
        throw slow;
    }
    if (status < 200 || status > 299) {
        const YtDlpException refused =
            relayRefused(status ? QStringLiteral("was answered with HTTP %1").arg(status)
                                : QStringLiteral("failed (network error %1)").arg(static_cast<int>(error)));
        throw refused;
    }
    if (!looksLike(read.body, request.hint())) {
        const YtDlpException foreign = relayRefused(QStringLiteral("was not answered with a ") + name(request.hint()) +
                                                    QStringLiteral(" manifest"));
        throw foreign;
    }

    std::shared_ptr<YtDlpAdaptiveRelay> relay(new YtDlpAdaptiveRelay());
    relay->m_manifest = absolutized(read.body, request.hint(), answeredFrom);
    read.body.fill('\0');
    relay->m_contentType = request.hint() == AdaptiveManifestHint::hls    ? QByteArrayLiteral("application/vnd.apple.mpegurl")
                           : request.hint() == AdaptiveManifestHint::dash ? QByteArrayLiteral("application/dash+xml")
                                                                          : QByteArrayLiteral("application/f4m+xml");
    QByteArray token(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(token.data()), token.size() / 4);
    relay->m_path = QLatin1Char('/') + QString::fromLatin1(token.toHex()) + QLatin1Char('/') +
                    relayFileName(request.url(), request.hint());
    relay->m_server = new QTcpServer(relay.get());
    if (!relay->m_server->listen(QHostAddress::LocalHost, 0)) {
        const YtDlpException unlistened(YtDlpErrorType::unknown, QStringLiteral("The local stream relay could not listen: ") +
                                                                     relay->m_server->errorString());
        throw unlistened;
    }
    YtDlpAdaptiveRelay* raw = relay.get();
    QObject::connect(relay->m_server, &QTcpServer::newConnection, relay.get(), [raw] {
        while (QTcpSocket* socket = raw->m_server->nextPendingConnection())
            raw->serve(socket);
    });
    co_return relay;
}

void YtDlpAdaptiveRelay::serve(QTcpSocket* socket)
{
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto head = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
        *head += socket->readAll();
        const qsizetype end = head->indexOf("\r\n\r\n");
        if (end < 0) {
            if (head->size() > kMaxRequestHeadBytes)
                socket->abort();
            return;
        }
        const QList<QByteArray> requestLine = head->left(head->indexOf("\r\n")).split(' ');
        head->clear();
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        const QByteArray method = requestLine.value(0);
        const QByteArray target = requestLine.value(1);
        const QByteArray path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
        QByteArray answer;
        if ((method == "GET" || method == "HEAD") && path == m_path.toLatin1()) {
            ++m_served;
            answer = "HTTP/1.1 200 OK\r\nContent-Type: " + m_contentType +
                     "\r\nCache-Control: no-store\r\nContent-Length: " + QByteArray::number(m_manifest.size()) +
                     "\r\nConnection: close\r\n\r\n";
            if (method == "GET")
                answer += m_manifest;
        } else {
            answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }
        socket->write(answer);
        socket->disconnectFromHost();
    });
}

} // namespace tarvo
