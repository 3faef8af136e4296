#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <deque>
#include <functional>
#include <map>
#include <optional>

namespace tarvo::test {

// One request as the fake backend received it. The path is relative to "/api/v1".
struct RecordedRequest {
    QString method;
    QString path;
    QUrlQuery query;
    QMap<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;

    bool hasHeader(const QByteArray& name) const { return headers.contains(name.toLower()); }
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    QJsonObject json() const;
};

// The maker's backend as its REST API describes it, served from 127.0.0.1 for tests: routes under
// "/api/v1", answers in the envelope {"success","data","error":{"code","message"}}, device
// registration that issues API keys, and "X-API-Key" checked on every authenticated route (401
// "MISSING_API_KEY" / "INVALID_API_KEY"). State (flags, remote configuration, announcements,
// tickets, update answer) is plain data that tests set; every request is recorded; scripted
// answers can be queued per route to inject failures.
class FakeBackend : public QAbstractHttpServer {
    Q_OBJECT
public:
    // An answer given instead of the route's own; hang leaves the request without any answer.
    struct Scripted {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        bool hang = false;
    };

    FakeBackend();
    ~FakeBackend() override;

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>/api/v1"
    QUrl baseUrl() const;

    QList<RecordedRequest> requests() const { return m_requests; }
    QList<RecordedRequest> requestsTo(const QString& path, const QString& method = {}) const;
    int countTo(const QString& path, const QString& method = {}) const { return requestsTo(path, method).size(); }
    void clearRequests() { m_requests.clear(); }

    // Keys issued so far stop working ("INVALID_API_KEY"); the next registration issues a new one.
    void revokeAllKeys();
    QString lastIssuedKey() const { return m_lastIssuedKey; }
    QStringList issuedKeys() const { return m_issuedKeys; }

    // Answers given once, in order, for "METHOD path" before the route's own handling.
    void enqueue(const QString& method, const QString& path, Scripted answer);
    // An answer given for every request of "METHOD path" until cleared.
    void setAlways(const QString& method, const QString& path, std::optional<Scripted> answer);

    static QByteArray envelope(const QJsonValue& data);
    static QByteArray errorEnvelope(const QString& code, const QString& message);

    // Data the routes serve.
    QJsonArray flags;
    QJsonArray remoteConfig;
    QJsonArray announcements;
    QList<QJsonObject> tickets;
    std::optional<QJsonObject> updateAnswer;
    QList<QJsonObject> sessions;

Q_SIGNALS:
    void requestReceived(const tarvo::test::RecordedRequest& request);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
    };
    Reply route(const RecordedRequest& request);
    std::optional<QString> authFailure(const RecordedRequest& request) const;
    QString deviceForKey(const QByteArray& key) const;

    quint16 m_port = 0;
    QList<RecordedRequest> m_requests;
    std::map<QString, std::deque<Scripted>> m_queued;
    std::map<QString, Scripted> m_always;
    QMap<QString, QString> m_keyToDevice;  // live keys
    QMap<QString, QString> m_hardwareToDevice;
    QStringList m_issuedKeys;
    QString m_lastIssuedKey;
    int m_nextId = 1;
};

} // namespace tarvo::test
