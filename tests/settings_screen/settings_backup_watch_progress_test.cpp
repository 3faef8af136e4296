// The settings backup carries the player's watch progress and preferences, which live in the
// preferences store: an export and an import on a fresh store give them back.
#include "features/player/data/player_prefs_service.h"
#include "features/player/data/watch_progress_service.h"
#include "features/settings/presentation/settings_backup.h"
#include "settings_screen/settings_screen_support.h"
#include "support/await.h"

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;
using namespace std::chrono_literals;

class SettingsBackupWatchProgressTest : public SettingsScreenTest {};

TEST_F(SettingsBackupWatchProgressTest, AnExportAndImportKeepResumePointsAndPlayerPreferences)
{
    WatchProgressService watch(preferences, nullptr);
    watch.savePosition(41, 90000ms, 600000ms);
    PlayerPrefsService prefs(preferences);
    PlayerPrefs saved;
    saved.speed = 1.25;
    awaitTask(prefs.savePrefs(QStringLiteral("https://v.test/a"), saved));
    const QString file = env.path(QStringLiteral("backup.json"));
    ASSERT_TRUE(SettingsBackup(preferences, notifier).exportTo(file));

    watch.clearProgress(41);
    preferences->remove(PlayerPrefsService::keyFor(QStringLiteral("https://v.test/a")));
    ASSERT_FALSE(watch.getProgress(41));
    ASSERT_TRUE(awaitTask(SettingsBackup(preferences, notifier).importFrom(file)));

    EXPECT_EQ(watch.getProgress(41), (WatchProgress{90000, 600000}));
    EXPECT_EQ(awaitTask(prefs.getPrefs(QStringLiteral("https://v.test/a"))), saved);
}

} // namespace
