/*
 * Runs a local https server with a settable answer and builds a TikTok data source and
 * search-sheet inputs that use it. A test calls setAnswer(), starts a search through source() or
 * sheetInputs(), and can then read the recorded queries. The route looks up the answer when a
 * request arrives, so it can be changed between requests without a new route. A mutex guards the
 * answer and the recorded queries, which the request handler and the test share. The free
 * functions write the service's JSON.
 */
#pragma once
// A TikTok user-search service over TLS on 127.0.0.1 whose answer a test sets, with the data
// source pointed at it; and the service's answers as it writes them.

#include "features/instagram_search/presentation/instagram_author_search_notifier.h"
#include "features/instagram_search/presentation/instagram_author_search_view.h"
#include "core/network/shared_http_client.h"
#include "features/tiktok_search/data/tiktok_author_search_data_source.h"
#include "features/tiktok_search/presentation/tiktok_author_search_notifier.h"
#include "features/tiktok_search/presentation/tiktok_author_search_view.h"
#include "features/youtube_search/presentation/youtube_search_notifier.h"
#include "features/youtube_search/presentation/youtube_search_sheet.h"
#include "support/await.h"
#include "support/test_certificate.h"
#include "support/test_http_server.h"
#include "support/unreachable_youtube_search.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

#include <stdexcept>

#include <gtest/gtest.h>

namespace tarvo::test {

// By default the nickname has blanks around it and the follower count is a string while the video
// count is a number, so a reader has to cope with both. Each user gets the id 7001 unless extra
// says otherwise.
inline QJsonObject asUser(const QString& handle, const QJsonObject& extra = {})
{
    QJsonObject user{{"uniqueId", handle}, {"id", 7001}, {"nickname", " Name " + handle + " "}};
    // insert() replaces an existing key, so extra wins: {"nickname", "Harbour lights"} takes the
    // place of " Name harbourlights ".
    for (auto it = extra.begin(); it != extra.end(); ++it)
        user.insert(it.key(), it.value());
    return QJsonObject{{"user", user}, {"stats", QJsonObject{{"followerCount", "1500"}, {"videoCount", 12}}}};
}

inline QByteArray asAnswer(const QJsonArray& users, const QJsonValue& cursor, bool hasMore, int code = 0)
{
    QJsonObject data{{"user_list", users}, {"hasMore", hasMore}};
    // An undefined cursor leaves the key out altogether, whereas a null one is written as null, so
    // a test can produce either form.
    if (!cursor.isUndefined())
        data.insert("cursor", cursor);
    return QJsonDocument(QJsonObject{{"code", code}, {"data", data}}).toJson(QJsonDocument::Compact);
}

class AuthorSearchTest : public ::testing::Test {
protected:
    TestHttpServer server{TestHttpServer::Scheme::https};
    // Hold this lock when reading queries while requests may still be arriving.
    QMutex mutex;
    HttpResponse answer;
    // The query of each search request, in order of arrival.
    QList<QUrlQuery> queries;

    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        // Query and answer are handled under one lock, and the answer is returned as a copy, so a
        // later setAnswer() does not alter a response already given.
        server.route("GET", QStringLiteral("/api/user/search"), [this](const HttpRequest& request) {
            QMutexLocker lock(&mutex);
            queries << request.query;
            return answer;
        });
        // A valid page without users is the starting answer, so a test that sets none still gets a
        // well-formed reply.
        setAnswer(HttpResponse::text(200, asAnswer({}, 0, false), "application/json"));
    }

    void setAnswer(HttpResponse response)
    {
        QMutexLocker lock(&mutex);
        answer = std::move(response);
    }

    // Usable only once SetUp() has started the server, since it contains the port.
    QString origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(server.port()); }

    std::shared_ptr<TikTokAuthorSearchDataSource> source()
    {
        TikTokAuthorSearchDataSource::Options options;
        // Origin, referer, domain and web host all point at the local server, so neither searches
        // nor host checks involve the real service.
        options.hosts.apiOrigin = origin();
        options.hosts.referer = origin() + QStringLiteral("/");
        options.hosts.domain = QStringLiteral("127.0.0.1");
        options.hosts.webHost = QStringLiteral("127.0.0.1");
        options.hosts.shortLinkHosts = {};
        // A short limit, so a test of an answer that never comes ends after 1.5 seconds.
        options.timeout = std::chrono::milliseconds(1500);
        // The test certificate is accepted request by request here, without changing the settings
        // of the shared client.
        options.prepareRequest = [](QNetworkRequest& request) { request.setSslConfiguration(trustingSslConfiguration()); };
        return std::make_shared<TikTokAuthorSearchDataSource>(SharedHttpClient::instance(), options);
    }

    // The search sheet without YouTube, with this service's TikTok authors and Instagram's exact
    // profiles as its other panes.
    YouTubeSearchSheet::Inputs sheetInputs(std::function<void(QString)> onChosen)
    {
        YouTubeSearchSheet::Inputs inputs;
        inputs.search = unreachableYouTubeSearch();
        inputs.onChosen = std::move(onChosen);
        // The lambda below keeps this one data source alive and uses it for each pane it creates,
        // while the notifier is new each time.
        const std::shared_ptr<TikTokAuthorSearchDataSource> tiktok = source();
        YouTubeSearchSheet::PlatformPane pane;
        pane.label = QStringLiteral("TikTok");
        pane.objectName = QStringLiteral("search-platform-tiktok");
        pane.create = [tiktok](QWidget* parent, YouTubeSearchSheet::PaneHooks hooks) {
            // This local reference ends when create returns, so the view has to hold its own for
            // searches to go on working.
            auto search = std::make_shared<TikTokAuthorSearchNotifier>(tiktok);
            auto* view = new TikTokAuthorSearchView(search, std::move(hooks.chosen), parent);
            view->setRetry(std::move(hooks.retry));
            // The view is the connection's context, so the signal stops reaching the hook once the
            // view is gone.
            QObject::connect(search.get(), &TikTokAuthorSearchNotifier::stateChanged, view,
                             [searching = hooks.searching](const TikTokAuthorSearchState& state) { searching(state.isLoading); });
            // The sheet gets the widget to show together with the function that starts a search in
            // it.
            return std::pair<QWidget*, std::function<void(QString)>>(view, [view](QString words) { view->search(words); });
        };
        YouTubeSearchSheet::PlatformPane profiles;
        profiles.label = QStringLiteral("Instagram");
        profiles.objectName = QStringLiteral("search-platform-instagram");
        profiles.create = [](QWidget* parent, YouTubeSearchSheet::PaneHooks hooks) {
            // This data source is built with its defaults and is not pointed at the local server.
            auto search = std::make_shared<InstagramAuthorSearchNotifier>(std::make_shared<InstagramAuthorSearchDataSource>());
            auto* view = new InstagramAuthorSearchView(search, std::move(hooks.chosen), parent);
            view->setRetry(std::move(hooks.retry));
            QObject::connect(search.get(), &InstagramAuthorSearchNotifier::stateChanged, view,
                             [searching = hooks.searching](const InstagramAuthorSearchState& state) { searching(state.isLoading); });
            return std::pair<QWidget*, std::function<void(QString)>>(view, [view](QString words) { view->search(words); });
        };
        // The order fixes the platform numbers: TikTok is 1 and Instagram 2 for setPlatform().
        inputs.platforms = {pane, profiles};
        return inputs;
    }

    // Runs the task to its end and returns the text of the Exception it throws, or an empty string
    // when it succeeds. Other exception types pass through to the test.
    static QString failure(QCoro::Task<TikTokAuthorSearchPage> task)
    {
        try {
            awaitTask(std::move(task));
        } catch (const Exception& e) {
            return e.toString();
        }
        return {};
    }

    // Keeps order and duplicates, so a test can compare a whole page of authors with one list.
    static QStringList handles(const QList<TikTokAuthorSearchResult>& authors)
    {
        QStringList out;
        for (const auto& author : authors)
            out << author.uniqueId;
        return out;
    }
};


} // namespace tarvo::test
