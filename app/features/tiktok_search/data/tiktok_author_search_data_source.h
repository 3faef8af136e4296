#pragma once

#include "features/tiktok_search/domain/entities/tiktok_author_search_result.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkReply;

namespace tarvo {

class SharedHttpClient;

// Where the author search talks to; configuration, so tests point it at 127.0.0.1.
struct TikTokAuthorSearchHosts {
    // The user-search service: its origin ("https://host[:port]") and the site sent as Referer.
    QString apiOrigin = QStringLiteral("https://www.tikwm.com");
    QString referer = QStringLiteral("https://www.tikwm.com/");
    // TikTok's domain (its subdomains count too), its main web host and its short-link hosts.
    QString domain = QStringLiteral("tiktok.com");
    QString webHost = QStringLiteral("www.tiktok.com");
    QStringList shortLinkHosts{QStringLiteral("vm.tiktok.com"), QStringLiteral("vt.tiktok.com")};
};

// TikTok authors by keyword through the user-search service, page by page with a cursor. A typed
// handle, profile address or short link is that exact author, which stands in when the search
// finds nobody or fails on the way there. Bodies are capped at 2 MiB, every wait at 20 s, and a
// short link is followed by hand for at most 5 requests, never leaving https on TikTok's domain.
class TikTokAuthorSearchDataSource {
public:
    struct Options {
        TikTokAuthorSearchHosts hosts;
        std::chrono::milliseconds timeout{20'000};
        // Sends a request (the client's get when none).
        std::function<QNetworkReply*(QNetworkRequest)> get;
        std::function<void(QNetworkRequest&)> prepareRequest;
    };

    // client: the HTTP client the requests go out through.
    TikTokAuthorSearchDataSource(SharedHttpClient& client, Options options);

    // Fails with TikTokAuthorSearchException.
    QCoro::Task<TikTokAuthorSearchPage> search(QString query, qint64 cursor = 0) const;

    std::optional<TikTokAuthorSearchResult> exactAuthorFromInput(const QString& input) const;
    QString normalizedKeyword(const QString& input) const;
    bool isTikTokShortLink(const QUrl& url) const;
    // The input, or the profile address a TikTok short link leads to.
    QCoro::Task<QString> resolveShortLink(QString input) const;

    static constexpr qint64 kMaxBodyBytes = 2 * 1024 * 1024;
    static const QString kUserAgent;

    // One bounded exchange: what arrived, or how it ended.
    struct Exchange {
        enum class Ending { complete, timedOut, tooLarge, transportError };
        Ending ending = Ending::complete;
        int status = 0;
        QByteArray body;
        QByteArray location;
        QString error;
    };

private:
    QCoro::Task<Exchange> exchange(QNetworkRequest request, bool readBody) const;
    bool onTikTok(const QUrl& url) const;
    TikTokAuthorSearchResult authorOf(const QString& handle) const;

    SharedHttpClient* m_client;
    Options m_options;
};

} // namespace tarvo
