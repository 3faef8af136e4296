/*
 * Answers user searches with one stored response, which setAnswer() replaces and the route handler
 * copies out, both under m_mutex. The constructor stores an empty user list, so a search made
 * before a test sets an answer still gets well-formed JSON. start() has to succeed before
 * dataSource() is called, because the data source's addresses are built from the server's port.
 */
#include "support/fake_tikwm.h"

#include "core/network/shared_http_client.h"
#include "support/test_certificate.h"

#include <QJsonDocument>

namespace tarvo::test {

FakeTikwm::FakeTikwm()
{
    answerUsers({});
}

bool FakeTikwm::start()
{
    if (!m_server.start())
        return false;
    m_server.route("GET", QStringLiteral("/api/user/search"), [this](const HttpRequest&) {
        QMutexLocker lock(&m_mutex);
        // The copy is made before the lock is released, so a concurrent setAnswer() cannot change
        // it halfway.
        return m_answer;
    });
    return true;
}

void FakeTikwm::setAnswer(HttpResponse response)
{
    QMutexLocker lock(&m_mutex);
    m_answer = std::move(response);
}

void FakeTikwm::answerUsers(const QJsonArray& users, bool hasMore)
{
    // The cursor is the number of users listed: two users give cursor 2.
    const QJsonObject data{{"user_list", users}, {"hasMore", hasMore}, {"cursor", users.size()}};
    setAnswer(HttpResponse::text(200, QJsonDocument(QJsonObject{{"code", 0}, {"data", data}}).toJson(QJsonDocument::Compact),
                                 "application/json"));
}

std::shared_ptr<TikTokAuthorSearchDataSource> FakeTikwm::dataSource() const
{
    const QString origin = QStringLiteral("https://127.0.0.1:%1").arg(m_server.port());
    TikTokAuthorSearchDataSource::Options options;
    options.hosts.apiOrigin = origin;
    options.hosts.referer = origin + QStringLiteral("/");
    options.hosts.domain = QStringLiteral("127.0.0.1");
    options.hosts.webHost = QStringLiteral("127.0.0.1");
    options.hosts.shortLinkHosts = {};
    options.prepareRequest = [](QNetworkRequest& request) { request.setSslConfiguration(trustingSslConfiguration()); };
    return std::make_shared<TikTokAuthorSearchDataSource>(SharedHttpClient::instance(), options);
}

QJsonObject FakeTikwm::user(const QString& handle, const QJsonObject& extra)
{
    QJsonObject user{{"uniqueId", handle}, {"id", 7001}, {"nickname", " Name " + handle + " "}};
    // Inserting replaces a key that is already there, so extra can override the id or nickname as
    // well as add fields.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        user.insert(it.key(), it.value());
    return QJsonObject{{"user", user}, {"stats", QJsonObject{{"followerCount", "1500"}, {"videoCount", 12}}}};
}

} // namespace tarvo::test
