#pragma once

#include <QByteArray>
#include <QNetworkRequest>

class QNetworkAccessManager;
class QNetworkReply;

namespace tarvo {

// The process-wide HTTP client, created on first use on the UI thread and kept until the process
// ends. Services that close their client when they are disposed cannot close this one: close()
// does nothing. Each request gives up after 15 seconds without progress, and a kept-alive
// connection is closed after 20 idle seconds. This Qt offers no time-out for the connection alone
// and no setting for the connections per host (six), so those stay its own.
class SharedHttpClient {
public:
    static SharedHttpClient& instance();

    QNetworkReply* get(QNetworkRequest request);
    QNetworkReply* head(QNetworkRequest request);
    QNetworkReply* send(QNetworkRequest request, const QByteArray& verb, const QByteArray& body = {});
    void close() {}

    static constexpr int kConnectionTimeoutMs = 15'000;
    static constexpr int kIdleConnectionLimitSeconds = 20;

private:
    SharedHttpClient();
    QNetworkRequest prepared(QNetworkRequest request) const;
    QNetworkAccessManager* m_inner;
};

} // namespace tarvo
