#include "core/network/shared_http_client.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace tarvo {

namespace {

// Qt serves at most six connections per host through one manager and offers no setting for it, so
// a larger limit is spread over several managers, each with a connection pool of its own.
constexpr int kConnectionsPerManager = 6;
constexpr const char* kConnectionTimedOutProperty = "tarvoConnectionTimedOut";

QString sharedClientHostKey(const QUrl& url)
{
    return url.scheme().toLower() + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') +
           QString::number(url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80));
}

} // namespace

struct SharedHttpClient::Lane {
    QNetworkAccessManager* manager = nullptr;
    int capacity = 0;
    QHash<QString, int> inFlight;
};

SharedHttpClient::SharedHttpClient(Limits limits) : m_limits(limits), m_owner(new QObject(QCoreApplication::instance()))
{
    const int perHost = std::max(1, m_limits.connectionsPerHost);
    for (int left = perHost; left > 0; left -= kConnectionsPerManager) {
        auto lane = std::make_shared<Lane>();
        lane->manager = new QNetworkAccessManager(m_owner);
        lane->capacity = std::min(left, kConnectionsPerManager);
        m_lanes.append(lane);
    }
}

SharedHttpClient::~SharedHttpClient()
{
    delete m_owner.data();
}

SharedHttpClient& SharedHttpClient::instance()
{
    static SharedHttpClient* client = new SharedHttpClient(Limits{}); // never destroyed: nothing may close it
    return *client;
}

bool SharedHttpClient::connectionTimedOut(const QNetworkReply* reply)
{
    return reply && reply->property(kConnectionTimedOutProperty).toBool();
}

QNetworkRequest SharedHttpClient::prepared(QNetworkRequest request) const
{
    if (!request.attribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute).isValid())
        request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, kIdleConnectionLimitSeconds);
    return request;
}

QNetworkAccessManager& SharedHttpClient::laneFor(const QUrl& url, std::shared_ptr<Lane>& lane)
{
    const QString host = sharedClientHostKey(url);
    for (const std::shared_ptr<Lane>& candidate : m_lanes) {
        if (candidate->inFlight.value(host) < candidate->capacity) {
            lane = candidate;
            return *lane->manager;
        }
    }
    // Every lane is busy: the request waits in the first one, whose own limit is its capacity, so
    // that no lane ever serves more connections than it was given.
    lane = m_lanes.first();
    return *lane->manager;
}

QNetworkReply* SharedHttpClient::watched(QNetworkReply* reply, std::shared_ptr<Lane> lane, const QString& host)
{
    ++lane->inFlight[host];
    auto released = std::make_shared<bool>(false);
    const auto release = [lane, host, released] {
        if (*released)
            return;
        *released = true;
        if (--lane->inFlight[host] <= 0)
            lane->inFlight.remove(host);
    };
    QObject::connect(reply, &QNetworkReply::finished, reply, release);
    QObject::connect(reply, &QObject::destroyed, release);

    // The connection alone is timed: once the request went out (or anything came back) the wait
    // for the answer is the caller's.
    auto* connecting = new QTimer(reply);
    connecting->setSingleShot(true);
    QObject::connect(connecting, &QTimer::timeout, reply, [reply] {
        if (reply->isFinished())
            return;
        reply->setProperty(kConnectionTimedOutProperty, true);
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::requestSent, connecting, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::uploadProgress, connecting, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, connecting, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::downloadProgress, connecting, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::finished, connecting, &QTimer::stop);
    connecting->start(int(m_limits.connectionTimeout.count()));
    return reply;
}

QNetworkReply* SharedHttpClient::get(QNetworkRequest request)
{
    std::shared_ptr<Lane> lane;
    QNetworkAccessManager& manager = laneFor(request.url(), lane);
    return watched(manager.get(prepared(request)), lane, sharedClientHostKey(request.url()));
}

QNetworkReply* SharedHttpClient::head(QNetworkRequest request)
{
    std::shared_ptr<Lane> lane;
    QNetworkAccessManager& manager = laneFor(request.url(), lane);
    return watched(manager.head(prepared(request)), lane, sharedClientHostKey(request.url()));
}

QNetworkReply* SharedHttpClient::send(QNetworkRequest request, const QByteArray& verb, const QByteArray& body)
{
    std::shared_ptr<Lane> lane;
    QNetworkAccessManager& manager = laneFor(request.url(), lane);
    return watched(manager.sendCustomRequest(prepared(request), verb, body), lane, sharedClientHostKey(request.url()));
}

} // namespace tarvo
