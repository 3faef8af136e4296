#include "core/binaries/tool_signature.h"

#include "core/utils/file_system_exception.h"

#include <QCryptographicHash>
#include <QFile>

#include <sodium.h>

#ifndef TARVO_TOOLS_SIGNING_PUBLIC_KEY
#define TARVO_TOOLS_SIGNING_PUBLIC_KEY ""
#endif

namespace tarvo {

QString toolSignatureUnverifiable(const QString& error)
{
    return QStringLiteral("Could not verify the media tool signature: ") + error;
}

QByteArray toolSigningPublicKey() { return QByteArray::fromHex(QByteArrayLiteral(TARVO_TOOLS_SIGNING_PUBLIC_KEY)); }

std::optional<QString> verifyToolSignature(const QString& path, const QByteArray& signature,
                                           const QByteArray& publicKey)
{
    if (sodium_init() < 0)
        return toolSignatureUnverifiable(QStringLiteral("the crypto library could not start"));
    // A build without the maker's key, or a release without a signature, cannot be trusted.
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
        return kToolSignatureRejected;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return toolSignatureUnverifiable(file.errorString());
    // The plain scheme hashes the file together with the signature's first half, so it needs the
    // whole file at once: mapped, not read into memory.
    const qint64 size = file.size();
    const uchar* bytes = nullptr;
    static const uchar empty = 0;
    if (size > 0) {
        bytes = file.map(0, size);
        if (!bytes)
            return toolSignatureUnverifiable(file.errorString());
    } else {
        bytes = &empty;
    }
    const int verdict = crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                                    bytes, static_cast<unsigned long long>(size),
                                                    reinterpret_cast<const unsigned char*>(publicKey.constData()));
    if (verdict != 0)
        return kToolSignatureRejected;
    return std::nullopt;
}

std::optional<QString> verifyToolSignatureOfBytes(const QByteArray& bytes, const QByteArray& signature,
                                                  const QByteArray& publicKey)
{
    if (sodium_init() < 0)
        return toolSignatureUnverifiable(QStringLiteral("the crypto library could not start"));
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
        return kToolSignatureRejected;
    const int verdict = crypto_sign_verify_detached(
        reinterpret_cast<const unsigned char*>(signature.constData()),
        reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long long>(bytes.size()),
        reinterpret_cast<const unsigned char*>(publicKey.constData()));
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
