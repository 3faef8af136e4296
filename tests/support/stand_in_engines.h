#pragma once

#include <QByteArray>

namespace tarvo::test {

// The body of a "deep-filter" stand-in that hands back the extracted sound as the enhanced one,
// in the output folder it is given.
inline const QByteArray kCopyingDeepFilter = "cp \"$4\" \"$3/$(basename \"$4\")\"\n";

} // namespace tarvo::test
