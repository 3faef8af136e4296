/*
 * Checks tools against detached Ed25519 signatures, from a file or from memory, and computes the
 * SHA-256 of a file. Both checks return no value on success and a message otherwise, with separate
 * texts for a signature that was rejected and a check that could not be carried out. sha256OfFile
 * reports its failures by exception instead.
 */
#include "core/binaries/tool_signature.h"

#include "core/utils/file_system_exception.h"

#include <QFile>

#include <openssl/evp.h>
#include <sodium.h>

#include <memory>

#ifndef TARVO_TOOLS_SIGNING_PUBLIC_KEY
#define TARVO_TOOLS_SIGNING_PUBLIC_KEY ""
#endif

namespace tarvo {

QString toolSignatureUnverifiable(const QString& error)
{
    return QStringLiteral("Could not verify the media tool signature: ") + error;
}

// fromHex skips characters that are not hex digits, so a mistyped key raises no error here; later
// checks look at its length, 32 bytes from 64 digits.
QByteArray toolSigningPublicKey() { return QByteArray::fromHex(QByteArrayLiteral(TARVO_TOOLS_SIGNING_PUBLIC_KEY)); }

bool isToolSigningKey(const QByteArray& publicKey) { return publicKey.size() == crypto_sign_PUBLICKEYBYTES; }

std::optional<QString> verifyToolSignature(const QString& path, const QByteArray& signature,
                                           const QByteArray& publicKey)
{
    // sodium_init returns 1 when the library is already running, so only a negative value is a
    // failure and repeated calls do no harm.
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
        // An empty file has nothing to map. A pointer to one static byte with length 0 sends it
        // through the same verification as other files.
        bytes = &empty;
    }
    // The mapping belongs to file, so file must stay open until this call has returned.
    const int verdict = crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                                    bytes, static_cast<unsigned long long>(size),
                                                    reinterpret_cast<const unsigned char*>(publicKey.constData()));
    if (verdict != 0)
        return kToolSignatureRejected;
    return std::nullopt;
}

// The same check for content already in memory; without a file to open or map, only a failed
// library start gives the "could not verify" text.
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
    // OpenSSL's digest uses the processor's SHA instructions: several times Qt's own on large files.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw FileSystemException(QStringLiteral("Cannot hash file"), path);
    // Reads 1 MiB at a time, so memory use does not grow with the file. A file of 2.5 MiB
    // typically takes reads of 1, 1 and 0.5 MiB, then one of 0 that ends the loop. Only the bytes
    // actually read are hashed, since the rest of the buffer is stale or uninitialized.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(buffer.data(), buffer.size());
        if (read < 0)
            throw FileSystemException(QStringLiteral("Cannot read file"), path, file.errorString());
        if (read == 0)
            break;
        EVP_DigestUpdate(context.get(), buffer.constData(), size_t(read));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    // length is 32 for SHA-256, less than the array holds, and gives 64 lower-case hex digits, the
    // form the manifest requires of its digests.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

} // namespace tarvo
