#pragma once

#include "core/utils/clock.h"
#include "features/downloads/domain/engines/gallery_dl_info.h"
#include "features/downloads/domain/engines/tiktok_exceptions.h"

#include <QCoroTask>
#include <QJsonObject>

#include <functional>
#include <memory>

class QNetworkReply;
class QNetworkRequest;

namespace tarvo {

// The TikWM web service: one form POST per TikTok post, its answer turned into a gallery result
// whose items are the post's variants. Request starts are spaced 1,100 ms apart process-wide,
// first come first served.
class TikwmDataSource {
public:
    // Sends a request through the shared client (requests without a proxy).
    using Sender = std::function<QNetworkReply*(const QNetworkRequest&, const QByteArray& body)>;

    struct Options {
        QString host = QStringLiteral("www.tikwm.com"); // the service's web host (a setting)
        std::shared_ptr<Clock> clock;                   // null: the system clock
        Sender sender;                                   // null: the shared HTTP client
        // Applied to every request (tests trust their own certificate here).
        std::function<void(QNetworkRequest&)> prepareRequest;
    };

    TikwmDataSource();
    explicit TikwmDataSource(Options options);

    QCoro::Task<GalleryDlInfo> extractInfo(QString url, std::optional<QString> proxyUrl = std::nullopt);
    QCoro::Task<TikTokResolvedPost> resolvePost(QString url, std::optional<QString> proxyUrl = std::nullopt);

    QString endpoint() const;
    // The result of one answer body (the checks after the HTTP status).
    GalleryDlInfo infoFromBody(const QString& url, const QByteArray& body) const;
    static TikTokResolvedPost toResolvedPost(const GalleryDlInfo& info);

    // Tests: forget the process-wide spacing state.
    static void resetSpacingForTesting();

private:
    QCoro::Task<void> acquireRequestSlot();
    QCoro::Task<QByteArray> post(QString url, std::optional<QString> proxyUrl);

    Options m_options;
};

} // namespace tarvo
