#pragma once

#include "features/downloads/domain/entities/adaptive_one_shot_request.h"
#include "features/downloads/domain/entities/download_call_context.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace tarvo {

// A manifest that the browser could fetch only with a one-time POST, handed to yt-dlp from
// 127.0.0.1: the POST is sent once, its body wiped, and the answer served to every GET of the
// relay's unguessable path for as long as the run lasts. yt-dlp reads a manifest more than once
// (its generic extractor, then the downloader), which the origin would refuse.
class YtDlpAdaptiveRelay : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxManifestBytes = 8 * 1024 * 1024;
    static constexpr int kFetchBudgetMs = 60000;

    // Sends the request's POST with these headers (the cookie header included) and listens for
    // yt-dlp. Throws YtDlpException browserContextRequired when the origin does not answer with a
    // usable manifest: the request cannot be sent a second time. The request is discarded on
    // every road.
    static QCoro::Task<std::shared_ptr<YtDlpAdaptiveRelay>> open(AdaptiveOneShotRequest request,
                                                                 QMap<QString, QString> headers,
                                                                 std::optional<QString> proxyUrl);

    ~YtDlpAdaptiveRelay() override;

    // http://127.0.0.1:<port>/<token>/<the origin's file name>
    QString url() const;
    int servedCount() const { return m_served; }

    // The headers the POST carries: what the browser sent for this address (connection-level
    // names dropped), the headers scoped to its origin, the page as referer, and the cookies of
    // the jar that apply to it when the browser sent no Cookie header.
    static QMap<QString, QString> postHeaders(const DownloadCallContext& context, const QString& url,
                                              const std::optional<QString>& cookieJar, qint64 nowSeconds);
    // The manifest with every relative address resolved against where it came from, so that
    // yt-dlp, reading it from the relay, fetches playlists and segments from the origin.
    static QByteArray absolutized(const QByteArray& manifest, AdaptiveManifestHint hint, const QUrl& base);

private:
    YtDlpAdaptiveRelay() = default;
    void serve(QTcpSocket* socket);

    QTcpServer* m_server = nullptr;
    QString m_path;
    QByteArray m_manifest;
    QByteArray m_contentType;
    int m_served = 0;
};

} // namespace tarvo
