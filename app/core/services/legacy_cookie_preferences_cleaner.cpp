/*
 * Clears stored cookies from two places: matching keys in the preferences store, and matching
 * files in a temporary folder. The two sweeps are independent and can run in either order; each
 * returns how many items it really removed.
 */
#include "core/services/legacy_cookie_preferences_cleaner.h"

#include "core/storage/app_paths.h"
#include "core/storage/preferences_store.h"
#include "core/utils/concurrent_run.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

namespace tarvo {

namespace {

bool isLegacyCookieKey(const QString& key)
{
    // The list key needs its own test: "platform_cookies_list" has an "s" where the prefix has
    // "_", so the prefix does not cover it.
    return key == QLatin1String("platform_cookies_list") || key.startsWith(QLatin1String("platform_cookie_"));
}

int deleteCookieFiles(const QString& folder)
{
    const QDir temp(folder);
    if (!temp.exists())
        return 0;
    int deleted = 0;
    // Direct entries only; links are listed as what they are and never followed.
    const QFileInfoList entries = temp.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        // The link test is needed besides isFile(), which follows links and is true for a link to
        // a regular file.
        if (entry.isSymLink() || !entry.isFile() || !name.startsWith(QLatin1String("ytdlp_cookies_")) ||
            !name.endsWith(QLatin1String(".txt")))
            continue;
        if (QFile::remove(entry.absoluteFilePath()))
            ++deleted;
    }
    return deleted;
}

} // namespace

QCoro::Task<int> LegacyCookiePreferencesCleaner::clean(PreferencesStore& preferences)
{
    int removed = 0;
    for (const QString& key : preferences.keys()) {
        if (isLegacyCookieKey(key) && preferences.remove(key))
            ++removed;
    }
    co_return removed;
}

QCoro::Task<int> LegacyCookiePreferencesCleaner::cleanCookieFiles(QString temporaryFolder)
{
    const QString folder = temporaryFolder.isEmpty() ? AppPaths::temporaryDir() : temporaryFolder;
    // The system's temporary folder can be long; it is listed off the UI thread.
    QFuture<int> sweep = runConcurrently([folder] { return deleteCookieFiles(folder); });
    co_return co_await sweep;
}

} // namespace tarvo
