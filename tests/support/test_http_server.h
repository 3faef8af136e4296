#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace tarvo::test {

struct HttpRequest {
    QByteArray method;
    QByteArray target;  // as sent: path and query, percent-encoded
    QString path;       // decoded
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first header of that name (case-insensitive); empty when absent.
    QByteArray header(const QByteArray& name) const;
};

struct HttpResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Waits this long before sending anything (slow servers, client time-outs).
    std::chrono::milliseconds headerDelay{0};
    // Sends the body in pieces of trickleBytes, waiting trickleInterval before each piece.
    qint64 trickleBytes = 0;
    std::chrono::milliseconds trickleInterval{0};
    // While it reads true, the trickle sends one byte a turn instead of a piece: a transfer that
    // runs, never stalled, until the test has seen what it waits for and lets it end.
    std::shared_ptr<const std::atomic<bool>> trickleHeld;
    // Once it reads true, the rest of the body goes at once: a transfer slow while the test watches
    // it and no slower than the loopback after.
    std::shared_ptr<const std::atomic<bool>> trickleReleased;
    // Announces the whole body but closes the connection after this many body bytes.
    std::optional<qint64> cutAfterBytes;
    // Sends no Content-Length: the body ends when the connection closes.
    bool omitContentLength = false;

    static HttpResponse text(int status, const QByteArray& body, const QByteArray& contentType = "text/plain");
    static HttpResponse redirect(const QString& location, int status = 302);
    HttpResponse& withHeader(const QByteArray& name, const QByteArray& value);
};

// How routeBytes serves its content.
struct BytesRouteOptions {
    bool supportRanges = true;  // honour "Range: bytes=..." with 206 / Content-Range, 416 when unsatisfiable
    qint64 trickleBytes = 0;
    std::chrono::milliseconds trickleInterval{0};
    std::shared_ptr<const std::atomic<bool>> trickleReleased; // as HttpResponse's
    std::optional<qint64> cutAfterBytes;
    QList<QPair<QByteArray, QByteArray>> extraHeaders;
};

class TestHttpServerCore;

// An HTTP/1.1 server on 127.0.0.1 for tests, plain or TLS (with testCertificate()). It runs on
// its own thread, so clients that block the test's thread (child processes, libcurl) are served
// too; handlers therefore run on that thread and must only build a response. Each response closes
// its connection. Unrouted requests get 404. Every request is logged for assertions.
class TestHttpServer {
public:
    enum class Scheme { http, https };
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    explicit TestHttpServer(Scheme scheme = Scheme::http);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // Listens on a free port; false (with a recorded test failure) when it cannot.
    bool start();
    // On this port (0: any free one).
    bool start(quint16 port);
    quint16 port() const { return m_port; }
    Scheme scheme() const { return m_scheme; }
    // "http(s)://127.0.0.1:<port>" + pathAndQuery.
    QUrl url(const QString& pathAndQuery = QStringLiteral("/")) const;

    // method "*" matches any method. A later route for the same method and path replaces the earlier.
    void route(const QByteArray& method, const QString& path, Handler handler);
    // GET and HEAD of fixed content, with Range support unless switched off.
    void routeBytes(const QString& path, QByteArray content, const QByteArray& contentType = "application/octet-stream",
                    BytesRouteOptions options = {});
    void routeFile(const QString& path, const QString& filePath, const QByteArray& contentType,
                   BytesRouteOptions options = {});
    void routeRedirect(const QString& from, const QString& to, int status = 302);

    QList<HttpRequest> requests() const;
    int requestCount(const QString& path) const;
    void clearRequests();
    // Waits (running the test thread's event loop) until at least count requests have arrived.
    bool waitForRequests(int count, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

private:
    friend class TestHttpServerCore;
    std::optional<HttpResponse> dispatch(const HttpRequest& request);

    Scheme m_scheme;
    quint16 m_port = 0;
    QThread* m_thread = nullptr;
    TestHttpServerCore* m_core = nullptr;

    mutable QMutex m_mutex;
    struct Route {
        QByteArray method;
        QString path;
        Handler handler;
    };
    QList<Route> m_routes;
    QList<HttpRequest> m_log;
};

} // namespace tarvo::test
