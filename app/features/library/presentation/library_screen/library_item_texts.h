#pragma once

// How the library screen writes a file's facts: counts, durations, rates, sizes and dates.
#include "features/library/data/services/library_media_metadata_service.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo {

// The width and height divided by their greatest common divisor ("16:9"); none unless both are
// known and above 0.
std::optional<QString> libraryAspectRatio(std::optional<qint64> width, std::optional<qint64> height);
// The inspector preview's badges, those known, in order: container, resolution, aspect ratio, frame rate.
QStringList libraryPreviewBadges(const LibraryMediaMetadata& facts);

// A folder's count in the tree: as it is below 1000, then thousands with one decimal ("1.2K", a
// trailing ".0" dropped) below 10000, then whole thousands ("11K").
QString libraryCompactCount(qint64 count);

// A probed duration: m:ss with two-digit minutes below an hour (01:05), else h:mm:ss (1:02:05).
QString libraryMediaDuration(qint64 milliseconds);
// Bits per second: "1.00 Mbps" from a million, "128 kbps" from a thousand, else "999 bps".
QString libraryBitrate(qint64 bitsPerSecond);
// The size in units, then the bytes with the locale's grouping: "1.50 MB (1,572,864 B)".
QString libraryExactSize(qint64 bytes);
// A modified or created time in local time: the locale's day, month and full year, then hours and
// minutes on the 24-hour clock ("12/30/2026 21:05" in American English).
QString libraryDateText(const QDateTime& time);

} // namespace tarvo
