/*
 * Decides whether a file on disk was signed with a given key by an expected publisher.
 * handleVerifyArtifact unpacks a channel call, hands it to verifyFileSignature and turns a
 * negative verdict into a PlatformException. The publisher name comes from the key, never from the
 * file.
 */
#include "artifact_signature.h"

#include "core/binaries/tool_signature.h"
#include "core/platform/platform_exception.h"

#include <QFile>
#include <QVariantMap>

#ifndef TARVO_ARTIFACT_SIGNING_PUBLISHER
#define TARVO_ARTIFACT_SIGNING_PUBLISHER ""
#endif

namespace tarvo {

namespace {

const QString kNotTrusted = QStringLiteral("Browser artifact is not trusted.");

} // namespace

ArtifactSigningKey pinnedArtifactSigningKey()
{
    return {toolSigningPublicKey(), QString::fromUtf8(TARVO_ARTIFACT_SIGNING_PUBLISHER)};
}

// The order of the checks matters: the signature comes before the publisher, so a verdict names a
// publisher only once the file has matched the key.
SignatureVerdict verifyFileSignature(const QString& path, const QString& expectedPublisher, const ArtifactSigningKey& key)
{
    if (path.isEmpty() || expectedPublisher.isEmpty())
        return {false, {}, QStringLiteral("publisher_not_configured")};
    QFile signatureFile(path + QStringLiteral(".sig"));
    QByteArray signature;
    // One byte more than a signature's 64 is read, so an overlong file shows by its length without
    // being loaded whole. If the file cannot be opened, signature stays empty.
    if (signatureFile.open(QIODevice::ReadOnly))
        signature = signatureFile.read(65);
    // Missing file, missing or malformed signature, or a signature of another key.
    if (!QFile::exists(path) || verifyToolSignature(path, signature, key.publicKey))
        return {false, {}, QStringLiteral("authenticode_untrusted")};
    if (key.publisher.isEmpty())
        return {false, {}, QStringLiteral("authenticode_publisher_missing")};
    if (key.publisher.compare(expectedPublisher, Qt::CaseInsensitive) != 0)
        return {false, key.publisher, QStringLiteral("authenticode_publisher_mismatch")};
    return {true, key.publisher, {}};
}

QVariant handleVerifyArtifact(const QVariant& arguments, const ArtifactSigningKey& key)
{
    if (arguments.typeId() != QMetaType::QVariantMap)
        throw PlatformException(QStringLiteral("artifact_arguments_invalid"));
    const QVariantMap map = arguments.toMap();
    const QVariant path = map.value(QStringLiteral("path"));
    const QVariant publisher = map.value(QStringLiteral("expectedPublisher"));
    // A missing entry gives an invalid QVariant, whose type is not QString, so it is refused like
    // one of the wrong type.
    if (path.typeId() != QMetaType::QString || publisher.typeId() != QMetaType::QString)
        throw PlatformException(QStringLiteral("artifact_arguments_invalid"));
    const SignatureVerdict verdict = verifyFileSignature(path.toString(), publisher.toString(), key);
    // The publisher goes along as details; it is filled only for a mismatch.
    if (!verdict.trusted)
        throw PlatformException(verdict.errorCode, kNotTrusted, verdict.publisher);
    return QVariantMap{{QStringLiteral("trusted"), true}, {QStringLiteral("publisher"), verdict.publisher}};
}

} // namespace tarvo
