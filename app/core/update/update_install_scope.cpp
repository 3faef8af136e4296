/*
 * Tells from the folder layout and write permission whether the running program sits in an install
 * it can replace. The scope is "user" exactly when a root is found.
 */
#include "core/update/update_install_scope.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace tarvo {

QString updateInstallRoot(const QString& executablePath)
{
    // Resolves symbolic links, so starting through a link still leads to the real folder. A
    // missing file gives an empty path and ends below.
    const QFileInfo executable(QFileInfo(executablePath).canonicalFilePath());
    if (!executable.exists())
        return {};
    QDir bin = executable.dir();
    if (bin.dirName() != QLatin1String("bin"))
        return {};
    // For /home/u/app/versions/1.2.0/bin/app the steps are bin, 1.2.0, versions and the root
    // /home/u/app. The version folder's own name is not checked.
    QDir version = bin;
    if (!version.cdUp())
        return {};
    QDir versions = version;
    if (!versions.cdUp() || versions.dirName() != QLatin1String("versions"))
        return {};
    QDir root = versions;
    if (!root.cdUp())
        return {};
    const QByteArray rootPath = QFile::encodeName(root.absolutePath());
    const QByteArray versionsPath = QFile::encodeName(versions.absolutePath());
    if (::access(rootPath.constData(), W_OK) != 0 || ::access(versionsPath.constData(), W_OK) != 0)
        return {};
    return root.absolutePath();
}

QString updateInstallScope(const QString& executablePath)
{
    return updateInstallRoot(executablePath).isEmpty() ? QStringLiteral("system") : QStringLiteral("user");
}

} // namespace tarvo
