#pragma once

#include "core/network/shared_http_client_providers.h"
#include "core/providers/provider_container.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QNetworkRequest>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkReply;

namespace tarvo {

class SharedHttpClient;

// Query completions for YouTube searches from the search-suggestion service.
class YouTubeSuggestService {
public:
    using Get = std::function<QNetworkReply*(const QNetworkRequest&)>;
    static constexpr int kTimeoutMs = 3000;

    // The service's origin (tests give their server on 127.0.0.1); requests go through get, else
    // through the client.
    explicit YouTubeSuggestService(SharedHttpClient& client,
                                   QUrl origin = QUrl(QStringLiteral("https://suggestqueries.google.com")), Get get = {});

    // The completions for the query, in the service's order; an empty query asks nothing. A
    // failure arrives as an exception whose text begins "Failed to fetch suggestions: ".
    QFuture<QStringList> getSuggestions(const QString& query);

    // Requests through the proxy the resolver gives at each request (a client of the service's own
    // while one is set), else through the client. A proxy that fails stops suggestions too.
    static Get viaProxy(SharedHttpClient& client, std::function<std::optional<QString>()> proxyUrl);

    // A lookup's outcome once it ends: a cancelled one gives no suggestions, a failed one its
    // error text and no suggestions.
    struct Answer {
        QStringList suggestions;
        std::optional<QString> error;
    };
    static QCoro::Task<Answer> awaitAnswer(QFuture<QStringList> lookup);

    // The texts of the answer's second element; throws when the answer is not a JSON array.
    static QStringList parseSuggestions(const QByteArray& body, const QByteArray& contentType);

private:
    QUrl m_origin;
    Get m_get;
};

inline const Provider<YouTubeSuggestService> youtubeSuggestServiceProvider{
    [](ProviderRef& ref) { return std::make_shared<YouTubeSuggestService>(ref.read(sharedHttpClientProvider)); },
    "youtubeSuggestServiceProvider"};

} // namespace tarvo
