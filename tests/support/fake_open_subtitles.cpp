/*
 * Serves a small subtitle catalogue from the object's public fields. The handlers read hits, files
 * and searchStatus at each request, so a test may change them after construction, and they record
 * what was asked. A client goes from a search to a file id, from the id to a link on this same
 * port, and from the link to the bytes stored in files. The constructor both registers the routes
 * and starts listening, so config() can be used straight after it.
 */
#include "support/fake_open_subtitles.h"

#include "core/services/open_subtitles_service.h"
#include "support/test_certificate.h"

#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace tarvo::test {

FakeOpenSubtitles::FakeOpenSubtitles()
{
    m_server.route(QStringLiteral("/api/v1/subtitles"), [this](const QHttpServerRequest& request) {
        ++searchRequests;
        lastQuery = request.query();
        lastApiKey = request.value("Api-Key");
        QJsonArray data;
        for (const Hit& hit : hits) {
            QJsonObject file{{QStringLiteral("file_id"), hit.fileId}};
            if (!hit.fileName.isEmpty())
                file.insert(QStringLiteral("file_name"), hit.fileName);
            QJsonObject attributes{{QStringLiteral("files"), QJsonArray{file}}};
            if (!hit.language.isEmpty())
                attributes.insert(QStringLiteral("language"), hit.language);
            // This tests whether a count is set, not its value: a count of 0 is still sent, an
            // unset one leaves the key out.
            if (hit.downloadCount)
                attributes.insert(QStringLiteral("download_count"), *hit.downloadCount);
            data.append(QJsonObject{{QStringLiteral("attributes"), attributes}});
        }
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("data"), data}}).toJson(QJsonDocument::Compact);
        return QHttpServerResponse("application/json", body, QHttpServerResponder::StatusCode(searchStatus));
    });
    m_server.route(QStringLiteral("/api/v1/download"), [this](const QHttpServerRequest& request) {
        // A body that is not JSON or has no file_id gives id 0. The id is not looked up here; an
        // unknown one gets its 404 when the link is fetched.
        const qint64 id = QJsonDocument::fromJson(request.body()).object().value(QStringLiteral("file_id")).toInteger();
        const QString link = QStringLiteral("https://127.0.0.1:%1/files/%2.srt").arg(m_port).arg(id);
        return QHttpServerResponse("application/json", QJsonDocument(QJsonObject{{QStringLiteral("link"), link}}).toJson(QJsonDocument::Compact));
    });
    m_server.route(QStringLiteral("/files/<arg>"), [this](const QString& name) {
        ++fileRequests;
        // "12.srt" gives 12; a name that does not start with a number before the dot gives 0.
        const qint64 id = name.section(QLatin1Char('.'), 0, 0).toLongLong();
        if (!files.contains(id))
            return QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound);
        return QHttpServerResponse("application/x-subrip", files.value(id));
    });
    // TLS is set up before listen() so that the port speaks https, as the links and config()
    // expect.
    m_server.sslSetup(testCertificate().certificate, testCertificate().privateKey);
    m_port = m_server.listen(QHostAddress::LocalHost);
    if (m_port == 0)
        ADD_FAILURE() << "the fake subtitle catalogue could not listen";
}

OpenSubtitlesConfig FakeOpenSubtitles::config() const
{
    OpenSubtitlesConfig c;
    c.apiBase = QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_port));
    c.extraCaCertificates = {testCertificate().certificate};
    return c;
}

} // namespace tarvo::test
