#pragma once

#include <QString>

namespace tarvo {

// Priority of a download; the integer is what the record's priority field stores.
enum class DownloadPriority { low = -1, normal = 0, high = 1 };

// The integer the record stores.
inline constexpr int toDbValue(DownloadPriority priority) { return static_cast<int>(priority); }

// 1 reads as high, -1 as low, every other stored value as normal.
inline constexpr DownloadPriority downloadPriorityFromDbValue(int stored)
{
    return stored == 1 ? DownloadPriority::high : stored == -1 ? DownloadPriority::low : DownloadPriority::normal;
}

inline QString displayLabelKey(DownloadPriority priority)
{
    switch (priority) {
    case DownloadPriority::low: return QStringLiteral("downloadPriority.low");
    case DownloadPriority::high: return QStringLiteral("downloadPriority.high");
    case DownloadPriority::normal: break;
    }
    return QStringLiteral("downloadPriority.normal");
}

} // namespace tarvo
