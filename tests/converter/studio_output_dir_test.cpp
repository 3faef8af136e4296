#include "features/converter/presentation/providers/studio_output_dir_notifier.h"

#include "core/storage/preferences_store.h"
#include "support/temp_environment.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

using StudioOutputDir = TempEnvTest;

TEST_F(StudioOutputDir, StoredChosenAndDefaultFolders)
{
    const QString file = env.path(QStringLiteral("preferences.json"));
    auto preferences = std::make_shared<PreferencesStore>(file);
    StudioOutputDirNotifier::Folders noDownloads{[] { return std::optional<QString>(); },
                                                 [] { return std::optional<QString>(QStringLiteral("/home/u/Documents")); }};
    {
        StudioOutputDirNotifier dir(preferences, Brand::tarvo, noDownloads);
        EXPECT_EQ(dir.state(), std::nullopt);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dir.state().has_value(); }, 5000));
        EXPECT_EQ(dir.state(), QStringLiteral("/home/u/Documents/Tarvo Studio"));
        dir.setDir(QStringLiteral("/media/out"));
    }
    // Kept in the file: the next holder starts with it and computes nothing.
    PreferencesStore reread(file);
    EXPECT_EQ(reread.getString(StudioOutputDirNotifier::kKey), QStringLiteral("/media/out"));
    StudioOutputDirNotifier again(std::make_shared<PreferencesStore>(file), Brand::norpeqx, noDownloads);
    EXPECT_EQ(again.state(), QStringLiteral("/media/out"));
    QTest::qWait(50);
    EXPECT_EQ(again.state(), QStringLiteral("/media/out"));

    StudioOutputDirNotifier downloads(std::make_shared<PreferencesStore>(env.path(QStringLiteral("other.json"))),
                                      Brand::norpeqx,
                                      {[] { return std::optional<QString>(QStringLiteral("/d")); }, noDownloads.documents});
    ASSERT_TRUE(QTest::qWaitFor([&] { return downloads.state().has_value(); }, 5000));
    EXPECT_EQ(downloads.state(), QStringLiteral("/d/NORPE Studio"));
    EXPECT_EQ(StudioOutputDirNotifier::folderName(Brand::corvanta), QStringLiteral("Corvanta Studio"));
    EXPECT_EQ(StudioOutputDirNotifier::folderName(Brand::pelkin), QStringLiteral("Pelkin Studio"));
}

} // namespace
} // namespace tarvo::test
