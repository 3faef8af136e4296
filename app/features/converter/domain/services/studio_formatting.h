#pragma once

#include <QString>

namespace tarvo {

// Sizes as the studio's panels show them: "—" for nothing, B, KB without decimals, MB with one,
// GB with two.
QString studioFormatBytes(qint64 bytes);
// "m:ss" below an hour, "h:mm:ss" from one; a negative time counts as 0.
QString studioClock(qint64 ms);

// The subtitle editor's clock: "mm:ss.mmm", with "h:" in front from an hour on; negative counts as 0.
QString studioSubClock(qint64 ms);

} // namespace tarvo
