#pragma once

#include <QString>

namespace tarvo {

// A file name, path, address or number with its unit read as one left-to-right run. Inside
// right-to-left text the bidirectional algorithm would otherwise reorder its pieces around the
// neutral characters ("KB 55.39", "dash start-", a path split at its slashes): the run is wrapped
// in a left-to-right isolate (U+2066 ... U+2069) while the application reads right to left, and
// given back unchanged otherwise. A run that is already isolated is not wrapped again.
QString leftToRightRun(const QString& text);

} // namespace tarvo
