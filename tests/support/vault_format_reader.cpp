/*
 * Decrypts the vault's stored data for tests, using the key, nonce and header helpers of
 * vault_format. readVaultObjectFile checks the header and then walks the frames up to the one
 * marked last, feeding each plaintext into a running hash and size so that the whole content is
 * never held at once. readVaultMetadataBlob opens a single sealed piece and returns it. Both
 * derive their key from the master key and a salt stored in the data, and throw at the first
 * mismatch.
 */
#include "support/vault_format_reader.h"

#include "features/vault/data/default_vault_crypto_service.h"

#include <QCryptographicHash>
#include <QFile>

#include <sodium.h>

#include <cstring>
#include <stdexcept>

namespace tarvo::test {

namespace vf = vault_format;

VaultObjectContent readVaultObjectFile(const QString& path, const SecureBytes& masterKey, const QString& objectId)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open the object file");
    const QByteArray header = file.read(vf::kHeaderSize);
    // The size test comes first so that the indexed bytes are sure to exist.
    if (header.size() != vf::kHeaderSize || !header.startsWith("TVLT") || header[4] != 1 || header[5] != 1)
        throw std::runtime_error("not an object file");
    const QByteArray salt = header.mid(12, vf::kSaltSize);
    // Rebuilding the header from the stored salt and the caller's id catches a file that sits
    // under another object's id.
    if (vf::buildHeader(salt, objectId) != header)
        throw std::runtime_error("the header does not belong to this object");
    const SecureBytes key = vf::deriveKey(masterKey, salt, vf::kObjectKeyLabel);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    VaultObjectContent content;
    for (uint64_t index = 0;; ++index) {
        const QByteArray wordBytes = file.read(4);
        if (wordBytes.size() != 4)
            throw std::runtime_error("the file ends before its last frame");
        // The word is little-endian whatever the host: bytes 10 00 01 00 (hex) give 65552. Without
        // the uint8_t cast, bytes from 0x80 up could be sign-extended and spoil the higher bits.
        uint32_t word = 0;
        for (int i = 0; i < 4; ++i)
            word |= uint32_t(uint8_t(wordBytes[i])) << (8 * i);
        const bool last = (word & vf::kLastFrameBit) != 0;
        const uint32_t length = word & ~vf::kLastFrameBit;
        // The length includes the tag, so a length of exactly kTagSize means an empty plaintext.
        // Checking before the read bounds the allocation and keeps the subtraction below from
        // going negative.
        if (length < uint32_t(vf::kTagSize) || length > uint32_t(vf::kChunkSize + vf::kTagSize))
            throw std::runtime_error("a frame length out of range");
        const QByteArray sealed = file.read(length);
        if (sealed.size() != qsizetype(length))
            throw std::runtime_error("a frame is cut");
        QByteArray plain(qsizetype(length) - vf::kTagSize, Qt::Uninitialized);
        unsigned long long opened = 0;
        // The nonce is computed from the frame's position and last mark, not read from the file.
        const QByteArray nonce = vf::chunkNonce(index, last);
        // The header goes in as associated data, so each frame's tag vouches for it as well.
        if (crypto_aead_chacha20poly1305_ietf_decrypt(
                reinterpret_cast<uint8_t*>(plain.data()), &opened, nullptr, reinterpret_cast<const uint8_t*>(sealed.constData()),
                size_t(sealed.size()), reinterpret_cast<const uint8_t*>(header.constData()), size_t(header.size()),
                reinterpret_cast<const uint8_t*>(nonce.constData()), key.data())
            != 0)
            throw std::runtime_error("a frame does not open");
        // Only the last frame may be short, which leaves one way to split a given content.
        if (!last && plain.size() != vf::kChunkSize)
            throw std::runtime_error("a frame before the last is not full");
        hash.addData(plain);
        content.plainSizeBytes += plain.size();
        ++content.frames;
        if (last) {
            if (!file.atEnd())
                throw std::runtime_error("bytes follow the last frame");
            break;
        }
    }
    content.sha256Hex = QString::fromLatin1(hash.result().toHex());
    return content;
}

QByteArray readVaultMetadataBlob(const QByteArray& blob, const SecureBytes& masterKey)
{
    // Four letters and a version byte, then the salt, then the nonce; the ciphertext with its tag
    // fills the rest.
    constexpr int kPrefix = 5 + vf::kSaltSize + vf::kNonceSize;
    if (blob.size() < kPrefix + vf::kTagSize || !blob.startsWith("TVMD") || blob[4] != 1)
        throw std::runtime_error("not a description blob");
    const SecureBytes key = vf::deriveKey(masterKey, blob.mid(5, vf::kSaltSize), vf::kMetadataKeyLabel);
    const QByteArray nonce = blob.mid(5 + vf::kSaltSize, vf::kNonceSize);
    QByteArray plain(blob.size() - kPrefix - vf::kTagSize, Qt::Uninitialized);
    unsigned long long opened = 0;
    // Only the four letters are associated data. A changed salt or nonce still fails, because it
    // leads to a different key or nonce.
    if (crypto_aead_chacha20poly1305_ietf_decrypt(
            reinterpret_cast<uint8_t*>(plain.data()), &opened, nullptr,
            reinterpret_cast<const uint8_t*>(blob.constData()) + kPrefix, size_t(blob.size() - kPrefix),
            reinterpret_cast<const uint8_t*>("TVMD"), 4, reinterpret_cast<const uint8_t*>(nonce.constData()), key.data())
        != 0)
        throw std::runtime_error("the blob does not open");
    return plain;
}

} // namespace tarvo::test
