#pragma once

#include <QString>

namespace tarvo::test {

// The SHA-256 of a file's bytes in lower-case hex, read in pieces; empty when it cannot be read.
QString fileSha256Hex(const QString& path);

} // namespace tarvo::test
