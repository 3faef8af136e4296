/*
 * Measures the free bytes of the volume under a path and compares them with a requirement plus a
 * fixed reserve. Unknown space passes through as an empty optional, so a caller can tell "too
 * little" from "could not be measured".
 */
#include "core/services/disk_space_service.h"

#include "core/logging/app_logger.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace tarvo {

std::optional<qint64> DiskSpaceService::freeBytesAt(const QString& path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The path may not exist yet (a folder a download will create): walk up to what does.
    QString probe = QDir::cleanPath(QFileInfo(trimmed).absoluteFilePath());
    while (!QFileInfo::exists(probe)) {
        const QString parent = QFileInfo(probe).path();
        // A root is its own parent, so without this check a path on an absent drive would loop for
        // ever.
        if (parent == probe)
            return std::nullopt;
        probe = parent;
    }
    const QStorageInfo storage(probe);
    if (!storage.isValid() || !storage.isReady()) {
        appLogger().warning(QStringLiteral("DiskSpaceService.freeBytesAt failed: no volume information for the path"));
        return std::nullopt;
    }
    return storage.bytesAvailable();
}

std::optional<bool> DiskSpaceService::hasEnoughSpace(const QString& path, qint64 requiredBytes)
{
    return hasEnoughSpaceFor(freeBytesAt(path), requiredBytes);
}

std::optional<bool> DiskSpaceService::hasEnoughSpaceFor(std::optional<qint64> freeBytes, qint64 requiredBytes)
{
    if (!freeBytes)
        return std::nullopt;
    // Equality is enough: 1,000,000,000 required bytes pass with 1,524,288,000 free and fail with
    // one byte fewer.
    return *freeBytes >= requiredBytes + kReserveBytes;
}

} // namespace tarvo
