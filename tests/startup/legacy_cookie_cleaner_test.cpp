#include "core/services/legacy_cookie_preferences_cleaner.h"
#include "core/storage/preferences_store.h"
#include "support/await.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class LegacyCookieCleaner : public TempEnvTest {};

} // namespace

TEST_F(LegacyCookieCleaner, RemovesOnlyThePlainTextCookieEntriesOfEarlierBuilds)
{
    struct Key {
        const char* name;
        bool removed;
    };
    const Key keys[] = {
        {"platform_cookies_list", true},
        {"platform_cookie_youtube", true},
        {"platform_cookie_expiry_tiktok", true},
        {"platform_cookie_saved_instagram", true},
        {"legacy_platform_cookie_youtube", false}, // the prefix only further in
        {"platform_cookies", false},               // begins like the list without being it
        {"platform_cookies_list_v2", false},
        {"settings_theme_mode", false},
    };
    {
        const std::shared_ptr<PreferencesStore> store = PreferencesStore::instance();
        for (const Key& key : keys)
            ASSERT_TRUE(store->setString(QString::fromLatin1(key.name), QStringLiteral("SID=secret")));
        EXPECT_EQ(awaitTask(LegacyCookiePreferencesCleaner::clean(*store)), 4);
        // Nothing is left to remove the second time.
        EXPECT_EQ(awaitTask(LegacyCookiePreferencesCleaner::clean(*store)), 0);
    }
    // What the file holds, as the next start reads it.
    PreferencesStore reread(PreferencesStore::defaultFilePath());
    for (const Key& key : keys)
        EXPECT_EQ(reread.containsKey(QString::fromLatin1(key.name)), !key.removed) << key.name;
}

TEST_F(LegacyCookieCleaner, DeletesOnlyTheCookieFilesInTheTemporaryFolder)
{
    const QString temp = env.path(QStringLiteral("tmp"));
    struct Entry {
        const char* name;
        bool deleted;
    };
    const Entry files[] = {
        {"ytdlp_cookies_1734512345.txt", true},
        {"ytdlp_cookies_.txt", true},
        {"ytdlp_cookies_1.txt.bak", false}, // a further extension
        {"YTDLP_cookies_1.txt", false},     // the prefix in other letter case
        {"ytdlp_cookie_1.txt", false},
        {"notes.txt", false},
    };
    for (const Entry& file : files)
        env.writeFile(QStringLiteral("tmp/") + QString::fromLatin1(file.name), "# Netscape HTTP Cookie File\n");
    // A folder with a matching name, a file one level down, and a link to a file elsewhere.
    ASSERT_TRUE(QDir(temp).mkpath(QStringLiteral("ytdlp_cookies_folder.txt")));
    env.writeFile(QStringLiteral("tmp/nested/ytdlp_cookies_2.txt"), "x");
    const QString elsewhere = env.writeFile(QStringLiteral("documents/keep.txt"), "x");
    ASSERT_TRUE(QFile::link(elsewhere, temp + QStringLiteral("/ytdlp_cookies_link.txt")));

    EXPECT_EQ(awaitTask(LegacyCookiePreferencesCleaner::cleanCookieFiles(temp)), 2);
    for (const Entry& file : files)
        EXPECT_EQ(QFile::exists(temp + QLatin1Char('/') + QString::fromLatin1(file.name)), !file.deleted) << file.name;
    EXPECT_TRUE(QFileInfo(temp + QStringLiteral("/ytdlp_cookies_folder.txt")).isDir());
    EXPECT_TRUE(QFile::exists(temp + QStringLiteral("/nested/ytdlp_cookies_2.txt")));
    EXPECT_TRUE(QFileInfo(temp + QStringLiteral("/ytdlp_cookies_link.txt")).isSymLink());
    EXPECT_TRUE(QFile::exists(elsewhere));

    // A folder that is not there: nothing to do.
    EXPECT_EQ(awaitTask(LegacyCookiePreferencesCleaner::cleanCookieFiles(env.path(QStringLiteral("absent")))), 0);
}
