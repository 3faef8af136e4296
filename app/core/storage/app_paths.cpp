/*
 * Resolves the application's folders from the platform's standard locations or, while an override
 * root is set, as fixed subfolders of that root; it does not create them.
 */
#include "core/storage/app_paths.h"

#include "core/config/brand_config.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>

namespace tarvo {

namespace {
QMutex g_mutex;
QString g_root;

QString resolve(const char* sub, QStandardPaths::StandardLocation location, bool branded)
{
    {
        QMutexLocker lock(&g_mutex);
        // The brand is left out under an override: root "/t" gives "/t/support".
        if (!g_root.isEmpty())
            return QDir(g_root).filePath(QLatin1String(sub));
    }
    // The lock guards g_root alone and is released by now.
    const QString path = QStandardPaths::writableLocation(location);
    return branded ? QDir(path).filePath(BrandConfig::current().displayName()) : path;
}
} // namespace

QString AppPaths::applicationSupportDir()
{
    return resolve("support", QStandardPaths::GenericDataLocation, true);
}

QString AppPaths::documentsDir() { return resolve("documents", QStandardPaths::DocumentsLocation, false); }

QString AppPaths::temporaryDir() { return resolve("tmp", QStandardPaths::TempLocation, false); }

QString AppPaths::downloadsDir() { return resolve("downloads", QStandardPaths::DownloadLocation, false); }

QString AppPaths::cacheDir() { return resolve("cache", QStandardPaths::GenericCacheLocation, false); }

void AppPaths::overrideRoot(const QString& root)
{
    QMutexLocker lock(&g_mutex);
    // An empty root has the effect of clearOverride(); paths handed out earlier do not change.
    g_root = root;
}

void AppPaths::clearOverride()
{
    QMutexLocker lock(&g_mutex);
    g_root.clear();
}

} // namespace tarvo
