/*
 * Serves canned HTTP responses over real sockets, so that client code can be tested against slow,
 * cut or ranged transfers. The test's thread registers handlers and reads the log through
 * TestHttpServer, while a TestHttpServerCore on a second thread owns the listener and the sockets.
 * A connection goes from acceptPending() to onReadyRead(), which collects one request and passes
 * it to dispatch(), then to respond(), perhaps trickle(), and finish(). Routes and log are shared
 * by both threads and guarded by m_mutex; the rest of a connection's state stays on the server
 * thread.
 */
#include "support/test_http_server.h"

#include "support/test_certificate.h"

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace tarvo::test {

using Header = QPair<QByteArray, QByteArray>;

QByteArray HttpRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

HttpResponse HttpResponse::text(int status, const QByteArray& body, const QByteArray& contentType)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    response.headers.append(Header("Content-Type", contentType));
    return response;
}

HttpResponse HttpResponse::redirect(const QString& location, int status)
{
    HttpResponse response;
    response.status = status;
    response.headers.append(Header("Location", location.toUtf8()));
    return response;
}

HttpResponse& HttpResponse::withHeader(const QByteArray& name, const QByteArray& value)
{
    headers.append(Header(name, value));
    return *this;
}

namespace {

// An unlisted status still gets a phrase, so the status line keeps its three parts.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// One range of "Range: bytes=..." resolved against total; nothing when unsatisfiable.
std::optional<std::pair<qint64, qint64>> parseRange(const QByteArray& header, qint64 total)
{
    // Takes a single range with at least one bound. Lists such as "bytes=0-1,4-5" do not match and
    // give nothing, as does a bare "bytes=-".
    static const QRegularExpression pattern(QStringLiteral("^bytes=(\\d*)-(\\d*)$"));
    const auto match = pattern.match(QString::fromLatin1(header).trimmed());
    if (!match.hasMatch() || (match.captured(1).isEmpty() && match.captured(2).isEmpty()))
        return std::nullopt;
    qint64 first;
    qint64 last;
    if (match.captured(1).isEmpty()) {
        const qint64 suffix = match.captured(2).toLongLong();
        if (suffix == 0)
            return std::nullopt;
        // A suffix range counts from the end: "bytes=-300" of 1000 bytes gives 700 to 999. A
        // suffix longer than the content is cut to start at 0.
        first = std::max<qint64>(0, total - suffix);
        last = total - 1;
    } else {
        first = match.captured(1).toLongLong();
        // Both ends are inclusive, and an end past the content is pulled back: "bytes=900-5000" of
        // 1000 bytes gives 900 to 999.
        last = match.captured(2).isEmpty() ? total - 1 : std::min(match.captured(2).toLongLong(), total - 1);
    }
    // Also covers empty content: with total 0 no first byte can exist, so every range is refused.
    if (first >= total || first > last)
        return std::nullopt;
    return std::make_pair(first, last);
}

} // namespace

// Lives on the server thread: accepts connections, parses requests, writes responses.
class TestHttpServerCore : public QObject {
public:
    TestHttpServerCore(TestHttpServer* owner, TestHttpServer::Scheme scheme) : m_owner(owner), m_scheme(scheme) {}

    // Must run on the server thread, because the listener made here, and the sockets it creates,
    // belong to the thread that makes them. Returns the port actually bound, which differs from
    // the argument when that is 0; a result of 0 means failure.
    quint16 listen(quint16 port = 0)
    {
        if (m_scheme == TestHttpServer::Scheme::https) {
            auto* ssl = new QSslServer(this);
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificate(testCertificate().certificate);
            configuration.setPrivateKey(testCertificate().privateKey);
            // Clients are not asked for a certificate of their own.
            configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
            ssl->setSslConfiguration(configuration);
            m_server = ssl;
        } else {
            m_server = new QTcpServer(this);
        }
        // For TLS this signal, unlike newConnection, comes once the encrypted socket is queued, so
        // nextPendingConnection() has something to return.
        QObject::connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] { acceptPending(); });
        if (!m_server->listen(QHostAddress::LocalHost, port))
            return 0;
        return m_server->serverPort();
    }

private:
    // State of one accepted socket, shared by the signal handlers and timers that work on it. The
    // QPointer turns null when the socket is deleted, which is how a delayed step learns that the
    // client has gone.
    struct Connection {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
        bool responding = false;
        QByteArray pendingBody;
        qint64 trickleBytes = 0;
        std::chrono::milliseconds trickleInterval{0};
        std::shared_ptr<const std::atomic<bool>> trickleHeld;
        std::shared_ptr<const std::atomic<bool>> trickleReleased;
        bool closeWhenWritten = false;
    };

    void acceptPending()
    {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            auto connection = std::make_shared<Connection>();
            connection->socket = socket;
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, connection] { onReadyRead(connection); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Closing waits until the last byte has left the write buffer; finish() sets the flag
            // that arms this.
            QObject::connect(socket, &QTcpSocket::bytesWritten, this, [connection] {
                if (connection->closeWhenWritten && connection->socket && connection->socket->bytesToWrite() == 0)
                    connection->socket->disconnectFromHost();
            });
            // Bytes that arrived before readyRead was connected raise no new signal, so they are
            // read here.
            if (socket->bytesAvailable() > 0)
                onReadyRead(connection);
        }
    }

    // Runs again for every arriving piece and parses from the start of the buffer until the
    // request is complete; nothing is dispatched before that. Once a response is under way further
    // input is ignored, so a connection serves one request.
    void onReadyRead(const std::shared_ptr<Connection>& connection)
    {
        if (!connection->socket || connection->responding)
            return;
        connection->buffer += connection->socket->readAll();
        const qsizetype headerEnd = connection->buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        HttpRequest request;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes
        // off.
        const QList<QByteArray> lines = connection->buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        qint64 contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append(Header(name, value));
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                contentLength = value.toLongLong();
        }
        // The 4 is the blank line's CR LF CR LF: with the headers ending at offset 60 and a
        // Content-Length of 5, 69 bytes must be there. Without that header the body counts as
        // empty.
        if (connection->buffer.size() < headerEnd + 4 + contentLength)
            return;
        request.body = connection->buffer.mid(headerEnd + 4, contentLength);
        const QUrl target(QString::fromLatin1(request.target));
        request.path = target.path(QUrl::FullyDecoded);
        // The query stays encoded while QUrlQuery splits it, so an encoded "&" inside a value is
        // not taken for a separator.
        request.query = QUrlQuery(target.query(QUrl::FullyEncoded));
        connection->responding = true;

        const HttpResponse response =
            m_owner->dispatch(request).value_or(HttpResponse::text(404, "not found"));
        const bool head = request.method == "HEAD";
        // A timer rather than a sleep: other connections on this thread are served during the
        // delay.
        if (response.headerDelay.count() > 0)
            QTimer::singleShot(response.headerDelay, this, [this, connection, response, head] { respond(connection, response, head); });
        else
            respond(connection, response, head);
    }

    // Writes the head at once, then sends the body whole or hands it to trickle(). The client may
    // have left during the header delay, hence the check on the socket.
    void respond(const std::shared_ptr<Connection>& connection, const HttpResponse& response, bool head)
    {
        if (!connection->socket)
            return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        bool hasLength = false;
        for (const auto& [name, value] : response.headers) {
            out += name + ": " + value + "\r\n";
            hasLength = hasLength || name.compare("content-length", Qt::CaseInsensitive) == 0;
        }
        // The length is that of the full body, even for HEAD or a response cut short: 100 bytes
        // cut after 40 still announce 100, so the client sees an incomplete transfer. A
        // Content-Length set by the handler is kept instead.
        if (!hasLength && !response.omitContentLength)
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        QByteArray body = head ? QByteArray() : response.body;
        if (response.cutAfterBytes)
            body.truncate(*response.cutAfterBytes);
        connection->socket->write(out);
        if (response.trickleBytes > 0 && !body.isEmpty()) {
            connection->pendingBody = body;
            connection->trickleBytes = response.trickleBytes;
            connection->trickleInterval = response.trickleInterval;
            connection->trickleHeld = response.trickleHeld;
            connection->trickleReleased = response.trickleReleased;
            QTimer::singleShot(response.trickleInterval, this, [this, connection] { trickle(connection); });
            return;
        }
        connection->socket->write(body);
        finish(connection);
    }

    // Sends one piece and schedules the next turn until the body is used up. With 10 bytes and
    // pieces of 4, the turns send 4, 4 and 2.
    void trickle(const std::shared_ptr<Connection>& connection)
    {
        if (!connection->socket)
            return;
        const bool held = connection->trickleHeld && connection->trickleHeld->load();
        const bool released = connection->trickleReleased && connection->trickleReleased->load();
        // Release wins over hold, and hold wins over the piece size. Both flags are read anew each
        // turn, so the test can change them in mid-transfer.
        const qint64 piece = released ? connection->pendingBody.size() : held ? 1 : connection->trickleBytes;
        connection->socket->write(connection->pendingBody.left(piece));
        connection->pendingBody.remove(0, piece);
        if (connection->pendingBody.isEmpty()) {
            finish(connection);
            return;
        }
        QTimer::singleShot(connection->trickleInterval, this, [this, connection] { trickle(connection); });
    }

    void finish(const std::shared_ptr<Connection>& connection)
    {
        connection->closeWhenWritten = true;
        // If everything has already been written no further bytesWritten will come, so the
        // connection is closed here.
        if (connection->socket->bytesToWrite() == 0)
            connection->socket->disconnectFromHost();
    }

    TestHttpServer* m_owner;
    TestHttpServer::Scheme m_scheme;
    QTcpServer* m_server = nullptr;
};

TestHttpServer::TestHttpServer(Scheme scheme) : m_scheme(scheme) {}

TestHttpServer::~TestHttpServer()
{
    if (!m_thread)
        return;
    // The core is deleted on its own thread, as its sockets and timers require, and the call
    // blocks until that is done. Only then is the event loop stopped; the other way round nothing
    // would run the deletion and this would wait forever.
    QMetaObject::invokeMethod(m_core, [this] { delete m_core; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

bool TestHttpServer::start() { return start(0); }

bool TestHttpServer::start(quint16 wantedPort)
{
    // A second call changes nothing: it keeps the first port, whatever is asked for, and repeats
    // the first result.
    if (m_thread)
        return m_port != 0;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("TestHttpServer"));
    // Made without a parent, because moveToThread() refuses an object that has one.
    m_core = new TestHttpServerCore(this, m_scheme);
    m_core->moveToThread(m_thread);
    m_thread->start();
    quint16 port = 0;
    // Blocking makes it sound to capture the local port by reference, and means the server is
    // listening when start() returns.
    QMetaObject::invokeMethod(m_core, [this, &port, wantedPort] { port = m_core->listen(wantedPort); }, Qt::BlockingQueuedConnection);
    m_port = port;
    if (m_port == 0)
        ADD_FAILURE() << "the test HTTP server could not listen on 127.0.0.1";
    return m_port != 0;
}

QUrl TestHttpServer::url(const QString& pathAndQuery) const
{
    const QString scheme = m_scheme == Scheme::https ? QStringLiteral("https") : QStringLiteral("http");
    // The path goes in last, so that a "%20" in it is not mistaken for a place marker by a later
    // arg(). The port is known only after start().
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_port).arg(pathAndQuery));
}

void TestHttpServer::route(const QByteArray& method, const QString& path, Handler handler)
{
    QMutexLocker lock(&m_mutex);
    // Removing before appending keeps at most one route for each method and path; the lock lets a
    // test change routes while the server runs.
    m_routes.removeIf([&](const Route& r) { return r.method == method && r.path == path; });
    m_routes.append(Route{method, path, std::move(handler)});
}

// The handler owns a copy of the content and options, so the caller's may go away. GET and HEAD
// share it; respond() drops the body for HEAD and keeps the headers.
void TestHttpServer::routeBytes(const QString& path, QByteArray content, const QByteArray& contentType,
                                BytesRouteOptions options)
{
    Handler handler = [content = std::move(content), contentType, options](const HttpRequest& request) {
        HttpResponse response;
        response.headers = options.extraHeaders;
        response.headers.append(Header("Content-Type", contentType));
        response.trickleBytes = options.trickleBytes;
        response.trickleInterval = options.trickleInterval;
        response.trickleReleased = options.trickleReleased;
        response.cutAfterBytes = options.cutAfterBytes;
        const qint64 total = content.size();
        const QByteArray range = request.header("Range");
        if (options.supportRanges)
            response.headers.append(Header("Accept-Ranges", "bytes"));
        // Without a Range header, or with ranges switched off, the whole content goes out with the
        // default status 200.
        if (!options.supportRanges || range.isEmpty()) {
            response.body = content;
            return response;
        }
        const auto resolved = parseRange(range, total);
        if (!resolved) {
            response.status = 416;
            response.headers.append(Header("Content-Range", "bytes */" + QByteArray::number(total)));
            response.cutAfterBytes.reset();
            return response;
        }
        const auto [first, last] = *resolved;
        response.status = 206;
        response.headers.append(Header("Content-Range", "bytes " + QByteArray::number(first) + '-' +
                                                         QByteArray::number(last) + '/' + QByteArray::number(total)));
        // The range is inclusive, hence the 1: "bytes=2-4" of 10 bytes sends 3 bytes and
        // "Content-Range: bytes 2-4/10".
        response.body = content.mid(first, last - first + 1);
        return response;
    };
    route("GET", path, handler);
    route("HEAD", path, handler);
}

void TestHttpServer::routeFile(const QString& path, const QString& filePath, const QByteArray& contentType,
                               BytesRouteOptions options)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << filePath.toStdString();
        return;
    }
    // The file is read whole now, so later changes to it are not served.
    routeBytes(path, file.readAll(), contentType, std::move(options));
}

void TestHttpServer::routeRedirect(const QString& from, const QString& to, int status)
{
    route("*", from, [to, status](const HttpRequest&) { return HttpResponse::redirect(to, status); });
}

// Called on the server thread. Logs the request before looking for a route, so unrouted ones are
// counted too. Routes compare the decoded path without its query, and an exact method goes before
// "*" whatever the order of registration.
std::optional<HttpResponse> TestHttpServer::dispatch(const HttpRequest& request)
{
    Handler handler;
    {
        QMutexLocker lock(&m_mutex);
        m_log.append(request);
        for (const Route& r : m_routes)
            if (r.path == request.path && r.method == request.method)
                handler = r.handler;
        if (!handler)
            for (const Route& r : m_routes)
                if (r.path == request.path && r.method == "*")
                    handler = r.handler;
    }
    if (!handler)
        return std::nullopt;
    // The handler is a copy and runs after the lock is released, so it can call functions that
    // take m_mutex, and a route replaced meanwhile does not pull it away.
    return handler(request);
}

QList<HttpRequest> TestHttpServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_log;
}

int TestHttpServer::requestCount(const QString& path) const
{
    QMutexLocker lock(&m_mutex);
    // Counts requests of any method and with any query, since only the decoded path is compared.
    return int(std::count_if(m_log.begin(), m_log.end(), [&](const HttpRequest& r) { return r.path == path; }));
}

void TestHttpServer::clearRequests()
{
    QMutexLocker lock(&m_mutex);
    m_log.clear();
}

bool TestHttpServer::waitForRequests(int count, std::chrono::milliseconds timeout) const
{
    // The count covers the whole log since the last clearRequests(), not just requests arriving
    // during the wait. Gives false when the time runs out first.
    return QTest::qWaitFor([&] { return requests().size() >= count; }, int(timeout.count()));
}

} // namespace tarvo::test
