#pragma once

#include <QString>
#include <QStringList>

namespace tarvo::test {

// The first part of an encoder's output as a process killed while writing leaves it: the encoder
// writes to a pipe, so it never goes back to fill in the length and index that a finished file
// gets, and only the first bytes reach path. ffmpegArgs are the encoding options (after the
// input, before the output); format is the muxer. True when path holds the bytes.
bool writeCutEncoding(const QString& input, const QStringList& ffmpegArgs, const QString& format, double fraction,
                      const QString& path);

} // namespace tarvo::test
