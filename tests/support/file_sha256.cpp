/*
 * Hands the open file to the hash as a device, so the contents need not be loaded as one block.
 */
#include "support/file_sha256.h"

#include <QCryptographicHash>
#include <QFile>

namespace tarvo::test {

QString fileSha256Hex(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace tarvo::test
