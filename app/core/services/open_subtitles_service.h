#pragma once

#include <QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace tarvo {

struct SubtitleResult {
    qint64 fileId = 0;
    QString language;
    QString fileName;
    std::optional<qint64> downloadCount;
    bool operator==(const SubtitleResult&) const = default;
};

// Where the OpenSubtitles REST API lives (a setting), and extra certificate authorities to trust
// (tests serve https from 127.0.0.1 with their own authority).
struct OpenSubtitlesConfig {
    QUrl apiBase = QUrl(QStringLiteral("https://api.opensubtitles.com"));
    QList<QSslCertificate> extraCaCertificates;
};

// The client of the OpenSubtitles REST API, authenticated with the user's own API key. The
// player's subtitle sheet creates one per search and per download; it stores nothing.
class OpenSubtitlesService {
public:
    // The most read of any answer or subtitle file.
    static constexpr qint64 kMaxBodyBytes = 5 * 1024 * 1024;

    explicit OpenSubtitlesService(QString apiKey, OpenSubtitlesConfig config = {});
    ~OpenSubtitlesService();

    QCoro::Task<QList<SubtitleResult>> searchSubtitles(QString query, QString languages);
    QCoro::Task<QString> getDownloadLink(qint64 fileId);
    // Fetched only over https: the link comes from a third party and is opened without our headers.
    QCoro::Task<QString> downloadSubtitleContent(QString link);

    static QString userAgent();

private:
    struct Reply {
        int status = 0;
        QByteArray body;
    };
    QCoro::Task<Reply> send(QUrl url, QByteArray verb, QByteArray body, bool withApiHeaders);

    QString m_apiKey;
    OpenSubtitlesConfig m_config;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace tarvo
