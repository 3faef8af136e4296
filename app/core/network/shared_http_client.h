#pragma once

#include <QByteArray>
#include <QHash>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;

namespace tarvo {

// The process-wide HTTP client, created on first use on the UI thread and kept until the process
// ends. Services that close their client when they are disposed cannot close this one: close()
// does nothing. A request whose connection is not up (connected, and for https through its
// handshake) within 15 seconds is aborted; once it is up, how long to wait for the answer is the
// caller's to say (a request's own transfer time-out), and a kept-alive connection is closed after
// 20 idle seconds. At most 8 connections per host are in use; further requests to that host wait
// for a free one.
class SharedHttpClient {
public:
    struct Limits {
        std::chrono::milliseconds connectionTimeout{15'000};
        int connectionsPerHost = 8;
    };

    static SharedHttpClient& instance();
    // A client of its own with other limits; the process shares instance().
    explicit SharedHttpClient(Limits limits);
    ~SharedHttpClient();
    SharedHttpClient(const SharedHttpClient&) = delete;
    SharedHttpClient& operator=(const SharedHttpClient&) = delete;

    QNetworkReply* get(QNetworkRequest request);
    QNetworkReply* head(QNetworkRequest request);
    QNetworkReply* send(QNetworkRequest request, const QByteArray& verb, const QByteArray& body = {});
    void close() {}

    // Whether the reply was aborted because its connection did not come up in time (its error is
    // then the one of an abort).
    static bool connectionTimedOut(const QNetworkReply* reply);

    static constexpr int kConnectionTimeoutMs = 15'000;
    static constexpr int kIdleConnectionLimitSeconds = 20;

private:
    struct Lane;
    QNetworkRequest prepared(QNetworkRequest request) const;
    // The manager this request goes out through, counted against its host until it ends.
    QNetworkAccessManager& laneFor(const QUrl& url, std::shared_ptr<Lane>& lane);
    QNetworkReply* watched(QNetworkReply* reply, std::shared_ptr<Lane> lane, const QString& host);

    Limits m_limits;
    // The managers' parent, itself a child of the application: they end with it, their HTTP
    // threads stopped, as the process winds down.
    QPointer<QObject> m_owner;
    QList<std::shared_ptr<Lane>> m_lanes;
};

} // namespace tarvo
