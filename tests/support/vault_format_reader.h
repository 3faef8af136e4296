#pragma once

#include "features/vault/domain/entities/secure_bytes.h"

#include <QByteArray>
#include <QString>

namespace tarvo::test {

// The program writes the vault's object files and description blobs but never reads them back;
// this reader, for the tests only, opens them to show that what was written is what was stored.
// Any frame that does not open where it stands, any change to the header, a cut file or a
// missing last-frame mark is refused with std::runtime_error.
struct VaultObjectContent {
    qint64 plainSizeBytes = 0;
    QString sha256Hex;
    int frames = 0;
};
VaultObjectContent readVaultObjectFile(const QString& path, const SecureBytes& masterKey, const QString& objectId);

// The plaintext of a description blob.
QByteArray readVaultMetadataBlob(const QByteArray& blob, const SecureBytes& masterKey);

} // namespace tarvo::test
