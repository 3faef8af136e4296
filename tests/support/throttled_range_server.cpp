/*
 * Plays a slow HTTP media host for tests and keeps account of the bytes that went out. Each
 * accepted connection goes to serve, which gathers one request, writes the response head and lets
 * a timer feed the body in small pieces, while bytesWritten updates that response's log entry. The
 * query methods work out their answers from the log and the open counter when called. Everything
 * is driven by signals, so nothing moves while the event loop is blocked, and listen must succeed
 * before url gives a usable port.
 */
#include "support/throttled_range_server.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace tarvo::test {

ThrottledRangeServer::ThrottledRangeServer(QByteArray body, qint64 bytesPerSecond, QByteArray contentType)
    : m_body(std::move(body)), m_contentType(std::move(contentType)), m_rate(bytesPerSecond)
{
    // One signal may stand for several waiting connections, so the queue is drained each time.
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

// With no port given the system picks a free one, so servers in parallel tests do not collide.
bool ThrottledRangeServer::listen() { return m_server.listen(QHostAddress::LocalHost); }

QString ThrottledRangeServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1/clip.mp4").arg(m_server.serverPort());
}

// A gap does not lower the result: 100 bytes sent from 0 and 50 sent from 500 give 550. With
// nothing logged it is 0.
qint64 ThrottledRangeServer::reached() const
{
    qint64 end = 0;
    for (const Served& s : std::as_const(*m_log))
        end = std::max(end, s.first + s.sent);
    return end;
}

int ThrottledRangeServer::open() const { return *m_open; }

// Takes the sum of all spans less the size of their union. Spans 0-100, 50-150 and 200-250 total
// 250 bytes and cover 200 distinct ones, so the result is 50.
qint64 ThrottledRangeServer::servedMoreThanOnce() const
{
    QList<std::pair<qint64, qint64>> spans;
    qint64 total = 0;
    for (const Served& s : std::as_const(*m_log))
        if (s.sent > 0) {
            spans.append({s.first, s.first + s.sent});
            total += s.sent;
        }
    // Sorting by start is what lets the single value covered describe everything merged so far.
    std::sort(spans.begin(), spans.end());
    qint64 distinct = 0;
    qint64 covered = 0; // end of the spans merged so far
    for (const auto& [first, end] : std::as_const(spans)) {
        // Only the part beyond covered is new; a span lying wholly inside it adds nothing.
        const qint64 from = std::max(first, covered);
        if (end > from)
            distinct += end - from;
        covered = std::max(covered, end);
    }
    return total - distinct;
}

QString ThrottledRangeServer::describe() const
{
    QStringList lines;
    for (const Served& s : std::as_const(*m_log))
        lines << QStringLiteral("%1 %2 from %3: %4 bytes")
                     .arg(QString::fromLatin1(s.method),
                          s.rangeFirst ? QStringLiteral("range %1-").arg(*s.rangeFirst) : QStringLiteral("whole"))
                     .arg(s.first)
                     .arg(s.sent);
    return lines.join(QLatin1Char('\n'));
}

// Each connection carries one request, and every answer says "Connection: close". The shared
// pointers hold the connection's state for as long as its lambdas live.
void ThrottledRangeServer::serve(QTcpSocket* socket)
{
    auto request = std::make_shared<QByteArray>();
    auto answered = std::make_shared<bool>(false);
    ++*m_open;
    // Holds the counter rather than this, so sockets destroyed along with m_server still have a
    // valid integer to lower. The count falls when the socket object goes, slightly after the
    // disconnect.
    QObject::connect(socket, &QObject::destroyed, [open = m_open] { --*open; });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request, answered] {
        if (*answered)
            return;
        request->append(socket->readAll());
        // A request head may arrive in several parts, so they are gathered until the blank line
        // shows up.
        const qsizetype headEnd = request->indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        *answered = true;
        const QByteArray head = request->left(headEnd);
        const QByteArray method = head.left(head.indexOf(' '));
        // A media host with no site icon: the program's rows ask for one, and the media is not it.
        const QByteArray path = head.mid(method.size() + 1, head.indexOf(' ', method.size() + 1) - method.size() - 1);
        if (path.startsWith("/favicon.ico")) {
            socket->write("HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        qint64 first = 0;
        qint64 last = m_body.size() - 1;
        // Matches "bytes=500-" and "bytes=0-99". The suffix form "bytes=-500" does not match and
        // gets the whole file with a 200.
        static const QRegularExpression range(QStringLiteral("\r\nRange: *bytes=(\\d+)-(\\d*)"),
                                              QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = range.match(QString::fromLatin1(head));
        QByteArray answer;
        if (m.hasMatch()) {
            first = m.captured(1).toLongLong();
            if (!m.captured(2).isEmpty())
                last = std::min(last, m.captured(2).toLongLong());
            // last is inclusive. For a 1000-byte body, "bytes=900-5000" is clipped to 900-999,
            // while "bytes=1000-" starts past 999 and gets the 416.
            if (first > last) {
                socket->write("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                              QByteArray::number(m_body.size()) + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
                socket->disconnectFromHost();
                return;
            }
            answer = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(first) + '-' +
                     QByteArray::number(last) + '/' + QByteArray::number(m_body.size()) + "\r\n";
        } else {
            answer = "HTTP/1.1 200 OK\r\n";
        }
        answer += "Content-Type: " + m_contentType +
                  "\r\nAccept-Ranges: bytes\r\nConnection: close\r\nContent-Length: " +
                  QByteArray::number(last - first + 1) + "\r\n\r\n";
        socket->write(answer);
        // Returns before the log is touched, so HEAD requests appear in none of the counts.
        if (method == "HEAD") {
            socket->disconnectFromHost();
            return;
        }
        // The entry is kept by index because later appends may move the list's elements.
        const qsizetype entry = m_log->size();
        m_log->append(Served{method, m.hasMatch() ? std::optional<qint64>(first) : std::nullopt, first, 0});
        // Counted as the system takes the bytes from the socket, not as they are queued on it: what
        // a killed client never read stays out of the count as far as this side can tell.
        auto handedOver = std::make_shared<qint64>(-qint64(answer.size()));
        // bytesWritten counts the head too, hence the negative start: after a 150-byte head and
        // 850 bytes of body, -150 + 1000 gives 850. The floor of 0 covers a head that is only
        // partly out.
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, entry, handedOver](qint64 bytes) {
            *handedOver += bytes;
            (*m_log)[entry].sent = std::max<qint64>(0, *handedOver);
        });
        auto next = std::make_shared<qint64>(first);
        // As a child of the socket the timer dies with it, which ends the feeding when a client
        // leaves.
        auto* timer = new QTimer(socket);
        constexpr int kTicksPerSecond = 50;
        QObject::connect(timer, &QTimer::timeout, socket, [this, socket, timer, next, last] {
            // While the connection still holds the last piece the rate waits for it.
            if (socket->bytesToWrite() > 0)
                return;
            // At 100000 bytes a second each 20 ms tick sends 2000 bytes. The rate must be at least
            // 50, since a smaller one divides to 0, which the next check takes for the end of the
            // range.
            const qint64 piece = std::min<qint64>(m_rate / kTicksPerSecond, last + 1 - *next);
            if (piece <= 0) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            const qint64 written = socket->write(m_body.constData() + *next, piece);
            if (written > 0)
                *next += written;
        });
        timer->start(1000 / kTicksPerSecond);
    });
}

} // namespace tarvo::test
