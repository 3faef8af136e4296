#pragma once

#include <QString>

namespace tarvo {

// The application's folders: application support (settings, logs, tools), documents (the
// database), temporary, cache (download workspaces). Tests point them all into a temporary
// folder with overrideRoot().
class AppPaths {
public:
    static QString applicationSupportDir();
    static QString documentsDir();
    static QString temporaryDir();
    static QString downloadsDir();
    // The user's cache folder (XDG cache): work that may be lost but outgrows the temporary folder.
    static QString cacheDir();

    // Puts every folder under root (root/support, root/documents, root/tmp, root/downloads, root/cache).
    static void overrideRoot(const QString& root);
    static void clearOverride();
};

} // namespace tarvo
