#pragma once

#include "features/vault/domain/entities/secure_bytes.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QString>

namespace tarvo {

// The Argon2id cost of one wrapped key; stored with it as "m", "t" and "p".
struct VaultKdfParams {
    int memoryKiB = 19456;
    int iterations = 2;
    int parallelism = 1;

    bool operator==(const VaultKdfParams&) const = default;
    QJsonObject toJson() const;
    // Each of the three must be an integer; anything else is a VaultCryptoException "bad_format".
    static VaultKdfParams fromJson(const QJsonObject& json);
    // The cost every key wrapped by this program uses.
    static constexpr VaultKdfParams standard() { return {}; }
};

// What encrypting one file gave.
struct VaultEncryptResult {
    qint64 plainSizeBytes = 0;
    // The object file's length, header included.
    qint64 cipherSizeBytes = 0;
    // SHA-256 of the whole plaintext, lowercase hexadecimal.
    QString sha256Hex;

    bool operator==(const VaultEncryptResult&) const = default;
};

// Every cryptographic step of the vault. Nothing here decrypts a stored object or description:
// the only sealed bytes the program ever opens are its wrapped master key.
class VaultCryptoService {
public:
    virtual ~VaultCryptoService() = default;

    virtual SecureBytes generateMasterKey() = 0;
    // The UTF-8 bytes of a wrapped-key document (sealed under a key Argon2id derives from secret).
    virtual QCoro::Task<QByteArray> wrapMasterKey(const SecureBytes& masterKey, const SecureBytes& secret) = 0;
    // The master key; VaultCryptoException "bad_format" for a document that is not one, "wrong_key"
    // when the seal does not open under the secret.
    virtual QCoro::Task<SecureBytes> unwrapMasterKey(const SecureBytes& secret, QByteArray document) = 0;
    // Encrypts the source file into a complete object file at destination.
    virtual QCoro::Task<VaultEncryptResult> encryptFile(QString sourcePath, QString destinationPath,
                                                        const SecureBytes& masterKey, QString objectId) = 0;
    // The sealed form of an item's description.
    virtual QCoro::Task<QByteArray> encryptMetadata(const SecureBytes& masterKey, QByteArray plaintext) = 0;
};

} // namespace tarvo
