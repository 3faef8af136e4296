#pragma once

#include "core/storage/preferences_store.h"
#include "core/utils/clock.h"
#include "features/downloads/domain/entities/gallery_dl_info.h"
#include "features/downloads/domain/entities/tiktok_exceptions.h"

#include <QCoroTask>
#include <QJsonObject>

#include <functional>
#include <memory>

class QNetworkReply;
class QNetworkRequest;

namespace tarvo {

class SharedHttpClient;

// The TikWM web service: one form POST per TikTok post, its answer turned into a gallery result
// whose items are the post's variants. Request starts are spaced 1,100 ms apart process-wide,
// first come first served.
class TikwmDataSource {
public:
    // Sends a request without a proxy in place of the client.
    using Sender = std::function<QNetworkReply*(const QNetworkRequest&, const QByteArray& body)>;

    // The preferences key of the service's web host ("host" or "host:port"); the host also makes
    // the Origin and Referer the service expects.
    static inline const QString hostSettingKey = QStringLiteral("settings_tikwm_host");
    static inline const QString defaultHost = QStringLiteral("www.tikwm.com");

    struct Options {
        QString host = defaultHost; // used when the preferences hold no valid host
        // Read on every request, so a changed host applies to the next one.
        std::shared_ptr<PreferencesStore> preferences;
        std::shared_ptr<Clock> clock;                   // null: the system clock
        Sender sender;                                   // null: the client
        // Applied to every request (tests trust their own certificate here).
        std::function<void(QNetworkRequest&)> prepareRequest;
    };

    // client: the HTTP client the requests without a proxy go out through.
    TikwmDataSource(SharedHttpClient& client, Options options);

    QCoro::Task<GalleryDlInfo> extractInfo(QString url, std::optional<QString> proxyUrl = std::nullopt);
    QCoro::Task<TikTokResolvedPost> resolvePost(QString url, std::optional<QString> proxyUrl = std::nullopt);

    QString endpoint() const;
    // The web host in use: the setting when it is a valid host, else the option's.
    QString host() const;
    // Whether a text names a web host (with an optional port) and nothing else.
    static bool isValidHost(const QString& text);
    // The result of one answer body (the checks after the HTTP status).
    GalleryDlInfo infoFromBody(const QString& url, const QByteArray& body) const;
    static TikTokResolvedPost toResolvedPost(const GalleryDlInfo& info);

    // Tests: forget the process-wide spacing state.
    static void resetSpacing();

private:
    QCoro::Task<void> acquireRequestSlot();
    QCoro::Task<QByteArray> post(QString url, std::optional<QString> proxyUrl);

    SharedHttpClient* m_client;
    Options m_options;
};

} // namespace tarvo
