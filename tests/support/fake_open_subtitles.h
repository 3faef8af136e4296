#pragma once

#include <QByteArray>
#include <QHttpServer>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

namespace tarvo {
struct OpenSubtitlesConfig;
}

namespace tarvo::test {

// The subtitle catalogue's REST API over TLS on 127.0.0.1 (the test certificate): a search at
// /api/v1/subtitles answering the hits given, a download link at /api/v1/download pointing to
// /files/<file id>.srt on the same server, and the files' texts.
class FakeOpenSubtitles {
public:
    struct Hit {
        qint64 fileId = 0;
        // Absent from the answer when empty.
        QString language;
        QString fileName;
        std::optional<qint64> downloadCount;
    };

    FakeOpenSubtitles();

    // The client configuration that reaches this server and trusts its certificate.
    OpenSubtitlesConfig config() const;

    QList<Hit> hits;
    QMap<qint64, QByteArray> files;
    int searchStatus = 200;
    // What the last requests carried.
    QUrlQuery lastQuery;
    QByteArray lastApiKey;
    int searchRequests = 0;
    int fileRequests = 0;

private:
    QHttpServer m_server;
    quint16 m_port = 0;
};

} // namespace tarvo::test
