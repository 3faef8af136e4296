/*
 * Cleans up what older builds left behind: retired filter settings in the preferences and a cache
 * folder on disk. The settings part runs until it succeeds once and then sets a marker that stops
 * later runs; the folder part has no marker and simply looks whether the folder exists. Errors
 * while clearing the settings are logged and do not reach the caller of run.
 */
#include "features/settings/data/migrations/clear_hidden_download_filters.h"

#include "core/logging/app_logger.h"
#include "core/utils/concurrent_run.h"

#include <QDir>
#include <QStandardPaths>
#include <QtConcurrent>
#include <QCoroFuture>

#include <stdexcept>

namespace tarvo {

namespace {
const QString kMarker = QStringLiteral("migration_hidden_filters_cleared_v1");
}

// These texts match archiveEnabled, dateAfter, dateBefore, minDuration and maxDuration in
// SettingsKeys. With the keys gone, the getters for them fall back to "off" or to no value.
const QStringList& ClearHiddenDownloadFilters::retiredKeys()
{
    static const QStringList keys = {QStringLiteral("settings_archive_enabled"), QStringLiteral("settings_date_after"),
                                     QStringLiteral("settings_date_before"), QStringLiteral("settings_min_duration"),
                                     QStringLiteral("settings_max_duration")};
    return keys;
}

QCoro::Task<QStringList> ClearHiddenDownloadFilters::removeRetiredKeys(PreferencesStore& preferences)
{
    QStringList removed;
    for (const QString& key : retiredKeys()) {
        if (!preferences.containsKey(key))
            continue;
        // A failed removal stops the loop, and the keys removed before it stay removed. As run has
        // not set its marker by then, the next run goes on with the keys that are left.
        if (!preferences.remove(key))
            throw std::runtime_error(preferences.lastError().toStdString());
        removed << key;
    }
    co_return removed;
}

// The store is held by reference across the co_await, so it must outlive the task.
QCoro::Task<> ClearHiddenDownloadFilters::run(PreferencesStore& preferences)
{
    try {
        if (preferences.getBool(kMarker).value_or(false))
            co_return;
        QCoro::Task<QStringList> removal = removeRetiredKeys(preferences);
        const QStringList removed = co_await removal;
        // The marker is set after the removal. Set earlier, it would prevent a second attempt
        // after a failure.
        if (!preferences.setBool(kMarker, true))
            throw std::runtime_error(preferences.lastError().toStdString());
        if (!removed.isEmpty())
            appLogger().info(QStringLiteral("[Migration] Cleared %1 hidden download filter(s): %2")
                                 .arg(removed.size())
                                 .arg(removed.join(QStringLiteral(", "))));
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("[Migration] Could not clear hidden filters: ") + QString::fromUtf8(e.what()));
    }
}

// The folder is taken by value because the coroutine still uses its own copy after the caller's
// argument may be gone. An empty one means the platform's cache location.
QCoro::Task<> RemoveLegacyPreloadCache::run(QString cacheDir)
{
    if (cacheDir.isEmpty())
        cacheDir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cacheDir.isEmpty())
        co_return;
    const QString folder = QDir(cacheDir).filePath(QStringLiteral("preload_cache"));
    // A missing folder, or a plain file of that name, ends the run here, so most starts do no
    // background work once the folder is gone.
    if (!QFileInfo(folder).isDir())
        co_return;
    // A large old cache is deleted off the UI thread; failures are of no consequence.
    QFuture<void> removal = runConcurrently([folder] { QDir(folder).removeRecursively(); });
    co_await removal;
}

} // namespace tarvo
