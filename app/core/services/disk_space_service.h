#pragma once

#include <QString>

#include <optional>

namespace tarvo {

// Free space of the volume a save path lies on, for the download start's space check.
class DiskSpaceService {
public:
    // Kept free on the volume beyond what a download needs: 500 MiB.
    static constexpr qint64 kReserveBytes = 524'288'000;

    // Free bytes for path, measured at its nearest existing ancestor; none when unknown. A volume
    // that hangs (a stalled network mount) can block the call: callers on the UI thread that may
    // meet one run it through QtConcurrent::run.
    static std::optional<qint64> freeBytesAt(const QString& path);
    // none when the free space is unknown; else whether it covers required plus the reserve.
    static std::optional<bool> hasEnoughSpace(const QString& path, qint64 requiredBytes);
    static std::optional<bool> hasEnoughSpaceFor(std::optional<qint64> freeBytes, qint64 requiredBytes);
};

} // namespace tarvo
