#pragma once

#include <QString>

namespace tarvo {

// The program's path as desktop entries (start at login, the URI scheme) should name it: an
// installed <root>/versions/<version>/bin/<name> is named through <root>/current/bin/<name>, which
// the next update moves along, when that link leads to the same file; any other path as it is.
QString stableExecutablePath(const QString& path);
// The same for the running program.
QString stableExecutablePath();

} // namespace tarvo
