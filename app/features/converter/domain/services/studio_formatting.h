#pragma once

#include "features/converter/domain/entities/media_info.h"

#include <QString>

#include <optional>

namespace tarvo {

// Sizes as the studio's panels show them: "—" for nothing, B, KB without decimals, MB with one,
// GB with two.
QString studioFormatBytes(qint64 bytes);
// The chosen file's facts under its name: the upper-case ending, the size when it is known, the
// quality and the length once the file is read, each part apart by "  •  ".
QString studioFileDetailLine(const QString& path, qint64 bytes, const std::optional<MediaInfo>& info);
// "m:ss" below an hour, "h:mm:ss" from one; a negative time counts as 0.
QString studioClock(qint64 ms);

// The subtitle editor's clock: "mm:ss.mmm", with "h:" in front from an hour on; negative counts as 0.
QString studioSubClock(qint64 ms);

} // namespace tarvo
