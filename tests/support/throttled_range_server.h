#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTcpServer>

#include <memory>
#include <optional>

namespace tarvo::test {

// Serves one media file over HTTP/1.1 on 127.0.0.1 at a fixed rate, honouring "Range: bytes=",
// and logs what each response handed to its connection: the bytes the network carried whether
// or not the client kept them. Runs on the thread that made it (its event loop must turn).
class ThrottledRangeServer {
public:
    struct Served {
        QByteArray method;
        std::optional<qint64> rangeFirst; // the request's range start; none for a plain GET
        qint64 first = 0;                 // the first byte of the file the response carried
        qint64 sent = 0;                  // bytes of the file taken by the connection so far
    };

    ThrottledRangeServer(QByteArray body, qint64 bytesPerSecond, QByteArray contentType = "video/mp4");
    bool listen();
    QString url() const;
    // The furthest byte of the file any response has carried (its end, exclusive).
    qint64 reached() const;
    // Connections not yet closed.
    int open() const;
    QList<Served> served() const { return *m_log; }
    // What responses carried beyond the distinct bytes of the file they covered: the bytes the
    // client fetched more than once.
    qint64 servedMoreThanOnce() const;
    // One line per response, for a failure's message.
    QString describe() const;

private:
    void serve(class QTcpSocket* socket);

    QByteArray m_body;
    QByteArray m_contentType;
    qint64 m_rate;
    std::shared_ptr<QList<Served>> m_log = std::make_shared<QList<Served>>();
    std::shared_ptr<int> m_open = std::make_shared<int>(0);
    // Last, so that its connections (its children) go while what they use is still there.
    QTcpServer m_server;
};

} // namespace tarvo::test
