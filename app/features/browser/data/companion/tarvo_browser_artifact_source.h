#pragma once

// Where companion-browser releases come from and how they are proven: the signed manifest over
// HTTPS, the Ed25519 envelope check shared by the manifest and the inventory's attestation, and
// the maker's signature on every program file, checked by the runner.

#include "features/browser/domain/companion/tarvo_browser_release.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace tarvo {

// Fixed when the program is built; the shipped build leaves all but the publisher empty, so no
// release can be fetched or trusted.
struct TarvoBrowserReleaseSettings {
    QString manifestUrl;
    QString allowedDownloadHosts; // comma-separated
    QString keyId;
    QByteArray publicKey; // Ed25519, 32 bytes
    QString expectedPublisher = QStringLiteral("Brackwell Labs");

    QStringList allowedHosts() const;
};

class Ed25519TarvoBrowserManifestVerifier {
public:
    Ed25519TarvoBrowserManifestVerifier(QString keyId, QByteArray publicKey);

    // The envelope {"payload": base64url, "keyId": text, "signature": base64url of 64 bytes}; the
    // signature covers the decoded payload bytes. Gives the payload's JSON object.
    QJsonObject verify(const QJsonObject& envelope) const;

private:
    QString m_keyId;
    QByteArray m_publicKey;
};

// One archive download in flight; the reply belongs to the source's client and goes when the
// download is dropped or the source is cancelled.
struct TarvoBrowserDownload {
    int status = 0;
    std::optional<qint64> contentLength;
    QPointer<QNetworkReply> reply;
    ~TarvoBrowserDownload();
};

class HttpTarvoBrowserArtifactSource {
public:
    explicit HttpTarvoBrowserArtifactSource(TarvoBrowserReleaseSettings settings);
    ~HttpTarvoBrowserArtifactSource();

    QCoro::Task<TarvoBrowserArtifactManifest> fetchManifest();
    QJsonObject verifySignedEnvelope(const QJsonObject& envelope) const { return m_verifier.verify(envelope); }
    const Ed25519TarvoBrowserManifestVerifier& manifestVerifier() const { return m_verifier; }
    // Throws TimeoutException when the head does not come within 30 seconds.
    QCoro::Task<std::shared_ptr<TarvoBrowserDownload>> openDownload(QUrl url);
    // Aborts every request in flight; later requests go through a fresh client.
    void cancel();

    const TarvoBrowserReleaseSettings& settings() const { return m_settings; }

    static constexpr std::chrono::seconds kHeadLimit{30};
    static constexpr std::chrono::seconds kManifestIdleLimit{30};

private:
    QNetworkReply* get(const QUrl& url, const QByteArray& accept);

    TarvoBrowserReleaseSettings m_settings;
    Ed25519TarvoBrowserManifestVerifier m_verifier;
    std::unique_ptr<QNetworkAccessManager> m_client;
    QList<QPointer<QNetworkReply>> m_inFlight;
};

// The maker's signature on one program file, asked of the runner's "brackwell/browser_artifact"
// channel ("verifyAuthenticode"): a detached Ed25519 "<file>.sig" under the pinned maker key.
class SignedTarvoBrowserArtifactVerifier {
public:
    explicit SignedTarvoBrowserArtifactVerifier(QString expectedPublisher);
    QCoro::Task<> verify(QString path) const;

    static const QString kChannel;

private:
    QString m_expectedPublisher;
};

} // namespace tarvo
