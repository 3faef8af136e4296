/*
 * Fetches a signed release manifest, opens archive downloads and has a downloaded file's publisher
 * checked by the platform. fetchManifest() reads a size-limited reply, passes its JSON envelope to
 * the Ed25519 verifier and builds the manifest only from the verified payload. openDownload()
 * returns as soon as the response head is in and leaves the body to the caller. Both send through
 * get(), which records replies so that cancel() can abort them and swap in a new client. Failures
 * are reported as exceptions.
 */
#include "features/browser/data/companion/tarvo_browser_artifact_source.h"

#include "core/binaries/reply_waits.h"
#include "core/binaries/tool_signature.h"
#include "core/errors/general_errors.h"
#include "core/network/bounded_reply_reader.h"
#include "core/platform/platform_channels.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QVariantMap>

namespace tarvo {

QStringList TarvoBrowserReleaseSettings::allowedHosts() const
{
    // Entries are trimmed, lowercased and skipped when blank: "One, ,two" gives "one" and "two".
    QStringList hosts;
    for (const QString& entry : allowedDownloadHosts.split(QLatin1Char(','))) {
        const QString host = entry.trimmed().toLower();
        if (!host.isEmpty())
            hosts << host;
    }
    return hosts;
}

Ed25519TarvoBrowserManifestVerifier::Ed25519TarvoBrowserManifestVerifier(QString keyId, QByteArray publicKey)
    : m_keyId(std::move(keyId)), m_publicKey(std::move(publicKey))
{
}

QJsonObject Ed25519TarvoBrowserManifestVerifier::verify(const QJsonObject& envelope) const
{
    // A key id has 1 to 64 characters and begins with a letter or digit, so "k1" passes and ".k1"
    // does not. An unusable configuration is reported before the envelope is looked at.
    static const QRegularExpression keyIdPattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$"));
    if (!keyIdPattern.match(m_keyId).hasMatch() || m_publicKey.isEmpty())
        throw StateError(QStringLiteral("browser_update_key_not_configured"));
    // Ed25519 public keys are exactly 32 bytes long.
    if (m_publicKey.size() != 32)
        throw StateError(QStringLiteral("browser_update_key_invalid"));

    // The envelope must hold exactly these three string fields; an extra field is refused as well
    // as a missing one.
    const QJsonValue payloadValue = envelope.value(QStringLiteral("payload"));
    const QJsonValue keyIdValue = envelope.value(QStringLiteral("keyId"));
    const QJsonValue signatureValue = envelope.value(QStringLiteral("signature"));
    if (envelope.size() != 3 || !payloadValue.isString() || !keyIdValue.isString() || !signatureValue.isString())
        throw FormatException(QStringLiteral("browser_manifest_envelope_invalid"));
    // 64 is the byte length of an Ed25519 signature.
    const QByteArray signature =
        tarvo_browser::decodeBase64Url(signatureValue, QStringLiteral("browser_manifest_envelope_invalid"), 64);
    const QByteArray payload =
        tarvo_browser::decodeBase64Url(payloadValue, QStringLiteral("browser_manifest_payload_invalid"));
    // A signature by any key but the configured one does not verify, whatever it claims.
    if (keyIdValue.toString() != m_keyId || verifyToolSignatureOfBytes(payload, signature, m_publicKey))
        throw StateError(QStringLiteral("browser_manifest_signature_invalid"));

    // The payload is parsed only after its signature matched, and the signature covers the decoded
    // bytes, not the base64 text.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw FormatException(QStringLiteral("browser_manifest_payload_invalid"));
    return document.object();
}

TarvoBrowserDownload::~TarvoBrowserDownload()
{
    // Dropping the download stops a transfer still running. deleteLater() is used because a
    // handler of the reply may still be on the stack.
    if (reply) {
        reply->abort();
        reply->deleteLater();
    }
}

// The verifier is built from m_settings, so m_settings has to stay declared before m_verifier.
HttpTarvoBrowserArtifactSource::HttpTarvoBrowserArtifactSource(TarvoBrowserReleaseSettings settings)
    : m_settings(std::move(settings)), m_verifier(m_settings.keyId, m_settings.publicKey),
      m_client(std::make_unique<QNetworkAccessManager>())
{
}

HttpTarvoBrowserArtifactSource::~HttpTarvoBrowserArtifactSource() { cancel(); }

QNetworkReply* HttpTarvoBrowserArtifactSource::get(const QUrl& url, const QByteArray& accept)
{
    QNetworkRequest request(url);
    // Redirects are not followed; a 3xx answer comes back as it is, with its status for the caller
    // to judge.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!accept.isEmpty())
        request.setRawHeader("Accept", accept);
    QNetworkReply* reply = m_client->get(request);
    // Replies deleted since the last request have become null pointers and are dropped, which
    // keeps the list from growing.
    m_inFlight.removeAll(nullptr);
    m_inFlight.append(reply);
    return reply;
}

void HttpTarvoBrowserArtifactSource::cancel()
{
    // The list is emptied before aborting because abort() emits finished at once, and a handler
    // that starts another request would otherwise change the list being walked.
    const QList<QPointer<QNetworkReply>> inFlight = std::exchange(m_inFlight, {});
    for (const QPointer<QNetworkReply>& reply : inFlight)
        if (reply)
            reply->abort();
    // The old client goes once its aborted replies have told their waiters.
    QNetworkAccessManager* old = m_client.release();
    // A network manager owns its replies and would delete them with itself. Detached, they stay
    // valid for their waiters, which then have to delete them.
    for (QNetworkReply* reply : old->findChildren<QNetworkReply*>())
        reply->setParent(nullptr);
    old->deleteLater();
    // A fresh client lets the source be used again after a cancel.
    m_client = std::make_unique<QNetworkAccessManager>();
}

namespace {

int statusOf(QNetworkReply* reply) { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

// Throws only when no HTTP status arrived, such as on a refused connection. A 404 also sets an
// error on the reply but has a status, so it passes through.
void failIfNoAnswer(QNetworkReply* reply)
{
    if (reply->error() != QNetworkReply::NoError && !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        throw Exception(QStringLiteral("network failure: ") + reply->errorString());
}

} // namespace

QCoro::Task<TarvoBrowserArtifactManifest> HttpTarvoBrowserArtifactSource::fetchManifest()
{
    const QUrl manifestUrl(m_settings.manifestUrl, QUrl::StrictMode);
    if (m_settings.manifestUrl.isEmpty() || !tarvo_browser::isPlainHttpsAddress(manifestUrl))
        throw StateError(QStringLiteral("browser_manifest_not_configured"));

    // A guarded pointer, since the reply may be deleted while the read is awaited.
    const QPointer<QNetworkReply> reply = get(manifestUrl, "application/json");
    BoundedReadRules rules;
    rules.maxBytes = tarvo_browser::kMaxManifestBytes;
    rules.headLimit = kHeadLimit;
    rules.idleLimit = kManifestIdleLimit;
    rules.acceptStatus = [](int status) { return status == 200; };
    QCoro::Task<BoundedRead> reading = readBoundedReply(reply, std::move(rules));
    const BoundedRead read = co_await reading;
    if (reply)
        reply->deleteLater();
    // Every ending but complete becomes an exception. For a timeout, status 0 means the head never
    // came, so the head limit is named; otherwise the body went idle.
    switch (read.ending) {
    case BoundedRead::Ending::complete: break;
    case BoundedRead::Ending::dropped: throw Exception(QStringLiteral("manifest request dropped"));
    case BoundedRead::Ending::timedOut:
        if (read.status == 0)
            throw TimeoutException(QStringLiteral("manifest head"), kHeadLimit);
        throw TimeoutException(QStringLiteral("manifest body"), kManifestIdleLimit);
    case BoundedRead::Ending::transportError: throw Exception(QStringLiteral("network failure: ") + read.errorText);
    case BoundedRead::Ending::refusedStatus:
        throw Exception(QStringLiteral("browser_manifest_http_") + QString::number(read.status));
    case BoundedRead::Ending::tooLarge: throw FormatException(QStringLiteral("browser_manifest_too_large"));
    }
    // A read that ended as complete can still carry a transport error, so its body is not parsed
    // before this check.
    if (read.error != QNetworkReply::NoError)
        throw Exception(QStringLiteral("network failure: ") + read.errorText);
    const QByteArray& body = read.body;

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw FormatException(error.errorString());
    if (!document.isObject())
        throw FormatException(QStringLiteral("browser_manifest_not_object"));
    // The manifest's own host is always in the list, followed by the configured ones, so an empty
    // setting leaves just that host.
    QStringList hosts{manifestUrl.host().toLower()};
    hosts += m_settings.allowedHosts();
    const QJsonObject payload = m_verifier.verify(document.object());
    co_return TarvoBrowserArtifactManifest::fromJson(payload, hosts, manifestUrl);
}

QCoro::Task<std::shared_ptr<TarvoBrowserDownload>> HttpTarvoBrowserArtifactSource::openDownload(QUrl url)
{
    auto download = std::make_shared<TarvoBrowserDownload>();
    download->reply = get(url, {});
    const bool headArrived = co_await awaitReply(download->reply, ReplyWait::head, kHeadLimit);
    // Tested before headArrived, so a reply deleted during the wait is reported as dropped and not
    // as a timeout.
    if (!download->reply)
        throw Exception(QStringLiteral("archive request dropped"));
    if (!headArrived)
        throw TimeoutException(QStringLiteral("archive head"), kHeadLimit);
    failIfNoAnswer(download->reply);
    download->status = statusOf(download->reply);
    // Without a Content-Length header the field keeps its default.
    const QVariant length = download->reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid())
        download->contentLength = length.toLongLong();
    co_return download;
}

const QString SignedTarvoBrowserArtifactVerifier::kChannel = QStringLiteral("brackwell/browser_artifact");

SignedTarvoBrowserArtifactVerifier::SignedTarvoBrowserArtifactVerifier(QString expectedPublisher)
    : m_expectedPublisher(std::move(expectedPublisher))
{
}

// Completes normally only on a positive answer from the platform; anything else throws. The path
// is taken by value so that it lives in the coroutine across the wait.
QCoro::Task<> SignedTarvoBrowserArtifactVerifier::verify(QString path) const
{
    const QString publisher = m_expectedPublisher.trimmed();
    if (publisher.isEmpty())
        throw StateError(QStringLiteral("browser_publisher_not_configured"));
    const MethodChannel channel(kChannel);
    const QVariantMap arguments{{QStringLiteral("path"), path}, {QStringLiteral("expectedPublisher"), m_expectedPublisher}};
    QCoro::Task<QVariant> call = channel.invokeMethod(QStringLiteral("verifyAuthenticode"), arguments);
    const QVariant answer = co_await call;
    const QVariant trusted = answer.toMap().value(QStringLiteral("trusted"));
    // The types are checked strictly because QVariant would also convert the number 1 or the text
    // "true" to true. A missing key fails here too.
    if (answer.typeId() != QMetaType::QVariantMap || trusted.typeId() != QMetaType::Bool || !trusted.toBool())
        throw StateError(QStringLiteral("browser_authenticode_untrusted"));
}

} // namespace tarvo
