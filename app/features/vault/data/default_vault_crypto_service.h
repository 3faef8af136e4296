#pragma once

#include "features/vault/domain/vault_crypto_service.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace tarvo {

// The vault's formats and their building blocks. The object file: a 48-byte header ("TVLT",
// version, algorithm, chunk size, key salt, object-id hash), then frames of a 32-bit word (sealed
// length, bit 31 on the last) and a ChaCha20-Poly1305 seal of up to 1 MiB of plaintext whose nonce
// is the frame's index and last flag and whose associated data is the header. The description
// blob: "TVMD", version, key salt, nonce, sealed JSON. The wrapped key: a compact JSON document
// of the Argon2id cost, salt, nonce and seal.
namespace vault_format {

inline constexpr int kChunkSize = 1'048'576;
inline constexpr int kHeaderSize = 48;
inline constexpr int kTagSize = 16;
inline constexpr int kKeySize = 32;
inline constexpr int kSaltSize = 16;
inline constexpr int kNonceSize = 12;
inline constexpr uint32_t kLastFrameBit = 0x80000000u;
inline constexpr char kObjectKeyLabel[] = "tarvo-vault-object-key-v1";
inline constexpr char kMetadataKeyLabel[] = "tarvo-vault-metadata-key-v1";
inline constexpr char kKeyWrapLabel[] = "tarvo-vault-key-wrap-v1";

QByteArray randomBytes(int n);
// Argon2id of the secret; VaultCryptoException "bad_format" for a cost no library can run or one
// far above what this program writes (more than 4 GiB, 16 passes or 8 lanes).
SecureBytes deriveKek(const SecureBytes& secret, const QByteArray& salt, const VaultKdfParams& params);
// HKDF-SHA256 (extract, then one expand block) of the master key.
SecureBytes deriveKey(const SecureBytes& masterKey, const QByteArray& salt, const char* label);
QByteArray objectIdHash(const QString& objectId);
QByteArray buildHeader(const QByteArray& salt, const QString& objectId);
QByteArray chunkNonce(uint64_t index, bool last);
uint32_t frameWord(uint32_t sealedLength, bool last);

} // namespace vault_format

class DefaultVaultCryptoService : public VaultCryptoService {
public:
    SecureBytes generateMasterKey() override;
    QCoro::Task<QByteArray> wrapMasterKey(const SecureBytes& masterKey, const SecureBytes& secret) override;
    QCoro::Task<SecureBytes> unwrapMasterKey(const SecureBytes& secret, QByteArray document) override;
    QCoro::Task<VaultEncryptResult> encryptFile(QString sourcePath, QString destinationPath, const SecureBytes& masterKey,
                                                QString objectId) override;
    QCoro::Task<QByteArray> encryptMetadata(const SecureBytes& masterKey, QByteArray plaintext) override;

    // The same steps on the calling thread.
    QByteArray wrapMasterKeyNow(const SecureBytes& masterKey, const SecureBytes& secret,
                                const VaultKdfParams& params = VaultKdfParams::standard());
    SecureBytes unwrapMasterKeyNow(const SecureBytes& secret, const QByteArray& document);
    VaultEncryptResult encryptFileNow(const QString& sourcePath, const QString& destinationPath,
                                      const SecureBytes& masterKey, const QString& objectId);
    QByteArray encryptMetadataNow(const SecureBytes& masterKey, const QByteArray& plaintext);

    // One file encrypted on a worker thread of its own making, with its own service and a copy of
    // the key; the caller's thread goes on meanwhile.
    static QCoro::Task<VaultEncryptResult> encryptFileInIsolate(QString sourcePath, QString destinationPath,
                                                                const SecureBytes& masterKey, QString objectId);
};

} // namespace tarvo
