#pragma once

#include <QString>

namespace tarvo {

// The application's folders: application support (settings, logs, tools), documents (the
// database), temporary. Tests point all three into a temporary folder with overrideRoot().
class AppPaths {
public:
    static QString applicationSupportDir();
    static QString documentsDir();
    static QString temporaryDir();
    static QString downloadsDir();

    // Puts every folder under root (root/support, root/documents, root/tmp, root/downloads).
    static void overrideRoot(const QString& root);
    static void clearOverride();
};

} // namespace tarvo
