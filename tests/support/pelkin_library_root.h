#pragma once

#include <QString>

namespace tarvo::test {

// A Pelkin home whose Library Root is root, confirmed as the library's first-run confirmation
// leaves it: root is the download folder, and a first run of program (inside the inner session,
// quitting at once) made the database that records the confirmation.
void confirmPelkinLibraryRoot(const QString& home, const QString& program, const QString& root);

} // namespace tarvo::test
