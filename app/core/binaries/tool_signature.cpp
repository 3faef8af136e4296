#include "core/binaries/tool_signature.h"

#include "core/utils/file_system_exception.h"

#include <QCryptographicHash>
#include <QFile>

#include <sodium.h>

#ifndef TARVO_TOOLS_SIGNING_PUBLIC_KEY
#define TARVO_TOOLS_SIGNING_PUBLIC_KEY ""
#endif

namespace tarvo {

namespace {

std::optional<QByteArray>& publicKeyOverride()
{
    static std::optional<QByteArray> key;
    return key;
}

constexpr qint64 kChunkBytes = 1 << 20;

} // namespace

QString toolSignatureUnverifiable(const QString& error)
{
    return QStringLiteral("Could not verify the media tool signature: ") + error;
}

QByteArray toolSigningPublicKey()
{
    if (publicKeyOverride())
        return *publicKeyOverride();
    return QByteArray::fromHex(QByteArrayLiteral(TARVO_TOOLS_SIGNING_PUBLIC_KEY));
}

void setToolSigningPublicKeyForTesting(std::optional<QByteArray> key) { publicKeyOverride() = std::move(key); }

std::optional<QString> verifyToolSignature(const QString& path, const QByteArray& signature)
{
    if (sodium_init() < 0)
        return toolSignatureUnverifiable(QStringLiteral("the crypto library could not start"));
    const QByteArray key = toolSigningPublicKey();
    // A build without the maker's key, or a release without a signature, cannot be trusted.
    if (key.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
        return kToolSignatureRejected;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return toolSignatureUnverifiable(file.errorString());
    crypto_sign_state state;
    crypto_sign_init(&state);
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(kChunkBytes);
        if (chunk.isEmpty() && file.error() != QFile::NoError)
            return toolSignatureUnverifiable(file.errorString());
        crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(chunk.constData()),
                           static_cast<unsigned long long>(chunk.size()));
    }
    QByteArray sig = signature;
    const int verdict = crypto_sign_final_verify(&state, reinterpret_cast<unsigned char*>(sig.data()),
                                                 reinterpret_cast<const unsigned char*>(key.constData()));
    if (verdict != 0)
        return kToolSignatureRejected;
    return std::nullopt;
}

QString sha256OfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemException(QStringLiteral("Cannot open file"), path, file.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        throw FileSystemException(QStringLiteral("Cannot read file"), path, file.errorString());
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace tarvo
