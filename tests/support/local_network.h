#pragma once

#include <QNetworkAccessManager>

namespace tarvo::test {

// A network client that sends every request, whatever host it names, to one server on 127.0.0.1
// over plain HTTP; the host that was asked travels in the "X-Asked-Host" header. Code that calls
// the real services' fixed addresses is tested with it against a fake of each.
class LocalNetwork : public QNetworkAccessManager {
public:
    explicit LocalNetwork(quint16 port) : m_port(port) {}

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& original, QIODevice* data) override;

private:
    quint16 m_port;
};

} // namespace tarvo::test
