#pragma once

#include <QString>

namespace tarvo {

// "user" when the program runs from <root>/versions/<version>/bin of an install root it may
// write (our own installer put it there and can replace it); "system" otherwise: package-manager
// and build-folder installs are left to whoever made them.
QString updateInstallScope(const QString& executablePath);
// The install root of a "user" install; empty for "system".
QString updateInstallRoot(const QString& executablePath);

} // namespace tarvo
