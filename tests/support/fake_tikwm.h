#pragma once

#include "features/tiktok_search/data/tiktok_author_search_data_source.h"
#include "support/test_http_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>

#include <memory>

namespace tarvo::test {

// A TikTok user-search service over TLS on 127.0.0.1: it answers every search with the answer set
// last, and makes author-search data sources that talk to it (and trust its certificate).
class FakeTikwm {
public:
    FakeTikwm();

    bool start();
    void setAnswer(HttpResponse response);
    // A 200 whose JSON lists these users (see user()).
    void answerUsers(const QJsonArray& users, bool hasMore = false);
    std::shared_ptr<TikTokAuthorSearchDataSource> dataSource() const;
    TestHttpServer& server() { return m_server; }

    // One listed user: its handle, id and nickname, 1,500 followers and 12 videos, and the extra fields.
    static QJsonObject user(const QString& handle, const QJsonObject& extra = {});

private:
    TestHttpServer m_server{TestHttpServer::Scheme::https};
    QMutex m_mutex;
    HttpResponse m_answer;
};

} // namespace tarvo::test
